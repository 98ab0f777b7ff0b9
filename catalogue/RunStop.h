#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>

namespace zuzozav {

/// Thrown where a catalogue run, its sort or its export gives up because the user asked it
/// to stop (RunStop::request). Whoever started the work catches it and puts back what the
/// work had changed.
class RunStopped : public std::exception {
public:
    const char* what() const noexcept override { return "stopped at the user's request"; }
};

/// A stop the user may ask for while a catalogue run walks, while its records are sorted
/// and while an export is written.
///
/// The work looks at it often (check, from any thread) and, on the thread that answers the
/// user, lets the front end handle what the user does meanwhile (poll): the desktop program
/// handles its window's events there, so that a key or a close can ask for the stop while
/// the run holds the thread. A wait of the run polls every kPollPeriod.
///
/// A stop counts only while some work is under way (between begin and end, which nest);
/// the flag is cleared when the outermost piece of work begins and when it ends, so that a
/// stop asked for late never stops the next run.
class RunStop {
public:
    /// How often a run that waits (for the file system, for its read-ahead) polls.
    static constexpr std::chrono::milliseconds kPollPeriod{20};

    using Poll = std::function<void()>;

    /// Marks work under way for as long as it lives.
    class Scope {
    public:
        explicit Scope(RunStop& stop) : m_stop(stop) { m_stop.begin(); }
        ~Scope() { m_stop.end(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        RunStop& m_stop;
    };

    /// What poll calls (on the thread the run works on); none by default.
    void setPoll(Poll poll) { m_poll = std::move(poll); }

    /// Work that may be stopped begins or ends. Only on the run's own thread.
    void begin();
    void end();
    /// Whether such work is under way, so that a stop would be heard.
    bool active() const { return m_depth > 0; }

    /// Asks the work under way to stop; nothing when none is.
    void request();
    /// Whether a stop was asked for; safe from any thread.
    bool requested() const { return m_requested.load(std::memory_order_relaxed); }
    /// Throws RunStopped when a stop was asked for.
    void check() const {
        if (requested()) {
            throw RunStopped();
        }
    }
    /// Lets the front end handle the user meanwhile, then checks.
    void poll();

private:
    Poll m_poll;
    int m_depth = 0;
    std::atomic<bool> m_requested{false};
};

} // namespace zuzozav
