#pragma once

#include "catalogue/CFolderRecord.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace zuzozav {

class RunStop;

using FolderRecordList = std::vector<std::unique_ptr<CFolderRecord>>;

/// True when a sorts after b: bytes compared as unsigned values with 'A' to 'Z' taken as
/// 'a' to 'z'; a text that ends where the other goes on sorts first.
bool IsAfter(std::string_view a, std::string_view b);

/// Sorts positions lo to hi (inclusive) of a record list by folder path.
void QuickSortRecords(FolderRecordList& list, std::ptrdiff_t lo, std::ptrdiff_t hi);

/// Sorts positions lo to hi (inclusive) of a line list by whole line text.
void QuickSortLines(LineList& list, std::ptrdiff_t lo, std::ptrdiff_t hi);

/// Sorts a record's folder lines and file lines, unless they are sorted already, and
/// marks them sorted. The lines of a record are sorted the same whenever this happens,
/// so a record whose walk has ended can have its lines sorted at once.
void SortRecordLines(CFolderRecord& record);

/// Sorts the records by path, then each record's folder lines and file lines. With a stop,
/// throws RunStopped between records once a stop is asked for.
void SortFolderRecords(FolderRecordList& records, const RunStop* stop = nullptr);

} // namespace zuzozav
