#include "support/GatedClock.h"

namespace maintest {

void GatedClock::sleep(std::uint32_t ms) {
    std::unique_lock lock(m_mutex);
    m_sleeps.push_back(ms);
    m_waiting = true;
    m_opened.wait(lock, [this] { return !m_closed; });
    m_waiting = false;
}

void GatedClock::close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
}

void GatedClock::open() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = false;
    }
    m_opened.notify_all();
}

std::vector<std::uint32_t> GatedClock::sleeps() const {
    std::lock_guard lock(m_mutex);
    return m_sleeps;
}

bool GatedClock::waiting() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

} // namespace maintest
