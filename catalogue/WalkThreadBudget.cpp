#include "catalogue/WalkThreadBudget.h"

#include <algorithm>
#include <cmath>

namespace zuzozav {
namespace {

// Threads needed up to this much over a whole number round down: a walk that waits a
// little costs less than a thread too many.
constexpr double kRoundingSlack = 0.25;
// The processors count as mostly idle below this share of their time.
constexpr double kCpusIdle = 0.5;
// Past kBusyThreads threads, more only while each uses less than this share of a
// processor: requests that wait for a network, not ones the kernel works through.
constexpr double kCoresPerWaitingThread = 0.25;
// The walk that waited this share of a window or more took too few entries to measure
// its pace: it waits for every thread there is.
constexpr double kWalkStarved = 0.9;

double seconds(WalkThreadBudget::Duration duration) {
    return std::chrono::duration<double>(duration).count();
}

} // namespace

WalkThreadBudget::WalkThreadBudget(unsigned cpus, unsigned most)
    : m_cpus(std::max(1u, cpus)), m_most(std::max(1u, most)),
      m_initial(std::min({m_cpus, m_most, kStartThreads})) {}

WalkThreadBudget::Duration WalkThreadBudget::WindowLength() {
    return std::chrono::milliseconds(10);
}

WalkThreadBudget::Duration WalkThreadBudget::StarvedWindowLength() {
    return std::chrono::milliseconds(2);
}

bool WalkThreadBudget::Starved(Duration wall, Duration walkWait) {
    return seconds(wall - walkWait) <= (1 - kWalkStarved) * seconds(wall);
}

unsigned WalkThreadBudget::next(unsigned active, const Window& window) {
    const double wall = seconds(window.wall);
    const double walking = seconds(window.wall - window.walkWait);
    const double busy = seconds(window.busy);
    const bool starved = busy > 0 && Starved(window.wall, window.walkWait);
    double needed = 0;
    if (starved) {
        needed = m_most; // requests that keep every thread waiting (a slow network)
    } else if (window.read == 0 || window.passed == 0 || walking <= 0 || busy <= 0) {
        return active; // nothing to go by
    } else {
        // Entries a second: the walk's while it has entries, one thread's while it runs.
        const double walkRate = static_cast<double>(window.passed) / walking;
        const double threadRate = static_cast<double>(window.read) / busy;
        needed = std::ceil(walkRate / threadRate - kRoundingSlack);
    }
    const auto wanted = static_cast<unsigned>(std::clamp(needed, 1.0, static_cast<double>(m_most)));
    // One window that wants more threads may be a passing mix of folders; two in a row
    // are not.
    const bool wantedMoreBefore = m_wantedMore;
    m_wantedMore = wanted > active;
    if (wanted < active) {
        return active - 1;
    }
    // A walk that waited the whole window cannot wait for a second: the threads double.
    if (wanted == active || (!wantedMoreBefore && !starved)) {
        return active;
    }
    const double cores = seconds(window.cpu) / wall; // processors' worth in use
    if (active >= kThreadsPerCpu * m_cpus && cores >= kCpusIdle * m_cpus) {
        return active; // more would take the processors from the walk
    }
    if (active >= kBusyThreads && cores >= kCoresPerWaitingThread * active) {
        // The threads' requests keep the processors busy (the kernel reading a disk's
        // inodes): more of them in flight contend rather than overlap.
        return active;
    }
    return std::min(wanted, starved ? 2 * active : active + std::max(1u, active / 2));
}

} // namespace zuzozav
