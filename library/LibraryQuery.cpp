#include "library/LibraryQuery.h"

#include "library/LibraryEntryInserter.h"
#include "library/LibrarySchema.h"
#include "library/SqliteStatement.h"
#include "platform/CharacterTables.h"

#include <algorithm>
#include <vector>

namespace zuzozav {

std::string LibraryQuery::sql(int schemaVersion, const CharacterTables& tables) const {
    if (schemaVersion < 2) {
        return version1Sql();
    }
    // A library of version 2 opened for reading keeps its own index, which this version
    // no longer reads: every name is tested.
    return indexedSql(readsNameIndex(schemaVersion, tables));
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
    const std::string subject =
        matchesPath() ? std::string("zuzozav_upper(") + kPath + ")" : "zuzozav_upper(e.name)";
    if (match == Match::Substring) {
        sql += " AND instr(" + subject + ", ?1) > 0";
    } else if (match == Match::Glob) {
        sql += " AND zuzozav_fnmatch(?1, " + subject + ")";
    }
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

bool LibraryQuery::readsNameIndex(int schemaVersion, const CharacterTables& tables) const {
    return schemaVersion >= LibrarySchema::kCurrentVersion && usesNameIndex(tables);
}

bool LibraryQuery::usesNameIndex(const CharacterTables& tables) const {
    return !indexedText(tables).empty();
}

std::string LibraryQuery::indexedText(const CharacterTables& tables) const {
    if (matchesPath() || (match != Match::Substring && match != Match::Glob)) {
        return {};
    }
    std::string text =
        match == Match::Glob ? LongestLiteralRun(UpperCaseGlob(pattern, tables)) : pattern;
    if (match == Match::Substring) {
        tables.upperCase(text);
    }
    return text.size() >= 3 ? text : std::string();
}

std::string LibraryQuery::LongestLiteralRun(const std::string& glob) {
    // Runs end at * and ?; the first [ ends the reading (what follows a bracket
    // expression is left alone rather than risk taking its end for a literal).
    std::string longest;
    std::string run;
    for (std::size_t i = 0; i < glob.size(); ++i) {
        const char c = glob[i];
        if (c == '[') {
            break;
        }
        if (c == '*' || c == '?') {
            run.clear();
            continue;
        }
        if (c == '\\') {
            if (i + 1 == glob.size()) {
                break;
            }
            ++i;
        }
        run += glob[i];
        if (run.size() > longest.size()) {
            longest = run;
        }
    }
    return longest;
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

void LibraryQuery::bind(SqliteStatement& statement, const CharacterTables& tables,
                        int schemaVersion) const {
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
