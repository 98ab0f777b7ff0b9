#include "library/LibraryQuery.h"

#include "library/SqliteStatement.h"
#include "platform/CharacterTables.h"

namespace zuzozav {

std::string LibraryQuery::sql() const {
    std::string sql =
        "SELECT c.id, c.name, c.kind, e.path, e.name, e.type, e.size, e.mtime, e.mtime_nsec,"
        " e.hidden, e.system, e.media"
        " FROM entries AS e";
    // A search of every catalogue reads the table in order; through the catalogue index
    // each row would be a separate look-up.
    sql += catalogueId ? "" : " NOT INDEXED";
    sql += " JOIN catalogues AS c ON c.id = e.catalogue_id WHERE 1";
    // Numbered parameters, so bind need not count which filters are set.
    const char* subject = matchesPath() ? "zuzozav_upper(e.path)" : "e.name_upper";
    if (match == Match::Substring) {
        sql += std::string(" AND instr(") + subject + ", ?1) > 0";
    } else if (match == Match::Glob) {
        sql += std::string(" AND zuzozav_fnmatch(?1, ") + subject + ")";
    }
    if (catalogueId) {
        sql += " AND e.catalogue_id = ?2";
    }
    if (type) {
        sql += " AND e.type = ?3";
    }
    if (minSize) {
        sql += " AND e.size >= ?4";
    }
    if (maxSize) {
        sql += " AND e.size <= ?5";
    }
    if (newerThan) {
        sql += " AND e.mtime >= ?6";
    }
    if (olderThan) {
        sql += " AND e.mtime < ?7";
    }
    sql += " ORDER BY e.catalogue_id, e.path";
    return sql;
}

namespace {

// Sizes above the largest SQLite integer are held as that integer: no entry is larger.
std::int64_t clampedSize(std::uint64_t size) {
    constexpr std::uint64_t kLargest = 0x7FFFFFFFFFFFFFFF;
    return static_cast<std::int64_t>(size > kLargest ? kLargest : size);
}

} // namespace

void LibraryQuery::bind(SqliteStatement& statement, const CharacterTables& tables) const {
    if (match == Match::Substring) {
        std::string upper = pattern;
        tables.upperCase(upper);
        statement.bind(1, upper);
    } else if (match == Match::Glob) {
        statement.bind(1, UpperCaseGlob(pattern, tables));
    }
    if (catalogueId) {
        statement.bind(2, *catalogueId);
    }
    if (type) {
        statement.bind(3, *type);
    }
    if (minSize) {
        statement.bind(4, clampedSize(*minSize));
    }
    if (maxSize) {
        statement.bind(5, clampedSize(*maxSize));
    }
    if (newerThan) {
        statement.bind(6, *newerThan);
    }
    if (olderThan) {
        statement.bind(7, *olderThan);
    }
}

std::string LibraryQuery::UpperCaseGlob(const std::string& pattern, const CharacterTables& tables) {
    std::string out;
    std::size_t from = 0;
    while (from < pattern.size()) {
        const std::size_t open = pattern.find("[:", from);
        const std::size_t close =
            open == std::string::npos ? std::string::npos : pattern.find(":]", open + 2);
        std::string plain =
            pattern.substr(from, (close == std::string::npos ? pattern.size() : open) - from);
        tables.upperCase(plain);
        out += plain;
        if (close == std::string::npos) {
            break;
        }
        out += pattern.substr(open, close + 2 - open);
        from = close + 2;
    }
    return out;
}

} // namespace zuzozav
