#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zuzozav {

/// The trigrams of a folded name as the library's name index keeps them: every run
/// of three bytes, whatever the bytes. A name that holds a pattern holds each of the
/// pattern's byte trigrams, whether or not either is valid UTF-8, so the index can only
/// ever find too many names, never too few.
class NameTrigrams {
public:
    /// Calls visit with the key of each run of three bytes of text, in order, repeats
    /// included: b0 << 16 | b1 << 8 | b2.
    template <class Visit>
    static void ForEach(std::string_view text, Visit visit) {
        if (text.size() < 3) {
            return;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        std::uint32_t key = static_cast<std::uint32_t>(bytes[0]) << 8 | bytes[1];
        for (std::size_t i = 2; i < text.size(); ++i) {
            key = (key << 8 | bytes[i]) & 0xFFFFFFu;
            visit(key);
        }
    }
    /// The distinct keys of text, ascending; none for text shorter than three bytes.
    static std::vector<std::uint32_t> KeysOf(std::string_view text);
};

} // namespace zuzozav
