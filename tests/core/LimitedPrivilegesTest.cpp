// The permission tests rely on this helper to meet file modes as root does without its
// file capabilities: if it left one in place (or let an exec give it back), they would
// pass as root without checking anything.

#include "support/LimitedPrivileges.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zuzozav::test {
namespace {

constexpr std::uint64_t kFileCapabilityBits =
    (1ULL << 1) | (1ULL << 2) | (1ULL << 3); // CAP_DAC_OVERRIDE, _DAC_READ_SEARCH, _FOWNER
constexpr std::uint64_t kSetCapabilityBit = 1ULL << 8; // CAP_SETPCAP

// A line of /proc/<pid>/status as a number ("CapEff:\t000001ffffffffff" is hexadecimal).
std::uint64_t statusField(const std::string& status, const std::string& name, int base) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::stoull(line.substr(name.size() + 1), nullptr, base);
        }
    }
    ADD_FAILURE() << name << " is not in\n" << status;
    return ~0ULL;
}

class LimitedPrivilegesTest : public ::testing::Test {
protected:
    LimitedPrivilegesTest() {
        tree.file("locked.txt", 1);
        tree.file("locked folder/x.txt", 1);
        tree.folder("read-only folder");
        EXPECT_EQ(chmod(tree.path("locked.txt").c_str(), 0), 0);
        EXPECT_EQ(chmod(tree.path("locked folder").c_str(), 0), 0);
        EXPECT_EQ(chmod(tree.path("read-only folder").c_str(), 0555), 0);
    }
    ~LimitedPrivilegesTest() override {
        chmod(tree.path("locked folder").c_str(), 0755);
        chmod(tree.path("read-only folder").c_str(), 0755);
    }

    TempTree tree;
};

TEST_F(LimitedPrivilegesTest, AFunctionMeetsFileModesAsTheirOwnerWithTheSameUser) {
    const uid_t user = geteuid();
    const struct {
        const char* what;
        std::function<int()> attempt; ///< the errno it fails with, or 0
    } cases[] = {
        {"read a mode-0 file",
         [&] { return open(tree.path("locked.txt").c_str(), O_RDONLY) < 0 ? errno : 0; }},
        {"write a mode-0 file",
         [&] { return open(tree.path("locked.txt").c_str(), O_WRONLY) < 0 ? errno : 0; }},
        {"make a file in a mode-555 folder",
         [&] {
             return open(tree.path("read-only folder/new").c_str(), O_WRONLY | O_CREAT, 0644) < 0
                        ? errno
                        : 0;
         }},
        {"search a mode-0 folder",
         [&] {
             struct stat st;
             return stat(tree.path("locked folder/x.txt").c_str(), &st) != 0 ? errno : 0;
         }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunWithoutFileCapabilities(c.attempt), EACCES) << c.what;
    }
    EXPECT_EQ(RunWithoutFileCapabilities([&] { return geteuid() == user ? 0 : 1; }), 0);
}

// Only root can make a file of another user to try this on.
TEST_F(LimitedPrivilegesTest, AFunctionMayNotChangeTheModeOfAnotherUsersFile) {
    const std::string theirs = tree.file("theirs.txt", 1);
    const uid_t other = geteuid() == 65534 ? 65533 : 65534;
    if (chown(theirs.c_str(), other, other) != 0) {
        GTEST_SKIP() << "this user cannot give a file to another user";
    }
    EXPECT_EQ(
        RunWithoutFileCapabilities([&] { return chmod(theirs.c_str(), 0600) != 0 ? errno : 0; }),
        EPERM);
}

// As root, an exec gives back every capability of the bounding set: the program started
// must lack them as well, and be unable to gain them from a set-user-id or capable file.
TEST_F(LimitedPrivilegesTest, AProgramStartedWithoutThemLacksThemToo) {
    const ProgramResult status =
        RunProgramWithoutFileCapabilities({"/bin/cat", "/proc/self/status"});
    ASSERT_EQ(status.status, 0) << status.err;
    for (const char* set : {"CapEff", "CapPrm", "CapInh", "CapAmb"}) {
        EXPECT_EQ(statusField(status.out, set, 16) & kFileCapabilityBits, 0u) << set;
    }
    EXPECT_EQ(statusField(status.out, "NoNewPrivs", 10), 1u);
    EXPECT_EQ(statusField(status.out, "Uid", 10), geteuid());
    const std::string own = ReadFile("/proc/self/status");
    if ((statusField(own, "CapEff", 16) & kSetCapabilityBit) != 0) {
        EXPECT_EQ(statusField(status.out, "CapBnd", 16) & kFileCapabilityBits, 0u);
    }

    const ProgramResult locked =
        RunProgramWithoutFileCapabilities({"/bin/cat", tree.path("locked.txt")});
    EXPECT_EQ(locked.status, 1);
    EXPECT_NE(locked.err.find("Permission denied"), std::string::npos) << locked.err;
}

TEST_F(LimitedPrivilegesTest, TheChildsStatusIsGivenBack) {
    EXPECT_EQ(RunWithoutFileCapabilities([] { return 7; }), 7);
    EXPECT_EQ(RunWithoutFileCapabilities([] { return raise(SIGKILL); }), -SIGKILL);
    EXPECT_EQ(RunProgramWithoutFileCapabilities({"/nonexistent/program"}).status, 127);
}

} // namespace
} // namespace zuzozav::test
