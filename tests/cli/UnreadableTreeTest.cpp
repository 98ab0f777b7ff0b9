// zuzozav-cli on trees it cannot wholly read. It used to invent size 0 and 01/01/70 for
// entries it could not describe, say nothing of folders it could not list, and stop
// short, silently, in deep trees under a low descriptor limit.

#include "CliRunner.h"
#include "cli/CliApp.h"
#include "support/TempTree.h"
#include "support/TimeZones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zuzozav::test {
namespace {

// What the child does before zuzozav-cli starts: with openFiles above 0, set its
// descriptor limit (soft and hard).
std::function<void()> childSetup(rlim_t openFiles = 0) {
    return [openFiles] {
        const rlimit limit{openFiles, openFiles};
        if (openFiles > 0 && setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            _exit(126);
        }
    };
}

const std::map<std::string, std::string> kEnvironment = {{"LC_ALL", "C.UTF-8"}, {"TZ", kZoneUtc}};

// A folder that can be read but not searched (mode 644: its entries cannot be described)
// and one that cannot be read (mode 0), walked without the file capabilities, so that
// root, like any owner, is held to the modes.
TEST(UnreadableTreeTest, FoldersAndEntriesThatCannotBeReadAreNamedAndStatusIsFive) {
    TempTree tree;
    tree.file("Top/NoSearch/x.txt", 1);
    tree.file("Top/NoSearch/y.txt", 2);
    tree.file("Top/NoRead/z.txt", 3);
    tree.file("Top/ok.txt", 4);
    tree.folder("out");
    ASSERT_EQ(chmod(tree.path("Top/NoSearch").c_str(), 0644), 0);
    ASSERT_EQ(chmod(tree.path("Top/NoRead").c_str(), 0), 0);
    RunOptions limited;
    limited.withoutFileCapabilities = true;
    const CliResult run =
        RunCli({"-q", "--tab", "--no-thousands", "--hidden", "-o", tree.path("out/x.txt"), "Top"},
               kEnvironment, tree.root(), limited);
    chmod(tree.path("Top/NoSearch").c_str(), 0755);
    chmod(tree.path("Top/NoRead").c_str(), 0755);
    EXPECT_EQ(run.status, kExitUnreadable) << run.err;
    // In the walk's order, which among siblings is the file system's: compared sorted.
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < run.err.size();) {
        const std::size_t end = run.err.find('\n', at);
        lines.push_back(run.err.substr(at, end - at));
        at = end == std::string::npos ? run.err.size() : end + 1;
    }
    std::sort(lines.begin(), lines.end());
    const auto line = [&](const std::string& relative) {
        return "zuzozav-cli: cannot read '" + tree.path(relative) + "': Permission denied";
    };
    EXPECT_EQ(lines, (std::vector<std::string>{line("Top/NoRead"), line("Top/NoSearch/x.txt"),
                                               line("Top/NoSearch/y.txt")}));
    const std::string exported = ReadFile(tree.path("out/x.txt"));
    EXPECT_NE(exported.find("OK.TXT\t4\t"), std::string::npos) << exported;
    EXPECT_NE(exported.find("NOREAD\t<FOLDER>"), std::string::npos) << exported;
    EXPECT_EQ(exported.find("X.TXT"), std::string::npos) << exported;
    EXPECT_EQ(exported.find("Y.TXT"), std::string::npos) << exported;
    EXPECT_EQ(exported.find("01/01/70"), std::string::npos) << exported;
    EXPECT_NE(exported.find("Summary: 3 Folder(s), 1 File(s)\t4 Bytes"), std::string::npos)
        << exported;
}

// A chain of folders deeper than the descriptor limit and longer than PATH_MAX.
void makeChain(const std::string& root, int depth) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        const int file = openat(fd, "f.txt", O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(file, 0);
        close(file);
        const int child = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(child, 0);
        fd = child;
    }
    close(fd);
}

// Removes the chain from the top, lifting each level up one, so no path grows long (a
// plain removal of a tree this deep takes seconds).
void removeChain(const std::string& root) {
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    while (renameat(fd, "d/d", fd, "next") == 0) {
        unlinkat(fd, "d/f.txt", 0);
        unlinkat(fd, "d", AT_REMOVEDIR);
        renameat(fd, "next", fd, "d");
    }
    unlinkat(fd, "d/f.txt", 0);
    unlinkat(fd, "d", AT_REMOVEDIR);
    close(fd);
}

TEST(UnreadableTreeTest, DeepChainGivesTheSameExportUnderALowDescriptorLimit) {
    TempTree tree;
    tree.folder("Chain");
    makeChain(tree.path("Chain"), 3000);
    for (const std::string jobs : {"1", "4"}) {
        const std::vector<std::string> args = {"-q",   "-j", jobs, "--tab", "--no-thousands",
                                               "Chain"};
        const CliResult plenty = RunCli(args, kEnvironment, tree.root(), childSetup());
        const CliResult tight = RunCli(args, kEnvironment, tree.root(), childSetup(64));
        // The folders past PATH_MAX cannot be opened, as before, but are named now.
        EXPECT_EQ(plenty.status, kExitUnreadable) << plenty.err.substr(0, 300);
        EXPECT_NE(plenty.err.find("': File name too long\n"), std::string::npos);
        EXPECT_EQ(tight.status, plenty.status) << tight.err.substr(0, 300);
        EXPECT_EQ(tight.err, plenty.err);
        EXPECT_EQ(tight.out, plenty.out);
        std::size_t folders = 0;
        for (std::size_t at = 0; (at = plenty.out.find("\r\n\r\n/", at)) != std::string::npos;
             ++at) {
            ++folders;
        }
        // Every folder whose path is shorter than PATH_MAX has its record (the first record
        // is the folder of the dropped path).
        const std::size_t reachable = (4096 - tree.path("Chain").size() - 1) / 2 + 1;
        EXPECT_EQ(folders, reachable) << "jobs " << jobs;
    }
    removeChain(tree.path("Chain"));
}

} // namespace
} // namespace zuzozav::test
