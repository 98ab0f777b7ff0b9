#pragma once

#include "catalogue/CatalogueContext.h"

#include <string>

namespace zuzozav {

struct CFolderRecord;
struct DirectoryEntry;

/// Turns directory entries into report or listing lines and stores them.
class EntryLines {
public:
    explicit EntryLines(const CatalogueContext& context) : m_context(context) {}

    /// Formats entry in the current mode, stores its line (in record for a listing),
    /// counts it and shows the running file count in the status text.
    void AddEntryLine(const DirectoryEntry& entry, CFolderRecord* record);

private:
    void addReportLine(const DirectoryEntry& entry);
    void addListingLine(const DirectoryEntry& entry, CFolderRecord* record);
    std::string sizeText(const DirectoryEntry& entry) const;

    CatalogueContext m_context;
    std::string m_date; // reused between entries
    std::string m_time;
};

} // namespace zuzozav
