#pragma once

#include "export/DataRecordSink.h"
#include "library/SqliteStatement.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zuzozav {

class CharacterTables;

/// Stores the records of one catalogue as rows of the folders, entries and entry_names
/// tables, inside the library's open transaction, and notes the media labels met, in
/// order. The entries get consecutive ids from firstId to lastId.
class LibraryEntryInserter final : public DataRecordSink {
public:
    /// report: the records are an archive report's and their media labels are kept.
    LibraryEntryInserter(sqlite3* db, std::int64_t catalogueId, bool report,
                         const CharacterTables& tables);

    bool write(const DataRecord& record) override;
    /// Writes what is still held back; call once the last record is written.
    void finish();

    std::int64_t count() const { return m_count; }
    /// The ids of the entries written; lastId < firstId when there are none.
    std::int64_t firstId() const { return m_firstId; }
    std::int64_t lastId() const { return m_lastId; }
    const std::vector<std::string>& mediaLabels() const { return m_mediaLabels; }

    /// The code the entries table stores for a type, and the type of a data export's
    /// type name.
    static std::int64_t TypeCode(FileType type) { return static_cast<std::int64_t>(type); }
    static std::optional<FileType> TypeOfName(std::string_view name);
    /// What entry_names holds for a name already upper-cased: the name, or for a name
    /// that is not UTF-8 (whose characters the index would read otherwise than a
    /// search does) a token every search reads.
    static std::string_view IndexText(std::string_view upperName);
    /// The token IndexText gives a name that is not UTF-8.
    static constexpr std::string_view kOddNameToken = "\x01\x01\x01";

private:
    std::int64_t folderOf(std::string_view folderPath);

    sqlite3* m_db;
    SqliteStatement m_insertFolder;
    SqliteStatement m_insert;
    SqliteStatement m_insertName;
    std::int64_t m_catalogueId;
    const CharacterTables& m_tables;
    std::int64_t m_count = 0;
    std::int64_t m_firstId = 1;
    std::int64_t m_lastId = 0;
    bool m_report;
    std::vector<std::string> m_mediaLabels;
    std::set<std::string, std::less<>> m_seenLabels;
    std::unordered_map<std::string, std::int64_t> m_folders;
    std::string m_lastFolder;
    std::int64_t m_lastFolderId = -1;
    std::string m_upper;
};

} // namespace zuzozav
