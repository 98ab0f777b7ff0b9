/*
 * The ids are stored as gaps from the previous id, starting from zero. For example, [5, 7, 300]
 * gives gaps 5, 2 and 293, and 293 is written as the bytes 0xA5 0x02. Reader adds each gap back in
 * turn.
 */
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

bool PostingList::Reader::next(std::int64_t& id) {
    if (m_at == m_bytes.size()) {
        return false;
    }
    std::uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        // Shifts 0 to 56 allow nine bytes, or 63 bits, so a tenth byte counts as damage, and so
        // does a final byte with its top bit set.
        if (m_at == m_bytes.size() || shift > 56) {
            throw LibraryError(LibraryError::Kind::Damaged);
        }
        const auto byte = static_cast<unsigned char>(m_bytes[m_at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            break;
        }
    }
    m_id += value;
    id = static_cast<std::int64_t>(m_id);
    return true;
}

std::vector<std::int64_t> PostingList::Decode(std::string_view bytes) {
    std::vector<std::int64_t> ids;
    DecodeInto(bytes, ids);
    return ids;
}

void PostingList::DecodeInto(std::string_view bytes, std::vector<std::int64_t>& ids) {
    Reader reader(bytes);
    for (std::int64_t id = 0; reader.next(id);) {
        ids.push_back(id);
    }
}

void PostingList::KeepCommon(std::string_view bytes, std::vector<std::int64_t>& ids) {
    Reader reader(bytes);
    std::size_t kept = 0;
    std::size_t at = 0;
    std::int64_t id = 0;
    // This is a merge of two ascending lists, written in place. kept never passes at, so no id is
    // overwritten before it is read, and reading stops once every id has been passed.
    while (at < ids.size() && reader.next(id)) {
        while (at < ids.size() && ids[at] < id) {
            ++at;
        }
        if (at < ids.size() && ids[at] == id) {
            ids[kept++] = id;
            ++at;
        }
    }
    ids.resize(kept);
}

} // namespace zuzozav
