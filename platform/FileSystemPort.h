#pragma once

#include "platform/DirectoryEntry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zuzozav {

/// What reading a folder tells of an entry before the entry is described.
struct EntryType {
    bool known = false;                 ///< the folder read gave the entry's type
    std::uint32_t attributes = 0;       ///< kAttributeFolder or kAttributeSystem by that type, or 0
    FileType fileType = FileType::File; ///< by that type (File where it is not known)
};

/// One open enumeration of a folder's entries, "." and ".." included.
class FolderEnumeration {
public:
    virtual ~FolderEnumeration() = default;
    /// Fills entry with the next entry; false at the end or after a read error.
    virtual bool next(DirectoryEntry& entry) = 0;

    /// True when the enumeration can give the names first and describe the entries later
    /// (nextName and describe); an enumeration that cannot uses the defaults below.
    virtual bool describesLater() const { return false; }
    /// The next entry's name and what the folder read tells of its type; false at the end
    /// or after a read error.
    virtual bool nextName(std::string& name, EntryType& type) {
        (void)name;
        (void)type;
        return false;
    }
    /// Fills entry for a name nextName gave, exactly as next would have; false when the
    /// entry has vanished since (it is then not met). May be called from another thread
    /// than nextName, also after later nextName calls, while the enumeration lives.
    virtual bool describe(const std::string& name, const EntryType& type,
                          DirectoryEntry& entry) const {
        (void)name;
        (void)type;
        (void)entry;
        return false;
    }

    /// Starts enumerating the sub-folder name of this folder, whose full path is path,
    /// exactly as FileSystemPort::openFolder(path) would, but without looking up the
    /// whole path again; null when that cannot be started, or when this enumeration
    /// cannot do it (the caller then uses openFolder).
    virtual std::unique_ptr<FolderEnumeration> openChild(const std::string& name,
                                                         const std::string& path) {
        (void)name;
        (void)path;
        return nullptr;
    }
    /// True when openChild is supported.
    virtual bool opensChildren() const { return false; }
};

/// The file-system services the catalogue needs.
///
/// The folder walk reads ahead on a worker thread: openFolder may be called from that
/// thread and from the caller's at the same time; an enumeration is read by the thread
/// that opened it, and its describe may be called from the other.
class FileSystemPort {
public:
    virtual ~FileSystemPort() = default;
    /// Describes the item at path itself, following symbolic links; false when there is none.
    virtual bool lookupItem(const std::string& path, DirectoryEntry& entry) = 0;
    /// Starts enumerating the folder at path; null when that cannot be started.
    virtual std::unique_ptr<FolderEnumeration> openFolder(const std::string& path) = 0;
};

} // namespace zuzozav
