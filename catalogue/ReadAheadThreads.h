#pragma once

#include "catalogue/OpenFolderCache.h"
#include "catalogue/ReadAheadFolder.h"
#include "catalogue/RunStop.h"
#include "catalogue/WalkThreadBudget.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zuzozav {

/// The I/O side of a read-ahead: the queue of units, the threads that run them, and the
/// bound on what is read ahead of the walk.
///
/// The lock: mutex() is the read-ahead's one lock. It guards the queue and every count
/// here, the OpenFolderCache, and the folders' fields ReadAheadFolder says are under it.
/// What a unit does without it (reading names, describing them) is the runner's.
///
/// The order: the queue is a heap, the earliest unit in the walk's order on top. Every
/// unit queued lies at or after the walk's place in that order (a unit is queued only
/// after the one before it in its folder has run), so the unit the walk waits for, when
/// it is not running, is the top.
///
/// The bound (memory): within EntriesAheadBound entries read and not yet passed by the
/// walk, any thread takes the top unit. Past it only the unit the walk waits for may run:
/// the top, once the walk waits and no unit runs. So behind a slow folder the walk waits
/// for, the other threads stop. Beyond the bound lie only the units each thread took
/// within it (a chunk, or a folder the cache had read whole: no more than its record
/// will hold) and the one the walk waits for.
///
/// The threads: a fixed number, or, adaptive, as many as WalkThreadBudget lets run from
/// what each window of time showed (threads past the number are started when first let
/// run, and wait while they are not). Room for all is
/// reserved first, so a thread started is always kept (a thread dropped unjoined would
/// end the program). One that cannot be started is done without; with none, the walk
/// runs the units itself while it waits (waitFor).
class ReadAheadThreads {
public:
    /// A chunk of a folder to read, from its entry position on.
    struct Unit {
        std::shared_ptr<ReadAheadFolder> folder;
        std::uint32_t position = 0;
        OpenFolderCache::Pin pin;  ///< on folder, from when queued to when done
        OpenFolderCache::Pin from; ///< on the parent, while folder is opened from it
    };

    /// What units leave to be closed or freed once the lock is released.
    struct Leftovers {
        OpenFolderCache::Closed closed;
        std::shared_ptr<ReadAheadFolder> folder; ///< a unit's folder, perhaps the last hold
        bool empty() const { return closed.empty() && !folder; }
        void clear() {
            closed.clear();
            folder.reset();
        }
    };

    /// Starts a thread running the function given (throws when it cannot).
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;
    /// Runs a unit taken from the queue: called with the lock held and returns with it
    /// held, unlocking in between for its I/O. It releases the unit's pins; leftovers come
    /// with what earlier units left, which it clears while unlocked, and it leaves in
    /// them what is to be closed after this unit.
    using Runner = std::function<void(Unit&, Leftovers&, std::unique_lock<std::mutex>&)>;

    /// threads: a fixed number, 0 to adapt; maxThreads: at most, whatever threads says.
    ReadAheadThreads(Runner runner, unsigned threads, ThreadStarter startThread,
                     unsigned maxThreads);
    /// Stops the threads and waits for them.
    ~ReadAheadThreads() { stop(); }
    ReadAheadThreads(const ReadAheadThreads&) = delete;
    ReadAheadThreads& operator=(const ReadAheadThreads&) = delete;

    std::mutex& mutex() { return m_mutex; }

    /// Starts the threads (the lock not held).
    void start();
    /// Stops the threads and waits for them (the lock not held).
    void stop();
    /// Tells the threads to stop and returns at once: each ends when its unit is done (the
    /// lock not held). stop then waits for them.
    void askToStop();
    /// While waitFor waits, it polls stop and ends with RunStopped once a stop is asked for.
    void setStop(RunStop* stop) { m_stop = stop; }
    /// The units still queued, taken out (once stopped).
    std::vector<Unit> takeQueue() { return std::move(m_queue); }

    /// The lock held: queues the unit of folder from entry position on (wakeOne then
    /// wakes a thread for it). The unit pins its folder in cache once it is queued: if
    /// queueing throws, no pin is left to be dropped under the lock.
    void push(std::shared_ptr<ReadAheadFolder> folder, std::uint32_t position,
              OpenFolderCache& cache);
    /// The lock held: wakes one waiting thread when there is a unit it may take; each
    /// thread that takes one passes the wake on.
    void wakeOne();
    /// The lock held: entries were read ahead of the walk.
    void read(std::size_t entries);
    /// The lock held: the walk passed entries.
    void passed(std::size_t entries);
    /// The lock held: what the walk waits for may have come. The walk counts as waiting
    /// no more until it looks again: past the bound, no other unit is taken meanwhile in
    /// its name.
    void walkMayGoOn() {
        if (m_walkWaiting) {
            m_walkWaiting = false;
            m_walkReady.notify_one();
        }
    }
    /// The walk waits until ready() holds (the lock held), running units itself when no
    /// thread can; rethrows what stopped a thread, if anything did.
    template <typename Ready>
    void waitFor(std::unique_lock<std::mutex>& lock, Ready ready);

    std::size_t threadsStarted();
    std::size_t threadsWaiting();
    std::size_t peakEntriesAhead();
    static std::size_t EntriesAheadBound();

private:
    void startThreads(unsigned count);
    void work(unsigned index);
    bool mayTakeUnit() const;
    bool canRun(unsigned index) const;
    Unit take();
    /// Takes the top unit and runs it; the lock held before and after.
    void runOne(Unit& unit, Leftovers& leftovers, std::unique_lock<std::mutex>& lock);
    /// The lock held: after each window of time, lets as many threads run as the budget
    /// says.
    void adapt();
    /// Waits for a unit to be done, or less: a window of the budget, a poll period of the
    /// stop. True when the wait ran out.
    bool waitForTheThreads(std::unique_lock<std::mutex>& lock);
    void startWindow(std::chrono::steady_clock::time_point now);
    /// The lock held: adds the time units ran up to now to the window's busy time (before
    /// the number running changes).
    void countBusy(std::chrono::steady_clock::time_point now);

    Runner m_runner;
    ThreadStarter m_startThread;
    RunStop* m_stop = nullptr;
    bool m_adaptive;
    WalkThreadBudget m_budget;
    unsigned m_warmThreads; ///< threads at the start
    unsigned m_maxThreads;  ///< threads at most

    // Under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_workReady;  ///< threads wait for a unit they may run
    std::condition_variable m_spareReady; ///< threads not needed for now wait to be
    std::condition_variable m_walkReady;  ///< the walk waits for what it needs
    std::vector<Unit> m_queue;            ///< a heap, earliest unit on top
    std::vector<std::thread> m_threads;
    unsigned m_activeThreads = 0;       ///< threads allowed to take units
    std::size_t m_waitingThreads = 0;   ///< threads waiting for a unit
    std::size_t m_runningUnits = 0;     ///< units taken and not yet done
    std::size_t m_entriesAhead = 0;     ///< entries read and not yet passed by the walk
    std::size_t m_peakEntriesAhead = 0; ///< the most m_entriesAhead has been
    bool m_walkWaiting = false;
    bool m_stopping = false;
    std::exception_ptr m_failure;
    // The window being measured (adaptive only).
    std::chrono::steady_clock::time_point m_windowStart;
    std::chrono::nanoseconds m_windowCpu{}; ///< the process's CPU time at its start
    std::chrono::nanoseconds m_walkWaited{};
    bool m_walkInWait = false; ///< the walk is in waitFor's wait (whoever woke it)
    std::chrono::steady_clock::time_point m_walkWaitStart; ///< while m_walkInWait
    std::chrono::nanoseconds m_busy{};                     ///< the threads' time in units, added up
    std::chrono::steady_clock::time_point m_busyCounted;   ///< m_busy counts up to here
    std::size_t m_windowRead = 0;
    std::size_t m_windowPassed = 0;
};

template <typename Ready>
void ReadAheadThreads::waitFor(std::unique_lock<std::mutex>& lock, Ready ready) {
    while (!ready()) {
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
        if (m_threads.empty() && !m_queue.empty()) {
            // No thread could be started: the walk reads for itself.
            Leftovers leftovers;
            Unit unit = take();
            runOne(unit, leftovers, lock);
            leftovers.folder = std::move(unit.folder);
            lock.unlock();
            leftovers.clear();
            lock.lock();
            continue;
        }
        m_walkWaiting = true;
        wakeOne();
        const bool timedOut = waitForTheThreads(lock);
        m_walkWaiting = false;
        if (m_stop != nullptr) {
            if (timedOut) {
                lock.unlock();
                m_stop->poll();
                lock.lock();
            }
            m_stop->check();
        }
    }
}

} // namespace zuzozav
