// The name index's bookkeeping stays exact whatever comes: a seeded run of thousands of
// adds, forgets and searches keeps every promise NameIndex makes after every step and
// finds what reading every name finds; names are written in parts; catalogue numbers are
// never given again.
#include "LibraryTestRecords.h"
#include "RawLibraryFile.h"

#include "library/CatalogueLibrary.h"
#include "library/LibraryQuery.h"
#include "library/NameFolding.h"
#include "library/NameIndex.h"
#include "library/NameIndexAppender.h"
#include "library/NameIndexAudit.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sqlite3.h>

namespace zuzozav::test {
namespace {

// Runs CatalogueLibrary through thousands of random steps against an Oracle that keeps each
// catalogue's names in memory and answers substring searches by folding the pattern and every name
// with NameFolding. After each step, NameIndexAudit::Check on a separate read-only connection must
// return an empty string. Other tests feed NameIndexAppender on a hand-filled database and check
// that catalogue numbers keep rising across forgets and reopening. kJan2020 is the fixed mtime
// given to every test entry.
constexpr std::int64_t kJan2020 = 1577836800;

// Mixes case pairs, a sharp s with its capitalised double-S form, Greek, accents and a word ending
// in a byte that is not UTF-8.
const std::vector<std::string> kWords = {"img", "Photo", "été",      "STRASSE", "straße", "ab",
                                         "x",   "Σοφός", "tail\xFF", "data",    "IMG_20", "año"};

// Keyed by catalogue number; found gives "id:name" strings in a multiset, the same form that
// searched builds.
class Oracle {
public:
    void add(std::int64_t id, std::vector<std::string> names) { m_names[id] = std::move(names); }
    void forget(std::int64_t id) { m_names.erase(id); }
    bool empty() const { return m_names.empty(); }
    // Callers check empty() first. Steps a map iterator a random distance, which is linear but
    // cheap while the library stays small.
    std::int64_t pick(std::mt19937& random) const {
        auto at = m_names.begin();
        std::advance(at, std::uniform_int_distribution<std::size_t>(0, m_names.size() - 1)(random));
        return at->first;
    }
    std::size_t size() const { return m_names.size(); }
    std::multiset<std::string> found(const std::string& pattern) const {
        const std::string folded = NameFolding::Folded(pattern);
        std::multiset<std::string> result;
        for (const auto& [id, names] : m_names) {
            for (const std::string& name : names) {
                if (NameFolding::Folded(name).find(folded) != std::string::npos) {
                    result.insert(std::to_string(id) + ":" + name);
                }
            }
        }
        return result;
    }

private:
    std::map<std::int64_t, std::vector<std::string>> m_names;
};

std::string randomName(std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> word(0, kWords.size() - 1);
    std::string name = kWords[word(random)];
    // Names of one to three words, joined first by "_" and then by " ".
    const int more = std::uniform_int_distribution<int>(0, 2)(random);
    for (int i = 0; i < more; ++i) {
        name += std::string(i % 2 == 0 ? "_" : " ") + kWords[word(random)];
    }
    return name;
}

// Turns library results into the same "id:name" multiset as Oracle::found, so the two compare
// directly; the bool argument is ignored.
std::multiset<std::string> searched(CatalogueLibrary& library, const std::string& pattern) {
    LibraryQuery query;
    query.match = LibraryQuery::Match::Substring;
    query.pattern = pattern;
    std::multiset<std::string> found;
    library.search(query, [&](const DataRecord& r, bool) {
        found.insert(std::to_string(r.catalogueId) + ":" + std::string(r.name));
    });
    return found;
}

TEST(LibraryBookkeepingTest, RandomAddsForgetsAndSearchesKeepTheIndexExact) {
    TempTree tree;
    const std::string path = tree.path("library.sqlite");
    CatalogueLibrary library(path, CatalogueLibrary::Access::Write);
    // A fixed seed makes a failure repeat at the same step, and SCOPED_TRACE reports that step.
    std::mt19937 random(20261218);
    Oracle oracle;
    std::set<std::int64_t> everGiven;
    sqlite3* reader = nullptr; // audits from outside the library's own connection
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    for (int step = 0; step < 2000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const int action = std::uniform_int_distribution<int>(0, 99)(random);
        // Forgetting grows likelier as catalogues gather, so the library stays small.
        const int forgetBelow = 10 + 2 * static_cast<int>(std::min<std::size_t>(oracle.size(), 25));
        if (action < forgetBelow && !oracle.empty()) {
            const std::int64_t id = oracle.pick(random);
            ASSERT_TRUE(library.forgetCatalogue(id));
            oracle.forget(id);
        } else if (action < 75) {
            // A count of 0 also tests empty catalogues. The ".i" suffix keeps names distinct
            // within one catalogue.
            const int count = std::uniform_int_distribution<int>(0, 8)(random);
            std::vector<TestEntry> entries;
            std::vector<std::string> names;
            for (int i = 0; i < count; ++i) {
                names.push_back(randomName(random) + "." + std::to_string(i));
                entries.push_back({"/d/" + names.back(), FileType::File, 1, kJan2020, ""});
            }
            // add returns one number per addition; a repeated number fails the step.
            const std::int64_t id = library.add({TestAddition(entries, false, "/d")}).at(0);
            ASSERT_TRUE(everGiven.insert(id).second) << "catalogue " << id << " given twice";
            oracle.add(id, names);
        } else {
            std::string pattern = randomName(random);
            // The pattern takes 3 to 6 bytes from a random start, fewer near the end, so it may
            // begin inside a multi-byte sequence and still has to match the oracle.
            const std::size_t from =
                std::uniform_int_distribution<std::size_t>(0, pattern.size() - 1)(random);
            pattern = pattern.substr(from, 3 + from % 4);
            ASSERT_EQ(searched(library, pattern), oracle.found(pattern)) << pattern;
        }
        ASSERT_EQ(NameIndexAudit::Check(reader), "");
    }
    sqlite3_close(reader);
}

TEST(LibraryBookkeepingTest, NamesAreWrittenInPartsThatKeepTheRanges) {
    TempTree tree;
    const std::string path = tree.path("library.sqlite");
    { CatalogueLibrary library(path, CatalogueLibrary::Access::Write); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // One catalogue of 100 entries indexed in parts of 7: many segments, then merges.
    std::string setup = "BEGIN; INSERT INTO catalogues VALUES (1, 'c', 0, 'listing', '', '', "
                        "'export', 100, 1, 100); INSERT INTO folders VALUES (1, 1, '/d/');";
    for (int i = 1; i <= 100; ++i) {
        setup += "INSERT INTO entries VALUES (" + std::to_string(i) + ", 1, 'Name " +
                 std::to_string(i) + "', 0, 1, 0, 0, 0, NULL);";
    }
    ASSERT_EQ(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // Runs inside the transaction opened by BEGIN, in parts of 7 names, and finish() must come
    // before COMMIT. 100 names make 15 parts, so fewer than 15 segments afterwards shows merges
    // happened; a total of 100 entries shows none were lost or counted twice.
    NameIndexAppender appender(db, 7);
    for (int i = 1; i <= 100; ++i) {
        appender.add(i, "Name " + std::to_string(i));
    }
    appender.finish();
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(NameIndexAudit::Check(db), "");
    EXPECT_EQ(NameIndex::Candidates(db, "ame").value().size(), 100u); // every name holds "ame"
    // "e 9" occurs in "Name 9" and in "Name 90" to "Name 99"; only the presence of 9 is checked,
    // since candidates may include more.
    const std::vector<std::int64_t> ninety = NameIndex::Candidates(db, "e 9").value();
    EXPECT_EQ(std::set<std::int64_t>(ninety.begin(), ninety.end()).count(9), 1u);
    sqlite3_close(db);
    EXPECT_LT(RawValue(path, "SELECT count(*) FROM name_segments"), 15);
    EXPECT_EQ(RawValue(path, "SELECT sum(entries) FROM name_segments"), 100);
}

// Forgetting 3 and then 2 still gives 4. After reopening and forgetting 4 only catalogue 1
// remains, yet 5 is given, so the highest number given is kept in the file.
TEST(LibraryBookkeepingTest, CatalogueNumbersAreNeverGivenAgain) {
    TempTree tree;
    const std::string path = tree.path("library.sqlite");
    const std::vector<TestEntry> one = {{"/d/file.txt", FileType::File, 1, kJan2020, ""}};
    {
        CatalogueLibrary library(path, CatalogueLibrary::Access::Write);
        EXPECT_EQ(library.add({TestAddition(one, false), TestAddition(one, false),
                               TestAddition(one, false)}),
                  (std::vector<std::int64_t>{1, 2, 3}));
        ASSERT_TRUE(library.forgetCatalogue(3));
        ASSERT_TRUE(library.forgetCatalogue(2));
        EXPECT_EQ(library.add({TestAddition(one, false)}), std::vector<std::int64_t>{4});
        // Forgetting a number a second time finds nothing to forget.
        EXPECT_FALSE(library.forgetCatalogue(2));
        // Renaming a forgotten number finds nothing to rename.
        EXPECT_FALSE(library.renameCatalogue(3, "gone"));
    }
    CatalogueLibrary library(path, CatalogueLibrary::Access::Write);
    ASSERT_TRUE(library.forgetCatalogue(4));
    EXPECT_EQ(library.add({TestAddition(one, false)}), std::vector<std::int64_t>{5});
    EXPECT_EQ(IndexAudit(path), "");
}

} // namespace
} // namespace zuzozav::test
