#include "library/LibraryQuery.h"

#include "library/LibraryEntryInserter.h"
#include "library/LibrarySchema.h"
#include "library/NameFolding.h"
#include "library/NameGlob.h"
#include "library/SqliteStatement.h"

#include <algorithm>
#include <vector>

namespace zuzozav {

std::string LibraryQuery::sql(int schemaVersion, bool withIndex) const {
    if (schemaVersion < 2) {
        return version1Sql();
    }
    return indexedSql(withIndex);
}

std::string LibraryQuery::version1Sql() const {
    std::string sql =
        "SELECT c.id, c.name, c.kind, e.path, e.name, e.type, e.size, e.mtime, e.mtime_nsec,"
        " e.hidden, e.system, e.media"
        " FROM entries AS e";
    // A search of every catalogue reads the table in order; through the catalogue index
    // each row would be a separate look-up.
    sql += catalogueId ? "" : " NOT INDEXED";
    sql += " JOIN catalogues AS c ON c.id = e.catalogue_id WHERE 1";
    // Numbered parameters, so bind need not count which filters are set.
    appendPatternTest(sql, matchesPath() ? "e.path" : "e.name");
    if (catalogueId) {
        sql += " AND e.catalogue_id = ?2";
    }
    if (type) {
        sql += " AND e.type = ?3";
    }
    appendSizeAndTimeFilters(sql);
    sql += " ORDER BY e.catalogue_id, e.path";
    appendLimit(sql);
    return sql;
}

std::string LibraryQuery::indexedSql(bool withIndex) const {
    constexpr const char* kPath = "CASE WHEN e.flags & 4 THEN f.path ELSE f.path || e.name END";
    std::string sql = std::string("SELECT c.id, c.name, c.kind, ") + kPath +
                      " AS path, e.name, e.type, e.size, e.mtime, e.mtime_ns, e.flags & 1,"
                      " e.flags >> 1 & 1, e.media"
                      " FROM entries AS e JOIN folders AS f ON f.id = e.folder_id"
                      " JOIN catalogues AS c ON c.id = f.catalogue_id WHERE 1";
    // The index gives the entries whose names hold the pattern's trigrams; the test that
    // follows keeps those that hold the pattern, exactly as a search without it does.
    if (withIndex) {
        sql += " AND e.id IN (SELECT value FROM json_each(?8))";
    }
    appendPatternTest(sql, matchesPath() ? kPath : "e.name");
    if (catalogueId) {
        // A catalogue's entries are a range of ids: read that range only.
        sql += " AND e.id BETWEEN (SELECT first_entry FROM catalogues WHERE id = ?2)"
               " AND (SELECT last_entry FROM catalogues WHERE id = ?2) AND f.catalogue_id = ?2";
    }
    if (type) {
        sql += " AND e.type = ?3";
    }
    appendSizeAndTimeFilters(sql);
    sql += " ORDER BY f.catalogue_id, path, e.id";
    appendLimit(sql);
    return sql;
}

void LibraryQuery::appendPatternTest(std::string& sql, std::string_view subject) const {
    // Both functions fold the subject as they read it (NameFolding).
    if (match == Match::Substring) {
        sql += " AND zuzozav_contains(?1, " + std::string(subject) + ")";
    } else if (match == Match::Glob) {
        sql += " AND zuzozav_glob(?1, " + std::string(subject) + ")";
    }
}

void LibraryQuery::appendLimit(std::string& sql) const {
    // With a LIMIT, SQLite keeps only the first rows in order as it sorts.
    if (limit) {
        sql += " LIMIT ?9";
    }
}

void LibraryQuery::appendSizeAndTimeFilters(std::string& sql) const {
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
}

std::string LibraryQuery::indexedText() const {
    if (matchesPath() || (match != Match::Substring && match != Match::Glob)) {
        return {};
    }
    std::string text =
        match == Match::Glob ? NameGlob(pattern).longestLiteralRun() : NameFolding::Folded(pattern);
    return text.size() >= 3 ? text : std::string();
}

namespace {

// Sizes above the largest SQLite integer are held as that integer: no entry is larger.
std::int64_t clampedSize(std::uint64_t size) {
    constexpr std::uint64_t kLargest = 0x7FFFFFFFFFFFFFFF;
    return static_cast<std::int64_t>(size > kLargest ? kLargest : size);
}

} // namespace

std::string LibraryQuery::IdList(const std::vector<std::int64_t>& ids) {
    std::string list = "[";
    for (std::int64_t id : ids) {
        if (list.size() > 1) {
            list += ',';
        }
        list += std::to_string(id);
    }
    return list + "]";
}

void LibraryQuery::bind(SqliteStatement& statement, int schemaVersion) const {
    if (match == Match::Substring) {
        statement.bind(1, NameFolding::Folded(pattern));
    } else if (match == Match::Glob) {
        statement.bind(1, pattern);
    }
    if (catalogueId) {
        statement.bind(2, *catalogueId);
    }
    if (type && schemaVersion >= 2) {
        const auto code = LibraryEntryInserter::TypeOfName(*type);
        statement.bind(3, code ? LibraryEntryInserter::TypeCode(*code) : std::int64_t{-1});
    } else if (type) {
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
    if (limit) {
        statement.bind(9, *limit);
    }
}

} // namespace zuzozav
