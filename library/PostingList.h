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
    /// Appends the ids of bytes to ids (whose room is used again).
    static void DecodeInto(std::string_view bytes, std::vector<std::int64_t>& ids);
    /// Keeps of ids (ascending) those that bytes lists too, reading bytes as it goes.
    static void KeepCommon(std::string_view bytes, std::vector<std::int64_t>& ids);
    /// Reads each id of bytes in turn.
    class Reader {
    public:
        explicit Reader(std::string_view bytes) : m_bytes(bytes) {}
        /// The next id into id; false at the end.
        bool next(std::int64_t& id);

    private:
        std::string_view m_bytes;
        std::size_t m_at = 0;
        std::uint64_t m_id = 0;
    };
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
