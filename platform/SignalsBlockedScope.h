#pragma once

#include <csignal>

namespace zuzozav {

/// While it lives, the calling thread has the exit signals (ExitSignals) blocked; its end
/// gives the thread its mask of before. A thread inherits the mask of the thread that starts
/// it, so every thread started within such a scope begins with these signals blocked and
/// never runs their handlers: they are always taken by the main thread, the one that makes,
/// holds and commits the export's new file. Create one where threads are started, around the
/// start only.
class SignalsBlockedScope {
public:
    SignalsBlockedScope();
    ~SignalsBlockedScope();
    SignalsBlockedScope(const SignalsBlockedScope&) = delete;
    SignalsBlockedScope& operator=(const SignalsBlockedScope&) = delete;

private:
    sigset_t m_previous;
};

} // namespace zuzozav
