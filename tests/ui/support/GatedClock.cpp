/*
 * Every sleep notes its length and the calling thread's signal mask under one mutex, then blocks
 * while the gate is closed; open clears the flag and wakes all sleepers. sleepUnless rechecks
 * stopped() every 5 ms, because nothing notifies the condition when that becomes true.
 */
#include "support/GatedClock.h"

#include <chrono>
#include <pthread.h>

namespace maintest {

void GatedClock::sleep(std::uint32_t ms) {
    std::unique_lock lock(m_mutex);
    m_sleeps.push_back(ms);
    // With a null new set, SIG_BLOCK only reads the current mask into m_sleeperMask.
    pthread_sigmask(SIG_BLOCK, nullptr, &m_sleeperMask);
    m_waiting = true;
    m_opened.wait(lock, [this] { return !m_closed; });
    m_waiting = false;
}

void GatedClock::sleepUnless(std::uint32_t ms, const std::function<bool()>& stopped) {
    std::unique_lock lock(m_mutex);
    m_sleeps.push_back(ms);
    pthread_sigmask(SIG_BLOCK, nullptr, &m_sleeperMask);
    m_waiting = true;
    while (m_closed && !stopped()) {
        m_opened.wait_for(lock, std::chrono::milliseconds(5));
    }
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
    // The notify comes after the lock is released, so woken sleepers need not wait for it.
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
