#include "catalogue/ReadAheadThreads.h"

#include "platform/SignalsBlockedScope.h"

#include <algorithm>
#include <chrono>
#include <sys/resource.h>

namespace zuzozav {
namespace {

// Entries read ahead of the walk, beyond which only the unit the walk waits for runs:
// this bounds the memory of a read-ahead.
constexpr std::size_t kEntriesAhead = 32768;
// Threads at most when their number adapts to the device.
constexpr unsigned kMaxAdaptiveThreads = 16;
// How long a thread works before it tells whether it mostly waits.
constexpr auto kAdaptWindow = std::chrono::milliseconds(10);

std::chrono::nanoseconds threadCpuTime(const rusage& usage) {
    using std::chrono::microseconds;
    using std::chrono::seconds;
    return seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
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

/// The measure of one thread's units since its last look.
struct ReadAheadThreads::Window {
    std::chrono::steady_clock::time_point start;
    std::chrono::nanoseconds cpu{};
    long blocks = 0;

    void reset() {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        start = std::chrono::steady_clock::now();
        cpu = threadCpuTime(usage);
        blocks = usage.ru_nvcsw;
    }
};

ReadAheadThreads::ReadAheadThreads(Runner runner, unsigned threads, ThreadStarter startThread,
                                   unsigned maxThreads)
    : m_runner(std::move(runner)), m_startThread(std::move(startThread)), m_adaptive(threads == 0) {
    if (!m_startThread) {
        m_startThread = [](std::function<void()> body) { return std::thread(std::move(body)); };
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    m_maxThreads = std::min(m_adaptive ? kMaxAdaptiveThreads : threads, std::max(1u, maxThreads));
    m_warmThreads = m_adaptive ? std::min(cores, m_maxThreads) : m_maxThreads;
    // Room for every thread first: a thread started and not stored would end the program.
    m_threads.reserve(m_maxThreads);
}

void ReadAheadThreads::start() {
    const std::lock_guard lock(m_mutex);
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
    m_entriesAhead += entries;
    m_peakEntriesAhead = std::max(m_peakEntriesAhead, m_entriesAhead);
}

void ReadAheadThreads::passed(std::size_t entries) {
    const bool wasFull = m_entriesAhead >= kEntriesAhead;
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
        --m_runningUnits;
        throw;
    }
    --m_runningUnits;
    wakeOne();
    walkMayGoOn();
}

void ReadAheadThreads::work(unsigned index) {
    Window window;
    if (m_adaptive) {
        window.reset();
    }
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
            if (m_adaptive) {
                window.reset();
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
            adapt(window);
        }
    }
}

// m_mutex held. More threads while the units mostly wait (for a disk, a network), back
// to the warm number when they keep the threads busy.
void ReadAheadThreads::adapt(Window& window) {
    const auto now = std::chrono::steady_clock::now();
    const auto wall = now - window.start;
    if (wall < kAdaptWindow) {
        return;
    }
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto cpu = threadCpuTime(usage) - window.cpu;
    const long blocks = usage.ru_nvcsw - window.blocks;
    const bool waits = cpu * 2 < wall && blocks >= 4;
    if (waits && m_activeThreads < m_maxThreads && !m_queue.empty()) {
        ++m_activeThreads;
        startThreads(m_activeThreads);
        m_spareReady.notify_all();
    } else if (!waits && m_activeThreads > m_warmThreads) {
        --m_activeThreads;
    }
    window.start = now;
    window.cpu = threadCpuTime(usage);
    window.blocks = usage.ru_nvcsw;
}

} // namespace zuzozav
