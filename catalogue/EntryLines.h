#pragma once

#include "app/PreparedFormat.h"
#include "catalogue/CatalogueContext.h"

#include <cstdint>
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
    /// counts it and shows the running file count in the status text. folder is the path
    /// of the folder that holds the entry; with entry data kept, the entry's data
    /// (EntryData) is stored right after its line.
    void AddEntryLine(const DirectoryEntry& entry, CFolderRecord* record,
                      std::string_view folder = {});

    /// Whether each line keeps its entry's data, for a data export (off by default).
    void setKeepEntryData(bool keep) { m_keepEntryData = keep; }
    bool keepEntryData() const { return m_keepEntryData; }
    /// The encoded entry data of the folder at path, for its folder record: the data of
    /// the folder line just added when that is the folder's, else that of described
    /// (what looking up path gave) when given, else the folder looked up anew. Null when
    /// no entry data is kept; EntryData::kNone, having reported the path as unreadable,
    /// when the look-up fails: no data is made up.
    const char* FolderEntryData(const std::string& path, const DirectoryEntry* described = nullptr);

private:
    void addReportLine(const DirectoryEntry& entry, std::string_view folder);
    void addListingLine(const DirectoryEntry& entry, CFolderRecord* record,
                        std::string_view folder);
    std::string_view sizeText(const DirectoryEntry& entry);
    /// Encodes entry's data into m_entryData (empty when no data is kept).
    void encodeEntryData(const DirectoryEntry& entry, std::string_view folder,
                         std::uint32_t mediaLabelSize);
    /// The folder's text with its trailing "/", stored in the arena once per run of
    /// entries of the same folder.
    std::string_view storedFolder(std::string_view folder);
    /// text, or a copy of it in buffer with control characters replaced.
    static std::string_view printable(const std::string& text, std::string& buffer);

    CatalogueContext m_context;
    // The string table's formats, parsed once.
    PreparedFormat m_reportFormat;
    PreparedFormat m_tabFormat;
    PreparedFormat m_paddedFormat;
    PreparedFormat m_processingFormat;
    PreparedFormat m_mediaLabelFormat;   ///< the end of a report line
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
    // Entry data for a data export.
    bool m_keepEntryData = false;
    std::string m_entryData;  ///< the entry at hand's, encoded
    std::string m_mediaLabel; ///< the entry at hand's media label
    std::string m_folderPath; ///< the folder whose text is m_storedFolder
    std::string_view m_storedFolder;
    std::uint64_t m_storedFolderGeneration = ~std::uint64_t{0};
    const char* m_lastFolderData = nullptr; ///< of the last folder line added
    std::uint64_t m_lastFolderGeneration = ~std::uint64_t{0};
};

} // namespace zuzozav
