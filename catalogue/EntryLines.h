#pragma once

#include "app/PreparedFormat.h"
#include "catalogue/CatalogueContext.h"

#include <string>
#include <string_view>

namespace zuzozav {

struct CFolderRecord;
struct DirectoryEntry;

/// Turns directory entries into report or listing lines and stores them.
class EntryLines {
public:
    explicit EntryLines(const CatalogueContext& context);

    /// Formats entry in the current mode, stores its line (in record for a listing),
    /// counts it and shows the running file count in the status text.
    void AddEntryLine(const DirectoryEntry& entry, CFolderRecord* record);

private:
    void addReportLine(const DirectoryEntry& entry);
    void addListingLine(const DirectoryEntry& entry, CFolderRecord* record);
    std::string_view sizeText(const DirectoryEntry& entry);
    /// text, or a copy of it in buffer with control characters replaced.
    static std::string_view printable(const std::string& text, std::string& buffer);

    CatalogueContext m_context;
    // The string table's formats, parsed once.
    PreparedFormat m_reportFormat;
    PreparedFormat m_tabFormat;
    PreparedFormat m_paddedFormat;
    PreparedFormat m_processingFormat;
    DisplayWidthFunction m_displayWidth; ///< columns, for the padded layout
    DisplayWidthFunction m_byteWidth;    ///< none: widths count bytes
    // Texts of the entry at hand, reused from entry to entry.
    std::string m_date;
    std::string m_time;
    std::string m_name;
    std::string m_shortName;
    std::string m_size;
    std::string m_line;
    std::string m_upperName;
    std::string m_status;
};

} // namespace zuzozav
