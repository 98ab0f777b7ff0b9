// The name index and the schema it came with: a search through the index finds exactly
// what reading every name finds, libraries of earlier versions are read as they are and
// gain the index when opened for writing, segments merge as catalogues come, and
// forgetting a catalogue forgets its rows.
#include "LibraryTestRecords.h"
#include "RawLibraryFile.h"

#include "library/CatalogueLibrary.h"
#include "library/LibraryError.h"
#include "library/LibraryQuery.h"
#include "library/LibrarySchema.h"
#include "library/NameGlob.h"
#include "library/NameIndex.h"
#include "library/NameIndexAudit.h"
#include "library/NameIndexBuilder.h"
#include "library/PostingList.h"
#include "platform/CharacterTables.h"
#include "support/LocaleScope.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sqlite3.h>
#include <sstream>

namespace zuzozav::test {
namespace {

constexpr std::int64_t kJan2020 = 1577836800; // 2020-01-01 00:00 UTC

// 19 entries mixing invalid UTF-8, characters that change length when case-folded, glob and LIKE
// metacharacters, SQL words, the root "/" and a relative path. The version 1 fixture records
// catalogue 1 with this count.
std::vector<TestEntry> homeEntries() {
    return {
        {"/home/u/Straße.txt", FileType::File, 10, kJan2020, ""},
        {"/home/u/ÉTÉ.jpg", FileType::File, 2000, kJan2020 + 1, ""},
        {"/home/u/été-notes.txt", FileType::File, 5, kJan2020 + 2, ""},
        {"/home/u/IMG_2041.JPG", FileType::File, 3000000, kJan2020 + 3, ""},
        {"/home/u/img_2041.jpg.bak", FileType::File, 7, kJan2020 - 1, ""},
        {"/home/u/bad\xFF\xFEname", FileType::File, 1, kJan2020, ""},
        {"/home/u/\xC3\xA9\x80tail", FileType::File, 1, kJan2020, ""},
        {"/home/u/\xA9"
         "abc",
         FileType::File, 1, kJan2020, ""},
        {"/home/u/tab\tname", FileType::File, 1, kJan2020, ""},
        {"/home/u/Tax 2019", FileType::Folder, 0, kJan2020, ""},
        {"/home/u/Tax 2019/return.pdf", FileType::File, 400, kJan2020, ""},
        {"/home/u/[brackets]*.txt", FileType::File, 1, kJan2020, ""},
        {"/home/u/100%_done", FileType::File, 1, kJan2020, ""},
        {"/home/u/say \"hi\" AND OR NOT", FileType::File, 1, kJan2020, ""},
        {"/home/u/İstanbul ǅemal ﬁle ÿ", FileType::File, 1, kJan2020, ""},
        {"/home/u/Ελληνικά Отчёт 日本語", FileType::File, 1, kJan2020, ""},
        {"/home/u/link", FileType::Symlink, 9, kJan2020, ""},
        {"/", FileType::Folder, 0, kJan2020, ""},
        {"relative", FileType::File, 0, kJan2020, ""},
    };
}

// Each entry names its medium, so catalogue 2 spans "CD 1" and "CD 2", as the version 1 row 'CD 1,
// CD 2' records.
std::vector<TestEntry> cdEntries() {
    return {
        {"/media/cd/zeta", FileType::File, 1, kJan2020, "CD 1"},
        {"/media/cd/IMG_2041.jpg", FileType::File, 2, kJan2020, "CD 2"},
        {"/media/cd/sub/été", FileType::File, 3, kJan2020, "CD 2"},
    };
}

struct Pattern {
    LibraryQuery::Match match;
    std::string text;
};

// Patterns on which the index and a full scan must agree. They include bytes that mean something
// to SQL, to LIKE and to globs, patterns shorter than three bytes, invalid UTF-8 and one pattern
// that matches nothing. IndexFindsWhatReadingEveryNameFinds requires more than half of them to use
// the index.
const std::vector<Pattern> kPatterns = {
    {LibraryQuery::Match::Substring, "img_2041"},
    {LibraryQuery::Match::Substring, "IMG"},
    {LibraryQuery::Match::Substring, "été"},
    {LibraryQuery::Match::Substring, "ÉTÉ-NOTES"},
    {LibraryQuery::Match::Substring, "straße"},
    {LibraryQuery::Match::Substring, "STRASSE"},
    {LibraryQuery::Match::Substring, "\xFF\xFE"},
    {LibraryQuery::Match::Substring, "bad"},
    {LibraryQuery::Match::Substring, "Dname"},
    {LibraryQuery::Match::Substring, "é"},
    {LibraryQuery::Match::Substring, "éta"},
    {LibraryQuery::Match::Substring, "tail"},
    {LibraryQuery::Match::Substring, "\xA9"
                                     "ab"},
    {LibraryQuery::Match::Substring, "abc"},
    {LibraryQuery::Match::Substring, "b\tn"},
    {LibraryQuery::Match::Substring, "%"},
    {LibraryQuery::Match::Substring, "0%_"},
    {LibraryQuery::Match::Substring, "%_d"},
    {LibraryQuery::Match::Substring, "[br"},
    {LibraryQuery::Match::Substring, "]*."},
    {LibraryQuery::Match::Substring, "\"hi\""},
    {LibraryQuery::Match::Substring, "AND"},
    {LibraryQuery::Match::Substring, " or not"},
    {LibraryQuery::Match::Substring, "istanbul"},
    {LibraryQuery::Match::Substring, "İSTANBUL"},
    {LibraryQuery::Match::Substring, "ǆemal"},
    {LibraryQuery::Match::Substring, "ﬁle ÿ"},
    {LibraryQuery::Match::Substring, "FILE"},
    {LibraryQuery::Match::Substring, "ελληνικά"},
    {LibraryQuery::Match::Substring, "отчёт 日本"},
    {LibraryQuery::Match::Substring, "日本語"},
    {LibraryQuery::Match::Substring, "'; DROP TABLE entries; --"},
    {LibraryQuery::Match::Substring, "ta"},
    {LibraryQuery::Match::Substring, "u/tax"},
    {LibraryQuery::Match::Substring, "/"},
    {LibraryQuery::Match::Substring, "rel"},
    {LibraryQuery::Match::Substring, "a very long pattern that no name holds at all"},
    {LibraryQuery::Match::Glob, "*.jpg"},
    {LibraryQuery::Match::Glob, "*2041*"},
    {LibraryQuery::Match::Glob, "\\[brackets\\]\\*.txt"},
    {LibraryQuery::Match::Glob, "[[:digit:]]*"},
    {LibraryQuery::Match::Glob, "*/tax 2019/*"},
    {LibraryQuery::Match::Glob, "*img_20*"},
    {LibraryQuery::Match::Glob, "IMG_2041.JP?"},
    {LibraryQuery::Match::Glob, "*2041.jp?"},
    {LibraryQuery::Match::Glob, "*\\[brackets\\]\\*.txt"},
    {LibraryQuery::Match::Glob, "*ckets]*"},
    {LibraryQuery::Match::Glob, "*100%_*"},
    {LibraryQuery::Match::Glob, "*été*"},
    {LibraryQuery::Match::Glob, "*É[!X]É*"},
    {LibraryQuery::Match::Glob, "[[:alpha:]]ad*NAME"},
    {LibraryQuery::Match::Glob, "bad*"},
    {LibraryQuery::Match::Glob, "*tail"},
    {LibraryQuery::Match::Glob, "*\"hi\"*"},
    {LibraryQuery::Match::Glob, "*отчёт*"},
    {LibraryQuery::Match::All, ""},
};

// A library of the first version, made from its schema text as that version made it.
void makeVersion1Library(const std::string& path, const CharacterTables& tables) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The stored schema text of version 1, run as SQLite's own statements, so the file has exactly
    // that version's tables.
    const std::string schema(LibrarySchema::Definition(1));
    ASSERT_EQ(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // The entry counts 19 and 3 stored in the catalogue rows match homeEntries() and cdEntries().
    const std::string setup = "PRAGMA journal_mode = WAL; PRAGMA user_version = 1;"
                              " PRAGMA application_id = " +
                              std::to_string(LibrarySchema::kApplicationId) +
                              "; INSERT INTO catalogues VALUES (1, '/home/u', 1700000000,"
                              " 'listing', '', 'test', 'export', 19);"
                              " INSERT INTO catalogues VALUES (2, 'CD 1, CD 2', 1700000000,"
                              " 'report', '', 'test', 'export', 3);"
                              " INSERT INTO catalogue_paths VALUES (1, 0, '/home/u');"
                              " INSERT INTO catalogue_media VALUES (2, 0, 'CD 1'), (2, 1, 'CD 2');";
    ASSERT_EQ(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_stmt* insert = nullptr;
    // Every row gets mtime_nsec 5; the ".5|" replacement in
    // SearchesOfANewLibraryMatchTheFirstVersion relies on it.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO entries (catalogue_id, path, name, name_upper, type,"
                                 " size, mtime, mtime_nsec, hidden, system, media)"
                                 " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 5, 0, 0, ?8)",
                                 -1, &insert, nullptr),
              SQLITE_OK);
    for (int catalogue = 1; catalogue <= 2; ++catalogue) {
        for (const TestEntry& entry : catalogue == 1 ? homeEntries() : cdEntries()) {
            // The name is what follows the last '/'. "/" gives "", and "relative" has no '/', so
            // npos + 1 wraps to 0 and the whole string is the name.
            const std::string name = entry.path.substr(entry.path.rfind('/') + 1);
            std::string upper = name;
            // name_upper holds the name upper-cased by CharacterTables under the fixture's locale,
            // which is how this fixture stores version 1 names.
            tables.upperCase(upper);
            const std::string type(entry.type == FileType::Folder    ? "folder"
                                   : entry.type == FileType::Symlink ? "symlink"
                                                                     : "file");
            sqlite3_bind_int(insert, 1, catalogue);
            sqlite3_bind_text(insert, 2, entry.path.data(), static_cast<int>(entry.path.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, name.data(), static_cast<int>(name.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, upper.data(), static_cast<int>(upper.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, type.data(), static_cast<int>(type.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 6, static_cast<sqlite3_int64>(entry.size));
            sqlite3_bind_int64(insert, 7, entry.mtime);
            // Only catalogue 2 records a medium; catalogue 1 stores NULL.
            if (catalogue == 2) {
                sqlite3_bind_text(insert, 8, entry.media.data(),
                                  static_cast<int>(entry.media.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(insert, 8);
            }
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
            // The reset lets the statement run again; every parameter is bound afresh on the next
            // pass.
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

// Every field of every record found, so that two searches compare in full.
std::vector<std::string> searchAll(CatalogueLibrary& library, const Pattern& pattern) {
    LibraryQuery query;
    query.match = pattern.match;
    query.pattern = pattern.text;
    std::vector<std::string> found;
    // Each record becomes one line: catalogue id, catalogue, path, name, type, size,
    // seconds.nanoseconds, media and listing or report. Comparing the vectors therefore checks the
    // order of the results as well as every field.
    library.search(query, [&](const DataRecord& r, bool inReport) {
        found.push_back(std::to_string(r.catalogueId) + "|" + std::string(r.catalogue) + "|" +
                        std::string(r.path) + "|" + std::string(r.name) + "|" +
                        std::to_string(static_cast<int>(r.fileType)) + "|" +
                        std::to_string(r.size) + "|" + std::to_string(r.mtimeSeconds) + "." +
                        std::to_string(r.mtimeNanoseconds) + "|" + std::string(r.media) + "|" +
                        (inReport ? "report" : "listing"));
    });
    return found;
}

// How many entries the name index lists under the first three bytes of text.
std::int64_t Listed(const std::string& path, std::string_view text) {
    // text must hold at least three bytes. The three bytes are packed high to low into 24 bits;
    // for example "img" gives 105 << 16 | 109 << 8 | 103 = 6909287. The mask drops any bits above
    // the low 24, so the sum covers that trigram in every key that carries it, and coalesce turns
    // no matching row into 0.
    const auto byte = [&text](std::size_t i) {
        return static_cast<std::int64_t>(static_cast<unsigned char>(text[i]));
    };
    return RawValue(path,
                    "SELECT coalesce(sum(entries), 0) FROM name_trigrams WHERE key & 16777215 = " +
                        std::to_string(byte(0) << 16 | byte(1) << 8 | byte(2)));
}

// Every test here runs under en_US.UTF-8, so the upper-casing of the version fixtures does not
// depend on the machine's locale.
class LibraryIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_locale.available()) {
            GTEST_SKIP() << "the en_US.UTF-8 test locale could not be made";
        }
    }
    // Declared before m_tree, so the locale is set before the temporary tree is made and is
    // restored only after the tree is gone.
    LocaleScope m_locale{"en_US.UTF-8"};
    TempTree m_tree;
};

TEST_F(LibraryIndexTest, IndexFindsWhatReadingEveryNameFinds) {
    // The first version has no index: every search of it reads every name.
    const std::string path = m_tree.path("library.sqlite");
    const CharacterTables tables;
    makeVersion1Library(path, tables);
    std::vector<std::vector<std::string>> scanned;
    {
        // A read open leaves the file at version 1, so these results come from reading every name.
        CatalogueLibrary library(path, CatalogueLibrary::Access::Read);
        for (const Pattern& pattern : kPatterns) {
            scanned.push_back(searchAll(library, pattern));
        }
    }
    // Opening for writing migrates the file; the assertion checks that it reached the current
    // version before comparing.
    CatalogueLibrary library(path, CatalogueLibrary::Access::Write);
    ASSERT_EQ(library.schemaVersion(), LibrarySchema::kCurrentVersion);
    std::size_t indexed = 0;
    for (std::size_t i = 0; i < kPatterns.size(); ++i) {
        LibraryQuery query;
        query.match = kPatterns[i].match;
        query.pattern = kPatterns[i].text;
        indexed += query.usesNameIndex() ? 1 : 0;
        // The migrated library, searched partly through the index, must return the same lines in
        // the same order as the version 1 scan.
        EXPECT_EQ(searchAll(library, kPatterns[i]), scanned[i]) << "pattern " << kPatterns[i].text;
    }
    // Most of the table goes through the index; the rest are the cases it leaves alone.
    EXPECT_GT(indexed, kPatterns.size() / 2);
}

TEST_F(LibraryIndexTest, SearchesOfANewLibraryMatchTheFirstVersion) {
    const std::string oldPath = m_tree.path("old.sqlite");
    const CharacterTables tables;
    makeVersion1Library(oldPath, tables);
    // Both libraries stay open side by side: the old one read as version 1, the new one built from
    // the same entries.
    CatalogueLibrary old(oldPath, CatalogueLibrary::Access::Read);
    CatalogueLibrary library(m_tree.path("new.sqlite"), CatalogueLibrary::Access::Write);
    library.add({TestAddition(homeEntries(), false), TestAddition(cdEntries(), true)});
    // The new catalogue gets the same name as catalogue 1 in the version 1 file, so the catalogue
    // field of each line matches.
    library.renameCatalogue(1, "/home/u");
    for (const Pattern& pattern : kPatterns) {
        std::vector<std::string> expected = searchAll(old, pattern);
        std::vector<std::string> found = searchAll(library, pattern);
        // The test's first version holds no nanoseconds of its own: compare without them.
        for (std::string& line : expected) {
            line.replace(line.find(".5|"), 3, "|");
        }
        for (std::string& line : found) {
            // The new library stores no nanoseconds for these entries, so its lines carry ".0|".
            line.replace(line.find(".0|"), 3, "|");
        }
        EXPECT_EQ(found, expected) << "pattern " << pattern.text;
    }
}

TEST_F(LibraryIndexTest, VersionOneIsReadAsItIsAndMigratedForWriting) {
    const std::string path = m_tree.path("library.sqlite");
    const CharacterTables tables;
    makeVersion1Library(path, tables);
    const std::string before = FileBytes(path);
    const Pattern img{LibraryQuery::Match::Substring, "img_2041"};
    std::vector<std::string> found;
    {
        CatalogueLibrary library(path, CatalogueLibrary::Access::Read);
        // A read open reports the file's own version and does not migrate it.
        EXPECT_EQ(library.schemaVersion(), 1);
        found = searchAll(library, img);
        // IMG_2041.JPG and img_2041.jpg.bak from the home catalogue plus IMG_2041.jpg from the CD
        // catalogue.
        EXPECT_EQ(found.size(), 3u);
    }
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(RawValue(path, "PRAGMA user_version"), 1);
    {
        // Opening for writing migrates the file, and the first search must return the same lines
        // as before.
        CatalogueLibrary library(path, CatalogueLibrary::Access::Write);
        EXPECT_EQ(searchAll(library, img), found);
        library.add({TestAddition(cdEntries(), true, "/media/cd")});
    }
    EXPECT_EQ(RawValue(path, "PRAGMA user_version"), LibrarySchema::kCurrentVersion);
    // 19 home entries plus 3 CD entries from version 1, plus the 3 CD entries added here: 25.
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM entries"), 25);
    // The migration leaves no table named entries_v1 behind.
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM sqlite_schema WHERE name = 'entries_v1'"), 0);
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM entry_paths WHERE catalogue_id = 1 AND"
                             " path = '/home/u/Tax 2019/return.pdf' AND type = 'file'"),
              1);
    // The added catalogue, id 3, holds entries 23 to 25, so first_entry || last_entry concatenates
    // "23" and "25" into 2325.
    EXPECT_EQ(RawValue(path, "SELECT first_entry || last_entry FROM catalogues WHERE id = 3"),
              2325);
    CatalogueLibrary library(path, CatalogueLibrary::Access::Read);
    // The search now also finds the IMG_2041.jpg of the CD catalogue added after the migration.
    EXPECT_EQ(searchAll(library, img).size(), 4u);
}

TEST_F(LibraryIndexTest, ForgettingACatalogueForgetsItsIndexRowsAndFolders) {
    const std::string path = m_tree.path("library.sqlite");
    {
        CatalogueLibrary library(path, CatalogueLibrary::Access::Write);
        library.add({TestAddition(homeEntries(), false), TestAddition(cdEntries(), true)});
        // IMG_2041.JPG, img_2041.jpg.bak and the CD's IMG_2041.jpg.
        EXPECT_EQ(Listed(path, "img"), 3);
        EXPECT_TRUE(library.forgetCatalogue(1));
    }
    // Only the CD's IMG_2041.jpg is left under "img" once catalogue 1 is forgotten.
    EXPECT_EQ(Listed(path, "img"), 1);
    // Only Straße, of catalogue 1, folds to a name that begins "str", so nothing is left under
    // that key.
    EXPECT_EQ(Listed(path, "str"), 0);
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM folders WHERE catalogue_id = 1"), 0);
    // Only the 3 CD entries remain.
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM entries"), 3);
    // A catalogue added afterwards is found through the index, and the forgotten not.
    CatalogueLibrary library(path, CatalogueLibrary::Access::Write);
    library.add({TestAddition(homeEntries(), false)});
    // Straße from the newly added home catalogue is found, and no row of the forgotten one comes
    // back.
    EXPECT_EQ(searchAll(library, {LibraryQuery::Match::Substring, "straße"}).size(), 1u);
    // The two home names from the new catalogue plus the CD's IMG_2041.jpg.
    EXPECT_EQ(searchAll(library, {LibraryQuery::Match::Substring, "img"}).size(), 3u);
}

TEST(LibraryGlobIndexTest, LongestLiteralRunStopsAtWildcardsAndBrackets) {
    // The run is returned case-folded, which is why every expected value is lower case.
    const auto run = [](std::string_view glob) { return NameGlob(glob).longestLiteralRun(); };
    // The runs are "img_20" and ".jp"; the longer, 6 bytes, is taken.
    EXPECT_EQ(run("*IMG_20*.JP?"), "img_20");
    // Runs "ab", "cdef" and "gh"; "cdef" is the longest.
    EXPECT_EQ(run("AB*CDEF?GH"), "cdef");
    // Escaped brackets are literal, so they belong to the run.
    EXPECT_EQ(run("\\[BR\\]*"), "[br]");
    // The bracket expression breaks the run, leaving "ab" and "cdefgh".
    EXPECT_EQ(run("AB[!X]CDEFGH"), "cdefgh");
    // Not a class name ("A" is no lower-case letter): "[" and the rest are members.
    EXPECT_EQ(run("[[:ALPHA:]]ABCDEF"), "]abcdef");
    EXPECT_EQ(run("[[:alpha:]]ABCDEF"), "abcdef");
    // A trailing lone backslash makes the glob match nothing, so no run is given.
    EXPECT_EQ(run("ABC\\"), ""); // matches nothing
    EXPECT_EQ(run("STRASSE*"), "strasse");
    // ß folds to "ss", so both spellings give the same run.
    EXPECT_EQ(run("Straße*"), "strasse");
}

TEST_F(LibraryIndexTest, ForgettingEveryCatalogueLeavesNoIndexRows) {
    const std::string path = m_tree.path("library.sqlite");
    {
        CatalogueLibrary library(path, CatalogueLibrary::Access::Write);
        std::vector<TestEntry> entries = homeEntries();
        for (int i = 0; i < 40; ++i) {
            entries.push_back(
                {"/home/u/many/Name " + std::to_string(i), FileType::File, 1, kJan2020, ""});
        }
        library.add({TestAddition(entries, false), TestAddition(cdEntries(), true)});
        EXPECT_EQ(Listed(path, "nam"), 42); // the 40, "bad\xFF\xFEname" and "tab\tname"
        // Listed reads only the first three bytes, so this counts the key "bad", held only by
        // bad\xFF\xFEname.
        EXPECT_EQ(Listed(path, "bad\xFF"), 1);
        EXPECT_TRUE(library.forgetCatalogue(2));
        EXPECT_TRUE(library.forgetCatalogue(1));
    }
    // Forgetting every catalogue must empty every index table as well as the entries and folders.
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM name_trigrams"), 0);
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM name_segments"), 0);
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM entries"), 0);
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM folders"), 0);
}

// Catalogue i holds "Item <i> <j>.dat" for j below 3 + i % 4, in its own folder.
std::vector<TestEntry> numberedEntries(int i) {
    // The count cycles with i: i = 17 gives 3 + 1 = 4 entries and i = 40 gives 3. Over 1 to 40
    // this adds up to 180.
    std::vector<TestEntry> entries;
    for (int j = 0; j < 3 + i % 4; ++j) {
        entries.push_back({"/data/c" + std::to_string(i) + "/Item " + std::to_string(i) + " " +
                               std::to_string(j) + ".dat",
                           FileType::File, static_cast<std::uint64_t>(j), kJan2020, ""});
    }
    return entries;
}

std::size_t foundCount(CatalogueLibrary& library, const std::string& pattern) {
    return searchAll(library, {LibraryQuery::Match::Substring, pattern}).size();
}

TEST_F(LibraryIndexTest, SegmentsMergeAsCataloguesComeAndForgettingRewritesThem) {
    // 40 catalogues added one by one, each its own segment at first: full tiers merge,
    // so far fewer segments are left, and every search still finds what it should.
    const std::string path = m_tree.path("library.sqlite");
    CatalogueLibrary library(path, CatalogueLibrary::Access::Write);
    std::size_t total = 0;
    for (int i = 1; i <= 40; ++i) {
        library.add({TestAddition(numberedEntries(i), false, "/data/c" + std::to_string(i))});
        // Ends at 180, ten rounds of 4 + 5 + 6 + 3.
        total += numberedEntries(i).size();
    }
    // After merging, fewer segments are left than NameIndex::kFanOut.
    EXPECT_LT(RawValue(path, "SELECT count(*) FROM name_segments"), NameIndex::kFanOut);
    EXPECT_EQ(foundCount(library, "item"), total);
    // The trailing space keeps the pattern to catalogue 17; "item 1" alone would also match
    // catalogues 10 to 19.
    EXPECT_EQ(foundCount(library, "item 17 "), numberedEntries(17).size());
    std::size_t inThirties = numberedEntries(3).size();
    for (int i = 30; i <= 39; ++i) {
        inThirties += numberedEntries(i).size();
    }
    // "m 3" matches "Item 3 …" and "Item 30 …" to "Item 39 …": 6 + 47 = 53 entries. No other
    // catalogue number has "m 3" in it.
    EXPECT_EQ(foundCount(library, "m 3"), inThirties);
    // Forgetting one catalogue out of a merged segment rewrites the segment without it.
    ASSERT_TRUE(library.forgetCatalogue(17));
    EXPECT_EQ(foundCount(library, "item 17 "), 0u);
    EXPECT_EQ(foundCount(library, "item 16 "), numberedEntries(16).size());
    // 180 − 4 = 176 entries still listed under "ite".
    EXPECT_EQ(Listed(path, "ite"), static_cast<std::int64_t>(total - numberedEntries(17).size()));
    // The ids of the last catalogue, forgotten, are given to the next one added: its
    // names are found and the forgotten ones are not.
    ASSERT_TRUE(library.forgetCatalogue(40));
    library.add({TestAddition({{"/data/new/Fresh.txt", FileType::File, 1, kJan2020, ""}}, false)});
    EXPECT_EQ(foundCount(library, "item 40 "), 0u);
    EXPECT_EQ(foundCount(library, "fresh"), 1u);
    // 180 − 4 − 3 = 173; Fresh.txt has no "ite".
    EXPECT_EQ(Listed(path, "ite"), static_cast<std::int64_t>(total - numberedEntries(17).size() -
                                                             numberedEntries(40).size()));
    // Forgetting the rest one by one empties the merged segments, and none is left.
    for (const LibraryCatalogue& catalogue : library.catalogues()) {
        ASSERT_TRUE(library.forgetCatalogue(catalogue.id));
    }
    // No segment and no trigram row is left once every catalogue is gone.
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM name_segments"), 0);
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM name_trigrams"), 0);
}

// The folders and entries rows of homeEntries() as versions 2 and 3 wrote them, ids from 1,
// one folder per entry (the fixture stays short; the paths are the same); index(id, upper)
// is given each name upper-cased as those versions indexed names.
void insertHomeRows(sqlite3* db, const CharacterTables& tables,
                    const std::function<void(sqlite3_int64, const std::string&)>& index) {
    const std::vector<TestEntry> entries = homeEntries();
    sqlite3_stmt* folder = nullptr;
    sqlite3_stmt* entry = nullptr;
    // Each folder row takes the entry's own id and catalogue 1, with the path up to and including
    // the last '/'.
    sqlite3_prepare_v2(db, "INSERT INTO folders VALUES (?1, 1, ?2)", -1, &folder, nullptr);
    // ?1 appears twice, so each entry points at the folder row of the same id.
    sqlite3_prepare_v2(db, "INSERT INTO entries VALUES (?1, ?1, ?2, ?3, 5, ?4, 0, 0, NULL)", -1,
                       &entry, nullptr);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& entryPath = entries[i].path;
        // For "relative", rfind gives npos and slash + 1 wraps to 0, so the folder is "" and the
        // leaf is the whole path. For "/", the folder is "/" and the leaf is "".
        const std::size_t slash = entryPath.rfind('/');
        const std::string base = entryPath.substr(0, slash + 1);
        const std::string leaf = entryPath.substr(slash + 1);
        std::string upper = leaf;
        tables.upperCase(upper);
        const auto id = static_cast<sqlite3_int64>(i + 1);
        sqlite3_bind_int64(folder, 1, id);
        sqlite3_bind_text(folder, 2, base.data(), static_cast<int>(base.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(entry, 1, id);
        sqlite3_bind_text(entry, 2, leaf.data(), static_cast<int>(leaf.size()), SQLITE_TRANSIENT);
        // The type is stored as the numeric value of FileType, not as the text version 1 used.
        sqlite3_bind_int(entry, 3, static_cast<int>(entries[i].type));
        sqlite3_bind_int64(entry, 4, entries[i].mtime);
        for (sqlite3_stmt* statement : {folder, entry}) {
            ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
            sqlite3_reset(statement);
        }
        // Called once per entry after both rows are in, with the same id the entry row received.
        index(id, upper);
    }
    sqlite3_finalize(folder);
    sqlite3_finalize(entry);
}

// A library of version 2, made from its schema text with the rows that version wrote.
void makeVersion2Library(const std::string& path, const CharacterTables& tables) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string schema(LibrarySchema::Definition(2));
    std::string setup = schema +
                        "PRAGMA journal_mode = WAL; PRAGMA user_version = 2;"
                        " PRAGMA application_id = " +
                        std::to_string(LibrarySchema::kApplicationId) + ";";
    const std::vector<TestEntry> entries = homeEntries();
    // The last two values, 1 and 19, are the first and last entry ids that insertHomeRows gives.
    setup += "INSERT INTO catalogues VALUES (1, '/home/u', 1700000000, 'listing', '', 'test',"
             " 'export', " +
             std::to_string(entries.size()) + ", 1, " + std::to_string(entries.size()) + ");";
    ASSERT_EQ(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_stmt* name = nullptr;
    // The rowid of each name row is the entry id, which ties it to its entries row.
    sqlite3_prepare_v2(db, "INSERT INTO entry_names (rowid, name_upper) VALUES (?1, ?2)", -1, &name,
                       nullptr);
    insertHomeRows(db, tables, [&](sqlite3_int64 id, const std::string& upper) {
        sqlite3_bind_int64(name, 1, id);
        sqlite3_bind_text(name, 2, upper.data(), static_cast<int>(upper.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(name), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_reset(name);
    });
    sqlite3_finalize(name);
    sqlite3_close(db);
}

TEST_F(LibraryIndexTest, VersionTwoIsReadAsItIsAndMigratedForWriting) {
    const std::string path = m_tree.path("library.sqlite");
    const CharacterTables tables;
    makeVersion2Library(path, tables);
    const std::string before = FileBytes(path);
    std::vector<std::vector<std::string>> scanned;
    {
        CatalogueLibrary library(path, CatalogueLibrary::Access::Read);
        EXPECT_EQ(library.schemaVersion(), 2);
        for (const Pattern& pattern : kPatterns) {
            scanned.push_back(searchAll(library, pattern));
        }
    }
    EXPECT_EQ(FileBytes(path), before);
    // Version 2 holds only the home catalogue, so "img_2041" finds its two names.
    ASSERT_EQ(scanned[0].size(), 2u) << "img_2041";
    CatalogueLibrary library(path, CatalogueLibrary::Access::Write);
    EXPECT_EQ(RawValue(path, "PRAGMA user_version"), LibrarySchema::kCurrentVersion);
    // Migrating for writing drops version 2's entry_names and trigram_counts tables.
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM sqlite_schema WHERE name IN"
                             " ('entry_names', 'trigram_counts')"),
              0);
    // The rebuilt index lists IMG_2041.JPG and img_2041.jpg.bak under "img".
    EXPECT_EQ(Listed(path, "img"), 2);
    EXPECT_EQ(IndexAudit(path), "");
    for (std::size_t i = 0; i < kPatterns.size(); ++i) {
        EXPECT_EQ(searchAll(library, kPatterns[i]), scanned[i]) << "pattern " << kPatterns[i].text;
    }
}

// A library of version 3, made from its schema text with the rows that version wrote: its
// index lists the names upper-cased by the locale, in one segment.
void makeVersion3Library(const std::string& path, const CharacterTables& tables) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::vector<TestEntry> entries = homeEntries();
    const std::string count = std::to_string(entries.size());
    // Catalogue 1 spans entries 1 to 19. Catalogue 7 is empty, with NULL first and last entries,
    // so the highest id kept is 7. One segment, id 1, covers all 19 entries.
    std::string setup = std::string(LibrarySchema::Definition(3)) +
                        "PRAGMA journal_mode = WAL; PRAGMA user_version = 3;"
                        " PRAGMA application_id = " +
                        std::to_string(LibrarySchema::kApplicationId) +
                        "; INSERT INTO catalogues VALUES (1, '/home/u', 1700000000, 'listing', '',"
                        " 'test', 'export', " +
                        count + ", 1, " + count +
                        ");"
                        " INSERT INTO catalogue_paths VALUES (1, 0, '/home/u');"
                        " INSERT INTO catalogues VALUES (7, 'empty', 1700000000, 'listing', '',"
                        " 'test', 'export', 0, NULL, NULL);"
                        " INSERT INTO name_segments VALUES (1, 1, " +
                        count + ", " + count + ");";
    ASSERT_EQ(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // The builder is fed the names upper-cased by the locale, not case-folded, so this index
    // differs from what the current version writes.
    NameIndexBuilder builder;
    insertHomeRows(db, tables,
                   [&](sqlite3_int64 id, const std::string& upper) { builder.add(id, upper); });
    sqlite3_stmt* list = nullptr;
    // Adds 2^24 to each builder key, so the low 24 bits that Listed masks hold the key and the
    // part above them is 1, the id of the single segment row.
    sqlite3_prepare_v2(db, "INSERT INTO name_trigrams VALUES (16777216 + ?1, ?2, ?3)", -1, &list,
                       nullptr);
    builder.forEachList([&](std::uint32_t key, const NameIndexBuilder::List& l) {
        sqlite3_bind_int64(list, 1, key);
        sqlite3_bind_int64(list, 2, l.count);
        sqlite3_bind_blob(list, 3, l.bytes.data(), static_cast<int>(l.bytes.size()),
                          SQLITE_TRANSIENT);
        sqlite3_step(list);
        sqlite3_reset(list);
    });
    sqlite3_finalize(list);
    sqlite3_close(db);
}

TEST_F(LibraryIndexTest, VersionThreeIsReadAsItIsAndStepsToFourForWriting) {
    const std::string path = m_tree.path("library.sqlite");
    const CharacterTables tables;
    makeVersion3Library(path, tables);
    const std::string before = FileBytes(path);
    std::vector<std::vector<std::string>> scanned;
    {
        CatalogueLibrary library(path, CatalogueLibrary::Access::Read);
        // A read open reports version 3 and leaves the file as it is.
        EXPECT_EQ(library.schemaVersion(), 3);
        for (const Pattern& pattern : kPatterns) {
            scanned.push_back(searchAll(library, pattern));
        }
    }
    EXPECT_EQ(FileBytes(path), before);
    // Read without its upper-cased index: "été" finds both spellings, as folding does.
    ASSERT_EQ(scanned[2].size(), 2u) << "été";
    {
        // Opening for writing steps the file to the current version and makes an index that
        // IndexAudit accepts.
        CatalogueLibrary library(path, CatalogueLibrary::Access::Write);
        EXPECT_EQ(RawValue(path, "PRAGMA user_version"), LibrarySchema::kCurrentVersion);
        EXPECT_EQ(IndexAudit(path), "");
        for (std::size_t i = 0; i < kPatterns.size(); ++i) {
            EXPECT_EQ(searchAll(library, kPatterns[i]), scanned[i])
                << "pattern " << kPatterns[i].text;
        }
        // The numbers count on from the highest kept, and forgetting still takes a
        // catalogue's paths with it.
        EXPECT_EQ(library.add({TestAddition(cdEntries(), true)}), std::vector<std::int64_t>{8});
        // The new catalogue took id 8, one past the empty catalogue 7.
        ASSERT_TRUE(library.forgetCatalogue(1));
    }
    // Catalogue 1's paths go with it.
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM catalogue_paths WHERE catalogue_id = 1"), 0);
    // Only catalogue 7 and the new catalogue 8 are left.
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM catalogues"), 2);
    EXPECT_EQ(IndexAudit(path), "");
}

TEST(PostingListTest, RoundTripsAndRefusesDamagedBytes) {
    // Covers the empty list, a single id and INT64_MAX, each of which must survive an encode and
    // decode unchanged.
    const std::vector<std::vector<std::int64_t>> lists = {
        {}, {1}, {1, 2, 3}, {127, 128, 16383, 16384, std::int64_t{1} << 40, INT64_MAX}};
    for (const auto& ids : lists) {
        EXPECT_EQ(PostingList::Decode(PostingList::Encode(ids)), ids);
    }
    EXPECT_EQ(PostingList::Encode({1, 130}), std::string("\x01\x81\x01", 3));
    // Keeping the ids another list holds too, read as it goes.
    const struct {
        // KeepCommon filters ids in place, keeping only those also in the encoded other list. An
        // empty list on either side leaves nothing, and identical lists keep everything.
        std::vector<std::int64_t> ids, other, kept;
    } common[] = {
        {{1, 5, 9, 300}, {2, 5, 300, 301}, {5, 300}},
        {{1, 2, 3}, {}, {}},
        {{}, {1, 2}, {}},
        {{7}, {1, 2, 3, 7}, {7}},
        {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const auto& c : common) {
        std::vector<std::int64_t> ids = c.ids;
        PostingList::KeepCommon(PostingList::Encode(c.other), ids);
        EXPECT_EQ(ids, c.kept);
    }
    // Each of these byte strings must be refused with Damaged. If Decode returns, the test fails
    // through ADD_FAILURE instead.
    for (const std::string& damaged : {std::string("\x05\x80"), std::string(10, '\xFF') + '\x01'}) {
        try {
            PostingList::Decode(damaged);
            ADD_FAILURE() << "decoded a damaged list";
        } catch (const LibraryError& error) {
            EXPECT_EQ(error.kind(), LibraryError::Kind::Damaged);
        }
    }
}

} // namespace
} // namespace zuzozav::test
