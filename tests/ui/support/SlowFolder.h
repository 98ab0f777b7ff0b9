#pragma once

// A folder seen through the slow file system (zuzozav_slowfs: a read-only FUSE passthrough
// that waits a fixed time before it answers every request, as a share far away or a disk
// that does not wake does), mounted for one test and unmounted after it. Requests still
// waiting when it is unmounted fail (ENOTCONN), so nothing the test leaves waiting lasts.

#include <QString>

#include <sys/types.h>

namespace slowtest {

class SlowFolder {
public:
    SlowFolder() = default;
    /// Unmounts.
    ~SlowFolder();
    SlowFolder(const SlowFolder&) = delete;
    SlowFolder& operator=(const SlowFolder&) = delete;

    /// Why no slow folder can be mounted here (the program was not built, no /dev/fuse to
    /// open), or empty.
    static QString WhyUnavailable();

    /// Mounts source on mountPoint (an empty folder), every request waiting delayMs.
    /// False, with error() saying why, when the mount does not come up.
    bool Mount(const QString& source, const QString& mountPoint, int delayMs);
    /// Ends the file system and removes the mount. False when it had to be forced.
    bool Unmount();

    QString error() const { return m_error; }

private:
    bool mounted() const;

    pid_t m_pid = -1;
    QString m_mountPoint;
    QString m_error;
};

} // namespace slowtest
