#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zuzozav {

/// The trigrams of an upper-cased name as the library's index reads them: runs of three
/// UTF-8 characters. A name that is not UTF-8 is indexed under one token that every
/// search reads too, since the index's tokenizer would read its bytes otherwise than a
/// search compares them.
class NameTrigrams {
public:
    /// The token a name that is not UTF-8 is indexed under: U+0001 three times.
    static constexpr std::string_view kOddNameToken = "\x01\x01\x01";

    /// Whether text is well-formed UTF-8 (no overlong forms, surrogates, values past
    /// U+10FFFF or noncharacters U+xFFFE/U+xFFFF).
    static bool IsUtf8(std::string_view text);
    /// What the index is given for an upper-cased name.
    static std::string_view IndexText(std::string_view upperName);
    /// The trigrams of UTF-8 text in order, repeats included; none for shorter text.
    static std::vector<std::string_view> Of(std::string_view text);
    /// Calls visit for each trigram of Of(text), without making the list.
    template <class Visit>
    static void ForEach(std::string_view text, Visit visit) {
        std::size_t starts[3] = {0, 0, 0}; // the last three characters' starts
        std::size_t seen = 0;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
                continue;
            }
            if (seen >= 3) {
                const std::size_t from = starts[seen % 3];
                visit(text.substr(from, i - from));
            }
            if (i < text.size()) {
                starts[seen % 3] = i;
                ++seen;
            }
        }
    }
    /// The key of a trigram in trigram_counts: FNV-1a of its bytes, as a signed 64-bit
    /// integer.
    static std::int64_t Key(std::string_view trigram);
    /// The full-text query for the names holding every one of trigrams, or not UTF-8.
    static std::string MatchText(const std::vector<std::string_view>& trigrams);
};

} // namespace zuzozav
