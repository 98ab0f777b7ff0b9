// zuzozav-cli interrupted in the middle of writing its export: it removes its new file and
// ends by the signal itself, so that its parent (a shell loop) sees it interrupted; a signal
// that was ignored when it started stays ignored.

#include "CliRunner.h"

#include "support/TempTree.h"
#include "support/TimeZones.h"
#include "support/WriteHold.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace zuzozav::test {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "the previous export\r\n";

class ExitSignalsTest : public ::testing::Test {
protected:
    ExitSignalsTest() {
        tree.makeSmallTree();
        tree.folder("out");
        tree.folder("config");
        std::ofstream(tree.path("out/old.txt"), std::ios::binary) << kOld;
    }

    // What one export gave when signalNumber was sent to it while its first write into
    // out/ waited, with ignored set to be ignored when it started (0: none).
    struct Interrupted {
        CliResult result;
        bool held = false;
    };

    Interrupted exportInterruptedBy(int signalNumber, int ignored) {
        WriteHold hold;
        Interrupted run;
        std::thread test([&] {
            run.held = hold.WaitForWriteUnder(tree.path("out"));
            if (run.held) {
                kill(hold.pid(), signalNumber);
            }
            hold.ReleaseAll();
        });
        run.result = RunCli({"-q", "-o", "out/old.txt", "Data"},
                            {{"LC_ALL", "C.UTF-8"},
                             {"TZ", kZoneUtc},
                             {"HOME", tree.path("home")},
                             {"XDG_CONFIG_HOME", tree.path("config")}},
                            tree.root(), [&] {
                                // As a shell starts it, whatever the test program inherited.
                                for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
                                    signal(number, number == ignored ? SIG_IGN : SIG_DFL);
                                }
                                hold.InstallInChild();
                            });
        hold.ProgramEnded();
        test.join();
        if (!hold.supported()) {
            unsupported = hold.reason();
        }
        return run;
    }

    TempTree tree;
    std::string unsupported;
};

// An interrupted export used to exit 130 (143, 129) itself, so a shell loop went on after
// Ctrl-C, and a hang-up under nohup or Ctrl-C in a background job ended the export.
TEST_F(ExitSignalsTest, ASignalDuringTheExportEndsItByTheSignalUnlessItWasIgnored) {
    const struct {
        const char* name;
        int sent;
        int ignored; ///< ignored when the program starts (0: none)
        int status;  ///< RunCli's: minus the signal that ended the program
    } cases[] = {
        {"Ctrl-C", SIGINT, 0, -SIGINT},
        {"SIGTERM", SIGTERM, 0, -SIGTERM},
        {"hang-up", SIGHUP, 0, -SIGHUP},
        {"hang-up under nohup", SIGHUP, SIGHUP, 0},
        {"Ctrl-C in a background job", SIGINT, SIGINT, 0},
        {"SIGTERM under nohup", SIGTERM, SIGHUP, -SIGTERM},
    };
    for (const auto& c : cases) {
        std::ofstream(tree.path("out/old.txt"), std::ios::binary | std::ios::trunc) << kOld;
        const Interrupted run = exportInterruptedBy(c.sent, c.ignored);
        if (!unsupported.empty()) {
            GTEST_SKIP() << "this kernel cannot hold a write for the test: " << unsupported;
        }
        ASSERT_TRUE(run.held) << c.name << ": the export never wrote into out/";
        EXPECT_EQ(run.result.status, c.status) << c.name << ": " << run.result.err;
        EXPECT_EQ(NamesIn(tree.path("out")), std::set<std::string>{"old.txt"}) << c.name;
        const std::string text = ReadFile(tree.path("out/old.txt"));
        if (c.status == 0) {
            EXPECT_NE(text.find("Summary: 3 Folder(s), 3 File(s)"), std::string::npos) << c.name;
        } else {
            EXPECT_EQ(text, kOld) << c.name;
        }
    }
}

} // namespace
} // namespace zuzozav::test
