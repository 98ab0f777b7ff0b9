#pragma once

#include "library/NameIndexWorker.h"

#include <cstdint>
#include <memory>
#include <string_view>

struct sqlite3;

namespace zuzozav {

/// Indexes the names of entries as they are stored and writes them to the name index in
/// parts: a part ends after kPartEntries entries and wherever the ids are not consecutive,
/// so the lists held in memory do not grow with the catalogue.
class NameIndexAppender {
public:
    static constexpr std::int64_t kPartEntries = 262144;

    explicit NameIndexAppender(sqlite3* db, std::int64_t partEntries = kPartEntries)
        : m_db(db), m_partEntries(partEntries) {}

    /// Adds entry id (greater than every id added before) with its name as stored.
    void add(std::int64_t id, std::string_view name);
    /// Writes the part still held; call once after the last add.
    void finish();

private:
    void writePart();

    sqlite3* m_db;
    std::int64_t m_partEntries;
    std::unique_ptr<NameIndexWorker> m_worker;
    std::int64_t m_first = 0;
    std::int64_t m_last = -1;
};

} // namespace zuzozav
