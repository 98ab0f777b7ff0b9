#include "support/LimitedPrivileges.h"

#include "support/ProgramRun.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zuzozav::test {
namespace {

constexpr int kFileCapabilities[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

// The sets as capget and capset take them: through the raw system calls, as libc has no
// wrapper and libcap is no dependency of the project.
struct CapabilitySets {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

bool readSets(CapabilitySets& sets) {
    return syscall(SYS_capget, &sets.header, sets.data) == 0;
}

bool holds(const CapabilitySets& sets, int capability) {
    const __user_cap_data_struct& word = sets.data[CAP_TO_INDEX(capability)];
    const std::uint32_t bit = CAP_TO_MASK(capability);
    return ((word.effective | word.permitted | word.inheritable) & bit) != 0;
}

// The bounding set limits what an exec may give; lowering it needs CAP_SETPCAP. Without
// that (a normal user, a container that withholds it) no_new_privs does the same work.
bool dropFromBoundingSet(bool maySetCapabilities) {
    for (const int capability : kFileCapabilities) {
        if (prctl(PR_CAPBSET_READ, capability, 0, 0, 0) == 1 && maySetCapabilities &&
            prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
            return false;
        }
    }
    return true;
}

bool dropFromProcessSets() {
    CapabilitySets sets;
    if (!readSets(sets)) {
        return false;
    }
    for (const int capability : kFileCapabilities) {
        __user_cap_data_struct& word = sets.data[CAP_TO_INDEX(capability)];
        const std::uint32_t keep = ~CAP_TO_MASK(capability);
        word.effective &= keep;
        word.permitted &= keep;
        word.inheritable &= keep; // the kernel lowers the ambient set with it
    }
    return syscall(SYS_capset, &sets.header, sets.data) == 0;
}

// Checked after the fact: a test that believes it runs limited while it does not would
// pass for the wrong reason.
bool nothingKept(bool maySetCapabilities) {
    CapabilitySets sets;
    if (!readSets(sets) || prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) != 1) {
        return false;
    }
    for (const int capability : kFileCapabilities) {
        // EINVAL: a kernel without ambient capabilities.
        const int ambient = prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, capability, 0, 0);
        const bool bounded = maySetCapabilities && prctl(PR_CAPBSET_READ, capability, 0, 0, 0) != 0;
        if (holds(sets, capability) || ambient == 1 || bounded) {
            errno = EPERM;
            return false;
        }
    }
    return true;
}

// Output buffered in this process would otherwise be written by the child too.
pid_t forkWithFlushedOutput() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    return fork();
}

int waitFor(pid_t pid) {
    if (pid < 0) {
        return -1000;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1000;
        }
    }
    return ChildStatus(status);
}

} // namespace

bool DropFileCapabilities() {
    CapabilitySets sets;
    if (!readSets(sets)) {
        return false;
    }
    const bool maySetCapabilities =
        (sets.data[CAP_TO_INDEX(CAP_SETPCAP)].effective & CAP_TO_MASK(CAP_SETPCAP)) != 0;
    return dropFromBoundingSet(maySetCapabilities) && dropFromProcessSets() &&
           prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && nothingKept(maySetCapabilities);
}

void DropFileCapabilitiesOrExit() {
    if (!DropFileCapabilities()) {
        const std::string message =
            std::string("cannot drop the file capabilities: ") + std::strerror(errno) + "\n";
        (void)!write(STDERR_FILENO, message.data(), message.size());
        _exit(kFileCapabilitiesKept);
    }
}

int ChildStatus(int waitStatus) {
    return WIFEXITED(waitStatus)     ? WEXITSTATUS(waitStatus)
           : WIFSIGNALED(waitStatus) ? -WTERMSIG(waitStatus)
                                     : -1000;
}

int RunWithoutFileCapabilities(const std::function<int()>& body) {
    const pid_t pid = forkWithFlushedOutput();
    if (pid == 0) {
        DropFileCapabilitiesOrExit();
        const int status = body();
        std::cout.flush();
        std::fflush(nullptr);
        _exit(status == 0 && ::testing::Test::HasFailure() ? 1 : status);
    }
    return waitFor(pid);
}

ProgramResult RunProgramWithoutFileCapabilities(const std::vector<std::string>& argv) {
    return RunProgram(argv, {}, [] { DropFileCapabilitiesOrExit(); });
}

} // namespace zuzozav::test
