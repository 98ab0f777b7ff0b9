#pragma once

namespace zuzozav {

/// The signals a failed write raises. Both programs ignore them, so that a write past the
/// file size limit (SIGXFSZ) or into a closed pipe (SIGPIPE) fails with its own reason,
/// which is reported, instead of killing the program with the export half written. (The
/// signals that end the program are ExitSignals'.)
class WriteFailureSignals {
public:
    /// Call it once, early in main, before any thread is started.
    static void Ignore();
};

} // namespace zuzozav
