#pragma once

// An X server of the test's own: Xvfb on a display number it picks itself (-displayfd), one
// 1280 x 800 screen, no TCP, so that a desktop test opens real X windows through Qt's xcb
// plugin on any machine, with no display or session of the user's.

#include <QString>

#include <sys/types.h>

namespace xtest {

class XvfbServer {
public:
    /// The screen the server has, as a laptop's.
    static constexpr int kScreenWidth = 1280;
    static constexpr int kScreenHeight = 800;

    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    /// Why no X window can be opened on this machine (Xvfb or Qt's xcb plugin missing), or
    /// empty when both are installed.
    static QString MissingPart();

    /// Starts Xvfb and waits until it takes connections. False, with error() saying why,
    /// when it does not come up.
    bool Start();
    /// Ends Xvfb with SIGTERM and waits for it. False when it had to be killed.
    bool Stop();

    /// The display, as DISPLAY takes it (":N").
    QString display() const { return m_display; }
    QString error() const { return m_error; }

private:
    pid_t m_pid = -1;
    QString m_display;
    QString m_error;
};

} // namespace xtest
