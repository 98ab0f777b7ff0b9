#include "CliRunner.h"

#include "support/LimitedPrivileges.h"
#include "support/TempTree.h"
#include "support/TimeZones.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <set>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zuzozav::test {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "the previous export\r\n";

bool isRoot() {
    return geteuid() == 0;
}

// In the child: every fstatat that does not follow links fails with EIO from here on, as
// on a failing disk (those that follow them, as the loader's, still work). Exits 125
// where the filter cannot be installed.
void failEveryStat() {
#if defined(__x86_64__) && defined(SYS_newfstatat)
    constexpr auto flagsOffset =
        static_cast<unsigned>(offsetof(seccomp_data, args) + 3 * sizeof(std::uint64_t));
    static sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_newfstatat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flagsOffset),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_SYMLINK_NOFOLLOW, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    static sock_fprog program{sizeof code / sizeof code[0], code};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0) {
        return;
    }
#endif
    _exit(125);
}

void limitFileSize(rlim_t bytes) {
    // SIGXFSZ keeps its default action here: the program itself must ignore it.
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

class ExportFaultTest : public ::testing::Test {
protected:
    ExportFaultTest() {
        tree.makeSmallTree();
        tree.folder("out");
        tree.folder("config");
        std::ofstream(tree.path("out/old.txt"), std::ios::binary) << kOld;
    }

    // Enough files for an export larger than a pipe's buffer and a 64 KiB file system.
    void makeManyFiles() {
        for (int i = 0; i < 1500; ++i) {
            tree.file("Many/a file with a name long enough to fill lines " + std::to_string(i));
        }
    }

    CliResult run(
        const std::vector<std::string>& args, const std::function<void()>& inChild = [] {},
        bool withoutFileCapabilities = false) {
        RunOptions options;
        options.inChild = inChild;
        options.withoutFileCapabilities = withoutFileCapabilities;
        return RunCli(args,
                      {{"LC_ALL", "C.UTF-8"},
                       {"TZ", kZoneUtc},
                       {"HOME", tree.path("home")},
                       {"XDG_CONFIG_HOME", tree.path("config")}},
                      tree.root(), options);
    }

    TempTree tree;
};

// A re-export that failed used to truncate the old export or leave a partial file in its
// place; every failure must leave the old file byte for byte and no new file beside it.
TEST_F(ExportFaultTest, AFailedExportLeavesTheOldFileAsItWas) {
    tree.folder("real");
    std::ofstream(tree.path("real/old.txt"), std::ios::binary) << kOld;
    tree.symlink("../real/old.txt", "out/link.txt");
    const struct {
        const char* name;
        std::string output;  ///< the -o argument
        std::string checked; ///< the file that must keep the old text
        std::function<void()> inChild;
        bool withoutFileCapabilities; ///< so that root, like any owner, is held to the mode
        std::string message;
    } cases[] = {
        {"file size limit", "out/old.txt", "out/old.txt", [] { limitFileSize(100); }, false,
         "An error occurred while accessing out/old.txt: File too large."},
        {"file size limit through a link", "out/link.txt", "real/old.txt",
         [] { limitFileSize(100); }, false,
         "An error occurred while accessing out/link.txt: File too large."},
        {"read-only file", "out/old.txt", "out/old.txt",
         [this] { chmod(tree.path("out/old.txt").c_str(), 0444); }, true,
         "Access to out/old.txt was denied"},
    };
    for (const auto& c : cases) {
        const auto outBefore = NamesIn(tree.path("out"));
        const auto realBefore = NamesIn(tree.path("real"));
        const CliResult result =
            run({"-q", "-o", c.output, "Data"}, c.inChild, c.withoutFileCapabilities);
        EXPECT_EQ(result.status, 4) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
        EXPECT_EQ(ReadFile(tree.path(c.checked)), kOld) << c.name;
        EXPECT_EQ(NamesIn(tree.path("out")), outBefore) << c.name;
        EXPECT_EQ(NamesIn(tree.path("real")), realBefore) << c.name;
        EXPECT_TRUE(fs::is_symlink(tree.path("out/link.txt"))) << c.name;
        chmod(tree.path("out/old.txt").c_str(), 0644);
    }
}

TEST_F(ExportFaultTest, AnExportThroughALinkReplacesItsTargetKeepingModeAndLink) {
    tree.folder("real");
    std::ofstream(tree.path("real/old.txt"), std::ios::binary) << kOld;
    ASSERT_EQ(chmod(tree.path("real/old.txt").c_str(), 0640), 0);
    tree.symlink("../real/old.txt", "out/link.txt");
    const CliResult result = run({"-q", "-o", "out/link.txt", "Data"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(tree.path("out/link.txt")));
    EXPECT_NE(ReadFile(tree.path("real/old.txt")).find("Summary: 3 Folder(s), 3 File(s)"),
              std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(tree.path("real/old.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(NamesIn(tree.path("real")), std::set<std::string>{"old.txt"});
}

TEST_F(ExportFaultTest, ANewExportGetsTheModeTheUmaskGives) {
    const CliResult result = run({"-q", "-o", "out/new.txt", "Data"}, [] { umask(027); });
    ASSERT_EQ(result.status, 0) << result.err;
    struct stat st;
    ASSERT_EQ(stat(tree.path("out/new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Root too: without the file capabilities the mode binds it as it binds any owner.
TEST_F(ExportFaultTest, AWritableFileInAnUnwritableFolderIsStillWritten) {
    struct stat before;
    ASSERT_EQ(stat(tree.path("out/old.txt").c_str(), &before), 0);
    ASSERT_EQ(chmod(tree.path("out").c_str(), 0555), 0);
    const CliResult result = run(
        {"-q", "-o", "out/old.txt", "Data"}, [] {}, true);
    chmod(tree.path("out").c_str(), 0755);
    EXPECT_EQ(result.status, 0) << result.err;
    struct stat after;
    ASSERT_EQ(stat(tree.path("out/old.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino); // written in place
    EXPECT_NE(ReadFile(tree.path("out/old.txt")), kOld);
}

// An export written in place (its folder takes no new file) used to leave the partial
// new text when it failed, though status 4 says the old file is kept.
TEST_F(ExportFaultTest, AFailedExportInPlaceKeepsTheOldText) {
    makeManyFiles();
    ASSERT_EQ(chmod(tree.path("out").c_str(), 0555), 0);
    const CliResult result = run(
        {"-q", "-o", "out/old.txt", "Many"}, [] { limitFileSize(4096); }, true);
    chmod(tree.path("out").c_str(), 0755);
    EXPECT_EQ(result.status, 4) << result.err;
    EXPECT_NE(result.err.find("An error occurred while accessing out/old.txt: File too large."),
              std::string::npos)
        << result.err;
    EXPECT_EQ(ReadFile(tree.path("out/old.txt")), kOld);
    EXPECT_EQ(NamesIn(tree.path("out")), std::set<std::string>{"old.txt"});
}

// The processing log was written over its old file directly, so a failure left half a log.
TEST_F(ExportFaultTest, TheProcessingLogIsReplacedWholeOrKept) {
    std::ofstream(tree.path("out/log.txt"), std::ios::binary) << kOld;
    const std::vector<std::string> args = {"-q", "--report",    "--log", "out/log.txt",
                                           "-o", "out/new.txt", "Data"};
    const CliResult failed = run(args, [] { limitFileSize(10); });
    EXPECT_EQ(failed.status, 4) << failed.err;
    EXPECT_EQ(ReadFile(tree.path("out/log.txt")), kOld);
    EXPECT_EQ(NamesIn(tree.path("out")), (std::set<std::string>{"log.txt", "old.txt"}));

    const CliResult written = run(args);
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(ReadFile(tree.path("out/log.txt")), "CD01-01\t" + tree.path("Data") + "\r\n");
}

// /dev/stdout, /dev/fd/N and process substitutions used to be followed to "pipe:[N]" and
// refused with "its folder does not exist"; a file opened for appending lost its text.
TEST_F(ExportFaultTest, StandardStreamsNamedAsFilesAreWrittenThroughTheirDescriptor) {
    const std::string logFile = tree.path("out/log.txt");
    std::ofstream(logFile, std::ios::binary) << "earlier\n";
    const CliResult piped = run({"-q", "-o", "/dev/stdout", "Data"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out.find("Summary: 3 Folder(s), 3 File(s)"), std::string::npos) << piped.out;

    const CliResult appended = run({"-q", "-o", "/dev/fd/1", "Data"}, [&logFile] {
        const int fd = open(logFile.c_str(), O_WRONLY | O_APPEND);
        dup2(fd, STDOUT_FILENO);
    });
    EXPECT_EQ(appended.status, 0) << appended.err;
    EXPECT_EQ(ReadFile(logFile), "earlier\n" + piped.out);

    const CliResult closed = run({"-q", "-o", "/dev/fd/9", "Data"}, [] { close(9); });
    EXPECT_EQ(closed.status, 4);
    EXPECT_NE(closed.err.find("/dev/fd/9: Bad file descriptor"), std::string::npos) << closed.err;
}

TEST_F(ExportFaultTest, AFullFileSystemKeepsTheOldExport) {
    if (!isRoot()) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    makeManyFiles();
    const std::string small = tree.folder("small");
    if (mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    }
    std::ofstream(small + "/old.txt", std::ios::binary) << kOld;
    const CliResult result = run({"-q", "-o", "small/old.txt", "Many"});
    const std::string kept = ReadFile(small + "/old.txt");
    const auto names = NamesIn(small);
    umount2(small.c_str(), MNT_DETACH);
    EXPECT_EQ(result.status, 4) << result.err;
    EXPECT_NE(result.err.find("Disk full while accessing small/old.txt."), std::string::npos)
        << result.err;
    EXPECT_EQ(kept, kOld);
    EXPECT_EQ(names, std::set<std::string>{"old.txt"});
}

// A closed standard output used to be reported as a full disk. (A pipe whose reader has
// gone ends the run quietly by SIGPIPE: ClosedPipeTest.)
TEST_F(ExportFaultTest, StandardOutputThatCannotBeWrittenGivesItsOwnReason) {
    const struct {
        const char* name;
        std::function<void()> inChild;
        const char* reason;
    } cases[] = {
        {"closed", [] { close(STDOUT_FILENO); }, "Bad file descriptor"},
        {"full device",
         [] {
             const int full = open("/dev/full", O_WRONLY);
             dup2(full, STDOUT_FILENO);
         },
         "No space left on device"},
    };
    for (const auto& c : cases) {
        const CliResult result = run({"-q", "-o", "-", "Data"}, c.inChild);
        EXPECT_EQ(result.status, 4) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find(std::string("cannot write to standard output: ") + c.reason),
                  std::string::npos)
            << c.name << ": " << result.err;
        EXPECT_EQ(result.err.find("Disk full"), std::string::npos) << c.name;
    }
}

// --help and --version into a full or closed standard output used to exit 0.
TEST_F(ExportFaultTest, HelpAndVersionThatCannotBeWrittenFail) {
    const struct {
        const char* name;
        std::function<void()> inChild;
        const char* reason;
    } outputs[] = {
        {"closed", [] { close(STDOUT_FILENO); }, "Bad file descriptor"},
        {"full device",
         [] {
             const int full = open("/dev/full", O_WRONLY);
             dup2(full, STDOUT_FILENO);
         },
         "No space left on device"},
    };
    for (const auto& output : outputs) {
        for (const char* option : {"--help", "--version"}) {
            const CliResult result = run({option}, output.inChild);
            EXPECT_EQ(result.status, 4) << option << ", " << output.name;
            EXPECT_NE(
                result.err.find(std::string("cannot write to standard output: ") + output.reason),
                std::string::npos)
                << option << ", " << output.name << ": " << result.err;
        }
    }
}

// Ctrl-C, a hang-up or SIGTERM used to end a run that writes to standard output with 128
// plus the signal's number, so a shell loop went on: the run ends by the signal itself.
TEST_F(ExportFaultTest, SignalsEndARunToStandardOutputByThemselves) {
    makeManyFiles();
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(ends[0]);
            dup2(ends[1], STDOUT_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            if (chdir(tree.root().c_str()) != 0) {
                _exit(127);
            }
            for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
                signal(number, SIG_DFL); // as a shell starts it
            }
            execl(ZUZOZAV_CLI_PATH, ZUZOZAV_CLI_PATH, "-q", "-o", "-", "Many", nullptr);
            _exit(127);
        }
        close(ends[1]);
        // The first byte shows the export under way; the rest waits, unread, in the pipe.
        char first = 0;
        ASSERT_EQ(read(ends[0], &first, 1), 1);
        kill(pid, signalNumber);
        int status = 0;
        waitpid(pid, &status, 0);
        close(ends[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signalNumber;
        EXPECT_EQ(WTERMSIG(status), signalNumber);
    }
}

// With every fstatat failing, the export used to end with "File exists" for a file that did
// not exist: the look-up's own error was lost.
TEST_F(ExportFaultTest, AnExportWhoseNameCannotBeLookedUpSaysWhy) {
    const CliResult result = run({"-q", "-o", "out/new.txt", "Data"}, failEveryStat);
    if (result.status == 125) {
        GTEST_SKIP() << "a seccomp filter cannot be installed here";
    }
    EXPECT_EQ(result.status, 4) << result.err;
    EXPECT_NE(result.err.find("accessing out/new.txt: Input/output error."), std::string::npos)
        << result.err;
    EXPECT_FALSE(fs::exists(tree.path("out/new.txt")));
}

} // namespace
} // namespace zuzozav::test
