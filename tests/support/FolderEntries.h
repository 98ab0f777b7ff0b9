#pragma once

#include "platform/FileSystemPort.h"

#include <map>
#include <string>
#include <vector>

namespace zuzozav::test {

/// What reading a whole folder through its enumeration gave: each entry described, or
/// named with why it could not be; none is passed over.
struct FolderEntries {
    std::vector<DirectoryEntry> described;  ///< in the order read, "." and ".." included
    std::map<std::string, int> undescribed; ///< name: why it could not be described
    int readError = 0;                      ///< of a read that failed part way
};

/// Reads and describes every entry of enumeration (those that vanished since the read
/// are not met).
FolderEntries ReadFolderEntries(FolderEnumeration& enumeration);

} // namespace zuzozav::test
