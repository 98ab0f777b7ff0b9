#include "library/LibrarySchema.h"

#include "library/LibraryError.h"
#include "library/SqliteStatement.h"

#include <string>

namespace zuzozav {
namespace {

// Version 1. Names are kept as their exact bytes in TEXT columns (SQLite does not check
// them as UTF-8); name_upper is the name upper-cased as the listing upper-cases names,
// for case-insensitive search. The modification time is two columns because a time in
// nanoseconds does not fit 64 bits outside the years 1677 to 2262.
constexpr std::string_view kVersion1 = R"sql(
CREATE TABLE catalogues (
    id          INTEGER PRIMARY KEY,
    name        TEXT NOT NULL,    -- shown in results; the user can rename it
    made        INTEGER NOT NULL, -- when it was made: seconds since 1970 UTC
    kind        TEXT NOT NULL CHECK (kind IN ('listing', 'report')),
    options     TEXT NOT NULL,    -- the options in force, as zuzozav-cli spells them
    host        TEXT NOT NULL,    -- the machine it was made on
    source      TEXT NOT NULL,    -- 'export', or the JSON Lines file it was imported from
    entry_count INTEGER NOT NULL
);
CREATE TABLE catalogue_paths (    -- the PATHs dropped, in their order
    catalogue_id INTEGER NOT NULL REFERENCES catalogues (id) ON DELETE CASCADE,
    position     INTEGER NOT NULL,
    path         TEXT NOT NULL,
    PRIMARY KEY (catalogue_id, position)
) WITHOUT ROWID;
CREATE TABLE catalogue_media (    -- the media labels of a report, in their order
    catalogue_id INTEGER NOT NULL REFERENCES catalogues (id) ON DELETE CASCADE,
    position     INTEGER NOT NULL,
    label        TEXT NOT NULL,
    PRIMARY KEY (catalogue_id, position)
) WITHOUT ROWID;
CREATE TABLE entries (
    id           INTEGER PRIMARY KEY,
    catalogue_id INTEGER NOT NULL REFERENCES catalogues (id) ON DELETE CASCADE,
    path         TEXT NOT NULL,    -- exact bytes, as walked
    name         TEXT NOT NULL,    -- the path's last component
    name_upper   TEXT NOT NULL,    -- name upper-cased, for search
    type         TEXT NOT NULL,    -- file, folder, symlink, fifo, socket, char-device, block-device
    size         INTEGER NOT NULL,
    mtime        INTEGER NOT NULL, -- seconds since 1970 UTC
    mtime_nsec   INTEGER NOT NULL, -- fraction of that second
    hidden       INTEGER NOT NULL, -- 0 or 1
    system       INTEGER NOT NULL, -- 0 or 1
    media        TEXT              -- a report's media label; NULL in a listing
);
CREATE INDEX entries_by_catalogue ON entries (catalogue_id);
)sql";

std::int64_t pragmaValue(sqlite3* db, std::string_view pragma) {
    SqliteStatement statement(db, pragma);
    return statement.step() ? statement.integer(0) : 0;
}

} // namespace

std::string_view LibrarySchema::CurrentDefinition() {
    return kVersion1;
}

int LibrarySchema::Check(sqlite3* db) {
    // The first read of the file: a file that is no database fails here (NOTADB).
    const std::int64_t tables = pragmaValue(db, "SELECT count(*) FROM sqlite_schema");
    const std::int64_t applicationId = pragmaValue(db, "PRAGMA application_id");
    const std::int64_t version = pragmaValue(db, "PRAGMA user_version");
    if (tables == 0 && applicationId == 0 && version == 0) {
        return 0;
    }
    if (applicationId != kApplicationId) {
        throw LibraryError(LibraryError::Kind::NotALibrary);
    }
    if (version > kCurrentVersion) {
        throw LibraryError(LibraryError::Kind::Newer, {}, static_cast<int>(version));
    }
    if (version < 1) {
        throw LibraryError(LibraryError::Kind::NotALibrary);
    }
    return static_cast<int>(version);
}

void LibrarySchema::Migrate(sqlite3* db, int fromVersion) {
    if (fromVersion >= kCurrentVersion) {
        return;
    }
    // Each later version adds its step here, from the version before it.
    if (fromVersion < 1) {
        std::string sql(kVersion1);
        for (std::size_t start = 0; start < sql.size();) {
            const std::size_t end = sql.find(";\n", start);
            if (end == std::string::npos) {
                break;
            }
            SqliteStatement::Execute(db, std::string_view(sql).substr(start, end + 1 - start));
            start = end + 2;
        }
        SqliteStatement::Execute(db, "PRAGMA application_id = " + std::to_string(kApplicationId));
    }
    SqliteStatement::Execute(db, "PRAGMA user_version = " + std::to_string(kCurrentVersion));
}

} // namespace zuzozav
