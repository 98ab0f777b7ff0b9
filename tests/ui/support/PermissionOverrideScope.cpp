/*
 * Takes three capabilities out of the calling thread's effective set while keeping a copy of the
 * whole set. The destructor puts that copy back only when the lowering succeeded. capget and
 * capset are called directly with the version 3 header, whose data spans _LINUX_CAPABILITY_U32S_3
 * words, and pid 0, which means the calling thread.
 */
#include "support/PermissionOverrideScope.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <sys/syscall.h>
#include <unistd.h>

namespace maintest {
namespace {

// Without libcap: the raw system calls, which act on the calling thread alone.
bool GetCapabilities(__user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool SetCapabilities(const __user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

PermissionOverrideScope::PermissionOverrideScope() {
    if (!GetCapabilities(m_saved)) {
        m_error = errno;
        return;
    }
    __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3];
    std::memcpy(lowered, m_saved, sizeof lowered);
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        // CAP_TO_INDEX picks the data word and CAP_TO_MASK the bit. The permitted and inheritable
        // sets are left alone, so the saved set can be restored.
        lowered[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
    }
    m_ok = SetCapabilities(lowered);
    m_error = m_ok ? 0 : errno;
}

PermissionOverrideScope::~PermissionOverrideScope() {
    if (m_ok) {
        SetCapabilities(m_saved);
    }
}

} // namespace maintest
