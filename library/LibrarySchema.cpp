#include "library/LibrarySchema.h"

#include "library/LibraryEntryInserter.h"
#include "library/LibraryError.h"
#include "library/NameFolding.h"
#include "library/NameIndex.h"
#include "library/NameIndexAppender.h"
#include "library/SqliteStatement.h"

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

// Version 4: catalogue ids are never given again (AUTOINCREMENT); names are indexed folded
// by one Unicode case folding whatever the locale (NameFolding), which library_facts
// records; each segment of the index records the exact ranges of ids it lists.
constexpr std::string_view kVersion4 = R"sql(
CREATE TABLE catalogues (
    id          INTEGER PRIMARY KEY AUTOINCREMENT, -- never given to another catalogue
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
    first_entry INTEGER NOT NULL,  -- the lowest and highest id of its ranges
    last_entry  INTEGER NOT NULL,
    entries     INTEGER NOT NULL   -- how many ids its ranges hold, every one an entry
);
CREATE TABLE name_segment_ranges ( -- the ids of the entries each segment lists: disjoint,
    segment_id  INTEGER NOT NULL,  -- and together the ranges of the catalogues' entries
    first_entry INTEGER NOT NULL,
    last_entry  INTEGER NOT NULL,
    PRIMARY KEY (segment_id, first_entry)
) WITHOUT ROWID;
CREATE TABLE name_trigrams (       -- the name index: for each run of three bytes of the
    key     INTEGER PRIMARY KEY,   -- names folded, the entries whose names hold it, by
                                   -- segment: segment * 16777216 + b0 * 65536 + b1 * 256 + b2
    entries INTEGER NOT NULL,      -- how many entries ids lists
    ids     BLOB NOT NULL          -- their ids ascending: the first, then each one's distance
                                   -- from the one before, as unsigned LEB128 numbers
);
CREATE TABLE library_facts (      -- what the library records of itself: name_folding, the
    key   TEXT PRIMARY KEY,        -- case folding its name index was made with
    value TEXT NOT NULL
) WITHOUT ROWID;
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

// Runs the statements of a schema text, comments and all.
void executeScript(sqlite3* db, std::string_view script) {
    const std::string text(script);
    const int code = sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        throw LibraryError::FromSqlite(db, code);
    }
}

// Version 1 to 2: entries move to the folders and entries tables, catalogue by catalogue in
// their order, so that each catalogue's entries get consecutive ids. The names are not
// indexed here: the index of version 2 gives way to another at the next step, and the
// index is made from the entries once the steps are done.
constexpr std::string_view kStep1To2 = R"sql(
ALTER TABLE entries RENAME TO entries_v1;
DROP INDEX entries_by_catalogue;
ALTER TABLE catalogues ADD COLUMN first_entry INTEGER;
ALTER TABLE catalogues ADD COLUMN last_entry INTEGER;
CREATE TABLE folders (
    id           INTEGER PRIMARY KEY,
    catalogue_id INTEGER NOT NULL REFERENCES catalogues (id) ON DELETE CASCADE,
    path         TEXT NOT NULL
);
CREATE TABLE entries (
    id        INTEGER PRIMARY KEY,
    folder_id INTEGER NOT NULL,
    name      TEXT NOT NULL,
    type      INTEGER NOT NULL,
    size      INTEGER NOT NULL,
    mtime     INTEGER NOT NULL,
    mtime_ns  INTEGER NOT NULL,
    flags     INTEGER NOT NULL,
    media     TEXT
);
CREATE VIRTUAL TABLE entry_names USING fts5 (
    name_upper, tokenize = 'trigram case_sensitive 1', content = '', detail = none,
    columnsize = 0
);
CREATE TABLE trigram_counts (key INTEGER PRIMARY KEY, entries INTEGER NOT NULL);
CREATE VIEW entry_paths AS
SELECT e.id, f.catalogue_id,
       CASE WHEN e.flags & 4 THEN f.path ELSE f.path || e.name END AS path,
       e.name,
       CASE e.type WHEN 0 THEN 'file' WHEN 1 THEN 'folder' WHEN 2 THEN 'symlink'
                   WHEN 3 THEN 'fifo' WHEN 4 THEN 'socket' WHEN 5 THEN 'char-device'
                   ELSE 'block-device' END AS type,
       e.size, e.mtime, e.mtime_ns, e.flags & 1 AS hidden, e.flags >> 1 & 1 AS system, e.media
FROM entries AS e JOIN folders AS f ON f.id = e.folder_id;
)sql";

void step1To2(sqlite3* db) {
    executeScript(db, kStep1To2);
    SqliteStatement catalogues(db, "SELECT id, kind FROM catalogues ORDER BY id");
    SqliteStatement rows(db, "SELECT path, name, type, size, mtime, mtime_nsec, hidden, system,"
                             " media FROM entries_v1 WHERE catalogue_id = ?1 ORDER BY id");
    SqliteStatement range(db, "UPDATE catalogues SET first_entry = ?1, last_entry = ?2"
                              " WHERE id = ?3");
    while (catalogues.step()) {
        const std::int64_t id = catalogues.integer(0);
        LibraryEntryInserter inserter(db, id, catalogues.text(1) == "report", false);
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

// Version 2 to 3: the full-text index and its trigram counts give way to the tables of the
// library's own index.
constexpr std::string_view kStep2To3 = R"sql(
DROP TABLE entry_names;
DROP TABLE trigram_counts;
CREATE TABLE name_segments (
    id          INTEGER PRIMARY KEY,
    first_entry INTEGER NOT NULL,
    last_entry  INTEGER NOT NULL,
    entries     INTEGER NOT NULL
);
CREATE TABLE name_trigrams (
    key     INTEGER PRIMARY KEY,
    entries INTEGER NOT NULL,
    ids     BLOB NOT NULL
);
)sql";

// Version 3 to 4: the catalogues table made again with AUTOINCREMENT (SQLite cannot add it
// to a table), its ids kept and counting on from the highest; the segments' ranges and the
// library's facts. The index of version 3 was made with the locale's upper-casing: it is
// emptied, and made again with the folding once the steps are done. Runs with foreign
// keys off, so that dropping the old table takes no rows with it.
constexpr std::string_view kStep3To4 = R"sql(
CREATE TABLE catalogues_v4 (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    name        TEXT NOT NULL,
    made        INTEGER NOT NULL,
    kind        TEXT NOT NULL CHECK (kind IN ('listing', 'report')),
    options     TEXT NOT NULL,
    host        TEXT NOT NULL,
    source      TEXT NOT NULL,
    entry_count INTEGER NOT NULL,
    first_entry INTEGER,
    last_entry  INTEGER
);
INSERT INTO catalogues_v4 SELECT id, name, made, kind, options, host, source, entry_count,
                                 first_entry, last_entry FROM catalogues;
DROP TABLE catalogues;
ALTER TABLE catalogues_v4 RENAME TO catalogues;
CREATE TABLE name_segment_ranges (
    segment_id  INTEGER NOT NULL,
    first_entry INTEGER NOT NULL,
    last_entry  INTEGER NOT NULL,
    PRIMARY KEY (segment_id, first_entry)
) WITHOUT ROWID;
CREATE TABLE library_facts (key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
DELETE FROM name_trigrams;
DELETE FROM name_segments;
)sql";

void step3To4(sqlite3* db) {
    executeScript(db, kStep3To4);
}

std::string recordedFolding(sqlite3* db) {
    SqliteStatement select(db, "SELECT value FROM library_facts WHERE key = 'name_folding'");
    return select.step() ? std::string(select.text(0)) : std::string();
}

// The name index made again from the entries, folded as this version folds names.
void reindex(sqlite3* db) {
    NameIndex::Clear(db);
    SqliteStatement names(db, "SELECT e.id, e.name FROM catalogues AS c JOIN entries AS e"
                              " ON e.id BETWEEN c.first_entry AND c.last_entry ORDER BY e.id");
    NameIndexAppender appender(db);
    while (names.step()) {
        appender.add(names.integer(0), names.text(1));
    }
    appender.finish();
    SqliteStatement record(db, "INSERT OR REPLACE INTO library_facts VALUES ('name_folding', ?1)");
    record.bind(1, NameFolding::Name());
    record.step();
}

} // namespace

std::string_view LibrarySchema::CurrentDefinition() {
    return kVersion4;
}

std::string_view LibrarySchema::Definition(int version) {
    switch (version) {
    case 1:
        return kVersion1;
    case 2:
        return kVersion2;
    case 3:
        return kVersion3;
    default:
        return kVersion4;
    }
}

bool LibrarySchema::IndexIsCurrent(sqlite3* db, int version) {
    return version == kCurrentVersion && recordedFolding(db) == NameFolding::Name();
}

int LibrarySchema::Check(sqlite3* db) {
    // The first read of the file: a file that is no database fails here (NOTADB). One
    // statement reads the three from one snapshot: another program may make the library
    // between two statements, and tables read before it and a version read after would
    // look like another program's database.
    SqliteStatement header(db, "SELECT (SELECT count(*) FROM sqlite_schema),"
                               " (SELECT application_id FROM pragma_application_id),"
                               " (SELECT user_version FROM pragma_user_version)");
    header.step();
    const std::int64_t tables = header.integer(0);
    const std::int64_t applicationId = header.integer(1);
    const std::int64_t version = header.integer(2);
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
    if (fromVersion < 1) {
        executeScript(db, kVersion4);
        SqliteStatement::Execute(db, "PRAGMA application_id = " + std::to_string(kApplicationId));
    }
    if (fromVersion == 1) {
        step1To2(db);
    }
    if (fromVersion >= 1 && fromVersion <= 2) {
        executeScript(db, kStep2To3);
    }
    if (fromVersion >= 1 && fromVersion <= 3) {
        step3To4(db);
    }
    if (recordedFolding(db) != NameFolding::Name()) {
        reindex(db);
    }
    if (fromVersion < kCurrentVersion) {
        SqliteStatement::Execute(db, "PRAGMA user_version = " + std::to_string(kCurrentVersion));
    }
}

} // namespace zuzozav
