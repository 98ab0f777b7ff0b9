// zuzozav-cli listed a bind mount of a folder inside itself as one more copy of the tree,
// and a sub-folder swapped for a link before it was opened as what the link led to, with
// exit status 0 and nothing said. Now both are named on standard error and left out
// (status 5), and the export is the same for any number of threads.

#include "CliRunner.h"
#include "cli/CliApp.h"
#include "platform/FileSystemPort.h"
#include "support/FaultyFileSystem.h"
#include "support/PrivateMounts.h"
#include "support/TempTree.h"
#include "support/TimeZones.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace zuzozav::test {
namespace {

namespace fs = std::filesystem;

// -j 1, several numbers of threads, and the number the device calls for.
const std::vector<std::vector<std::string>> kJobs = {{"-j", "1"}, {"-j", "2"}, {"-j", "8"}, {}};

std::string jobsName(const std::vector<std::string>& jobs) {
    return jobs.empty() ? "default jobs" : "-j " + jobs[1];
}

std::vector<std::string> withJobs(const std::vector<std::string>& jobs,
                                  std::vector<std::string> args) {
    args.insert(args.begin(), jobs.begin(), jobs.end());
    return args;
}

std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::map<std::string, std::string> environment(const TempTree& tree) {
    return {{"LC_ALL", "C.UTF-8"}, {"TZ", kZoneUtc}, {"XDG_CONFIG_HOME", tree.path("config")}};
}

TEST(TreeBoundaryTest, BindMountOfAFolderInsideItselfIsNamedAsAFileSystemLoop) {
    const std::string why = PrivateMounts::WhyUnavailable();
    if (!why.empty()) {
        GTEST_SKIP() << "no mounts of the test's own here: " << why;
    }
    TempTree tree;
    tree.file("t/a/f.txt", 1);
    tree.file("t/a/b/g.txt", 2);
    tree.folder("t/a/b/mnt");
    tree.touch("t/a/b");
    tree.folder("config");
    const std::string t = tree.path("t");
    const auto mountLoop = [&t] {
        if (!PrivateMounts::Enter().empty() || !PrivateMounts::Bind(t, t + "/a/b/mnt").empty()) {
            _exit(125);
        }
    };
    std::optional<CliResult> first;
    for (const std::vector<std::string>& jobs : kJobs) {
        const CliResult run =
            RunCli(withJobs(jobs, {"-q", "--tab", "--no-thousands", "--hidden", "t"}),
                   environment(tree), tree.root(), mountLoop);
        ASSERT_NE(run.status, 125) << "the loop could not be mounted";
        EXPECT_EQ(run.status, kExitUnreadable) << jobsName(jobs) << "\n" << run.err;
        EXPECT_EQ(run.err, "zuzozav-cli: cannot read '" + t + "/a/b/mnt': file system loop\n")
            << jobsName(jobs);
        EXPECT_NE(run.out.find("MNT\t<FOLDER>"), std::string::npos) << jobsName(jobs);
        EXPECT_EQ(run.out.find(upper(t) + "/A/B/MNT\r\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Summary: 4 Folder(s), 2 File(s)\t3 Bytes"), std::string::npos)
            << run.out;
        if (!first) {
            first = run;
        } else {
            EXPECT_EQ(run.out, first->out) << jobsName(jobs);
        }
    }
}

// In root: Top/Sub/{inner.txt, Deeper/deep.txt}, Top/top.txt, Private/secret.txt, all
// with the fixture time, made afresh at the same path for every run compared.
void makeSwapTree(TempTree& tree, const std::string& root) {
    fs::remove_all(tree.path(root));
    tree.file(root + "/Top/Sub/inner.txt", 1);
    tree.file(root + "/Top/Sub/Deeper/deep.txt", 4);
    tree.file(root + "/Top/top.txt", 5);
    tree.file(root + "/Private/secret.txt", 3);
    for (const std::string folder : {"/Top/Sub/Deeper", "/Top/Sub", "/Top", "/Private", ""}) {
        tree.touch(root + folder);
    }
}

TEST(TreeBoundaryTest, SubFolderSwappedForALinkBeforeItIsOpenedIsNamedAndLeftOut) {
    TempTree tree;
    tree.folder("config");
    const std::string root = tree.path("run");
    const std::string sub = root + "/Top/Sub";
    for (const std::string format : {"text", "jsonl"}) {
        std::optional<std::string> firstOut;
        for (const std::vector<std::string>& jobs : kJobs) {
            makeSwapTree(tree, "run");
            FaultyFileSystem fileSystem;
            std::atomic<bool> swapped = false;
            fileSystem.beforeSubFolderOpen = [&](const std::string& path) {
                if (path == sub && !swapped.exchange(true)) {
                    fs::rename(sub, root + "/Sub.away");
                    fs::create_directory_symlink(root + "/Private", sub);
                }
            };
            const CliResult run = RunCliInProcess(
                withJobs(jobs, {"-q", "--tab", "--hidden", "--format", format, "run/Top"}),
                environment(tree), tree.root(), fileSystem);
            const std::string context = format + ", " + jobsName(jobs);
            EXPECT_TRUE(fs::is_symlink(sub)) << context; // swapped, in the child

            EXPECT_EQ(run.status, kExitUnreadable) << context << "\n" << run.err;
            EXPECT_EQ(run.err, "zuzozav-cli: cannot read '" + sub + "': replaced during the walk\n")
                << context;
            for (const std::string name : {"secret.txt", "SECRET.TXT", "inner.txt", "INNER.TXT"}) {
                EXPECT_EQ(run.out.find(name), std::string::npos) << context << "\n" << run.out;
            }
            EXPECT_NE(run.out.find(format == "text" ? "TOP.TXT" : "top.txt"), std::string::npos)
                << context;
            if (!firstOut) {
                firstOut = run.out;
            } else {
                EXPECT_EQ(run.out, *firstOut) << context;
            }
        }
    }
}

} // namespace
} // namespace zuzozav::test
