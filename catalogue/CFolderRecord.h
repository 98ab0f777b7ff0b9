#pragma once

#include "catalogue/LineList.h"

#include <string>

namespace zuzozav {

/// One folder of a directory listing: its upper-cased path and one listing line per
/// sub-folder and per file, in the order met until sorted.
struct CFolderRecord {
    std::string m_strPath;
    LineList m_arrFolderLines;
    LineList m_arrFileLines;
    /// The folder's own EntryData, encoded, for a data export (EntryData::kNone when the
    /// folder could not be looked up).
    const char* m_entryData = nullptr;
};

} // namespace zuzozav
