/*
 * Polls waitpid without blocking every tenth of a second, for seconds*10 rounds. A child counts as
 * ended once it is reaped, or once waitpid reports it is no longer a child (ECHILD).
 */
#include "support/ChildEnd.h"

#include <cerrno>
#include <ctime>
#include <sys/wait.h>

namespace zuzozav::test {

bool ChildEnded(pid_t pid, int seconds) {
    for (int tenth = 0; tenth < seconds * 10; ++tenth) {
        const pid_t got = waitpid(pid, nullptr, WNOHANG);
        if (got == pid || (got < 0 && errno == ECHILD)) {
            return true;
        }
        const timespec pause{0, 100 * 1000000L};
        nanosleep(&pause, nullptr);
    }
    return false;
}

} // namespace zuzozav::test
