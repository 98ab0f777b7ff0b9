#pragma once

#include <cstdint>

namespace zuzozav {

/// A millisecond clock and a way to wait.
class ClockPort {
public:
    virtual ~ClockPort() = default;
    /// Milliseconds since an arbitrary start, 32-bit and wrapping.
    virtual std::uint32_t tickCount() = 0;
    /// Blocks the calling thread for ms milliseconds.
    virtual void sleep(std::uint32_t ms) = 0;
};

/// The system's monotonic clock.
class SystemClock final : public ClockPort {
public:
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t ms) override;
};

} // namespace zuzozav
