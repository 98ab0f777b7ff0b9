#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace zuzozav {

/// Checks that a library's name index keeps every promise NameIndex makes of it, reading
/// every segment, list and name: for tests and checks, not for everyday use.
class NameIndexAudit {
public:
    /// The first promise the index of db breaks, or empty.
    static std::string Check(sqlite3* db);

private:
    explicit NameIndexAudit(sqlite3* db) : m_db(db) {}

    struct Range {
        std::int64_t first;
        std::int64_t last;
    };

    std::string segments();
    std::string coverage();
    std::string lists();
    std::string names();
    std::int64_t segmentOf(std::int64_t id) const;

    sqlite3* m_db;
    std::map<std::int64_t, std::int64_t> m_lastByFirst;        ///< every segment's ranges
    std::map<std::int64_t, std::int64_t> m_ownerByFirst;       ///< a range's first id: its segment
    std::set<std::pair<std::int64_t, std::uint32_t>> m_listed; ///< entry id, trigram
};

} // namespace zuzozav
