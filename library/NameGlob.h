#pragma once

#include "library/NameFolding.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuzozav {

/// A shell pattern matched as fnmatch matches it with no flags (escapes on, "*" and "?"
/// take "/" and a leading ".", "!" or "^" negates a bracket expression, a "[" left open is
/// an ordinary character, an unknown class or a pattern ending in a lone backslash matches
/// nothing), on names folded as NameFolding folds them. Its characters are folded as it
/// is read, so a pattern matches in every case; within brackets each character and range
/// end is folded alone, and [:upper:] and [:lower:] take every cased letter. A byte that
/// is not valid UTF-8 is a character of its own, in the pattern and in the name. Ranges
/// run by code point, whatever the locale.
class NameGlob {
public:
    explicit NameGlob(std::string_view pattern);

    /// Whether the folded name matches.
    bool matchesFolded(std::string_view foldedName) const;
    /// The longest run of characters every matching name holds in a row, folded; empty
    /// where there is none.
    const std::string& longestLiteralRun() const { return m_longestRun; }

private:
    struct BracketItem {
        char32_t low = 0;
        char32_t high = 0;
        std::optional<NameFolding::CharacterClass> characterClass; ///< low and high unused
    };
    struct Token {
        enum class Kind { Literal, AnyOne, Star, Bracket } kind = Kind::Literal;
        char32_t character = 0;
        bool negated = false;
        std::vector<BracketItem> items;
    };

    void parse(std::string_view pattern);
    /// Reads a bracket expression that opens at pattern[open]; false (nothing read) when it
    /// is left open, and then "[" is an ordinary character.
    bool parseBracket(std::string_view pattern, std::size_t open, std::size_t& next);
    void addLiteral(char32_t folded);
    void findLongestRun();
    bool tokenMatches(const Token& token, char32_t c) const;

    std::vector<Token> m_tokens;
    bool m_matchesNothing = false;
    std::string m_longestRun;
};

} // namespace zuzozav
