// Searches of the catalogue library: case rules (ASCII and not), odd and invalid bytes,
// patterns that mean something to SQL, shell patterns, paths, filters and the order.
#include "LibraryTestRecords.h"

#include "library/CatalogueLibrary.h"
#include "library/LibraryQuery.h"
#include "support/LocaleScope.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <functional>

namespace zuzozav::test {
namespace {

// Seconds per day; with kJan2020 it builds modification times, so kJan2020 + 2 * kDay is two days
// after the base moment.
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kJan2020 = 1577836800; // 2020-01-01 00:00 UTC

// Twelve entries for the first catalogue, id 1, mixing case-folding names, bytes that are not
// valid text, a tab, SQL and glob metacharacters, a folder, and a symlink, each with distinct
// sizes and times.
std::vector<TestEntry> homeEntries() {
    return {
        {"/home/u/Straße.txt", FileType::File, 10, kJan2020, ""},
        {"/home/u/ÉTÉ.jpg", FileType::File, 2000, kJan2020 + kDay, ""},
        {"/home/u/été-notes.txt", FileType::File, 5, kJan2020 + 2 * kDay, ""},
        {"/home/u/IMG_2041.JPG", FileType::File, 3000000, kJan2020 + 3 * kDay, ""},
        {"/home/u/img_2041.jpg.bak", FileType::File, 7, kJan2020 - kDay, ""},
        {"/home/u/bad\xFF\xFEname", FileType::File, 1, kJan2020, ""},
        {"/home/u/tab\tname", FileType::File, 1, kJan2020, ""},
        {"/home/u/Tax 2019", FileType::Folder, 0, kJan2020, ""},
        {"/home/u/Tax 2019/return.pdf", FileType::File, 400, kJan2020, ""},
        {"/home/u/[brackets]*.txt", FileType::File, 1, kJan2020, ""},
        {"/home/u/100%_done", FileType::File, 1, kJan2020, ""},
        {"/home/u/link", FileType::Symlink, 9, kJan2020, ""},
    };
}

// The second catalogue, id 2, is a report whose entries carry the media label "CD 1".
std::vector<TestEntry> cdEntries() {
    return {
        {"/media/cd/zeta", FileType::File, 1, kJan2020, "CD 1"},
        {"/media/cd/IMG_2041.jpg", FileType::File, 2, kJan2020, "CD 1"},
    };
}

// One parameterised search: a name used as the gtest case name, a setter that fills the query, and
// the exact expected hits.
struct SearchCase {
    const char* name;
    std::function<void(LibraryQuery&)> set;
    std::vector<std::string> found; ///< "catalogue id:path", in order
};

LibraryQuery::Match kSub = LibraryQuery::Match::Substring;
LibraryQuery::Match kGlob = LibraryQuery::Match::Glob;

// The returned lambda captures match and text by value, so each case keeps its own copy after the
// call returns.
std::function<void(LibraryQuery&)> pattern(LibraryQuery::Match match, std::string text) {
    return [match, text](LibraryQuery& q) {
        q.match = match;
        q.pattern = text;
    };
}

// Expected lists are ordered by catalogue id, then by path byte order within a catalogue; in
// GlobStarDot, "IMG_2041.JPG" comes before "ÉTÉ.jpg" because 'I' sorts below the first byte of
// 'É'.
const std::vector<SearchCase> kCases = {
    {"AsciiCaseIgnored",
     pattern(kSub, "img_2041"),
     {"1:/home/u/IMG_2041.JPG", "1:/home/u/img_2041.jpg.bak", "2:/media/cd/IMG_2041.jpg"}},
    {"NonAsciiCaseIgnored", pattern(kSub, "été"), {"1:/home/u/ÉTÉ.jpg", "1:/home/u/été-notes.txt"}},
    {"UpperPatternFindsLower", pattern(kSub, "ÉTÉ-NOTES"), {"1:/home/u/été-notes.txt"}},
    {"SharpSFoldedToSs", pattern(kSub, "STRASSE"), {"1:/home/u/Straße.txt"}},
    {"SharpSFoundAsItself", pattern(kSub, "straße"), {"1:/home/u/Straße.txt"}},
    {"InvalidBytesMatched", pattern(kSub, "\xFF\xFE"), {"1:/home/u/bad\xFF\xFEname"}},
    {"InvalidBytesAroundText", pattern(kSub, "BAD"), {"1:/home/u/bad\xFF\xFEname"}},
    {"ControlCharacter", pattern(kSub, "b\tn"), {"1:/home/u/tab\tname"}},
    {"PercentIsPlain", pattern(kSub, "%"), {"1:/home/u/100%_done"}},
    {"UnderscoreIsPlain", pattern(kSub, "%_"), {"1:/home/u/100%_done"}},
    {"QuoteIsPlain", pattern(kSub, "'; DROP TABLE entries; --"), {}},
    {"NameOnlyWithoutSlash", pattern(kSub, "home"), {}},
    {"SlashMatchesPath",
     pattern(kSub, "u/tax"),
     {"1:/home/u/Tax 2019", "1:/home/u/Tax 2019/return.pdf"}},
    {"TrailingSlashMatchesInside", pattern(kSub, "tax 2019/"), {"1:/home/u/Tax 2019/return.pdf"}},
    {"GlobStarDot",
     pattern(kGlob, "*.jpg"),
     {"1:/home/u/IMG_2041.JPG", "1:/home/u/ÉTÉ.jpg", "2:/media/cd/IMG_2041.jpg"}},
    {"GlobWholeName", pattern(kGlob, "img"), {}},
    {"GlobQuestionMark", pattern(kGlob, "img_204?.jpg.*"), {"1:/home/u/img_2041.jpg.bak"}},
    {"GlobEscapedSpecials", pattern(kGlob, "\\[brackets\\]\\*.txt"), {"1:/home/u/[brackets]*.txt"}},
    {"GlobRange",
     pattern(kGlob, "[s-t]*"),
     {"1:/home/u/Straße.txt", "1:/home/u/Tax 2019", "1:/home/u/tab\tname"}},
    {"GlobCharacterClass", pattern(kGlob, "[[:digit:]]*"), {"1:/home/u/100%_done"}},
    {"GlobPath", pattern(kGlob, "*/tax 2019/*"), {"1:/home/u/Tax 2019/return.pdf"}},
    {"TypeFilter", [](LibraryQuery& q) { q.type = "folder"; }, {"1:/home/u/Tax 2019"}},
    {"TypeSymlink", [](LibraryQuery& q) { q.type = "symlink"; }, {"1:/home/u/link"}},
    {"SizeRange",
     [](LibraryQuery& q) {
         // Both bounds are inclusive: ÉTÉ.jpg at 2000 and IMG_2041.JPG at 3000000 are found, and
         // 2000 bytes is the smallest size that passes.
         q.minSize = 2000;
         q.maxSize = 3000000;
     },
     {"1:/home/u/IMG_2041.JPG", "1:/home/u/ÉTÉ.jpg"}},
    {"NewerIsFromThatMoment",
     [](LibraryQuery& q) {
         // The pattern "e" excludes IMG_2041.JPG, which is newer but has no 'e', so the case tests
         // only the boundary.
         q.match = kSub;
         q.pattern = "e";
         // newerThan is inclusive: été-notes.txt has exactly this time and is found.
         q.newerThan = kJan2020 + 2 * kDay;
     },
     {"1:/home/u/été-notes.txt"}},
    {"OlderIsBefore",
     [](LibraryQuery& q) { q.olderThan = kJan2020; },
     {"1:/home/u/img_2041.jpg.bak"}},
    {"InCatalogueInPathOrder",
     [](LibraryQuery& q) { q.catalogueId = 2; },
     {"2:/media/cd/IMG_2041.jpg", "2:/media/cd/zeta"}},
    {"PatternAndCatalogue",
     [](LibraryQuery& q) {
         // Pattern and catalogue id combine, so the CD's IMG_2041.jpg from catalogue 2 is left
         // out.
         q.match = kSub;
         q.pattern = "img";
         q.catalogueId = 1;
     },
     {"1:/home/u/IMG_2041.JPG", "1:/home/u/img_2041.jpg.bak"}},
};

// gtest finds this through argument-dependent lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const SearchCase& searchCase, std::ostream* out) {
    *out << searchCase.name;
}

class LibrarySearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(LibrarySearchTest, FindsWhatMatchesInOrder) {
    // Every case skips when the UTF-8 locale cannot be set, because the non-ASCII folding cases
    // depend on it.
    LocaleScope locale("en_US.UTF-8");
    if (!locale.available()) {
        GTEST_SKIP() << "the en_US.UTF-8 test locale could not be made";
    }
    TempTree tree;
    const std::string path = tree.path("library.sqlite");
    {
        CatalogueLibrary library(path, CatalogueLibrary::Access::Write);
        // Additions get ids in order: the listing becomes catalogue 1 and the report catalogue 2.
        library.add({TestAddition(homeEntries(), false), TestAddition(cdEntries(), true)});
    }
    CatalogueLibrary library(path, CatalogueLibrary::Access::Read);
    LibraryQuery query;
    GetParam().set(query);
    std::vector<std::string> found;
    const std::int64_t count = library.search(query, [&](const DataRecord& record, bool) {
        found.push_back(std::to_string(record.catalogueId) + ":" + std::string(record.path));
    });
    EXPECT_EQ(found, GetParam().found);
    // The returned count must equal the number of callback calls.
    EXPECT_EQ(count, static_cast<std::int64_t>(found.size()));
}

// Case names become test names, so each must be unique and a valid gtest identifier.
INSTANTIATE_TEST_SUITE_P(Cases, LibrarySearchTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(LibraryRecordsTest, KeepEveryFieldAndTheCatalogue) {
    TempTree tree;
    CatalogueLibrary library(tree.path("library.sqlite"), CatalogueLibrary::Access::Write);
    // The report is given "/media/cd/" as its first path, while the listing keeps the default
    // "/home/u".
    library.add(
        {TestAddition(homeEntries(), false), TestAddition(cdEntries(), true, "/media/cd/")});
    LibraryQuery query;
    query.catalogueId = 2;
    std::vector<std::string> seen;
    library.search(query, [&](const DataRecord& r, bool inReport) {
        seen.push_back(std::string(r.name) + "|" + std::string(r.media) + "|" +
                       std::string(r.catalogue) + "|" + (inReport ? "report" : "listing"));
    });
    // Report records come back flagged as report, and the catalogue name matches the media label
    // "CD 1".
    EXPECT_EQ(seen,
              (std::vector<std::string>{"IMG_2041.jpg|CD 1|CD 1|report", "zeta|CD 1|CD 1|report"}));
    const std::vector<LibraryCatalogue> catalogues = library.catalogues();
    ASSERT_EQ(catalogues.size(), 2u);
    EXPECT_EQ(catalogues[0].kind, "listing");
    // 12 is the number of entries in homeEntries, including the folder and the symlink.
    EXPECT_EQ(catalogues[0].entryCount, 12);
    EXPECT_EQ(catalogues[0].paths, std::vector<std::string>{"/home/u"});
    EXPECT_EQ(catalogues[1].media, std::vector<std::string>{"CD 1"});
    EXPECT_EQ(catalogues[1].name, "CD 1");
}

TEST(LibraryCataloguesTest, RenameFindAndForget) {
    TempTree tree;
    CatalogueLibrary library(tree.path("library.sqlite"), CatalogueLibrary::Access::Write);
    library.add({TestAddition(homeEntries(), false), TestAddition(cdEntries(), true)});
    EXPECT_TRUE(library.renameCatalogue(1, "Old laptop"));
    // Only ids 1 and 2 exist, so renaming 9 returns false instead of creating a catalogue.
    EXPECT_FALSE(library.renameCatalogue(9, "none"));
    EXPECT_EQ(library.findCatalogue("Old laptop"), 1);
    // findCatalogue accepts a new name, an id written as text, or a report's label; "3" names
    // nothing.
    EXPECT_EQ(library.findCatalogue("2"), 2);
    EXPECT_EQ(library.findCatalogue("CD 1"), 2);
    EXPECT_EQ(library.findCatalogue("3"), std::nullopt);
    EXPECT_TRUE(library.forgetCatalogue(1));
    // A second forget of the same id returns false.
    EXPECT_FALSE(library.forgetCatalogue(1));
    LibraryQuery all;
    std::vector<std::string> left;
    // A default query has no filters, so it lists every entry left; only the CD's two paths
    // remain.
    library.search(all, [&](const DataRecord& r, bool) { left.emplace_back(r.path); });
    EXPECT_EQ(left, (std::vector<std::string>{"/media/cd/IMG_2041.jpg", "/media/cd/zeta"}));
    ASSERT_EQ(library.catalogues().size(), 1u);
}

} // namespace
} // namespace zuzozav::test
