#include "support/GatedClock.h"

#include <pthread.h>

namespace maintest {

void GatedClock::sleep(std::uint32_t ms) {
    std::unique_lock lock(m_mutex);
    m_sleeps.push_back(ms);
    pthread_sigmask(SIG_BLOCK, nullptr, &m_sleeperMask);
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

sigset_t GatedClock::sleeperMask() const {
    std::lock_guard lock(m_mutex);
    return m_sleeperMask;
}

bool GatedClock::waiting() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

} // namespace maintest
