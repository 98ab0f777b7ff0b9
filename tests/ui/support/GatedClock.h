#pragma once

// A clock for the sort worker that never lets real time pass: every tick count is the same,
// so the worker always takes the "sort was quick" branch and asks to sleep. The sleep
// returns at once, or, while the gate is closed, when the test opens it, so that a test can
// look at the dialog in the middle of a sort without depending on how long anything takes.

#include "platform/ClockPort.h"

#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <vector>

namespace maintest {

class GatedClock final : public zuzozav::ClockPort {
public:
    std::uint32_t tickCount() override { return 1000; }
    /// Notes ms, then waits while the gate is closed.
    void sleep(std::uint32_t ms) override;
    /// The same, but the gate also opens for a sleeper once stopped() holds.
    void sleepUnless(std::uint32_t ms, const std::function<bool()>& stopped) override;

    /// Sleeps from now on wait until open() is called.
    void close();
    void open();
    /// The sleeps asked for so far.
    std::vector<std::uint32_t> sleeps() const;
    /// True while a sleep waits at the closed gate.
    bool waiting() const;
    /// The signal mask of the thread that asked for the last sleep.
    sigset_t sleeperMask() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_closed = false;
    bool m_waiting = false;
    std::vector<std::uint32_t> m_sleeps;
    sigset_t m_sleeperMask{};
};

} // namespace maintest
