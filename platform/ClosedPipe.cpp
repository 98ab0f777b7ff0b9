#include "platform/ClosedPipe.h"

#include "platform/PendingFiles.h"

#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuzozav {
namespace {
constexpr int kExitBySignalBase = 128;
} // namespace

bool ClosedPipe::ReaderGone(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        return false;
    }
    // The kernel marks the writing end of a pipe without readers with POLLERR.
    pollfd output{fd, POLLOUT, 0};
    return poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

void ClosedPipe::EndProgram() {
    PendingFiles::UnlinkAll();
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGPIPE, &byDefault, nullptr);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipeSignal, nullptr);
    raise(SIGPIPE);
    // Not reached: the default action of SIGPIPE ends the program.
    _exit(kExitBySignalBase + SIGPIPE);
}

} // namespace zuzozav
