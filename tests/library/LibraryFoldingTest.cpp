// Names are matched by one case folding whatever the locale: a catalogue added under one
// locale and searched under another finds what it should, through the index and without
// it, and a library whose index was made otherwise is searched without it until a write
// makes it again.
#include "LibraryTestRecords.h"
#include "RawLibraryFile.h"

#include "library/CatalogueLibrary.h"
#include "library/LibraryQuery.h"
#include "library/NameFolding.h"
#include "library/NameIndex.h"
#include "library/NameIndexAudit.h"
#include "support/LocaleScope.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <sqlite3.h>

namespace zuzozav::test {
namespace {

constexpr std::int64_t kJan2020 = 1577836800;

const std::vector<std::string> kNames = {
    "Café.txt",         "CAFÉ.doc",     "cafe.txt",  "Straße",    "STRASSE.md",
    "İstanbul.txt",     "ISTANBUL.log", "ılık.txt",  "ILIK.TXT",  "ΣΟΦΟΣ.txt",
    "σοφος.txt",        "Σοφός.txt",    "Отчёт.pdf", "ОТЧЁТ.PDF", "bad\xFF\xFEname",
    "\xC3\xA9\x80tail", "ǅemal",        "ﬁle"};

struct FoldingCase {
    LibraryQuery::Match match;
    std::string pattern;
    std::set<std::string> found;
};

using M = LibraryQuery::Match;

// What the folding (Unicode full case folding, no Turkic rules) answers, in every locale.
const std::vector<FoldingCase> kCases = {
    {M::Substring, "café", {"Café.txt", "CAFÉ.doc"}},
    {M::Substring, "CAFE", {"cafe.txt"}},
    {M::Substring, "strasse", {"Straße", "STRASSE.md"}},
    {M::Substring, "STRAßE", {"Straße", "STRASSE.md"}},
    // İ folds to i and a combining dot; ı folds to itself.
    {M::Substring, "istanbul", {"ISTANBUL.log"}},
    {M::Substring, "İSTANBUL", {"İstanbul.txt"}},
    {M::Substring, "ılık", {"ılık.txt"}},
    {M::Substring, "ilik", {"ILIK.TXT"}},
    // Final sigma folds to sigma.
    {M::Substring, "σοφος", {"ΣΟΦΟΣ.txt", "σοφος.txt"}},
    {M::Substring, "ΣΟΦΌΣ", {"Σοφός.txt"}},
    {M::Substring, "отчёт", {"Отчёт.pdf", "ОТЧЁТ.PDF"}},
    {M::Substring, "\xFF\xFE", {"bad\xFF\xFEname"}},
    {M::Substring, "BAD", {"bad\xFF\xFEname"}},
    {M::Substring, "\x80TAIL", {"\xC3\xA9\x80tail"}},
    {M::Substring, "Ǆemal", {"ǅemal"}},
    {M::Substring, "FILE", {"ﬁle"}},
    {M::Glob, "*CAFÉ*", {"Café.txt", "CAFÉ.doc"}},
    {M::Glob, "σοφο[σς]*", {"ΣΟΦΟΣ.txt", "σοφος.txt"}},
    {M::Glob,
     "*.TXT",
     {"Café.txt", "cafe.txt", "İstanbul.txt", "ılık.txt", "ILIK.TXT", "ΣΟΦΟΣ.txt", "σοφος.txt",
      "Σοφός.txt"}},
    {M::Glob, "[[:upper:]]tra*", {"Straße", "STRASSE.md"}},
    {M::Glob, "[[:lower:]]TRA*", {"Straße", "STRASSE.md"}},
};

const std::vector<std::string> kLocales = {"C", "C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8",
                                           "tr_TR.UTF-8"};

std::vector<TestEntry> entries() {
    std::vector<TestEntry> result;
    for (const std::string& name : kNames) {
        result.push_back({"/data/" + name, FileType::File, 1, kJan2020, ""});
    }
    return result;
}

std::set<std::string> namesFound(CatalogueLibrary& library, M match, const std::string& pattern) {
    LibraryQuery query;
    query.match = match;
    query.pattern = pattern;
    std::set<std::string> found;
    library.search(query, [&](const DataRecord& r, bool) { found.emplace(r.name); });
    return found;
}

// The same pattern as a shell pattern of the whole path, which reads every name.
std::set<std::string> namesFoundByScan(CatalogueLibrary& library, M match,
                                       const std::string& pattern) {
    std::string onPath = "/data/";
    if (match == M::Glob) {
        onPath += pattern;
    } else {
        onPath += "*";
        for (char c : pattern) {
            onPath += std::string(c == '*' || c == '?' || c == '[' || c == '\\' ? "\\" : "") + c;
        }
        onPath += "*";
    }
    return namesFound(library, M::Glob, onPath);
}

TEST(LibraryFoldingTest, AddedInOneLocaleFoundInEveryOther) {
    TempTree tree;
    for (const std::string& adding : kLocales) {
        const std::string path = tree.path("library-" + adding + ".sqlite");
        {
            LocaleScope locale(adding);
            if (!locale.available()) {
                // The test locales are made at build time; one that could not be made is
                // left out, as the other locale tests skip.
                std::cout << "[ SKIPPED  ] " << adding << ": the test locale could not be made\n";
                continue;
            }
            CatalogueLibrary library(path, CatalogueLibrary::Access::Write);
            library.add({TestAddition(entries(), false, "/data")});
        }
        EXPECT_EQ(IndexAudit(path), "");
        for (const std::string& searching : kLocales) {
            LocaleScope locale(searching);
            if (!locale.available()) {
                continue;
            }
            CatalogueLibrary library(path, CatalogueLibrary::Access::Read);
            for (const FoldingCase& c : kCases) {
                SCOPED_TRACE("added in " + adding + ", searched in " + searching + ": " +
                             c.pattern);
                EXPECT_EQ(namesFound(library, c.match, c.pattern), c.found);
                EXPECT_EQ(namesFoundByScan(library, c.match, c.pattern), c.found);
            }
        }
    }
}

TEST(LibraryFoldingTest, IndexOfAnotherFoldingIsNotReadAndIsMadeAgainByTheNextWrite) {
    TempTree tree;
    const std::string path = tree.path("library.sqlite");
    {
        CatalogueLibrary library(path, CatalogueLibrary::Access::Write);
        library.add({TestAddition(entries(), false, "/data")});
    }
    // As if another folding had made the index: its lists are wrong for this one.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE library_facts SET value = 'another folding';"
                           " DELETE FROM name_trigrams;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const std::string before = FileBytes(path);
    {
        CatalogueLibrary library(path, CatalogueLibrary::Access::Read);
        EXPECT_EQ(namesFound(library, M::Substring, "café"), kCases[0].found);
    }
    EXPECT_EQ(FileBytes(path), before);
    { CatalogueLibrary library(path, CatalogueLibrary::Access::Write); }
    EXPECT_EQ(IndexAudit(path), "");
    EXPECT_EQ(RawValue(path, "SELECT value = '" + std::string(NameFolding::Name()) +
                                 "' FROM library_facts WHERE key = 'name_folding'"),
              1);
    CatalogueLibrary library(path, CatalogueLibrary::Access::Read);
    EXPECT_EQ(namesFound(library, M::Substring, "café"), kCases[0].found);
}

} // namespace
} // namespace zuzozav::test
