// A folder is read whole, however many reads of the kernel its names take, and every
// name comes with its own description.

#include "platform/PosixFileSystem.h"
#include "support/FolderEntries.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zuzozav::test {
namespace {

TEST(FolderReadTest, AFolderLargerThanOneReadGivesEveryNameOnce) {
    TempTree tree;
    std::map<std::string, std::uint64_t> made;
    // Long names make many reads of the folder's records; sizes tell the entries apart.
    for (int i = 0; i < 3000; ++i) {
        const std::string name = std::to_string(i) + "_" + std::string(200, 'n');
        const auto size = static_cast<std::uint64_t>(i % 97);
        tree.file("Big/" + name, size);
        made[name] = size;
    }
    tree.folder("Big/Sub");

    PosixFileSystem fileSystem;
    int error = -1;
    auto enumeration = fileSystem.openFolder(tree.path("Big"), error);
    ASSERT_TRUE(enumeration) << error;
    std::map<std::string, std::uint64_t> read;
    std::map<std::string, int> dots;
    bool subFolderMet = false;
    const FolderEntries entries = ReadFolderEntries(*enumeration);
    EXPECT_TRUE(entries.undescribed.empty());
    for (const DirectoryEntry& entry : entries.described) {
        if (entry.longName == "." || entry.longName == "..") {
            ++dots[entry.longName];
        } else if (entry.longName == "Sub") {
            subFolderMet = entry.isFolder();
        } else {
            EXPECT_TRUE(read.emplace(entry.longName, entry.size).second) << entry.longName;
        }
    }
    EXPECT_EQ(entries.readError, 0);
    EXPECT_EQ(read, made);
    EXPECT_EQ(dots, (std::map<std::string, int>{{".", 1}, {"..", 1}}));
    EXPECT_TRUE(subFolderMet);
}

} // namespace
} // namespace zuzozav::test
