#pragma once

#include "export/DataRecordSink.h"
#include "library/SqliteStatement.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace zuzozav {

class CharacterTables;

/// Stores the records of one catalogue as rows of the entries table, inside the
/// library's open transaction, and notes the media labels met, in order.
class LibraryEntryInserter final : public DataRecordSink {
public:
    /// report: the records are an archive report's and their media labels are kept.
    LibraryEntryInserter(sqlite3* db, std::int64_t catalogueId, bool report,
                         const CharacterTables& tables);

    bool write(const DataRecord& record) override;

    std::int64_t count() const { return m_count; }
    const std::vector<std::string>& mediaLabels() const { return m_mediaLabels; }

private:
    SqliteStatement m_insert;
    std::int64_t m_catalogueId;
    const CharacterTables& m_tables;
    std::int64_t m_count = 0;
    bool m_report;
    std::vector<std::string> m_mediaLabels;
    std::set<std::string, std::less<>> m_seenLabels;
    std::string m_upper;
};

} // namespace zuzozav
