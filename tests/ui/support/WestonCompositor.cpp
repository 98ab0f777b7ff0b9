#include "support/WestonCompositor.h"

#include "support/ChildEnd.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace waylandtest {
namespace {

constexpr int kStartSeconds = 60;
constexpr int kStopSeconds = 30;

void SleepMilliseconds(long ms) {
    const timespec pause{0, ms * 1000000L};
    nanosleep(&pause, nullptr);
}

// True once a client can connect to the socket at path.
bool Answers(const QByteArray& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        close(fd);
        return false;
    }
    std::copy(path.begin(), path.end(), address.sun_path);
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

} // namespace

WestonCompositor::~WestonCompositor() {
    Stop();
}

QString WestonCompositor::MissingPart() {
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty()) {
        return QStringLiteral("weston is not installed (Debian package weston)");
    }
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms"));
    if (platforms.entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files).isEmpty()) {
        return QStringLiteral("Qt's Wayland plugin is not installed (Debian package qt6-wayland)");
    }
    return QString();
}

bool WestonCompositor::Start(const QString& runtimeFolder) {
    m_socket = QStringLiteral("zuzozav-test-wayland");
    m_log = runtimeFolder + QStringLiteral("/weston.log");
    const QByteArray program =
        QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("weston")));
    // The backend by its module name, which weston 10 (Debian 12) needs; no weston.ini, so
    // nothing of the machine's or the user's configuration is read; idle time 0, so the
    // output is never blanked; the "proto" log scope records every client request, which
    // shows from outside what a client put on screen.
    const std::vector<QByteArray> arguments = {
        program,
        "--backend=headless-backend.so",
        "--socket=" + m_socket.toLocal8Bit(),
        "--idle-time=0",
        "--no-config",
        "--log=" + QFile::encodeName(m_log),
        "--logger-scopes=log,proto",
    };
    std::vector<char*> argv;
    for (const QByteArray& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.constData()));
    }
    argv.push_back(nullptr);
    const QByteArray runtime = QFile::encodeName(runtimeFolder);

    m_pid = fork();
    if (m_pid < 0) {
        m_error = QStringLiteral("fork failed");
        return false;
    }
    if (m_pid == 0) {
        // Its own process group, and no terminal input; the runtime folder is the test's.
        setpgid(0, 0);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("WAYLAND_SOCKET");
        unsetenv("DISPLAY");
        execv(argv[0], argv.data());
        _exit(127);
    }
    const QByteArray socketPath = runtime + '/' + m_socket.toLocal8Bit();
    for (int tenth = 0; tenth < kStartSeconds * 10; ++tenth) {
        if (Answers(socketPath)) {
            return true;
        }
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            m_error = QStringLiteral("weston ended at start:\n") + QString::fromLocal8Bit(log());
            return false;
        }
        SleepMilliseconds(100);
    }
    m_error = QStringLiteral("weston's socket did not answer:\n") + QString::fromLocal8Bit(log());
    Stop();
    return false;
}

bool WestonCompositor::Stop() {
    if (m_pid <= 0) {
        return true;
    }
    const pid_t pid = m_pid;
    m_pid = -1;
    kill(pid, SIGTERM);
    if (zuzozav::test::ChildEnded(pid, kStopSeconds)) {
        return true;
    }
    kill(-pid, SIGKILL); // weston's group: itself and the clients it started
    waitpid(pid, nullptr, 0);
    return false;
}

QByteArray WestonCompositor::log() const {
    QFile file(m_log);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace waylandtest
