#pragma once

// A Wayland compositor of the test's own: weston on its headless backend (no screen, no input
// device, no user session), listening in a private runtime folder, so that a desktop test
// can open real Wayland windows on any machine, as root or as a normal user.

#include <QString>

#include <sys/types.h>

namespace waylandtest {

class WestonCompositor {
public:
    WestonCompositor() = default;
    ~WestonCompositor();
    WestonCompositor(const WestonCompositor&) = delete;
    WestonCompositor& operator=(const WestonCompositor&) = delete;

    /// Why no Wayland window can be opened on this machine (weston or Qt's Wayland plugin
    /// missing), or empty when both are installed.
    static QString MissingPart();

    /// Starts weston in runtimeFolder (an existing folder of mode 0700, the clients'
    /// XDG_RUNTIME_DIR) and waits until its socket takes connections. Weston reads no
    /// weston.ini, never blanks its output and logs every protocol request to logPath().
    /// False, with error() saying why, when it does not come up.
    bool Start(const QString& runtimeFolder);

    /// Ends weston with SIGTERM and waits for it. False when it had to be killed.
    bool Stop();

    /// The socket's name, for WAYLAND_DISPLAY.
    QString socketName() const { return m_socket; }
    /// The log file: weston's messages and the protocol requests of every client.
    QString logPath() const { return m_log; }
    QString error() const { return m_error; }
    pid_t pid() const { return m_pid; }

    /// The whole log as written so far.
    QByteArray log() const;

private:
    pid_t m_pid = -1;
    QString m_socket;
    QString m_log;
    QString m_error;
};

} // namespace waylandtest
