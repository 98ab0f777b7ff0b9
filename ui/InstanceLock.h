#pragma once

#include <string>

namespace zuzozav {

/// The marker of a running instance: an exclusive flock on a lock file, held for as long as
/// the object (normally: the process) lives. The kernel drops the lock when the process
/// ends, however it ends, so a crashed instance never blocks the next start.
class InstanceLock {
public:
    /// The outcome of TryLock.
    enum class Result {
        Acquired,      ///< this is the first instance; the lock is held until destruction
        HeldElsewhere, ///< another open of the lock file holds it: an instance runs
        Unavailable,   ///< the lock file could not be made or locked; no check is possible
    };

    /// A lock on the file at path (not yet taken).
    explicit InstanceLock(std::string path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    /// Takes the lock without waiting. Calling it again once acquired answers Acquired.
    Result TryLock();
    /// Gives the lock up (also done by the destructor).
    void Release();

    bool isHeld() const { return m_fd >= 0; }
    const std::string& path() const { return m_path; }

    /// "Zuzozav" in $XDG_RUNTIME_DIR when that is set to an absolute path, else in the
    /// private folder /tmp/zuzozav-UID (made with mode 0700 when missing). Empty when no
    /// safe folder is available.
    static std::string DefaultPath();
    /// Makes folder (mode 0700) when it is missing; returns it when it is a real folder of
    /// this user that no one else can write to, else an empty text.
    static std::string PrivateFolder(const std::string& folder);

private:
    std::string m_path;
    int m_fd = -1;
};

} // namespace zuzozav
