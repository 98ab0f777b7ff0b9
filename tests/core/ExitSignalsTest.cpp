// The exit signals' handlers, run in a child process: what a signal leaves behind (the old
// file, no new file), how the process ends (by the signal itself), and that a signal ignored
// before the handlers were installed stays ignored.

#include "platform/ExitSignals.h"
#include "platform/AtomicFileWriter.h"
#include "platform/SignalsBlockedScope.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zuzozav::test {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "the previous export\r\n";

// How a child ended, as the test expects it.
std::string outcome(int status) {
    return WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                               : "exit status " + std::to_string(WEXITSTATUS(status));
}

class ExitSignalsTest : public ::testing::Test {
protected:
    ExitSignalsTest() {
        tree.folder("out");
        std::ofstream(tree.path("out/old.txt"), std::ios::binary) << kOld;
    }

    // In a child that has ignored (0: none) ignored and the rest at their default, then
    // installed the handlers, started a worker thread as the program does and begun a new
    // export of out/old.txt: sends it sent and lets it go on. The child ends with status 0
    // when it went on with its new file still in place, 1 when the new file was gone.
    int statusAfter(int sent, int ignored) {
        int ready[2];
        int go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) {
            return -1;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            for (const int number : ExitSignals::kNumbers) {
                signal(number, number == ignored ? SIG_IGN : SIG_DFL);
            }
            ExitSignals::InstallHandlers();
            std::thread worker;
            {
                const SignalsBlockedScope signalsBlocked;
                worker = std::thread([end = go[0]] {
                    char byte;
                    (void)!read(end, &byte, 1); // its byte of "go"
                });
            }
            // A named new file: the one a signal handler has to remove.
            AtomicFileWriter writer(AtomicFileWriter::NewFiles::Named);
            if (!writer.Open(tree.path("out/old.txt")) || write(writer.fd(), "partial", 7) != 7) {
                _exit(2);
            }
            char byte = 0;
            if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) {
                _exit(3);
            }
            const bool pending = NamesIn(tree.path("out")).size() == 2;
            writer.Abandon();
            worker.join();
            _exit(pending ? 0 : 1);
        }
        char byte = 0;
        int status = -1;
        if (read(ready[0], &byte, 1) == 1) {
            kill(pid, sent);
            // Two bytes: one for the worker, one for the main thread, which has the signal
            // pending before it reads its byte.
            (void)!write(go[1], "gg", 2);
        }
        waitpid(pid, &status, 0);
        for (const int fd : {ready[0], ready[1], go[0], go[1]}) {
            close(fd);
        }
        return status;
    }

    TempTree tree;
};

// An interrupted export used to end with exit status 128 plus the signal's number, so a
// shell loop went on after Ctrl-C; and an ignored SIGHUP (nohup) was handled all the same.
TEST_F(ExitSignalsTest, ASignalRemovesTheNewFileAndEndsByItselfUnlessItWasIgnored) {
    const struct {
        const char* name;
        int sent;
        int ignored; ///< at start (0: none)
        int endedBy; ///< the signal that ends the child (0: it goes on)
    } cases[] = {
        {"Ctrl-C", SIGINT, 0, SIGINT},
        {"SIGTERM", SIGTERM, 0, SIGTERM},
        {"hang-up", SIGHUP, 0, SIGHUP},
        {"hang-up under nohup", SIGHUP, SIGHUP, 0},
        {"Ctrl-C in a background job", SIGINT, SIGINT, 0},
        {"ignored SIGTERM", SIGTERM, SIGTERM, 0},
        {"Ctrl-C under nohup", SIGINT, SIGHUP, SIGINT},
    };
    for (const auto& c : cases) {
        const std::string name = c.name;
        // Exit status 1: the new file was gone although the signal was ignored.
        EXPECT_EQ(outcome(statusAfter(c.sent, c.ignored)),
                  c.endedBy != 0 ? "killed by signal " + std::to_string(c.endedBy)
                                 : "exit status 0")
            << name;
        EXPECT_EQ(ReadFile(tree.path("out/old.txt")), kOld) << name;
        EXPECT_EQ(NamesIn(tree.path("out")), std::set<std::string>{"old.txt"}) << name;
    }
}

} // namespace
} // namespace zuzozav::test
