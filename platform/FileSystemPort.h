#pragma once

#include "platform/DirectoryEntry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zuzozav {

/// What reading a folder tells of an entry before the entry is described.
struct EntryType {
    bool known = false;                 ///< the folder read gave the entry's type
    std::uint32_t attributes = 0;       ///< kAttributeFolder or kAttributeSystem by that type, or 0
    FileType fileType = FileType::File; ///< by that type (File where it is not known)
    std::uint64_t inode = 0;            ///< the entry's inode number (0 where not known)
};

/// True for the "." and ".." entries every folder read gives.
inline bool IsDotOrDotDot(std::string_view name) {
    return name == "." || name == "..";
}

/// The attributes of an entry that could not be described: what the folder read told of
/// its type, and hidden by its name.
inline std::uint32_t UndescribedAttributes(std::string_view name, const EntryType& type) {
    return type.attributes | (!name.empty() && name[0] == '.' ? kAttributeHidden : 0u);
}

/// What describing an entry tells of it, its name aside.
struct EntryDescription {
    std::uint32_t attributes = 0; ///< EntryAttribute bits, kAttributeHidden by the name included
    FileType fileType = FileType::File;
    std::uint64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::uint32_t mtimeNanoseconds = 0;
    FileIdentity identity;
};

/// The description of entry, its names aside.
inline EntryDescription DescriptionOf(const DirectoryEntry& entry) {
    return {entry.attributes,   entry.fileType,         entry.size,
            entry.mtimeSeconds, entry.mtimeNanoseconds, entry.identity};
}

/// Gives entry the fields of description; its names are left as they are.
inline void ApplyDescription(const EntryDescription& description, DirectoryEntry& entry) {
    entry.attributes = description.attributes;
    entry.fileType = description.fileType;
    entry.size = description.size;
    entry.mtimeSeconds = description.mtimeSeconds;
    entry.mtimeNanoseconds = description.mtimeNanoseconds;
    entry.identity = description.identity;
}

/// Why a walk leaves a folder out, beside the system's error numbers (negative, so never
/// one of them).
enum WalkError : int {
    /// The folder opened is not the one described in its parent (nor a file system
    /// mounted on it since): it was replaced, by a link or another folder, in between.
    kErrorFolderReplaced = -1,
    /// The folder is one of the folders it lies in (a bind mount of a folder inside
    /// itself, or a file system that shows a folder as its own child): walking it would
    /// never end.
    kErrorFileSystemLoop = -2,
};

/// One open enumeration of a folder's entries, "." and ".." included.
///
/// The names come first (nextName) and each is described later (describe), so that the
/// two can run on different threads and the descriptions in any order.
class FolderEnumeration {
public:
    virtual ~FolderEnumeration() = default;

    /// The next entry's name and what the folder read tells of it; false at the end or
    /// after a read error (readError tells which).
    virtual bool nextName(std::string& name, EntryType& type) = 0;
    /// 0 once nextName has reached the end; the error number of the read that failed
    /// after it returned false for that.
    virtual int readError() const = 0;
    /// Fills entry for a name nextName gave. Returns 0, or the error number of the
    /// failure: ENOENT when the entry has vanished since (it is then not met), another
    /// when it cannot be described. Safe to call from several threads at once, also
    /// while nextName runs, for as long as the enumeration lives.
    virtual int describe(const std::string& name, const EntryType& type,
                         DirectoryEntry& entry) const = 0;

    /// Describes count names nextName gave (NUL-terminated, with what nextName told of
    /// each) as describe() would, into descriptions[i], with errors[i] what describe()
    /// returns. By default one by one through describe(); an enumeration may do it
    /// without the names' copies into strings. Safe to call from several threads at
    /// once, like describe.
    virtual void describeAll(std::size_t count, const char* const* names, const EntryType* types,
                             EntryDescription* descriptions, int* errors) const;

    /// The folder being enumerated.
    virtual FileIdentity identity() const = 0;

    /// Starts enumerating the sub-folder name of this folder, whose full path is path and
    /// whose description gave expected, exactly as FileSystemPort::openSubFolder would,
    /// but without looking up the whole path again. Null when that cannot be started
    /// (error then holds why), or when this enumeration cannot do it (error 0: the
    /// caller then uses openSubFolder). Safe to call from several threads at once, like
    /// describe.
    virtual std::unique_ptr<FolderEnumeration> openChild(const std::string& name,
                                                         const std::string& path,
                                                         const FileIdentity& expected, int& error) {
        (void)name;
        (void)path;
        (void)expected;
        error = 0;
        return nullptr;
    }
};

/// The file-system services the catalogue needs.
///
/// The folder walk reads ahead on worker threads: openFolder and openSubFolder may be called from
/// several threads at the same time; an enumeration's names are read by one thread at a time, and
/// it is described and its sub-folders opened from any.
class FileSystemPort {
public:
    virtual ~FileSystemPort() = default;
    /// Describes the item at path itself, following symbolic links; false when that
    /// fails, error then holding the error number (ENOENT when there is none).
    virtual bool lookupItem(const std::string& path, DirectoryEntry& entry, int& error) = 0;
    /// Starts enumerating the folder at path, following symbolic links (the folder a walk
    /// is given); null when that cannot be started, error then holding the error number
    /// of the failure.
    virtual std::unique_ptr<FolderEnumeration> openFolder(const std::string& path, int& error) = 0;
    /// Starts enumerating the sub-folder at path of a walk, described as expected in the
    /// folder parent, so that the walk never leaves its tree: a link is not followed
    /// (as path's last component), and the folder opened must be the one described, or a
    /// file system mounted on it since (an automount) whose mount point lies in parent.
    /// Null when that cannot be started, error then holding the error number of the
    /// failure, or kErrorFolderReplaced.
    virtual std::unique_ptr<FolderEnumeration> openSubFolder(const std::string& path,
                                                             const FileIdentity& expected,
                                                             const FileIdentity& parent,
                                                             int& error) = 0;
};

} // namespace zuzozav
