#pragma once

namespace zuzozav {

/// A reader that stops reading early (`zuzozav-cli --find x | head -1`) ends the program
/// quietly, as it ends grep: by SIGPIPE, which a shell shows as 141. The signal itself is
/// ignored (WriteFailureSignals), so that a write into the closed pipe fails instead of
/// killing the program part way through writing a file; the program ends itself here once
/// it has seen its output fail that way, between writes of files.
class ClosedPipe {
public:
    /// True when fd is a pipe or socket whose reading end has been closed.
    static bool ReaderGone(int fd);

    /// Removes the new files PendingFiles holds and ends the program by SIGPIPE with its
    /// default action, saying nothing.
    [[noreturn]] static void EndProgram();
};

} // namespace zuzozav
