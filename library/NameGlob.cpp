/*
 * Compiles a shell-style name pattern into tokens and matches names that are already folded.
 * parse() turns the pattern into literal tokens holding folded characters, "?" tokens, single "*"
 * tokens, and bracket tokens whose items are folded ranges or character classes; an unknown class
 * marks the whole pattern as matching nothing. A byte that is not valid UTF-8 becomes a character
 * above every code point, so it is compared and written back byte for byte. findLongestRun() then
 * records the longest stretch of consecutive literals as UTF-8, and matchesFolded() walks the name
 * with backtracking to the last star.
 */
#include "library/NameGlob.h"

#include "library/NameFolding.h"
#include "platform/Utf8.h"

namespace zuzozav {
namespace {

// A byte that is not valid UTF-8 is a character of its own, above every code point.
constexpr char32_t kByteCharacter = 0x110000;

// The character at text[pos] and its length in bytes.
std::size_t characterAt(std::string_view text, std::size_t pos, char32_t& c) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
        c = byte;
        return 1;
    }
    const std::size_t length = DecodeUtf8(text, pos, c);
    if (length == 0) {
        // Byte 0xFF becomes 0x1100FF: distinct from every code point and from every other byte,
        // and appendCharacter subtracts the offset to restore it.
        c = kByteCharacter + byte;
        return 1;
    }
    return length;
}

void appendCharacter(std::string& out, char32_t c) {
    if (c >= kByteCharacter) {
        out += static_cast<char>(c - kByteCharacter);
    } else {
        AppendUtf8(out, c);
    }
}

// The folded characters of one character of a pattern.
std::u32string foldedCharacters(char32_t c) {
    // Invalid bytes are not folded.
    if (c >= kByteCharacter) {
        return std::u32string(1, c);
    }
    std::string folded;
    // The folding is decoded back into characters, so a pattern's "ß" becomes two characters, 's'
    // and 's'.
    NameFolding::AppendFoldedCodePoint(c, folded);
    std::u32string characters;
    for (std::size_t i = 0; i < folded.size();) {
        char32_t f = 0;
        i += characterAt(folded, i, f);
        characters += f;
    }
    return characters;
}

// One character folded alone, as a bracket expression takes it: kept as it is where its
// folding is several characters.
char32_t foldedAlone(char32_t c) {
    const std::u32string folded = foldedCharacters(c);
    // "ß" folds to two characters, so in a bracket it stays "ß", while "A" becomes "a".
    return folded.size() == 1 ? folded[0] : c;
}

bool isClassNameCharacter(char c) {
    // As fnmatch reads a class name: a to y.
    return c >= 'a' && c < 'z';
}

} // namespace

NameGlob::NameGlob(std::string_view pattern) {
    // findLongestRun reads the tokens parse has built, so it must come second.
    parse(pattern);
    findLongestRun();
}

void NameGlob::addLiteral(char32_t c) {
    // Each folded character is a token of its own and must match one name character.
    for (char32_t folded : foldedCharacters(c)) {
        Token token;
        token.character = folded;
        m_tokens.push_back(std::move(token));
    }
}

void NameGlob::parse(std::string_view pattern) {
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '*') {
            // Consecutive stars collapse into one: they match the same names, and the matcher then
            // has a single star to fall back to.
            if (m_tokens.empty() || m_tokens.back().kind != Token::Kind::Star) {
                m_tokens.push_back({Token::Kind::Star, 0, false, {}});
            }
            ++i;
        } else if (c == '?') {
            m_tokens.push_back({Token::Kind::AnyOne, 0, false, {}});
            ++i;
        } else if (c == '[' && parseBracket(pattern, i, i)) {
            if (m_matchesNothing) {
                return;
            }
        } else {
            if (c == '\\') {
                if (i + 1 == pattern.size()) {
                    m_matchesNothing = true; // a trailing backslash matches nothing
                    return;
                }
                // The backslash is dropped and the next character is always a literal, even "*",
                // "?" or "[".
                ++i;
            }
            char32_t character = 0;
            i += characterAt(pattern, i, character);
            addLiteral(character);
        }
    }
}

bool NameGlob::parseBracket(std::string_view pattern, std::size_t open, std::size_t& next) {
    Token token;
    token.kind = Token::Kind::Bracket;
    std::size_t i = open + 1;
    // A leading "!" or "^" makes the bracket match every character not listed.
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
        token.negated = true;
        ++i;
    }
    // A "]" directly after the opening (or after the negation) is a member, so "[]a]" matches "]"
    // or "a".
    bool first = true;
    for (;;) {
        // With no closing "]", false leaves next untouched and the caller treats "[" as a literal.
        if (i >= pattern.size()) {
            return false;
        }
        if (pattern[i] == ']' && !first) {
            next = i + 1;
            m_tokens.push_back(std::move(token));
            return true;
        }
        first = false;
        if (pattern.compare(i, 2, "[:") == 0) {
            std::size_t end = i + 2;
            while (end < pattern.size() && isClassNameCharacter(pattern[end])) {
                ++end;
            }
            if (pattern.compare(end, 2, ":]") == 0) {
                const auto characterClass =
                    NameFolding::ClassNamed(pattern.substr(i + 2, end - i - 2));
                if (!characterClass) {
                    // An unknown class such as "[:foo:]" makes the whole pattern match nothing;
                    // next jumps to the end so parse stops.
                    m_matchesNothing = true;
                    next = pattern.size();
                    return true;
                }
                token.items.push_back({0, 0, characterClass});
                i = end + 2;
                continue;
            }
            // Not a class name: "[" is a member like any other.
        }
        // At least one character must follow "[=" or "[." before a closing form is looked for.
        if ((pattern.compare(i, 2, "[=") == 0 || pattern.compare(i, 2, "[.") == 0) &&
            i + 2 < pattern.size()) {
            // An equivalence class or collating symbol of one character is that character.
            char32_t member = 0;
            const std::size_t length = characterAt(pattern, i + 2, member);
            const std::string close = std::string(1, pattern[i + 1]) + "]";
            // The closing form must match the opening: "[=a=]" or "[.a.]". The step is 2 opening
            // bytes, the member's length and 2 closing bytes, 5 for "[=a=]".
            if (pattern.compare(i + 2 + length, 2, close) == 0) {
                const char32_t folded = foldedAlone(member);
                token.items.push_back({folded, folded, std::nullopt});
                i += 4 + length;
                continue;
            }
        }
        // Inside a bracket a backslash also escapes; a trailing one leaves the bracket unclosed.
        if (pattern[i] == '\\') {
            ++i;
            if (i >= pattern.size()) {
                return false;
            }
        }
        char32_t low = 0;
        i += characterAt(pattern, i, low);
        char32_t high = low;
        // A "-" just before "]" is not a range: "[a-]" holds "a" and "-".
        if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
            std::size_t at = i + 1;
            if (pattern[at] == '\\') {
                ++at;
                if (at >= pattern.size()) {
                    return false;
                }
            }
            at += characterAt(pattern, at, high);
            i = at;
        }
        // Both ends are folded alone, so "[A-Z]" compares folded names against "a" to "z".
        token.items.push_back({foldedAlone(low), foldedAlone(high), std::nullopt});
    }
}

// Literal characters are joined as UTF-8 and any other token ends the run; sizes are compared in
// bytes and a tie keeps the earlier run. "ab*cde?" gives "cde".
void NameGlob::findLongestRun() {
    if (m_matchesNothing) {
        return;
    }
    std::string run;
    for (const Token& token : m_tokens) {
        if (token.kind != Token::Kind::Literal) {
            run.clear();
            continue;
        }
        appendCharacter(run, token.character);
        if (run.size() > m_longestRun.size()) {
            m_longestRun = run;
        }
    }
}

bool NameGlob::tokenMatches(const Token& token, char32_t c) const {
    switch (token.kind) {
    case Token::Kind::Literal:
        return token.character == c;
    case Token::Kind::AnyOne:
        return true;
    case Token::Kind::Star:
        // A star never takes a character here; matchesFolded handles it on its own.
        return false;
    case Token::Kind::Bracket:
        break;
    }
    bool member = false;
    for (const BracketItem& item : token.items) {
        if (item.characterClass) {
            // Invalid bytes belong to no class.
            member = c < kByteCharacter && NameFolding::InClass(*item.characterClass, c);
        } else {
            member = c >= item.low && c <= item.high;
        }
        if (member) {
            break;
        }
    }
    // Comparing with negated flips the answer for "[!...]".
    return member != token.negated;
}

// The name must already be folded, since the pattern's literals and ranges hold folded characters.
bool NameGlob::matchesFolded(std::string_view name) const {
    if (m_matchesNothing) {
        return false;
    }
    // Each token but "*" takes one character: on a mismatch, the last "*" takes one more.
    std::size_t token = 0;
    std::size_t at = 0;
    std::size_t starToken = std::string_view::npos;
    std::size_t starAt = 0;
    // The loop runs until both the name and the tokens are used up, so trailing stars are still
    // passed over at the end of the name.
    while (at < name.size() || token < m_tokens.size()) {
        if (token < m_tokens.size() && m_tokens[token].kind == Token::Kind::Star) {
            starToken = token++;
            starAt = at;
            continue;
        }
        if (at < name.size() && token < m_tokens.size()) {
            char32_t c = 0;
            const std::size_t length = characterAt(name, at, c);
            if (tokenMatches(m_tokens[token], c)) {
                ++token;
                at += length;
                continue;
            }
        }
        // With no star yet, or with the last star already holding the rest of the name, nothing is
        // left to try.
        if (starToken == std::string_view::npos || starAt >= name.size()) {
            return false;
        }
        char32_t skipped = 0;
        // The last star takes one more character and matching restarts after it: for "a*c" against
        // "abcc", the star first takes "b", then "bc", and the final "c" matches.
        starAt += characterAt(name, starAt, skipped);
        at = starAt;
        token = starToken + 1;
    }
    return true;
}

} // namespace zuzozav
