#pragma once

#include "platform/DirectoryEntry.h"

#include <memory>
#include <string>

namespace zuzozav {

/// One open enumeration of a folder's entries, "." and ".." included.
class FolderEnumeration {
public:
    virtual ~FolderEnumeration() = default;
    /// Fills entry with the next entry; false at the end or after a read error.
    virtual bool next(DirectoryEntry& entry) = 0;
};

/// The file-system services the catalogue needs.
///
/// The folder walk reads ahead on a worker thread: openFolder may be called from that
/// thread and from the caller's at the same time, and an enumeration is used by the
/// thread that opened it.
class FileSystemPort {
public:
    virtual ~FileSystemPort() = default;
    /// Describes the item at path itself, following symbolic links; false when there is none.
    virtual bool lookupItem(const std::string& path, DirectoryEntry& entry) = 0;
    /// Starts enumerating the folder at path; null when that cannot be started.
    virtual std::unique_ptr<FolderEnumeration> openFolder(const std::string& path) = 0;
};

} // namespace zuzozav
