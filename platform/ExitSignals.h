#pragma once

#include <array>
#include <csignal>

namespace zuzozav {

/// The signals that end the program when a user or the system asks it to stop: Ctrl-C
/// (SIGINT), SIGTERM and a hang-up (SIGHUP). Both programs install the same handlers, and
/// only the main thread takes them: every thread the program starts begins with them blocked
/// (SignalsBlockedScope).
class ExitSignals {
public:
    static constexpr std::array<int, 3> kNumbers{SIGINT, SIGTERM, SIGHUP};

    /// The three signals as a set.
    static sigset_t Set();

    /// For each of the three signals that this process did not get ignored (nohup ignores
    /// SIGHUP; a background job of a shell without job control has SIGINT ignored), installs
    /// a handler that removes the new files PendingFiles holds and then ends the program by
    /// the same signal, with its default action: the parent sees the program killed by it
    /// (a shell loop stops on Ctrl-C), and a shell shows 128 plus its number (130 for SIGINT,
    /// 143 for SIGTERM, 129 for SIGHUP). An ignored signal stays ignored. Call it once, early
    /// in main, before any thread is started.
    static void InstallHandlers();
};

} // namespace zuzozav
