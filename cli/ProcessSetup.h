#pragma once

namespace zuzozav {

/// SIGXFSZ and SIGPIPE are ignored, so that a write past the file size limit or into a
/// closed pipe fails with its own reason instead of killing the program. (The signals that
/// end the program are ExitSignals'.)
void IgnoreWriteFailureSignals();

/// Gives a closed standard descriptor (0, 1, 2) a stand-in that fails every write (or read)
/// with EBADF, so that no file the program opens later takes its number and receives what
/// was meant for standard output.
void ReserveStandardDescriptors();

} // namespace zuzozav
