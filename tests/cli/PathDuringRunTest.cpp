// A PATH that was there when zuzozav-cli started but gone when its turn came (moved away
// while an earlier PATH was walked) gave exit status 0, no export and no word; and a
// folder record whose folder could not be looked up got a data record of size 0 and
// 1970. Now such a PATH gives status 3 with nothing written, one walked as a whole medium
// status 5 with the rest written, and a folder that cannot be looked up is named (status
// 5) and has no data record.

#include "CliRunner.h"
#include "cli/CliApp.h"
#include "support/FaultyFileSystem.h"
#include "support/TempTree.h"
#include "support/TimeZones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace zuzozav::test {
namespace {

namespace fs = std::filesystem;

class PathDuringRunTest : public ::testing::Test {
protected:
    PathDuringRunTest() {
        tree.file("First/a.txt", 1);
        tree.file("First/Sub/b.txt", 2);
        tree.file("later/c.txt", 3);
        tree.folder("config");
        tree.folder("out");
        tree.file("out/old.txt", 0);
        writeOld();
    }

    void writeOld() {
        const int fd = creat(tree.path("out/x.txt").c_str(), 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "old\n", 4), 4);
        close(fd);
    }

    CliResult run(const std::vector<std::string>& args, FileSystemPort& fileSystem) {
        return RunCliInProcess(
            args,
            {{"LC_ALL", "C.UTF-8"}, {"TZ", kZoneUtc}, {"XDG_CONFIG_HOME", tree.path("config")}},
            tree.root(), fileSystem);
    }

    std::vector<std::string> outFolder() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(tree.path("out"))) {
            names.push_back(entry.path().filename());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempTree tree;
};

struct GoneCase {
    std::string what;
    std::function<void(FaultyFileSystem&, const TempTree&)> inject;
    std::string message;
};

TEST_F(PathDuringRunTest, PathGoneWhenItsTurnComesGivesStatusThreeAndWritesNothing) {
    const std::vector<GoneCase> cases = {
        {"moved away while First was walked",
         [](FaultyFileSystem& fs, const TempTree& t) {
             fs.beforeLookup = [&t](const std::string& path) {
                 if (path == t.path("later")) {
                     fs::rename(path, t.path("later.away"));
                 }
             };
         },
         "zuzozav-cli: no such file or folder: later\n"},
        {"out of reach when its turn comes",
         [](FaultyFileSystem& fs, const TempTree& t) { fs.lookupFaults[t.path("later")] = EACCES; },
         "zuzozav-cli: cannot use later: Permission denied\n"},
    };
    for (const GoneCase& c : cases) {
        for (const std::string jobs : {"1", "4"}) {
            if (fs::exists(tree.path("later.away"))) {
                fs::rename(tree.path("later.away"), tree.path("later"));
            }
            FaultyFileSystem fileSystem;
            c.inject(fileSystem, tree);
            const CliResult result =
                run({"-q", "-j", jobs, "--log", "out/log.txt", "-o", "out/x.txt", "First", "later"},
                    fileSystem);
            const std::string context = c.what + ", -j " + jobs;
            EXPECT_EQ(result.status, kExitNoSuchPath) << context;
            EXPECT_EQ(result.err, c.message) << context;
            EXPECT_EQ(ReadFile(tree.path("out/x.txt")), "old\n") << context;
            // Nothing else written: no log, no new file beside the old one.
            EXPECT_EQ(outFolder(), (std::vector<std::string>{"old.txt", "x.txt"})) << context;
        }
    }
}

// A whole medium (a first PATH ending in "/") is walked without looking its PATHs up:
// one that cannot be listed is named like any folder, and the rest is written.
TEST_F(PathDuringRunTest, PathOfAWholeMediumGoneWhenItsTurnComesIsNamedAndTheRestWritten) {
    FaultyFileSystem fileSystem;
    fileSystem.openFaults[tree.path("later/")] = ENOENT;
    const CliResult result =
        run({"-q", "--tab", "-o", "out/x.txt", "First/", "later/"}, fileSystem);
    EXPECT_EQ(result.status, kExitUnreadable);
    EXPECT_EQ(result.err, "zuzozav-cli: cannot read '" + tree.path("later/") +
                              "': No such file or directory\n");
    const std::string written = ReadFile(tree.path("out/x.txt"));
    EXPECT_NE(written.find("B.TXT\t2\t"), std::string::npos) << written;
    EXPECT_EQ(written.find("C.TXT"), std::string::npos) << written;
}

// A PATH looked up as a folder but no folder by the time it is listed was passed over
// without a word, as a file in a whole-medium drop is.
TEST_F(PathDuringRunTest, FolderPathReplacedByAFileBeforeItIsListedIsNamed) {
    FaultyFileSystem fileSystem;
    fileSystem.openFaults[tree.path("later")] = ENOTDIR;
    const CliResult result = run({"-q", "--tab", "-o", "out/x.txt", "First", "later"}, fileSystem);
    EXPECT_EQ(result.status, kExitUnreadable);
    EXPECT_EQ(result.err,
              "zuzozav-cli: cannot read '" + tree.path("later") + "': Not a directory\n");
    EXPECT_NE(ReadFile(tree.path("out/x.txt")).find("B.TXT\t2\t"), std::string::npos);
}

// The folder record of a directories-only data export names its folder with that
// folder's own data, looked up; a look-up that fails must not give made-up values.
TEST_F(PathDuringRunTest, FolderThatCannotBeLookedUpIsNamedAndHasNoDataRecord) {
    struct LookupCase {
        std::string what;
        std::string dropped;
        std::string failing; ///< the folder whose look-up fails
    };
    const std::vector<LookupCase> cases = {
        {"the folder that holds the PATH", "First", tree.root()},
        {"a whole medium", "First/", tree.path("First/")},
    };
    for (const LookupCase& c : cases) {
        for (const std::string format : {"jsonl", "csv"}) {
            FaultyFileSystem fileSystem;
            fileSystem.lookupFaults[c.failing] = EIO;
            const CliResult result = run({"-q", "--directories-only", "--format", format, "-o",
                                          "out/x." + format, c.dropped},
                                         fileSystem);
            const std::string context = c.what + ", " + format;
            EXPECT_EQ(result.status, kExitUnreadable) << context;
            EXPECT_EQ(result.err,
                      "zuzozav-cli: cannot read '" + c.failing + "': Input/output error\n")
                << context;
            const std::string written = ReadFile(tree.path("out/x." + format));
            EXPECT_NE(written.find("First/Sub"), std::string::npos) << context << "\n" << written;
            EXPECT_EQ(written.find("1970"), std::string::npos) << context << "\n" << written;
            const std::string failingPath =
                format == "jsonl" ? "\"path\":\"" + c.failing + "\"" : "\n" + c.failing + ",";
            EXPECT_EQ(written.find(failingPath), std::string::npos) << context << "\n" << written;
        }
    }
}

} // namespace
} // namespace zuzozav::test
