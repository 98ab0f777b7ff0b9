#pragma once

#include <sys/types.h>

namespace zuzozav::test {

/// Waits up to seconds for the child pid (a display server a test started) to end, looking
/// every tenth of a second; true when it did.
bool ChildEnded(pid_t pid, int seconds);

} // namespace zuzozav::test
