#include "platform/ExitSignals.h"

#include "platform/PendingFiles.h"

#include <pthread.h>
#include <unistd.h>

namespace zuzozav {
namespace {

constexpr int kExitBySignalBase = 128;

// Only async-signal-safe calls from here on.
extern "C" void removePendingFilesAndEndBySignal(int signalNumber) {
    PendingFiles::UnlinkAll();
    // Ended by the signal itself rather than by an exit status, so that the parent knows
    // the program was interrupted: raised while the handler still blocks it, it stays
    // pending until it is unblocked, and then takes its default action.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signalNumber, &byDefault, nullptr);
    raise(signalNumber);
    sigset_t raised;
    sigemptyset(&raised);
    sigaddset(&raised, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &raised, nullptr);
    // Not reached where the default action ends the program, as it does for all three.
    _exit(kExitBySignalBase + signalNumber);
}

bool ignored(int signalNumber) {
    struct sigaction current {};
    return sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace

sigset_t ExitSignals::Set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : kNumbers) {
        sigaddset(&set, signalNumber);
    }
    return set;
}

void ExitSignals::InstallHandlers() {
    struct sigaction action {};
    action.sa_handler = removePendingFilesAndEndBySignal;
    // One handler at a time: a second signal waits until the first has ended the program.
    action.sa_mask = Set();
    for (const int signalNumber : kNumbers) {
        if (!ignored(signalNumber)) {
            sigaction(signalNumber, &action, nullptr);
        }
    }
}

} // namespace zuzozav
