#include "library/LibrarySchema.h"

#include "library/LibraryEntryInserter.h"
#include "library/LibraryError.h"
#include "library/NameIndex.h"
#include "library/NameIndexBuilder.h"
#include "library/SqliteStatement.h"

#include "platform/CharacterTables.h"

#include <sqlite3.h>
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

// Version 2: the same facts in about half the room, and a substring index of the names.
// Each folder's path is stored once; an entry is its folder and its name, and its path is
// the folder's path followed by the name (entry_paths shows it). The entries of a
// catalogue have consecutive ids (a catalogue is added in one transaction), which the
// catalogue records in place of an index on entries. entry_names holds the trigrams of
// each name upper-cased as the listing upper-cases names: a search for 3 or more
// characters reads the few entries whose names hold the pattern's rarest trigrams
// (trigram_counts tells which), and tests those.
constexpr std::string_view kVersion2 = R"sql(
CREATE TABLE catalogues (
    id          INTEGER PRIMARY KEY,
    name        TEXT NOT NULL,    -- shown in results; the user can rename it
    made        INTEGER NOT NULL, -- when it was made: seconds since 1970 UTC
    kind        TEXT NOT NULL CHECK (kind IN ('listing', 'report')),
    options     TEXT NOT NULL,    -- the options in force, as zuzozav-cli spells them
    host        TEXT NOT NULL,    -- the machine it was made on
    source      TEXT NOT NULL,    -- 'export', or the JSON Lines file it was imported from
    entry_count INTEGER NOT NULL,
    first_entry INTEGER,          -- the ids of its entries: first_entry to last_entry
    last_entry  INTEGER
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
CREATE TABLE folders (            -- the folders the entries are in, each path once
    id           INTEGER PRIMARY KEY,
    catalogue_id INTEGER NOT NULL REFERENCES catalogues (id) ON DELETE CASCADE,
    path         TEXT NOT NULL    -- exact bytes: an entry's path less its name (ends in '/')
);
CREATE TABLE entries (
    id        INTEGER PRIMARY KEY,
    folder_id INTEGER NOT NULL, -- folders.id (no foreign key: checking one costs every add)
    name      TEXT NOT NULL,    -- exact bytes, as walked: the path's last component
    type      INTEGER NOT NULL, -- 0 file, 1 folder, 2 symlink, 3 fifo, 4 socket,
                                -- 5 char-device, 6 block-device
    size      INTEGER NOT NULL,
    mtime     INTEGER NOT NULL, -- seconds since 1970 UTC
    mtime_ns  INTEGER NOT NULL, -- fraction of that second
    flags     INTEGER NOT NULL, -- 1 hidden, 2 system, 4 the path is the folder's path alone
    media     TEXT              -- a report's media label; NULL in a listing
);
CREATE VIRTUAL TABLE entry_names USING fts5 (
    -- rowid: entries.id. A name that is not UTF-8 is indexed as U+0001 three times, a
    -- token every search reads as well.
    name_upper, tokenize = 'trigram case_sensitive 1', content = '', detail = none,
    columnsize = 0
);
INSERT INTO entry_names (entry_names, rank) VALUES ('hashsize', 33554432);
CREATE TABLE trigram_counts (     -- how often each trigram occurs in the names of the
    key     INTEGER PRIMARY KEY,  -- entries whose id is a multiple of 16: a search reads
    entries INTEGER NOT NULL      -- the rarest. key: FNV-1a (64 bits) of its bytes
);
CREATE VIEW entry_paths AS      -- the entries as exported, with their paths and catalogue
SELECT e.id, f.catalogue_id,
       CASE WHEN e.flags & 4 THEN f.path ELSE f.path || e.name END AS path,
       e.name,
       CASE e.type WHEN 0 THEN 'file' WHEN 1 THEN 'folder' WHEN 2 THEN 'symlink'
                   WHEN 3 THEN 'fifo' WHEN 4 THEN 'socket' WHEN 5 THEN 'char-device'
                   ELSE 'block-device' END AS type,
       e.size, e.mtime, e.mtime_ns, e.flags & 1 AS hidden, e.flags >> 1 & 1 AS system, e.media
FROM entries AS e JOIN folders AS f ON f.id = e.folder_id;
)sql";

// Version 3: the name index of version 2 replaced by one of the library's own, a third of
// the cost to add to and read. name_trigrams lists, for each run of three bytes of the names
// upper-cased as the listing upper-cases names, the ids of the entries whose names hold
// it. A search for 3 or more bytes reads the lists of the pattern's rarest runs and tests
// the entries they leave. The lists are kept in segments (name_segments): each catalogue
// added makes one, and segments of about the same size are merged as they accumulate.
constexpr std::string_view kVersion3 = R"sql(
CREATE TABLE catalogues (
    id          INTEGER PRIMARY KEY,
    name        TEXT NOT NULL,    -- shown in results; the user can rename it
    made        INTEGER NOT NULL, -- when it was made: seconds since 1970 UTC
    kind        TEXT NOT NULL CHECK (kind IN ('listing', 'report')),
    options     TEXT NOT NULL,    -- the options in force, as zuzozav-cli spells them
    host        TEXT NOT NULL,    -- the machine it was made on
    source      TEXT NOT NULL,    -- 'export', or the JSON Lines file it was imported from
    entry_count INTEGER NOT NULL,
    first_entry INTEGER,          -- the ids of its entries: first_entry to last_entry
    last_entry  INTEGER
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
CREATE TABLE folders (            -- the folders the entries are in, each path once
    id           INTEGER PRIMARY KEY,
    catalogue_id INTEGER NOT NULL REFERENCES catalogues (id) ON DELETE CASCADE,
    path         TEXT NOT NULL    -- exact bytes: an entry's path less its name (ends in '/')
);
CREATE TABLE entries (
    id        INTEGER PRIMARY KEY,
    folder_id INTEGER NOT NULL, -- folders.id (no foreign key: checking one costs every add)
    name      TEXT NOT NULL,    -- exact bytes, as walked: the path's last component
    type      INTEGER NOT NULL, -- 0 file, 1 folder, 2 symlink, 3 fifo, 4 socket,
                                -- 5 char-device, 6 block-device
    size      INTEGER NOT NULL,
    mtime     INTEGER NOT NULL, -- seconds since 1970 UTC
    mtime_ns  INTEGER NOT NULL, -- fraction of that second
    flags     INTEGER NOT NULL, -- 1 hidden, 2 system, 4 the path is the folder's path alone
    media     TEXT              -- a report's media label; NULL in a listing
);
CREATE TABLE name_segments (       -- the parts the name index is kept in
    id          INTEGER PRIMARY KEY,
    first_entry INTEGER NOT NULL,  -- the lowest and highest entry id its lists may hold
    last_entry  INTEGER NOT NULL,
    entries     INTEGER NOT NULL   -- how many entries it was made of
);
CREATE TABLE name_trigrams (       -- the name index: for each run of three bytes of the
    key     INTEGER PRIMARY KEY,   -- names upper-cased, the entries whose names hold it, by
                                   -- segment: segment * 16777216 + b0 * 65536 + b1 * 256 + b2
    entries INTEGER NOT NULL,      -- how many entries ids lists
    ids     BLOB NOT NULL          -- their ids ascending: the first, then each one's distance
                                   -- from the one before, as unsigned LEB128 numbers
);
CREATE VIEW entry_paths AS      -- the entries as exported, with their paths and catalogue
SELECT e.id, f.catalogue_id,
       CASE WHEN e.flags & 4 THEN f.path ELSE f.path || e.name END AS path,
       e.name,
       CASE e.type WHEN 0 THEN 'file' WHEN 1 THEN 'folder' WHEN 2 THEN 'symlink'
                   WHEN 3 THEN 'fifo' WHEN 4 THEN 'socket' WHEN 5 THEN 'char-device'
                   ELSE 'block-device' END AS type,
       e.size, e.mtime, e.mtime_ns, e.flags & 1 AS hidden, e.flags >> 1 & 1 AS system, e.media
FROM entries AS e JOIN folders AS f ON f.id = e.folder_id;
)sql";

std::int64_t pragmaValue(sqlite3* db, std::string_view pragma) {
    SqliteStatement statement(db, pragma);
    return statement.step() ? statement.integer(0) : 0;
}

// Runs the statements of a schema text, comments and all.
void executeScript(sqlite3* db, std::string_view script) {
    const std::string text(script);
    const int code = sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        throw LibraryError::FromSqlite(db, code);
    }
}

// The tables of the current version that version 1 lacks, or has in another form.
void createCurrentEntries(sqlite3* db) {
    executeScript(db, kVersion3.substr(kVersion3.find("CREATE TABLE folders")));
}

// Version 1 to the current one: each catalogue's entries go through the same inserter as a new
// catalogue's, in their order, so that they get consecutive ids and index rows.
void migrateFrom1(sqlite3* db, const CharacterTables& tables) {
    SqliteStatement::Execute(db, "ALTER TABLE entries RENAME TO entries_v1");
    SqliteStatement::Execute(db, "DROP INDEX entries_by_catalogue");
    SqliteStatement::Execute(db, "ALTER TABLE catalogues ADD COLUMN first_entry INTEGER");
    SqliteStatement::Execute(db, "ALTER TABLE catalogues ADD COLUMN last_entry INTEGER");
    createCurrentEntries(db);
    SqliteStatement catalogues(db, "SELECT id, kind FROM catalogues ORDER BY id");
    SqliteStatement rows(db, "SELECT path, name, type, size, mtime, mtime_nsec, hidden, system,"
                             " media FROM entries_v1 WHERE catalogue_id = ?1 ORDER BY id");
    SqliteStatement range(db, "UPDATE catalogues SET first_entry = ?1, last_entry = ?2"
                              " WHERE id = ?3");
    while (catalogues.step()) {
        const std::int64_t id = catalogues.integer(0);
        LibraryEntryInserter inserter(db, id, catalogues.text(1) == "report", tables);
        rows.bind(1, id);
        DataRecord record;
        while (rows.step()) {
            LibraryEntryInserter::ReadRecord(rows, 0, false, record);
            inserter.write(record);
        }
        rows.reset();
        inserter.finish();
        range.bind(1, inserter.firstId());
        range.bind(2, inserter.lastId());
        range.bind(3, id);
        range.step();
        range.reset();
    }
    SqliteStatement::Execute(db, "DROP TABLE entries_v1");
}

// Version 2 to 3: the full-text index and its trigram counts give way to name_trigrams,
// made from the names catalogue by catalogue as an added catalogue's are.
void migrateFrom2(sqlite3* db, const CharacterTables& tables) {
    SqliteStatement::Execute(db, "DROP TABLE entry_names");
    SqliteStatement::Execute(db, "DROP TABLE trigram_counts");
    const std::size_t from = kVersion3.find("CREATE TABLE name_segments");
    executeScript(db, kVersion3.substr(from, kVersion3.find("CREATE VIEW") - from));
    SqliteStatement catalogues(db, "SELECT first_entry, last_entry, entry_count FROM catalogues"
                                   " WHERE first_entry IS NOT NULL ORDER BY id");
    SqliteStatement names(db, "SELECT id, name FROM entries WHERE id BETWEEN ?1 AND ?2"
                              " ORDER BY id");
    std::string upper;
    while (catalogues.step()) {
        NameIndexBuilder builder;
        names.bind(1, catalogues.integer(0));
        names.bind(2, catalogues.integer(1));
        while (names.step()) {
            upper.assign(names.text(1));
            tables.upperCase(upper);
            builder.add(names.integer(0), upper);
        }
        names.reset();
        NameIndex::AddSegment(db, builder, catalogues.integer(0), catalogues.integer(1),
                              catalogues.integer(2));
    }
}

} // namespace

std::string_view LibrarySchema::CurrentDefinition() {
    return kVersion3;
}

std::string_view LibrarySchema::Definition(int version) {
    return version == 1 ? kVersion1 : version == 2 ? kVersion2 : kVersion3;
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

void LibrarySchema::Migrate(sqlite3* db, int fromVersion, const CharacterTables& tables) {
    if (fromVersion >= kCurrentVersion) {
        return;
    }
    if (fromVersion < 1) {
        executeScript(db, kVersion3);
        SqliteStatement::Execute(db, "PRAGMA application_id = " + std::to_string(kApplicationId));
    } else if (fromVersion == 1) {
        migrateFrom1(db, tables);
    } else if (fromVersion == 2) {
        migrateFrom2(db, tables);
    }
    SqliteStatement::Execute(db, "PRAGMA user_version = " + std::to_string(kCurrentVersion));
}

} // namespace zuzozav
