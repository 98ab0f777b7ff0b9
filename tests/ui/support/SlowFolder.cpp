#include "support/SlowFolder.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace slowtest {
namespace {

constexpr int kMountSeconds = 20;
constexpr int kStopSeconds = 10;

void SleepTenth() {
    const timespec pause{0, 100 * 1000000L};
    nanosleep(&pause, nullptr);
}

// The mount points of this process's mount namespace, as the kernel lists them (read without
// asking the mount itself, which may be slow).
QList<QByteArray> MountPoints() {
    QFile file(QStringLiteral("/proc/self/mounts"));
    QList<QByteArray> points;
    if (!file.open(QIODevice::ReadOnly)) {
        return points;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 1) {
            points.append(fields[1]);
        }
    }
    return points;
}

} // namespace

SlowFolder::~SlowFolder() {
    Unmount();
}

QString SlowFolder::WhyUnavailable() {
#ifndef ZUZOZAV_SLOWFS
    return QStringLiteral("the slow file system was not built (Debian package libfuse3-dev)");
#else
    if (!QFile::exists(QStringLiteral(ZUZOZAV_SLOWFS))) {
        return QStringLiteral("the slow file system %1 is missing").arg(ZUZOZAV_SLOWFS);
    }
    const int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return QStringLiteral("/dev/fuse cannot be opened: %1").arg(strerror(errno));
    }
    close(fd);
    return QString();
#endif
}

bool SlowFolder::mounted() const {
    return MountPoints().contains(QFile::encodeName(m_mountPoint));
}

bool SlowFolder::Mount(const QString& source, const QString& mountPoint, int delayMs) {
#ifndef ZUZOZAV_SLOWFS
    (void)source;
    (void)mountPoint;
    (void)delayMs;
    m_error = WhyUnavailable();
    return false;
#else
    m_mountPoint = mountPoint;
    const std::vector<QByteArray> arguments = {
        ZUZOZAV_SLOWFS,
        QFile::encodeName(source),
        QFile::encodeName(mountPoint),
        "--delay-us",
        QByteArray::number(static_cast<qint64>(delayMs) * 1000),
        "-f", // in the foreground: this is its process, ended by Unmount
        "-o",
        "max_threads=16",
    };
    std::vector<char*> argv;
    for (const QByteArray& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.constData()));
    }
    argv.push_back(nullptr);
    // Its environment, but for leak checks in a sanitizer build: ended by a signal while
    // the folders it was asked to open are still open, it leaves them, as it should.
    std::vector<QByteArray> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "ASAN_OPTIONS=", 13) != 0) {
            environment.emplace_back(*variable);
        }
    }
    environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp;
    for (QByteArray& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    m_pid = fork();
    if (m_pid < 0) {
        m_error = QStringLiteral("fork failed");
        return false;
    }
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // ends with the test, however it ends
        setpgid(0, 0);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    for (int tenth = 0; tenth < kMountSeconds * 10; ++tenth) {
        if (mounted()) {
            return true;
        }
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_error = QStringLiteral("the slow file system could not be mounted (status %1): "
                                     "mounting FUSE file systems is not allowed here")
                          .arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            return false;
        }
        SleepTenth();
    }
    m_error = QStringLiteral("the slow file system was not mounted within %1 s").arg(kMountSeconds);
    Unmount();
    return false;
#endif
}

bool SlowFolder::Unmount() {
    if (m_pid <= 0) {
        return true;
    }
    const pid_t pid = m_pid;
    m_pid = -1;
    // SIGTERM has it unmount and end; the requests still waiting then fail.
    kill(pid, SIGTERM);
    bool ended = false;
    for (int tenth = 0; tenth < kStopSeconds * 10 && !ended; ++tenth) {
        ended = waitpid(pid, nullptr, WNOHANG) == pid;
        if (!ended) {
            SleepTenth();
        }
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (mounted()) {
        // Killed, or its unmount refused: detach the mount, which fails what still waits.
        umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
    }
    return ended;
}

} // namespace slowtest
