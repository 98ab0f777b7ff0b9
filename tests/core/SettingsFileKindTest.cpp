#include "app/SettingsBatch.h"
#include "app/SettingsStore.h"
#include "support/LimitedPrivileges.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zuzozav::test {
namespace {

using Problem = SettingsStore::ReadProblem;

// A FIFO as the settings file used to hang the program; /dev/zero read without end.
TEST(SettingsFileKindTest, OnlyARegularFileOfAtMost16MiBIsRead) {
    TempTree tree;
    const std::string kText = "[Options]\nOutputFormat=1\n";
    std::ofstream(tree.path("good.INI")) << kText;
    tree.fifo("fifo.INI");
    tree.folder("folder.INI");
    tree.file("huge.INI", SettingsStore::kMaxFileBytes + 1);
    std::ofstream(tree.path("limit.INI")) << kText;
    truncate(tree.path("limit.INI").c_str(), static_cast<off_t>(SettingsStore::kMaxFileBytes));
    const struct {
        std::string path;
        Problem problem;
        int outputFormat;
    } cases[] = {
        {tree.path("good.INI"), Problem::None, 1},
        {tree.path("limit.INI"), Problem::None, 1},
        {tree.path("missing.INI"), Problem::None, 0},
        {tree.path("fifo.INI"), Problem::NotAFile, 0},
        {tree.path("folder.INI"), Problem::NotAFile, 0},
        {"/dev/zero", Problem::NotAFile, 0},
        {tree.path("huge.INI"), Problem::TooLarge, 0},
        {tree.path("good.INI/x.INI"), Problem::Unreadable, 0},
    };
    for (const auto& c : cases) {
        const SettingsStore store(c.path);
        EXPECT_EQ(store.readProblem(), c.problem) << c.path;
        EXPECT_EQ(store.GetOutputFormat(), c.outputFormat) << c.path;
    }
}

// Root too: without the file capabilities the mode binds it as it binds any owner.
TEST(SettingsFileKindTest, AFileThatMayNotBeReadGivesItsReason) {
    TempTree tree;
    std::ofstream(tree.path("locked.INI")) << "[Options]\nOutputFormat=1\n";
    ASSERT_EQ(chmod(tree.path("locked.INI").c_str(), 0), 0);
    EXPECT_EQ(RunWithoutFileCapabilities([&] {
                  const SettingsStore store(tree.path("locked.INI"));
                  EXPECT_EQ(store.readProblem(), Problem::Unreadable);
                  EXPECT_EQ(store.readError(), EACCES);
                  return 0;
              }),
              0);
}

// One OK of a dialog whose store could not be written gave one message per key, each
// giving the missing folder as the reason instead of what kept it from being made.
TEST(SettingsFileKindTest, ABatchThatCannotBeSavedIsReportedOnceWithTheRealReason) {
    TempTree tree;
    tree.file("home"); // a file where a folder should be
    const std::string path = tree.path("home/.config/zuzozav.INI");
    SettingsStore store(path);
    std::vector<std::string> messages;
    store.setWriteFailureHandler([&](const std::string& message) { messages.push_back(message); });
    SettingsBatch batch(store);
    for (const char* key : {"A", "B", "C", "D", "E", "F", "G", "H", "I"}) {
        EXPECT_TRUE(store.WriteProfileInt("Options", key, 1));
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(batch.end());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(path), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("Not a directory"), std::string::npos) << messages[0];
    EXPECT_EQ(store.GetProfileInt("Options", "I", 0), 1); // kept for this run
}

TEST(SettingsFileKindTest, ABatchReachesTheFileOnceItEnds) {
    TempTree tree;
    const std::string path = tree.path("zuzozav.INI");
    SettingsStore store(path);
    {
        SettingsBatch batch(store);
        store.WriteProfileInt("Options", "A", 1);
        store.WriteProfileInt("Options", "B", 2);
        EXPECT_FALSE(std::ifstream(path).good());
    }
    EXPECT_EQ(ReadFile(path), "[Options]\nA=1\nB=2\n");
}

} // namespace
} // namespace zuzozav::test
