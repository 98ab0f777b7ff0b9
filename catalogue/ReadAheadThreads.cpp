#include "catalogue/ReadAheadThreads.h"

#include "platform/SignalsBlockedScope.h"
#include "platform/UsableCpus.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace zuzozav {
namespace {

// Entries read ahead of the walk, beyond which only the unit the walk waits for runs:
// this bounds the memory of a read-ahead.
constexpr std::size_t kEntriesAhead = 32768;

// The CPU time of every thread of the process so far.
std::chrono::nanoseconds processCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Whether unit a comes after unit b in the walk's order: compares the positions
// key + [position] of the two.
bool unitAfter(const ReadAheadThreads::Unit& a, const ReadAheadThreads::Unit& b) {
    const std::vector<std::uint32_t>& ka = a.folder->key;
    const std::vector<std::uint32_t>& kb = b.folder->key;
    const std::size_t common = std::min(ka.size(), kb.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (ka[i] != kb[i]) {
            return ka[i] > kb[i];
        }
    }
    if (ka.size() == kb.size()) {
        return a.position > b.position;
    }
    if (ka.size() < kb.size()) {
        // b lies inside a's folder: after a when at or beyond a's position.
        return a.position > kb[common];
    }
    return ka[common] >= b.position;
}

} // namespace

ReadAheadThreads::ReadAheadThreads(Runner runner, unsigned threads, ThreadStarter startThread,
                                   unsigned maxThreads)
    : m_runner(std::move(runner)), m_startThread(std::move(startThread)), m_adaptive(threads == 0),
      m_budget(m_adaptive ? UsableCpus::Count() : 1,
               std::min(WalkThreadBudget::kMostThreads, std::max(1u, maxThreads))) {
    if (!m_startThread) {
        m_startThread = [](std::function<void()> body) { return std::thread(std::move(body)); };
    }
    m_maxThreads = m_adaptive ? m_budget.most() : std::min(threads, std::max(1u, maxThreads));
    m_warmThreads = m_adaptive ? m_budget.initial() : m_maxThreads;
    // Room for every thread first: a thread started and not stored would end the program.
    m_threads.reserve(m_maxThreads);
}

void ReadAheadThreads::start() {
    const std::lock_guard lock(m_mutex);
    if (m_adaptive) {
        startWindow(std::chrono::steady_clock::now());
    }
    m_activeThreads = m_warmThreads;
    startThreads(m_warmThreads);
}

void ReadAheadThreads::askToStop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_workReady.notify_all();
    m_spareReady.notify_all();
}

void ReadAheadThreads::stop() {
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        threads.swap(m_threads);
    }
    m_workReady.notify_all();
    m_spareReady.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

std::size_t ReadAheadThreads::threadsStarted() {
    const std::lock_guard lock(m_mutex);
    return m_threads.size();
}

std::size_t ReadAheadThreads::threadsWaiting() {
    const std::lock_guard lock(m_mutex);
    return m_waitingThreads;
}

std::size_t ReadAheadThreads::peakEntriesAhead() {
    const std::lock_guard lock(m_mutex);
    return m_peakEntriesAhead;
}

std::size_t ReadAheadThreads::EntriesAheadBound() {
    return kEntriesAhead;
}

// m_mutex held. A thread that cannot be started is done without, and no more are tried.
void ReadAheadThreads::startThreads(unsigned count) {
    const SignalsBlockedScope signalsBlocked; // the exit signals go to the main thread
    while (m_threads.size() < count && !m_stopping) {
        const auto index = static_cast<unsigned>(m_threads.size());
        try {
            m_threads.push_back(m_startThread([this, index] { work(index); }));
        } catch (const std::exception&) {
            // No thread to spare (EAGAIN, or no memory for its state): go on with those
            // there are.
            m_maxThreads = static_cast<unsigned>(m_threads.size());
            m_activeThreads = std::min(m_activeThreads, m_maxThreads);
            return;
        }
    }
}

void ReadAheadThreads::push(std::shared_ptr<ReadAheadFolder> folder, std::uint32_t position,
                            OpenFolderCache& cache) {
    Unit& unit = m_queue.emplace_back();
    unit.folder = std::move(folder);
    unit.position = position;
    unit.pin = cache.pin(*unit.folder); // cannot throw
    std::push_heap(m_queue.begin(), m_queue.end(), unitAfter);
}

void ReadAheadThreads::read(std::size_t entries) {
    m_windowRead += entries;
    m_entriesAhead += entries;
    m_peakEntriesAhead = std::max(m_peakEntriesAhead, m_entriesAhead);
}

void ReadAheadThreads::passed(std::size_t entries) {
    const bool wasFull = m_entriesAhead >= kEntriesAhead;
    m_windowPassed += entries;
    m_entriesAhead -= entries;
    if (wasFull && m_entriesAhead < kEntriesAhead) {
        wakeOne();
    }
}

// m_mutex held. Within the bound any queued unit may run. Past it only the unit the walk
// waits for may, and that is the top once none runs: otherwise, behind one slow folder
// the walk waits for, the other threads would read the rest of the tree into memory.
bool ReadAheadThreads::mayTakeUnit() const {
    return !m_queue.empty() &&
           (m_entriesAhead < kEntriesAhead || (m_walkWaiting && m_runningUnits == 0));
}

bool ReadAheadThreads::canRun(unsigned index) const {
    return index < m_activeThreads && mayTakeUnit();
}

// m_mutex held. Wakes one more thread when there is work for it: each thread that takes
// a unit passes the wake on, so one notification reaches as many threads as there are
// units, without waking every thread to contend for the mutex.
void ReadAheadThreads::wakeOne() {
    if (m_waitingThreads > 0 && mayTakeUnit()) {
        m_workReady.notify_one();
    }
}

ReadAheadThreads::Unit ReadAheadThreads::take() {
    std::pop_heap(m_queue.begin(), m_queue.end(), unitAfter);
    Unit unit = std::move(m_queue.back());
    m_queue.pop_back();
    return unit;
}

void ReadAheadThreads::runOne(Unit& unit, Leftovers& leftovers,
                              std::unique_lock<std::mutex>& lock) {
    if (m_adaptive) {
        countBusy(std::chrono::steady_clock::now());
    }
    ++m_runningUnits;
    try {
        m_runner(unit, leftovers, lock);
    } catch (...) {
        // The pins are given back under the lock: dropped unreleased, they would take it.
        if (!lock.owns_lock()) {
            lock.lock();
        }
        unit.pin.release(leftovers.closed);
        unit.from.release(leftovers.closed);
        if (m_adaptive) {
            countBusy(std::chrono::steady_clock::now());
        }
        --m_runningUnits;
        throw;
    }
    if (m_adaptive) {
        countBusy(std::chrono::steady_clock::now());
    }
    --m_runningUnits;
    wakeOne();
    walkMayGoOn();
}

void ReadAheadThreads::work(unsigned index) {
    // Destroyed after the lock is released: what the last unit left to close or free.
    Leftovers leftovers;
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!canRun(index)) {
            if (!leftovers.empty()) {
                // Close and free what the last unit left before waiting.
                lock.unlock();
                leftovers.clear();
                lock.lock();
                continue;
            }
            if (index >= m_activeThreads) {
                // Not needed for now; the wake this thread may have taken goes on.
                wakeOne();
                m_spareReady.wait(lock, [&] { return m_stopping || index < m_activeThreads; });
            } else {
                ++m_waitingThreads;
                m_workReady.wait(
                    lock, [&] { return m_stopping || index >= m_activeThreads || canRun(index); });
                --m_waitingThreads;
            }
            continue;
        }
        try {
            Unit unit = take();
            wakeOne();
            runOne(unit, leftovers, lock);
            leftovers.folder = std::move(unit.folder);
        } catch (...) {
            // The walk meets this when it next waits.
            if (!lock.owns_lock()) {
                lock.lock();
            }
            m_failure = std::current_exception();
            m_stopping = true;
            m_walkReady.notify_all();
            m_workReady.notify_all();
            m_spareReady.notify_all();
            return;
        }
        if (m_adaptive) {
            adapt();
        }
    }
}

// m_mutex held. Adds the time the units running have run since the last count.
void ReadAheadThreads::countBusy(std::chrono::steady_clock::time_point now) {
    m_busy += (now - m_busyCounted) * static_cast<long>(m_runningUnits);
    m_busyCounted = now;
}

// m_mutex held.
void ReadAheadThreads::startWindow(std::chrono::steady_clock::time_point now) {
    m_windowStart = now;
    m_windowCpu = processCpuTime();
    m_walkWaited = {};
    if (m_walkInWait) {
        m_walkWaitStart = now; // a wait under way counts on from here
    }
    m_busy = {};
    m_busyCounted = now;
    m_windowRead = 0;
    m_windowPassed = 0;
}

// m_mutex held. A thread let run no more stops at its next look; one let run again, or
// for the first time, is woken or started.
bool ReadAheadThreads::waitForTheThreads(std::unique_lock<std::mutex>& lock) {
    // A wait is cut short for the budget (a walk that waits asks for more threads; it
    // looks at the budget itself at the end of each window, since the threads look only
    // when a unit is done, and a unit may wait long for a slow device) and for a stop (a
    // request the file system does not answer must not keep the user from stopping).
    if (!m_adaptive && m_stop == nullptr) {
        m_walkReady.wait(lock);
        return false;
    }
    std::chrono::nanoseconds limit = WalkThreadBudget::StarvedWindowLength();
    if (m_stop != nullptr && (!m_adaptive || RunStop::kPollPeriod < limit)) {
        limit = RunStop::kPollPeriod;
    }
    const auto start = std::chrono::steady_clock::now();
    m_walkInWait = m_adaptive;
    m_walkWaitStart = start;
    const bool timedOut = m_walkReady.wait_for(lock, limit) == std::cv_status::timeout;
    if (m_adaptive) {
        m_walkWaited += std::chrono::steady_clock::now() - start;
        m_walkInWait = false;
        if (timedOut) {
            adapt(); // which does nothing until a window has passed
        }
    }
    return timedOut;
}

void ReadAheadThreads::adapt() {
    const auto now = std::chrono::steady_clock::now();
    WalkThreadBudget::Window window;
    window.wall = now - m_windowStart;
    window.walkWait =
        m_walkWaited + (m_walkInWait ? now - m_walkWaitStart : std::chrono::nanoseconds{});
    if (window.wall < WalkThreadBudget::WindowLength() &&
        (window.wall < WalkThreadBudget::StarvedWindowLength() ||
         !WalkThreadBudget::Starved(window.wall, window.walkWait))) {
        return;
    }
    countBusy(now);
    window.cpu = processCpuTime() - m_windowCpu;
    window.busy = m_busy;
    window.read = m_windowRead;
    window.passed = m_windowPassed;
    const unsigned next = std::min(m_budget.next(m_activeThreads, window), m_maxThreads);
    if (next > m_activeThreads) {
        m_activeThreads = next;
        startThreads(m_activeThreads);
        m_spareReady.notify_all();
        wakeOne();
    } else {
        m_activeThreads = next;
    }
    startWindow(now);
}

} // namespace zuzozav
