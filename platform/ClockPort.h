#pragma once

#include <cstdint>
#include <functional>

namespace zuzozav {

/// A millisecond clock and a way to wait.
class ClockPort {
public:
    virtual ~ClockPort() = default;
    /// Milliseconds since an arbitrary start, 32-bit and wrapping.
    virtual std::uint32_t tickCount() = 0;
    /// Blocks the calling thread for ms milliseconds.
    virtual void sleep(std::uint32_t ms) = 0;
    /// The same, but returns early once stopped() holds (asked every few milliseconds).
    /// By default it sleeps the whole time.
    virtual void sleepUnless(std::uint32_t ms, const std::function<bool()>& stopped) {
        (void)stopped;
        sleep(ms);
    }
};

/// The system's monotonic clock.
class SystemClock final : public ClockPort {
public:
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t ms) override;
    void sleepUnless(std::uint32_t ms, const std::function<bool()>& stopped) override;
};

} // namespace zuzozav
