#pragma once

#include <string_view>

struct sqlite3;

namespace zuzozav {

/// The library's tables, their version (PRAGMA user_version) and the steps from each
/// earlier version to the current one. A file is taken as a library only when it is
/// empty or carries the library's application_id.
class LibrarySchema {
public:
    static constexpr int kCurrentVersion = 4;
    /// PRAGMA application_id of a library: "ZZVL".
    static constexpr int kApplicationId = 0x5A5A564C;

    /// Whether the database can be used as it is, needs creating, or must be left alone.
    /// Throws LibraryError (NotALibrary, Newer, ...) for a file that must be left alone.
    /// Returns the version found (0: an empty file).
    static int Check(sqlite3* db);
    /// Brings a checked database to the current version, a step from each version to the
    /// next, inside the caller's write transaction, and makes the name index again where
    /// it was made with another folding than NameFolding's. Foreign keys must be off.
    static void Migrate(sqlite3* db, int fromVersion);
    /// Whether the name index of a library of version can be read: the current version,
    /// its index made with NameFolding's folding.
    static bool IndexIsCurrent(sqlite3* db, int version);

    /// The tables of the current version, as a user of sqlite3 reads them.
    static std::string_view CurrentDefinition();
    /// The tables of a version from 1 to the current one.
    static std::string_view Definition(int version);
};

} // namespace zuzozav
