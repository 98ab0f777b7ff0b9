#include "library/PostingList.h"

#include "library/LibraryError.h"

namespace zuzozav {

std::string PostingList::Encode(const std::vector<std::int64_t>& ids) {
    std::string bytes;
    std::int64_t previous = 0;
    for (std::int64_t id : ids) {
        AppendNumber(bytes, static_cast<std::uint64_t>(id - previous));
        previous = id;
    }
    return bytes;
}

std::vector<std::int64_t> PostingList::Decode(std::string_view bytes) {
    std::vector<std::int64_t> ids;
    ids.reserve(bytes.size());
    std::uint64_t id = 0;
    std::uint64_t value = 0;
    unsigned shift = 0;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (shift > 56) {
            throw LibraryError(LibraryError::Kind::Damaged);
        }
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte & 0x80) {
            shift += 7;
            continue;
        }
        id += value;
        ids.push_back(static_cast<std::int64_t>(id));
        value = 0;
        shift = 0;
    }
    if (shift != 0) {
        throw LibraryError(LibraryError::Kind::Damaged);
    }
    return ids;
}

} // namespace zuzozav
