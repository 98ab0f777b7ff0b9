#pragma once

#include <cerrno>
#include <unistd.h>

namespace zuzozav {

/// Closes fd where it is open and marks it closed (-1).
inline void CloseOnce(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

/// fsync, where a file that cannot be flushed (a pipe, a terminal: EINVAL) counts as flushed.
inline bool FlushedToDisk(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL;
}

} // namespace zuzozav
