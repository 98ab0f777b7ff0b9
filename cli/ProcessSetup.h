#pragma once

namespace zuzozav {

/// Gives a closed standard descriptor (0, 1, 2) a stand-in that fails every write (or read)
/// with EBADF, so that no file the program opens later takes its number and receives what
/// was meant for standard output.
void ReserveStandardDescriptors();

} // namespace zuzozav
