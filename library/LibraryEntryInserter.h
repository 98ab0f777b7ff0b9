#pragma once

#include "export/DataRecordSink.h"
#include "library/NameIndexAppender.h"
#include "library/SqliteStatement.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zuzozav {

/// Stores the records of one catalogue as rows of the folders and entries tables and their
/// names in the name index, inside the library's open transaction, and notes
/// the media labels met, in order. The entries get consecutive ids from firstId to lastId.
class LibraryEntryInserter final : public DataRecordSink {
public:
    /// report: the records are an archive report's and their media labels are kept.
    /// indexNames false: the names are left out of the name index (a schema step before
    /// the index is made again).
    LibraryEntryInserter(sqlite3* db, std::int64_t catalogueId, bool report,
                         bool indexNames = true);

    bool write(const DataRecord& record) override;
    /// Writes what is still held back (the name index's last part); call once after the
    /// last record.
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

    /// Reads an entry back from row, whose columns from first on are path, name, type
    /// (its code, or for version 1 its name), size, mtime, nanoseconds, hidden, system and
    /// media. The texts are row's: they last until it steps on.
    static void ReadRecord(const SqliteStatement& row, int first, bool typeCodes,
                           DataRecord& record);

private:
    std::int64_t folderOf(std::string_view folderPath);

    static constexpr std::size_t kFoldersRemembered = 65536;

    sqlite3* m_db;
    SqliteStatement m_insertFolder;
    SqliteStatement m_insert;
    std::int64_t m_catalogueId;
    std::int64_t m_count = 0;
    std::int64_t m_firstId = 1;
    std::int64_t m_lastId = 0;
    bool m_report;
    std::vector<std::string> m_mediaLabels;
    std::set<std::string, std::less<>> m_seenLabels;
    std::unordered_map<std::string, std::int64_t> m_folders;
    std::optional<NameIndexAppender> m_names;
    std::string m_lastFolder;
    std::int64_t m_lastFolderId = -1;
};

} // namespace zuzozav
