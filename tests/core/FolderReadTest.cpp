// A folder is read whole, however many reads of the kernel its names take, and every
// name comes with its own description.

#include "platform/PosixFileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/FolderEntries.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <cerrno>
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

// FolderEnumeration::next() passed over the entries it could not describe, silently:
// the interface keeps no such way of losing entries, and reading a folder whole names them.
template <typename Enumeration>
constexpr bool kHasNext = requires(Enumeration& enumeration, DirectoryEntry& entry) {
    enumeration.next(entry);
};
static_assert(!kHasNext<FolderEnumeration>, "a folder's entries are read with their errors");

TEST(FolderReadTest, EntriesThatCannotBeDescribedAreNamedNotPassedOver) {
    TempTree tree;
    tree.file("F/a.txt", 1);
    tree.file("F/b.txt", 2);
    tree.file("F/gone.txt", 3);
    FaultyFileSystem fileSystem;
    fileSystem.describeFaults["b.txt"] = EACCES;
    fileSystem.describeFaults["gone.txt"] = ENOENT; // vanished since the read: not met
    int error = 0;
    const auto enumeration = fileSystem.openFolder(tree.path("F"), error);
    ASSERT_TRUE(enumeration) << error;
    const FolderEntries entries = ReadFolderEntries(*enumeration);
    std::map<std::string, std::uint64_t> described;
    for (const DirectoryEntry& entry : entries.described) {
        described[entry.longName] = entry.size;
    }
    EXPECT_EQ(described, (std::map<std::string, std::uint64_t>{{".", 0}, {"..", 0}, {"a.txt", 1}}));
    EXPECT_EQ(entries.undescribed, (std::map<std::string, int>{{"b.txt", EACCES}}));
}

} // namespace
} // namespace zuzozav::test
