#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zuzozav {

/// An ascending list of entry ids as the name index stores it: the first id, then each
/// id's distance from the one before, each as an unsigned LEB128 number (seven bits a
/// byte, low bits first, the top bit set on every byte but the last).
class PostingList {
public:
    /// ids (ascending, no repeats) encoded.
    static std::string Encode(const std::vector<std::int64_t>& ids);
    /// The ids of bytes; throws LibraryError (damaged) on a number cut short or too long.
    static std::vector<std::int64_t> Decode(std::string_view bytes);
    /// Appends one number to bytes.
    static void AppendNumber(std::string& bytes, std::uint64_t value) {
        while (value >= 0x80) {
            bytes += static_cast<char>(value | 0x80);
            value >>= 7;
        }
        bytes += static_cast<char>(value);
    }
};

} // namespace zuzozav
