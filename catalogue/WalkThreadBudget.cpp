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

unsigned WalkThreadBudget::next(unsigned active, const Window& window) {
    const double wall = seconds(window.wall);
    const double walking = seconds(window.wall - window.walkWait);
    const double busy = seconds(window.busy);
    double needed = 0;
    if (busy > 0 && walking <= (1 - kWalkStarved) * wall) {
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
    if (wanted == active || !wantedMoreBefore) {
        return active;
    }
    const double cpuUse = seconds(window.cpu) / (wall * m_cpus);
    if (active >= kThreadsPerCpu * m_cpus && cpuUse >= kCpusIdle) {
        return active; // more would take the processors from the walk
    }
    return std::min(wanted, active + std::max(1u, active / 2));
}

} // namespace zuzozav
