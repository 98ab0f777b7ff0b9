// An entry that could not be described got size 0 and the date 01/01/70, and folders that
// could not be listed went unmentioned. Now what cannot be read is left out and reported,
// in the walk's order, the same with and without read-ahead and for any number of threads.

#include "app/SettingsStore.h"
#include "app/StringTable.h"
#include "catalogue/CatalogueContext.h"
#include "catalogue/CatalogueState.h"
#include "catalogue/EntryLines.h"
#include "catalogue/FolderWalk.h"
#include "catalogue/MediaSettings.h"
#include "catalogue/ProcessingLog.h"
#include "platform/PosixLocaleText.h"
#include "platform/SilentPrompts.h"
#include "support/FaultyFileSystem.h"
#include "support/LimitedPrivileges.h"
#include "support/LocaleScope.h"
#include "support/TempTree.h"
#include "support/WalkedListing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace zuzozav::test {
namespace {

using Walked = WalkedListing;

// Data/{a.txt, b.txt, Sub/c.txt}, Other/{d.txt, Deeper/e.txt}, .hidden.txt
void makeTree(TempTree& tree) {
    tree.makeSmallTree();
    tree.file("Other/d.txt", 4);
    tree.file("Other/Deeper/e.txt", 5);
    tree.file(".hidden.txt", 6);
    for (int i = 0; i < 40; ++i) {
        tree.file("Many/f" + std::to_string(i), 1);
    }
}

struct FaultCase {
    std::string what;
    std::function<void(FaultyFileSystem&, const TempTree&)> inject;
    std::vector<std::string> reports; ///< paths relative to the tree, with the error
    int files;                        ///< files catalogued
    int excludeHidden = 0;
};

TEST(UnreadableEntriesTest, WhatCannotBeReadIsLeftOutAndReportedInOrder) {
    LocaleScope scope("C.UTF-8");
    TempTree tree;
    makeTree(tree);
    const std::vector<FaultCase> cases = {
        {"nothing fails", [](FaultyFileSystem&, const TempTree&) {}, {}, 46},
        {"a sub-folder cannot be opened",
         [](FaultyFileSystem& fs, const TempTree& t) {
             fs.openFaults[t.path("Data/Sub")] = EACCES;
         },
         {"Data/Sub: 13"},
         45},
        {"the folder walked cannot be opened",
         [](FaultyFileSystem& fs, const TempTree& t) { fs.openFaults[t.root()] = EACCES; },
         {": 13"},
         0},
        {"entries cannot be described",
         [](FaultyFileSystem& fs, const TempTree&) {
             fs.describeFaults["b.txt"] = EACCES;
             fs.describeFaults["Deeper"] = EIO;
         },
         {"Data/b.txt: 13", "Other/Deeper: 5"},
         44},
        {"entries vanish before they are described",
         [](FaultyFileSystem& fs, const TempTree&) {
             fs.describeFaults["a.txt"] = ENOENT;
             fs.describeFaults["Sub"] = ENOENT;
         },
         {},
         44},
        {"a folder's read fails part way",
         [](FaultyFileSystem& fs, const TempTree& t) {
             fs.readFaults[t.path("Many")] = {10, EIO};
             fs.readFaults[t.path("Other/Deeper")] = {0, EIO};
         },
         {"Many: 5", "Other/Deeper: 5"},
         15},
        {"a hidden entry left out by the settings is not missed",
         [](FaultyFileSystem& fs, const TempTree&) {
             fs.describeFaults[".hidden.txt"] = EACCES;
             fs.describeFaults["d.txt"] = EACCES;
         },
         {"Other/d.txt: 13"},
         44,
         1},
    };
    for (const FaultCase& c : cases) {
        FaultyFileSystem fileSystem;
        c.inject(fileSystem, tree);
        const Walked plain = WalkListing(fileSystem, tree.root(), false, 0, c.excludeHidden);
        std::vector<std::string> expected;
        for (const std::string& report : c.reports) {
            expected.push_back(report[0] == ':' ? tree.root() + report : tree.path(report));
        }
        // Entries are met in the file system's order, reports too: compare as sets here,
        // and the order against the read-ahead below.
        std::vector<std::string> reported = plain.reports;
        std::sort(reported.begin(), reported.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(reported, expected) << c.what;
        EXPECT_EQ(plain.files, c.files) << c.what;
        for (const std::string& record : plain.records) {
            EXPECT_EQ(record.find("01/01/70"), std::string::npos) << c.what << "\n" << record;
        }
        for (const unsigned threads : {1u, 2u, 6u, 0u}) {
            const Walked ahead =
                WalkListing(fileSystem, tree.root(), true, threads, c.excludeHidden);
            EXPECT_EQ(ahead.records, plain.records) << c.what << " threads " << threads;
            EXPECT_EQ(ahead.reports, plain.reports) << c.what << " threads " << threads;
        }
    }
}

// The faults for real: a folder that can be read but not searched (its entries cannot be
// described) and one that cannot be read at all. Walked without the file capabilities, so
// that root, like any owner, is held to the modes.
TEST(UnreadableEntriesTest, FoldersWithoutPermissionAreReported) {
    LocaleScope scope("C.UTF-8");
    TempTree tree;
    tree.file("Top/NoSearch/x.txt", 1);
    tree.file("Top/NoRead/y.txt", 1);
    tree.file("Top/ok.txt", 1);
    ASSERT_EQ(chmod(tree.path("Top/NoSearch").c_str(), 0644), 0);
    ASSERT_EQ(chmod(tree.path("Top/NoRead").c_str(), 0), 0);
    const int status = RunWithoutFileCapabilities([&] {
        PosixFileSystem fileSystem;
        const Walked plain = WalkListing(fileSystem, tree.path("Top"), false, 0);
        std::vector<std::string> reports = plain.reports;
        std::sort(reports.begin(), reports.end());
        EXPECT_EQ(reports, (std::vector<std::string>{tree.path("Top/NoRead") + ": 13",
                                                     tree.path("Top/NoSearch/x.txt") + ": 13"}));
        EXPECT_EQ(plain.files, 1);
        for (const unsigned threads : {1u, 4u, 0u}) {
            const Walked ahead = WalkListing(fileSystem, tree.path("Top"), true, threads);
            EXPECT_EQ(ahead.records, plain.records) << threads;
            EXPECT_EQ(ahead.reports, plain.reports) << threads;
        }
        return 0;
    });
    chmod(tree.path("Top/NoSearch").c_str(), 0755);
    chmod(tree.path("Top/NoRead").c_str(), 0755);
    EXPECT_EQ(status, 0);
}

} // namespace
} // namespace zuzozav::test
