#pragma once

#include <unistd.h>
#include <utility>

namespace zuzozav {

/// A file descriptor owned: closed when its owner goes, also when the owner's
/// construction throws after taking it (an allocation that fails), so that no path
/// leaks it.
class OwnedDescriptor {
public:
    OwnedDescriptor() = default;
    /// Takes fd over (-1: none).
    explicit OwnedDescriptor(int fd) noexcept : m_fd(fd) {}
    ~OwnedDescriptor() { reset(); }
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

    int get() const noexcept { return m_fd; }
    bool valid() const noexcept { return m_fd >= 0; }
    /// Closes the descriptor now, if there is one.
    void reset() noexcept {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
};

} // namespace zuzozav
