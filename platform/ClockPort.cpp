/*
 * Implements SystemClock over std::chrono::steady_clock. tickCount keeps only the low 32 bits of
 * the millisecond count, so it wraps to 0 after 4294967296 ms, about 49.7 days. sleepUnless waits
 * in slices of at most 10 ms toward a fixed end time.
 */
#include "platform/ClockPort.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace zuzozav {

std::uint32_t SystemClock::tickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SystemClock::sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SystemClock::sleepUnless(std::uint32_t ms, const std::function<bool()>& stopped) {
    constexpr std::uint32_t kSliceMs = 10;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // stopped() is asked before each slice. A caller already stopped returns at once, and ms of 0
    // returns after one check.
    while (!stopped()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return;
        }
        // The last slice is the time left, so the wait does not overshoot the end by up to a whole
        // slice.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            left, std::chrono::milliseconds(kSliceMs)));
    }
}

} // namespace zuzozav
