#include "library/LibraryEntryInserter.h"

#include "export/DataRecordWriter.h"
#include "platform/CharacterTables.h"

#include <algorithm>

namespace zuzozav {

LibraryEntryInserter::LibraryEntryInserter(sqlite3* db, std::int64_t catalogueId, bool report,
                                           const CharacterTables& tables)
    : m_insert(db, "INSERT INTO entries (catalogue_id, path, name, name_upper, type, size,"
                   " mtime, mtime_nsec, hidden, system, media)"
                   " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"),
      m_catalogueId(catalogueId), m_tables(tables), m_report(report) {}

bool LibraryEntryInserter::write(const DataRecord& record) {
    m_upper.assign(record.name);
    m_tables.upperCase(m_upper);
    m_insert.bind(1, m_catalogueId);
    m_insert.bind(2, record.path);
    m_insert.bind(3, record.name);
    m_insert.bind(4, m_upper);
    m_insert.bind(5, DataRecordWriter::TypeName(record.fileType));
    constexpr std::uint64_t kLargest = 0x7FFFFFFFFFFFFFFF;
    m_insert.bind(6, static_cast<std::int64_t>(std::min(record.size, kLargest)));
    m_insert.bind(7, record.mtimeSeconds);
    m_insert.bind(8, static_cast<std::int64_t>(record.mtimeNanoseconds));
    m_insert.bind(9, static_cast<std::int64_t>(record.hidden ? 1 : 0));
    m_insert.bind(10, static_cast<std::int64_t>(record.system ? 1 : 0));
    if (m_report) {
        m_insert.bind(11, record.media);
        if (m_seenLabels.find(record.media) == m_seenLabels.end()) {
            m_seenLabels.emplace(record.media);
            m_mediaLabels.emplace_back(record.media);
        }
    } else {
        m_insert.bindNull(11);
    }
    m_insert.step();
    m_insert.reset();
    ++m_count;
    return true;
}

} // namespace zuzozav
