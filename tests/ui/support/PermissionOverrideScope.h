#pragma once

// Root reads and writes what it likes through three capabilities; a test that needs a folder
// the program cannot read takes them away from the thread that runs the program's code.

#include <linux/capability.h>

namespace maintest {

/// While it lives, the calling thread, and every thread it starts meanwhile, has
/// CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and CAP_FOWNER out of its effective set, so that
/// file permissions hold for it as for any user. They stay permitted and come back when it
/// ends. For a user without these capabilities it changes nothing.
class PermissionOverrideScope {
public:
    PermissionOverrideScope();
    ~PermissionOverrideScope();
    PermissionOverrideScope(const PermissionOverrideScope&) = delete;
    PermissionOverrideScope& operator=(const PermissionOverrideScope&) = delete;

    /// False when the capabilities could not be read or set (errno was noted in error()).
    bool ok() const { return m_ok; }
    int error() const { return m_error; }

private:
    __user_cap_data_struct m_saved[_LINUX_CAPABILITY_U32S_3] = {};
    bool m_ok = false;
    int m_error = 0;
};

} // namespace maintest
