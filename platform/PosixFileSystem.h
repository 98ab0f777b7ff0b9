#pragma once

#include "platform/FileSystemPort.h"

#include <sys/stat.h>

namespace zuzozav {

/// File system access through getdents64 and fstatat.
///
/// Entries are described without following symbolic links, so a link is never a
/// folder of a walk; an entry that vanishes between reading the folder and its
/// stat is not met, and one whose stat fails otherwise is reported, not made up.
/// Sub-folders are opened with O_NOFOLLOW and known by device and inode (fstat of what
/// was opened), so a folder swapped for a link or another folder after its description
/// is not entered.
class PosixFileSystem final : public FileSystemPort {
public:
    bool lookupItem(const std::string& path, DirectoryEntry& entry, int& error) override;
    std::unique_ptr<FolderEnumeration> openFolder(const std::string& path, int& error) override;
    std::unique_ptr<FolderEnumeration> openSubFolder(const std::string& path,
                                                     const FileIdentity& expected,
                                                     const FileIdentity& parent,
                                                     int& error) override;

    /// Fills the attribute, size and time fields of entry from a stat result.
    static void describe(const struct stat& st, DirectoryEntry& entry);
};

} // namespace zuzozav
