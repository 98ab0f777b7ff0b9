#include "library/LibraryLockWait.h"

#include <algorithm>
#include <sqlite3.h>
#include <thread>

namespace zuzozav {

LibraryLockWait::LibraryLockWait(int timeoutMs, std::function<void()> waiting)
    : m_timeout(std::max(timeoutMs, 0)), m_waiting(std::move(waiting)) {}

void LibraryLockWait::install(sqlite3* db) {
    sqlite3_busy_handler(db, &LibraryLockWait::OnBusy, this);
}

int LibraryLockWait::OnBusy(void* self, int count) {
    return static_cast<LibraryLockWait*>(self)->waitOnce(count) ? 1 : 0;
}

bool LibraryLockWait::waitOnce(int count) {
    if (m_noWait) {
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) {
        m_firstTry = now;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_firstTry);
    if (waited >= m_timeout) {
        return false;
    }
    if (!m_told && m_waiting && waited >= kNoticeAfter) {
        m_told = true;
        try {
            m_waiting();
        } catch (...) {
            // Only a notice: the wait goes on without it (SQLite must not see an exception).
        }
    }
    // 1, 2, 4 ... ms at first, so that a lock held for a moment costs a moment.
    const auto sleep = std::min({std::chrono::milliseconds(1 << std::min(count, 7)),
                                 std::chrono::milliseconds(kLongestSleep), m_timeout - waited});
    std::this_thread::sleep_for(sleep);
    return true;
}

} // namespace zuzozav
