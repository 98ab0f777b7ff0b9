#pragma once

#include <cstdint>
#include <string>

namespace zuzozav {

/// Attribute bits of a directory entry.
enum EntryAttribute : std::uint32_t {
    kAttributeHidden = 0x02, ///< the name begins with "."
    kAttributeSystem = 0x04, ///< neither a regular file, a directory nor a symbolic link
    kAttributeFolder = 0x10, ///< a directory
};

/// What kind of file system object an entry is (a symbolic link is never followed).
enum class FileType : std::uint8_t {
    File,
    Folder,
    Symlink,
    Fifo,
    Socket,
    CharDevice,
    BlockDevice,
};

/// Which object of which file system an entry is: two entries with the same identity are
/// one folder or file, whatever their paths.
struct FileIdentity {
    std::uint64_t device = 0; ///< the file system's device number
    std::uint64_t inode = 0;  ///< the inode number within it

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// Seconds between 1601-01-01 and 1970-01-01, both UTC.
inline constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;

/// What a folder enumeration or an item lookup yields for one file or folder.
struct DirectoryEntry {
    std::uint32_t attributes = 0;  ///< EntryAttribute bits
    std::uint64_t size = 0;        ///< bytes; 0 for folders, devices, FIFOs and sockets
    std::int64_t mtimeSeconds = 0; ///< last-write time, seconds since 1970 UTC (may be negative)
    std::uint32_t mtimeNanoseconds = 0; ///< fraction of the last-write second
    FileType fileType = FileType::File;
    FileIdentity identity; ///< what the entry is, to know it again when it is opened
    std::string longName;  ///< the directory entry's name
    std::string shortName; ///< always empty on Linux: the short-name text is the long name

    bool isFolder() const { return (attributes & kAttributeFolder) != 0; }
    bool isHiddenOrSystem() const {
        return (attributes & (kAttributeHidden | kAttributeSystem)) != 0;
    }
    /// The last-write time as a count of 100 ns intervals since 1601 (UTC).
    std::int64_t lastWriteFileTime() const {
        return (mtimeSeconds + kSecondsFrom1601To1970) * 10000000LL + mtimeNanoseconds / 100;
    }
};

} // namespace zuzozav
