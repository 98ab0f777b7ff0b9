#pragma once

#include <string>

namespace zuzozav {

/// The descriptor number that path names when it is one of the names the system gives to
/// this process's open descriptors: /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N,
/// /proc/self/fd/N, /proc/thread-self/fd/N and /proc/PID/fd/N with this process's PID.
/// -1 for any other path. Whether that descriptor is open is not looked at.
int DescriptorNamedBy(const std::string& path);

} // namespace zuzozav
