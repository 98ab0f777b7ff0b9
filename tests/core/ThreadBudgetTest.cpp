// The default number of I/O threads: the processors counted as nproc counts them, and the
// budget that moves the threads towards what the walk needs.

#include "catalogue/WalkThreadBudget.h"
#include "platform/UsableCpus.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace zuzozav::test {
namespace {

using std::chrono::milliseconds;

TEST(UsableCpusTest, ReadsTheQuotaOfACpuMaxText) {
    const struct {
        const char* text;
        std::optional<unsigned> cpus;
    } cases[] = {
        {"max 100000\n", std::nullopt},
        {"200000 100000\n", 2},
        {"150000 100000", 2},
        {"50000 100000\n", 1},
        {"100000", 1},
        {"1500000 1000000", 2},
        {"", std::nullopt},
        {"lots 100000", std::nullopt},
        {"100000 0", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UsableCpus::CpusOfCpuMax(c.text), c.cpus) << c.text;
    }
}

TEST(UsableCpusTest, FindsTheCgroupAndTheMountOfVersionTwo) {
    EXPECT_EQ(UsableCpus::CgroupPath("4:memory:/x\n0::/user.slice/app\n"), "/user.slice/app");
    EXPECT_EQ(UsableCpus::CgroupPath("0::/\n"), "/");
    EXPECT_EQ(UsableCpus::CgroupPath("4:cpu:/x\n"), std::nullopt);
    const std::string mountInfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 0:26 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
        "31 22 0:27 /inner /mnt/part rw,relatime - cgroup2 cgroup2 rw\n"
        "32 22 0:27 / /sys/fs/cgroup/unified rw,nosuid shared:9 - cgroup2 cgroup2 rw\n";
    EXPECT_EQ(UsableCpus::Cgroup2Mount(mountInfo), "/sys/fs/cgroup/unified");
    EXPECT_EQ(UsableCpus::Cgroup2Mount("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"), std::nullopt);
}

// The smallest quota of the cgroup and those above it counts; the root has no cpu.max.
TEST(UsableCpusTest, TheTightestQuotaOnTheWayUpCounts) {
    TempTree tree;
    tree.folder("a/b/c");
    const auto write = [&](const std::string& path, const std::string& text) {
        std::ofstream(tree.path(path)) << text;
    };
    write("a/cpu.max", "max 100000\n");
    write("a/b/cpu.max", "300000 100000\n");
    write("a/b/c/cpu.max", "max 100000\n");
    EXPECT_EQ(UsableCpus::QuotaCpus(tree.root(), "/a/b/c"), 3u);
    write("a/cpu.max", "150000 100000\n");
    EXPECT_EQ(UsableCpus::QuotaCpus(tree.root(), "/a/b/c/"), 2u);
    EXPECT_EQ(UsableCpus::QuotaCpus(tree.root(), "/a"), 2u);
    EXPECT_EQ(UsableCpus::QuotaCpus(tree.root(), "/"), std::nullopt);
}

// Pinned to one processor (as by taskset), the process counts one, not the machine's.
TEST(UsableCpusTest, CountsTheProcessorsOfTheAffinityMask) {
    EXPECT_GE(UsableCpus::Count(), 1u);
    EXPECT_LE(UsableCpus::Count(), UsableCpus::AffinityCount());
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed)) {
            ++first;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        const unsigned counted[2] = {
            sched_setaffinity(0, sizeof one, &one) == 0 ? UsableCpus::AffinityCount() : 0,
            UsableCpus::Count()};
        _exit(write(pipeFds[1], counted, sizeof counted) == sizeof counted ? 0 : 1);
    }
    close(pipeFds[1]);
    unsigned counted[2] = {};
    const ssize_t got = read(pipeFds[0], counted, sizeof counted);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof counted));
    EXPECT_EQ(counted[0], 1u);
    EXPECT_EQ(counted[1], 1u);
}

TEST(WalkThreadBudgetTest, StartsWithTwoThreadsOrAsManyAsThereMayBe) {
    EXPECT_EQ(WalkThreadBudget(1, 16).initial(), 1u);
    EXPECT_EQ(WalkThreadBudget(2, 16).initial(), 2u);
    EXPECT_EQ(WalkThreadBudget(15, 16).initial(), 2u);
    EXPECT_EQ(WalkThreadBudget(15, 1).initial(), 1u);
    EXPECT_EQ(WalkThreadBudget(15, 1).most(), 1u);
    EXPECT_EQ(WalkThreadBudget(0, 0).initial(), 1u);
}

// A window of 10 ms in which the walk passed passed entries, waiting walkWaitMs, and the
// threads read read entries in busyMs of units, the process using cpuMs of CPU.
WalkThreadBudget::Window window(std::size_t passed, int walkWaitMs, std::size_t read, int busyMs,
                                int cpuMs) {
    WalkThreadBudget::Window w;
    w.wall = milliseconds(10);
    w.walkWait = milliseconds(walkWaitMs);
    w.passed = passed;
    w.read = read;
    w.busy = milliseconds(busyMs);
    w.cpu = milliseconds(cpuMs);
    return w;
}

TEST(WalkThreadBudgetTest, MovesTowardsTheThreadsTheWalkNeeds) {
    const struct {
        const char* what;
        unsigned cpus;
        unsigned active;
        WalkThreadBudget::Window window;
        unsigned first;  ///< after one such window
        unsigned second; ///< after a second one
    } cases[] = {
        {"nothing read", 15, 2, window(0, 10, 0, 0, 1), 2, 2},
        // One thread reads as fast as the walk takes: one is enough.
        {"threads ahead of the walk", 15, 3, window(1000, 0, 1000, 10, 20), 2, 1},
        // Each thread reads at half the walk's pace: two (and a little) are right.
        {"cache answers", 15, 2, window(2200, 0, 2000, 20, 25), 2, 2},
        // Requests wait for the device: the walk waits, the threads read slowly.
        {"device waits", 15, 2, window(100, 8, 100, 20, 10), 2, 3},
        {"device waits, 8 threads, idle", 15, 8, window(100, 8, 100, 80, 10), 8, 12},
        {"device waits, at most", 15, 16, window(100, 8, 100, 160, 20), 16, 16},
        // Past 8 threads that keep the processors busy (a disk's inodes), no more.
        {"device waits, 8 threads, busy", 15, 8, window(100, 8, 100, 80, 40), 8, 8},
        // The walk waited the whole window: every request is slow (a network), and the
        // threads double at once.
        {"walk starved", 15, 2, window(0, 10, 0, 20, 1), 4, 8},
        {"walk starved, few passed", 2, 4, window(3, 10, 5, 40, 1), 8, 16},
        // Past four threads a processor, only while the processors are mostly idle.
        {"few processors, busy", 2, 8, window(100, 8, 100, 80, 15), 8, 8},
        {"few processors, idle", 2, 8, window(100, 8, 100, 80, 2), 8, 12},
    };
    for (const auto& c : cases) {
        WalkThreadBudget budget(c.cpus, WalkThreadBudget::kMostThreads);
        const unsigned first = budget.next(c.active, c.window);
        EXPECT_EQ(first, c.first) << c.what;
        EXPECT_EQ(budget.next(first, c.window), c.second) << c.what;
    }
}

} // namespace
} // namespace zuzozav::test
