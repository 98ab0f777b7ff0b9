/*
 * Tests MimeGlobDatabase in three areas: how it derives the XDG data folders from HOME,
 * XDG_DATA_HOME and XDG_DATA_DIRS; how it parses a single globs2 line into an extension and its
 * type; and how weights and folder order choose among several entries. AddGlobsFile reads one file
 * into a database, and FindExtension then queries it, with the extension given in any case. Load
 * walks DataFolders in order and yields nothing only when none of them holds a readable globs2
 * file.
 */
#include "MimeGlobDatabase.h"

#include "EnvironmentOverride.h"
#include "MimeFolders.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

using std::filesystem::path;
using test::EnvironmentOverride;
using test::MimeFolders;

// An unset variable and an empty one behave alike. The data home falls back to HOME/.local/share,
// and the data dirs fall back to /usr/local/share followed by /usr/share.
TEST(MimeGlobDatabaseTest, DataFoldersDefaultToHomeAndSystemFolders) {
    EnvironmentOverride environment;
    environment.Set("HOME", "/home/someone");
    // Both passes share one EnvironmentOverride. Because it keeps only the first saved value of
    // each name, the values from before the test still come back at the end.
    for (const char* unsetOrEmpty : {"unset", "empty"}) {
        SCOPED_TRACE(unsetOrEmpty);
        if (std::string(unsetOrEmpty) == "unset") {
            environment.Unset("XDG_DATA_HOME");
            environment.Unset("XDG_DATA_DIRS");
        } else {
            environment.Set("XDG_DATA_HOME", "");
            environment.Set("XDG_DATA_DIRS", "");
        }
        const std::vector<path> expected{"/home/someone/.local/share", "/usr/local/share",
                                         "/usr/share"};
        EXPECT_EQ(MimeGlobDatabase::DataFolders(), expected);
    }
}

TEST(MimeGlobDatabaseTest, DataFoldersFollowTheVariablesAndIgnoreRelativePaths) {
    EnvironmentOverride environment;
    environment.Set("HOME", "/home/someone");
    environment.Set("XDG_DATA_HOME", "/data/home");
    // "relative/dir" is dropped and the empty field between the colons adds nothing. What remains
    // is the data home followed by /data/a and /data/b.
    environment.Set("XDG_DATA_DIRS", "relative/dir:/data/a::/data/b");
    EXPECT_EQ(MimeGlobDatabase::DataFolders(),
              (std::vector<path>{"/data/home", "/data/a", "/data/b"}));

    // A relative data home counts as unset.
    environment.Set("XDG_DATA_HOME", "relative/home");
    // Only the data home falls back here. The data dirs are the same as before.
    EXPECT_EQ(MimeGlobDatabase::DataFolders().front(), path("/home/someone/.local/share"));
}

// One globs2 line, and the type that .chm should then map to, or nullopt when the line must give
// no .chm entry.
struct GlobLineCase {
    const char* name;
    std::string line;
    std::optional<std::string> chmType;
};
// Names the case in test listings and failure messages.
void PrintTo(const GlobLineCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class GlobLineTest : public ::testing::TestWithParam<GlobLineCase> {};

TEST_P(GlobLineTest, ReadsTheChmTypeOnlyFromAPlainExtensionGlob) {
    MimeFolders folders;
    folders.WriteGlobs(folders.DataHome(), {GetParam().line});
    MimeGlobDatabase database;
    // WriteGlobs puts the file at mime/globs2 under the given data folder.
    ASSERT_TRUE(database.AddGlobsFile(folders.DataHome() / "mime" / "globs2"));
    EXPECT_EQ(database.FindExtension(".chm"), GetParam().chmType);
}

// Accepted: an upper-case glob, a trailing flags field and a trailing carriage return. Refused:
// comments, any glob other than "*." followed by exactly the extension, a weight that is not a
// number, an empty type, and a line without a glob field.
INSTANTIATE_TEST_SUITE_P(
    Lines, GlobLineTest,
    ::testing::Values(
        GlobLineCase{"Plain", "50:application/x-chm:*.chm", "application/x-chm"},
        GlobLineCase{"UpperCaseGlob", "50:application/x-chm:*.CHM", "application/x-chm"},
        GlobLineCase{"WithFlags", "50:application/x-chm:*.chm:cs", "application/x-chm"},
        GlobLineCase{"CarriageReturn", "50:application/x-chm:*.chm\r", "application/x-chm"},
        GlobLineCase{"Comment", "#50:application/x-chm:*.chm", std::nullopt},
        GlobLineCase{"NoStar", "50:application/x-chm:.chm", std::nullopt},
        GlobLineCase{"NoDot", "50:application/x-chm:*chm", std::nullopt},
        GlobLineCase{"Prefix", "50:application/x-chm:x*.chm", std::nullopt},
        GlobLineCase{"Wildcard", "50:application/x-chm:*.ch?", std::nullopt},
        GlobLineCase{"OtherExtension", "50:application/x-chm:*.chmx", std::nullopt},
        GlobLineCase{"BadWeight", "5x:application/x-chm:*.chm", std::nullopt},
        GlobLineCase{"EmptyType", "50::*.chm", std::nullopt},
        GlobLineCase{"NoGlob", "50:application/x-chm", std::nullopt},
        GlobLineCase{"Empty", "", std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Weight 60 beats 40 whatever the line order and the glob's case. Between equal weights the
// earlier line wins, so type/high beats type/later and type/a beats type/b.
TEST(MimeGlobDatabaseTest, HighestWeightWinsWithinAFileFirstAmongEquals) {
    MimeFolders folders;
    folders.WriteGlobs(folders.DataHome(),
                       {"40:type/low:*.chm", "60:type/high:*.CHM", "60:type/later:*.chm",
                        "30:type/a:*.txt", "30:type/b:*.txt"});
    MimeGlobDatabase database;
    ASSERT_TRUE(database.AddGlobsFile(folders.DataHome() / "mime" / "globs2"));
    EXPECT_EQ(database.FindExtension(".chm"), "type/high");
    EXPECT_EQ(database.FindExtension(".txt"), "type/a");
}

// The data home is searched first, so its entry wins even over weight 90 in data-a. An extension
// listed only in a later folder is still found.
TEST(MimeGlobDatabaseTest, EarlierDataFolderWinsOverLaterOnes) {
    MimeFolders folders;
    EnvironmentOverride environment;
    folders.UseInThisProcess(environment);
    folders.ListChm(folders.DataHome(), "*.chm", "type/from-home");
    folders.WriteGlobs(folders.DataDirA(), {"90:type/from-a:*.chm", "50:type/a-only:*.abc"});
    std::optional<MimeGlobDatabase> database = MimeGlobDatabase::Load();
    ASSERT_TRUE(database.has_value());
    EXPECT_EQ(database->FindExtension(".CHM"), "type/from-home");
    EXPECT_EQ(database->FindExtension(".abc"), "type/a-only");
}

// Only the last data dir holds a file, and it is still reached.
TEST(MimeGlobDatabaseTest, FindsGlobsOfTheLastDataDir) {
    MimeFolders folders;
    EnvironmentOverride environment;
    folders.UseInThisProcess(environment);
    folders.ListChm(folders.DataDirB());
    std::optional<MimeGlobDatabase> database = MimeGlobDatabase::Load();
    ASSERT_TRUE(database.has_value());
    EXPECT_EQ(database->FindExtension(".Chm"), test::kChmType);
}

// No data folder holds a globs2 file, so loading fails.
TEST(MimeGlobDatabaseTest, LoadFailsWithoutAnyReadableGlobsFile) {
    MimeFolders folders;
    EnvironmentOverride environment;
    folders.UseInThisProcess(environment);
    EXPECT_FALSE(MimeGlobDatabase::Load().has_value());

    // A folder named globs2 is no readable file either.
    std::filesystem::create_directories(folders.DataDirA() / "mime" / "globs2");
    // A folder at the globs2 path cannot be read as a file, so loading still fails.
    EXPECT_FALSE(MimeGlobDatabase::Load().has_value());
}

// An empty file counts as loaded. It simply has no entries.
TEST(MimeGlobDatabaseTest, AnEmptyGlobsFileIsReadable) {
    MimeFolders folders;
    EnvironmentOverride environment;
    folders.UseInThisProcess(environment);
    folders.WriteGlobs(folders.DataDirB(), {});
    std::optional<MimeGlobDatabase> database = MimeGlobDatabase::Load();
    ASSERT_TRUE(database.has_value());
    EXPECT_FALSE(database->FindExtension(".chm").has_value());
}

// Home() is the folder HOME points at, so with XDG_DATA_HOME unset the file under
// home/.local/share is found.
TEST(MimeGlobDatabaseTest, DefaultDataHomeIsUnderHome) {
    MimeFolders folders;
    EnvironmentOverride environment;
    folders.UseInThisProcess(environment);
    environment.Unset("XDG_DATA_HOME");
    folders.ListChm(folders.Home() / ".local" / "share");
    std::optional<MimeGlobDatabase> database = MimeGlobDatabase::Load();
    ASSERT_TRUE(database.has_value());
    EXPECT_TRUE(database->FindExtension(".chm").has_value());
}

} // namespace
} // namespace tolvex
