#pragma once

#include <chrono>
#include <cstddef>

namespace zuzozav {

/// How many I/O threads a read-ahead whose number adapts lets run, from what each window
/// of time showed: how fast the walk takes entries while it has them, and how fast one
/// thread reads them while it runs a unit (slowly where its requests wait for a disk or a
/// network, fast where the cache answers them). The threads needed are the one over the
/// other, so that the walk seldom waits and the threads seldom wait for the walk.
///
/// Measured (bench/README.md): where the cache answers, two threads keep ahead of the walk
/// on 2 cores and on 15, and every thread past the number needed costs more than it gives
/// in the lock and the wake-ups it shares with the walk; where requests wait, more of them
/// in flight pay, but on few processors the threads then take the walk's processor from
/// it, and past 8 on a local disk they contend in the kernel. So the budget starts at two
/// and moves towards the number needed: upwards when two windows in a row want more, and
/// at once (doubling) when the walk waited a whole window; past four threads per
/// processor only while the processors are mostly idle, and past 8 only while each thread
/// leaves its processor mostly idle (requests waiting for a network, not a disk's inodes
/// read by the kernel).
class WalkThreadBudget {
public:
    using Duration = std::chrono::nanoseconds;

    /// What one window of time showed.
    struct Window {
        Duration wall{};        ///< the window's length
        Duration walkWait{};    ///< time the walk spent waiting for the threads
        Duration cpu{};         ///< CPU time of the whole process (every thread)
        Duration busy{};        ///< time the threads spent running units, added up
        std::size_t read = 0;   ///< entries the threads read
        std::size_t passed = 0; ///< entries the walk passed
    };

    /// cpus: processors this process may use; most: threads at most.
    WalkThreadBudget(unsigned cpus, unsigned most);

    /// The threads to start with.
    unsigned initial() const { return m_initial; }
    /// The threads at most.
    unsigned most() const { return m_most; }
    /// The number of threads after a window in which active threads were let run.
    unsigned next(unsigned active, const Window& window);

    /// How long a window lasts, at least.
    static Duration WindowLength();
    /// How long a window lasts, at least, while the walk has waited all of it: a walk
    /// that waits from the start for a slow device need not wait long for threads.
    static Duration StarvedWindowLength();
    /// Whether the walk waited so much of a window that it could not be measured.
    static bool Starved(Duration wall, Duration walkWait);
    /// Threads to start with: where the cache answers, enough to keep ahead of the walk.
    static constexpr unsigned kStartThreads = 2;
    /// Threads at most, while their requests wait for the device.
    static constexpr unsigned kMostThreads = 16;
    /// Threads per processor beyond which the threads only grow while the processors
    /// are mostly idle.
    static constexpr unsigned kThreadsPerCpu = 4;
    /// Threads beyond which they only grow while each keeps a processor mostly idle.
    static constexpr unsigned kBusyThreads = 8;

private:
    unsigned m_cpus;
    unsigned m_most;
    unsigned m_initial;
    bool m_wantedMore = false; ///< the last window wanted more threads
};

} // namespace zuzozav
