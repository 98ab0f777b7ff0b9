#pragma once

#include <chrono>
#include <functional>

struct sqlite3;

namespace zuzozav {

/// How a library connection waits for a lock another process holds (a writer for the
/// write lock, seldom a reader): installed as the connection's SQLite busy handler, it
/// tries again, sleeping a little longer each time (at most kLongestSleep), until the
/// lock is free or timeoutMs have passed since the first try of that lock; the statement
/// then fails with SQLITE_BUSY (LibraryError::Kind::Locked). Once one lock has been
/// waited for kNoticeAfter, waiting is called, once in the connection's life: the command
/// line tells a terminal. Only the connection's own thread calls it.
class LibraryLockWait {
public:
    static constexpr auto kNoticeAfter = std::chrono::milliseconds(500);
    static constexpr auto kLongestSleep = std::chrono::milliseconds(100);

    LibraryLockWait(int timeoutMs, std::function<void()> waiting);

    /// Makes this the busy handler of db; this must outlive the connection.
    void install(sqlite3* db);

    /// For a lock SQLite gives up on without calling its busy handler (a change of journal
    /// mode that meets another's): waits before try count + 1 of it as the handler would;
    /// false when the time is up.
    bool retry(int count) { return waitOnce(count); }

    /// While it lives, a lock that is taken fails at once: for the checkpoint after a
    /// write, which would otherwise wait for every reader.
    class NoWaitScope {
    public:
        explicit NoWaitScope(LibraryLockWait& wait) : m_wait(wait) { m_wait.m_noWait = true; }
        ~NoWaitScope() { m_wait.m_noWait = false; }
        NoWaitScope(const NoWaitScope&) = delete;
        NoWaitScope& operator=(const NoWaitScope&) = delete;

    private:
        LibraryLockWait& m_wait;
    };

private:
    static int OnBusy(void* self, int count);
    /// count: how many times SQLite has called it for this lock already.
    bool waitOnce(int count);

    std::chrono::milliseconds m_timeout;
    std::function<void()> m_waiting;
    std::chrono::steady_clock::time_point m_firstTry;
    bool m_told = false;
    bool m_noWait = false;
};

} // namespace zuzozav
