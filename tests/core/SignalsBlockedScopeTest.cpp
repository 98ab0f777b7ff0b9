// The exit signals are taken by the main thread only: every thread the program starts
// begins with them blocked, and the thread that starts it gets its own mask back.

#include "platform/SignalsBlockedScope.h"
#include "catalogue/WalkReadAhead.h"
#include "platform/ExitSignals.h"
#include "platform/PosixFileSystem.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace zuzozav::test {
namespace {

sigset_t maskOfThisThread() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return mask;
}

// The mask a new thread starts with.
sigset_t maskOfANewThread() {
    sigset_t mask;
    std::thread([&mask] { mask = maskOfThisThread(); }).join();
    return mask;
}

bool blocksExitSignals(const sigset_t& mask) {
    for (const int number : ExitSignals::kNumbers) {
        if (sigismember(&mask, number) != 1) {
            return false;
        }
    }
    return true;
}

bool blocksNoExitSignal(const sigset_t& mask) {
    for (const int number : ExitSignals::kNumbers) {
        if (sigismember(&mask, number) != 0) {
            return false;
        }
    }
    return true;
}

// The signals in mask, as a list the test can compare.
std::vector<int> members(const sigset_t& mask) {
    std::vector<int> numbers;
    for (int number = 1; number < NSIG; ++number) {
        if (sigismember(&mask, number) == 1) {
            numbers.push_back(number);
        }
    }
    return numbers;
}

// Gives the calling thread a known mask for the test, and its own back afterwards.
class KnownMask {
public:
    KnownMask() {
        sigset_t known;
        sigemptyset(&known);
        sigaddset(&known, SIGUSR1);
        pthread_sigmask(SIG_SETMASK, &known, &m_saved);
    }
    ~KnownMask() { pthread_sigmask(SIG_SETMASK, &m_saved, nullptr); }

private:
    sigset_t m_saved;
};

TEST(SignalsBlockedScopeTest, AThreadStartedInTheScopeBeginsWithTheExitSignalsBlocked) {
    const KnownMask known;
    const std::vector<int> before = members(maskOfThisThread());
    ASSERT_TRUE(blocksNoExitSignal(maskOfANewThread()));
    sigset_t started;
    {
        const SignalsBlockedScope signalsBlocked;
        started = maskOfANewThread();
    }
    EXPECT_TRUE(blocksExitSignals(started));
    EXPECT_EQ(sigismember(&started, SIGUSR1), 1); // what was blocked before stays blocked
    EXPECT_EQ(members(maskOfThisThread()), before);
    EXPECT_TRUE(blocksNoExitSignal(maskOfANewThread()));
}

TEST(SignalsBlockedScopeTest, TheWalksThreadsBeginWithTheExitSignalsBlocked) {
    const KnownMask known;
    TempTree tree;
    for (const char* folder : {"a", "b", "b/c"}) {
        tree.folder(folder);
    }
    PosixFileSystem fileSystem;
    std::mutex mutex;
    std::vector<sigset_t> masks;
    WalkReadAhead::Options options;
    options.threads = 3;
    options.startThread = [&](std::function<void()> body) {
        return std::thread([&, body = std::move(body)] {
            {
                const std::lock_guard lock(mutex);
                masks.push_back(maskOfThisThread());
            }
            body();
        });
    };
    {
        WalkReadAhead stream(fileSystem, tree.root(), WalkReadAhead::Rules{false, false}, options);
    } // its threads are joined here
    ASSERT_FALSE(masks.empty());
    for (const sigset_t& mask : masks) {
        EXPECT_TRUE(blocksExitSignals(mask));
    }
    EXPECT_TRUE(blocksNoExitSignal(maskOfThisThread()));
}

} // namespace
} // namespace zuzozav::test
