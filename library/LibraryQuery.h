#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuzozav {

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
    /// searched as it is), through the name index when withIndex.
    std::string sql(int schemaVersion, bool withIndex) const;
    /// Binds the values of sql()'s parameters but the index's (kIndexParameter), which the
    /// caller binds to IdList of the index's candidates.
    void bind(SqliteStatement& statement, int schemaVersion) const;
    /// Whether the name index can help: a substring of 3 or more bytes folded, or a shell
    /// pattern with such a run of characters; not of the path.
    bool usesNameIndex() const { return !indexedText().empty(); }
    /// The folded text every matching name holds, which the index is asked for; empty
    /// when the index cannot help.
    std::string indexedText() const;
    /// The parameter of sql() that takes the ids of the entries the name index leaves to
    /// test, as IdList gives them.
    static constexpr int kIndexParameter = 8;
    /// ids as a JSON array, as kIndexParameter takes them.
    static std::string IdList(const std::vector<std::int64_t>& ids);

private:
    std::string version1Sql() const;
    void appendPatternTest(std::string& sql, std::string_view subject) const;
    std::string indexedSql(bool withIndex) const;
    void appendSizeAndTimeFilters(std::string& sql) const;
    void appendLimit(std::string& sql) const;
};

} // namespace zuzozav
