#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zuzozav {

class CharacterTables;
class SqliteStatement;

/// What a search of the library asks for: a name (or, holding "/", path) pattern and
/// the filters. Builds the statement's SQL, whose parameters get every value the user
/// gave: no text of the user is ever put into the SQL itself.
class LibraryQuery {
public:
    enum class Match {
        All,       ///< every entry (filters only)
        Substring, ///< the pattern anywhere in the name, case-insensitive
        Glob,      ///< the name matches the shell pattern (fnmatch), case-insensitive
    };

    Match match = Match::All;
    std::string pattern;
    std::optional<std::int64_t> catalogueId;
    std::optional<std::string> type; ///< as the data export names types
    std::optional<std::uint64_t> minSize;
    std::optional<std::uint64_t> maxSize;
    std::optional<std::int64_t> newerThan; ///< mtime at or after, seconds since 1970 UTC
    std::optional<std::int64_t> olderThan; ///< mtime before, seconds since 1970 UTC
    /// At most this many entries, the first in order: the rest are never sorted.
    std::optional<std::int64_t> limit;

    /// A pattern holding "/" is matched against the whole path, else against the name.
    bool matchesPath() const { return pattern.find('/') != std::string::npos; }

    /// The SELECT of the matching entries with their catalogue's name, id and kind,
    /// ordered by catalogue, then path, for a library of schemaVersion (an earlier one is
    /// searched as it is), through the name index when readsNameIndex.
    std::string sql(int schemaVersion, const CharacterTables& tables) const;
    /// Binds the values of sql(schemaVersion, tables)'s parameters, the pattern upper-cased
    /// with tables, but the index's (kIndexParameter), which the caller binds to IdList of
    /// the index's candidates.
    void bind(SqliteStatement& statement, const CharacterTables& tables, int schemaVersion) const;
    /// Whether sql(schemaVersion, tables) reads the name index: a library of the current
    /// version, and a pattern usesNameIndex.
    bool readsNameIndex(int schemaVersion, const CharacterTables& tables) const;
    /// Whether a search of the current schema reads the name index rather than every
    /// name: a substring of 3 or more bytes upper-cased, or a shell pattern with such a
    /// run of plain characters before any bracket; not of the path.
    bool usesNameIndex(const CharacterTables& tables) const;
    /// The upper-cased text every matching name holds, which the index is asked for;
    /// empty when the index cannot help.
    std::string indexedText(const CharacterTables& tables) const;
    /// The longest run of plain characters of a shell pattern before its first bracket
    /// expression, escapes removed.
    static std::string LongestLiteralRun(const std::string& glob);
    /// The parameter of sql(schemaVersion, tables) that takes the ids of the entries the
    /// name index leaves to test, as IdList gives them.
    static constexpr int kIndexParameter = 8;
    /// ids as a JSON array, as kIndexParameter takes them.
    static std::string IdList(const std::vector<std::int64_t>& ids);

    /// A shell pattern upper-cased as names are, but for the names of character classes
    /// ("[:alpha:]"), which fnmatch knows in lower case only.
    static std::string UpperCaseGlob(const std::string& pattern, const CharacterTables& tables);

private:
    std::string version1Sql() const;
    std::string indexedSql(bool withIndex) const;
    void appendSizeAndTimeFilters(std::string& sql) const;
    void appendLimit(std::string& sql) const;
};

} // namespace zuzozav
