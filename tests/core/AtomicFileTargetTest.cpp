#include "platform/AtomicFileWriter.h"
#include "support/LimitedPrivileges.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/capability.h>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zuzozav::test {
namespace {

namespace fs = std::filesystem;
using Method = AtomicFileWriter::Method;

const std::string kOld = "the previous export\r\n";
const std::string kNew = "the new export, longer than the old one\r\n";
// A child's exit status for "this machine cannot do what the test needs".
constexpr int kCannotHere = 77;

bool writeAll(int fd, const std::string& text) {
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

struct stat statOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

bool isRoot() {
    return geteuid() == 0;
}

// Opens path, writes text and commits: the method used, or Method::None when any step failed.
Method exportTo(const std::string& path, const std::string& text = kNew) {
    AtomicFileWriter writer;
    if (!writer.Open(path)) {
        return Method::None;
    }
    const Method method = writer.method();
    return writeAll(writer.fd(), text) && writer.Commit() ? method : Method::None;
}

// Takes capability out of this process's effective set (in a child of the test).
bool dropEffectiveCapability(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    data[capability / 32].effective &= ~(1u << (capability % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

class AtomicFileTargetTest : public ::testing::Test {
protected:
    AtomicFileTargetTest() {
        tree.folder("out");
        std::ofstream(tree.path("out/old.txt"), std::ios::binary) << kOld;
    }
    TempTree tree;
};

// Hard links were split and bind-mounted files refused only after the whole export was
// written; each target now gets the way of writing that keeps it whole, chosen at Open.
TEST_F(AtomicFileTargetTest, EachTargetIsWrittenTheWayThatKeepsItWhole) {
    tree.folder("real");
    std::ofstream(tree.path("real/target.txt"), std::ios::binary) << kOld;
    tree.symlink("../real/target.txt", "out/middle");
    tree.symlink("middle", "out/link.txt");
    ASSERT_EQ(link(tree.path("out/old.txt").c_str(), tree.path("real/second name.txt").c_str()), 0);
    const struct {
        const char* name;
        std::string path;    ///< what is opened
        std::string written; ///< the file that gets the text
        Method method;
        bool sameInode;
        std::string alsoNew; ///< another name that must show the new text, if any
    } cases[] = {
        {"a file alone", tree.path("real/target.txt"), tree.path("real/target.txt"),
         Method::Replace, false, ""},
        {"a chain of links", tree.path("out/link.txt"), tree.path("real/target.txt"),
         Method::Replace, false, ""},
        {"a file with a second name", tree.path("out/old.txt"), tree.path("out/old.txt"),
         Method::Rewrite, true, tree.path("real/second name.txt")},
        {"a device", "/dev/null", "/dev/null", Method::Stream, true, ""},
    };
    for (const auto& c : cases) {
        const ino_t before = statOf(c.written).st_ino;
        EXPECT_EQ(exportTo(c.path), c.method) << c.name;
        EXPECT_EQ(statOf(c.written).st_ino == before, c.sameInode) << c.name;
        if (c.method != Method::Stream) {
            EXPECT_EQ(ReadFile(c.written), kNew) << c.name;
        }
        if (!c.alsoNew.empty()) {
            EXPECT_EQ(ReadFile(c.alsoNew), kNew) << c.name;
        }
    }
    EXPECT_TRUE(fs::is_symlink(tree.path("out/link.txt")));
    EXPECT_EQ(NamesIn(tree.path("out")), (std::set<std::string>{"link.txt", "middle", "old.txt"}));
    EXPECT_EQ(NamesIn(tree.path("real")), (std::set<std::string>{"second name.txt", "target.txt"}));
}

// A killed export used to leave its partly written file beside the target.
TEST_F(AtomicFileTargetTest, NoNewNameAppearsBeforeTheCommit) {
    for (const std::string name : {"old.txt", "new.txt"}) {
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(tree.path("out/" + name))) << name;
        ASSERT_TRUE(writeAll(writer.fd(), kNew));
        EXPECT_EQ(NamesIn(tree.path("out")), std::set<std::string>{"old.txt"}) << name;
        ASSERT_TRUE(writer.Commit()) << name;
        EXPECT_EQ(ReadFile(tree.path("out/" + name)), kNew) << name;
    }
    EXPECT_EQ(NamesIn(tree.path("out")), (std::set<std::string>{"new.txt", "old.txt"}));
}

// The writer used to follow links itself, so root replaced whatever a link that another
// user planted in a shared folder pointed to, where the kernel refuses to follow it.
TEST_F(AtomicFileTargetTest, ALinkTheKernelRefusesToFollowIsRefused) {
    if (!isRoot()) {
        GTEST_SKIP() << "planting a link owned by another user needs root";
    }
    if (ReadFile("/proc/sys/fs/protected_symlinks").substr(0, 1) != "1") {
        GTEST_SKIP() << "fs.protected_symlinks is off on this machine";
    }
    const std::string shared = tree.folder("shared");
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    std::ofstream(tree.path("victim.txt"), std::ios::binary) << kOld;
    for (const std::string name : {"planted.txt", "planted-dangling.txt"}) {
        const std::string target =
            name == "planted.txt" ? tree.path("victim.txt") : tree.path("made-by-root.txt");
        tree.symlink(target, "shared/" + name);
        ASSERT_EQ(lchown(tree.path("shared/" + name).c_str(), 65534, 65534), 0);
        AtomicFileWriter writer;
        errno = 0;
        EXPECT_FALSE(writer.Open(tree.path("shared/" + name))) << name;
        EXPECT_EQ(errno, EACCES) << name;
    }
    EXPECT_EQ(ReadFile(tree.path("victim.txt")), kOld);
    EXPECT_FALSE(fs::exists(tree.path("made-by-root.txt")));
    EXPECT_EQ(NamesIn(shared), (std::set<std::string>{"planted-dangling.txt", "planted.txt"}));
}

// /dev/stdout and /dev/fd/N used to be followed to "pipe:[N]" and refused; a file the
// shell opened for appending would have lost its earlier text.
TEST_F(AtomicFileTargetTest, ANamedDescriptorIsWrittenAsItIsOpen) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_EQ(exportTo("/dev/fd/" + std::to_string(ends[1])), Method::Stream);
    close(ends[1]);
    std::string piped(kNew.size() + 1, '\0');
    piped.resize(
        static_cast<std::size_t>(std::max<ssize_t>(0, read(ends[0], piped.data(), piped.size()))));
    close(ends[0]);
    EXPECT_EQ(piped, kNew);

    const int appending = open(tree.path("out/old.txt").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(appending, 0);
    EXPECT_EQ(exportTo("/proc/self/fd/" + std::to_string(appending)), Method::Stream);
    close(appending);
    EXPECT_EQ(ReadFile(tree.path("out/old.txt")), kOld + kNew);

    AtomicFileWriter writer;
    errno = 0;
    EXPECT_FALSE(writer.Open("/dev/fd/987"));
    EXPECT_EQ(errno, EBADF);
}

// A rewrite in place that failed part way used to leave the partial new text.
TEST_F(AtomicFileTargetTest, AFailedRewritePutsTheOldTextBack) {
    const std::string target = tree.path("out/old.txt");
    ASSERT_EQ(link(target.c_str(), tree.path("out/second.txt").c_str()), 0);
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(target));
    ASSERT_EQ(writer.method(), Method::Rewrite);
    ASSERT_TRUE(writeAll(writer.fd(), std::string(64 * 1024, 'n')));
    // The target takes only part of the new text.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    const rlimit small{4096, previous.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    const bool committed = writer.Commit();
    const int error = errno;
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(committed);
    EXPECT_EQ(error, EFBIG);
    EXPECT_FALSE(writer.putInPlace());
    EXPECT_EQ(ReadFile(target), kOld);
    EXPECT_EQ(ReadFile(tree.path("out/second.txt")), kOld);
    EXPECT_EQ(NamesIn(tree.path("out")), (std::set<std::string>{"old.txt", "second.txt"}));
}

// A file mounted over its name cannot be renamed over (EBUSY): that used to be found out
// only after the whole export was written.
TEST_F(AtomicFileTargetTest, ABindMountedFileIsRewrittenInPlace) {
    std::ofstream(tree.path("out/source.txt"), std::ios::binary) << "source\n";
    const std::string target = tree.path("out/old.txt");
    const std::string source = tree.path("out/source.txt");
    const pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            _exit(kCannotHere);
        }
        _exit(exportTo(target) == Method::Rewrite && ReadFile(target) == kNew ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (ChildStatus(status) == kCannotHere) {
        GTEST_SKIP() << "a private mount namespace with a bind mount cannot be made here";
    }
    EXPECT_EQ(ChildStatus(status), 0);
    EXPECT_EQ(ReadFile(source), kNew); // the mounted file itself got the text
    EXPECT_EQ(ReadFile(target), kOld); // outside the namespace nothing was mounted
    EXPECT_EQ(NamesIn(tree.path("out")), (std::set<std::string>{"old.txt", "source.txt"}));
}

// A replacement used to be written whole and then refused by the rename (EPERM) where the
// sticky bit forbids replacing another user's file, and used to change a file's group.
TEST_F(AtomicFileTargetTest, WhatAReplacementWouldChangeIsRewrittenInPlace) {
    if (!isRoot()) {
        GTEST_SKIP() << "giving files to other users needs root";
    }
    const std::string shared = tree.folder("shared");
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(chown(shared.c_str(), 65533, 65533), 0);
    const std::string theirs = tree.path("shared/theirs.txt");
    std::ofstream(theirs, std::ios::binary) << kOld;
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
    const std::string otherGroup = tree.path("out/old.txt");
    ASSERT_EQ(chown(otherGroup.c_str(), 0, 65534), 0);
    const struct {
        const char* name;
        std::string path;
        uid_t owner;
        gid_t group;
    } cases[] = {
        {"another user's file in a sticky folder", theirs, 65534, 65534},
        {"a group the new file cannot take", otherGroup, 0, 65534},
    };
    for (const auto& c : cases) {
        const ino_t before = statOf(c.path).st_ino;
        const int status = RunWithoutFileCapabilities([&c] {
            return dropEffectiveCapability(CAP_CHOWN) && exportTo(c.path) == Method::Rewrite ? 0
                                                                                             : 1;
        });
        EXPECT_EQ(status, 0) << c.name;
        const struct stat after = statOf(c.path);
        EXPECT_EQ(after.st_ino, before) << c.name;
        EXPECT_EQ(after.st_uid, c.owner) << c.name;
        EXPECT_EQ(after.st_gid, c.group) << c.name;
        EXPECT_EQ(ReadFile(c.path), kNew) << c.name;
    }
    EXPECT_EQ(NamesIn(shared), std::set<std::string>{"theirs.txt"});
}

} // namespace
} // namespace zuzozav::test
