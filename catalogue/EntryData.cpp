#include "catalogue/EntryData.h"

#include <cstring>

namespace zuzozav {
namespace {

enum Flag : std::uint8_t {
    kFlagHidden = 1,
    kFlagSystem = 2,
    kFlagNameRange = 4,  ///< the name is not the whole tail: its offset and size follow
    kFlagMedia = 8,      ///< a media label size follows
    kFlagUtcOffset = 16, ///< the local offset follows
};

// The encoded form, packed without padding (an entry's data is kept for every line):
// folder pointer, size, seconds, folder size, tail size, nanoseconds, type, flags, then
// the name's offset and size, the media label's size and the local offset where the flags
// say so, then the tail's bytes.
template <typename T>
void put(char*& out, T value) {
    std::memcpy(out, &value, sizeof value);
    out += sizeof value;
}

template <typename T>
T take(const char*& in) {
    T value;
    std::memcpy(&value, in, sizeof value);
    in += sizeof value;
    return value;
}

constexpr std::size_t kFixedSize = sizeof(const char*) + 8 + 8 + 4 + 4 + 4 + 1 + 1;

} // namespace

void EntryData::describe(const DirectoryEntry& entry) {
    size = entry.size;
    mtimeSeconds = entry.mtimeSeconds;
    mtimeNanoseconds = entry.mtimeNanoseconds;
    fileType = entry.fileType;
    hidden = (entry.attributes & kAttributeHidden) != 0;
    system = (entry.attributes & kAttributeSystem) != 0;
}

void EntryData::path(std::string& out) const {
    out.assign(folder);
    out.append(tail);
}

bool EntryData::hasPath(std::string_view path) const {
    return path.size() == folder.size() + tail.size() && path.starts_with(folder) &&
           path.ends_with(tail);
}

void EntryData::encode(std::string& out) const {
    const bool nameRange = nameOffset != 0 || nameSize != tail.size();
    const bool media = mediaLabelSize != 0;
    const std::uint8_t flags = static_cast<std::uint8_t>(
        (hidden ? kFlagHidden : 0) | (system ? kFlagSystem : 0) | (nameRange ? kFlagNameRange : 0) |
        (media ? kFlagMedia : 0) | (utcOffset ? kFlagUtcOffset : 0));
    out.resize(kFixedSize + (nameRange ? 8 : 0) + (media ? 4 : 0) + (utcOffset ? 4 : 0) +
               tail.size());
    char* at = out.data();
    put(at, folder.data());
    put(at, size);
    put(at, mtimeSeconds);
    put(at, static_cast<std::uint32_t>(folder.size()));
    put(at, static_cast<std::uint32_t>(tail.size()));
    put(at, mtimeNanoseconds);
    put(at, fileType);
    put(at, flags);
    if (nameRange) {
        put(at, nameOffset);
        put(at, nameSize);
    }
    if (media) {
        put(at, mediaLabelSize);
    }
    if (utcOffset) {
        put(at, *utcOffset);
    }
    if (!tail.empty()) {
        std::memcpy(at, tail.data(), tail.size());
    }
}

EntryData EntryData::decode(const char* encoded) {
    const char* at = encoded;
    EntryData data;
    const char* const folder = take<const char*>(at);
    data.size = take<std::uint64_t>(at);
    data.mtimeSeconds = take<std::int64_t>(at);
    const auto folderSize = take<std::uint32_t>(at);
    const auto tailSize = take<std::uint32_t>(at);
    data.mtimeNanoseconds = take<std::uint32_t>(at);
    data.fileType = take<FileType>(at);
    const auto flags = take<std::uint8_t>(at);
    data.folder = {folder, folderSize};
    data.hidden = (flags & kFlagHidden) != 0;
    data.system = (flags & kFlagSystem) != 0;
    data.nameSize = tailSize;
    if ((flags & kFlagNameRange) != 0) {
        data.nameOffset = take<std::uint32_t>(at);
        data.nameSize = take<std::uint32_t>(at);
    }
    if ((flags & kFlagMedia) != 0) {
        data.mediaLabelSize = take<std::uint32_t>(at);
    }
    if ((flags & kFlagUtcOffset) != 0) {
        data.utcOffset = take<std::int32_t>(at);
    }
    data.tail = {at, tailSize};
    return data;
}

} // namespace zuzozav
