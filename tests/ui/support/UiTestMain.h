#pragma once

// The main() of a desktop test: an environment of its own (fresh home and XDG folders, no
// display or desktop session, the offscreen platform, C.UTF-8, UTC as a POSIX rule; see
// IsolatedEnvironment), so that dates in export files are known and nothing of the machine's
// or the user's settings leaks in, then the QTest run.
//
// Run with ZUZOZAV_UI_TEST_ON_XVFB=1 in its environment, the same program runs its tests on
// a real X server of its own (XvfbServer) through Qt's xcb plugin instead; where none can be
// started it says why on a line beginning "SKIP" and ends with status 0, and ctest counts it
// as skipped.

#include "support/IsolatedEnvironment.h"

#include <QApplication>
#include <QTest>

#include "support/XvfbServer.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace xtest {

/// Starts the X server and points Qt at it; false, having said why, when there is none.
inline bool UseOwnXServer(XvfbServer& server) {
    QString reason = XvfbServer::MissingPart();
    if (reason.isEmpty() && !server.Start()) {
        reason = QStringLiteral("Xvfb could not be started: ") + server.error();
    }
    if (!reason.isEmpty()) {
        std::printf("SKIP   : no real X server for this test: %s\n", qPrintable(reason));
        return false;
    }
    qputenv("DISPLAY", server.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // No session bus, as on a machine without one: with a display and no bus address,
    // libdbus would start a bus of its own on the test's X server.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + qgetenv("XDG_RUNTIME_DIR") + "/no-bus");
    return true;
}

} // namespace xtest


#define ZUZOZAV_UI_TEST_MAIN(TestClass)                                                            \
    int main(int argc, char** argv) {                                                              \
        /* Read before the environment is made afresh. */                                          \
        const bool onXvfb = std::getenv("ZUZOZAV_UI_TEST_ON_XVFB") != nullptr;                     \
        const zuzozav::test::IsolatedEnvironment environment;                                      \
        std::setlocale(LC_ALL, "");                                                                \
        xtest::XvfbServer server;                                                                  \
        if (onXvfb && !xtest::UseOwnXServer(server)) {                                             \
            return 0;                                                                              \
        }                                                                                          \
        int status = 0;                                                                            \
        {                                                                                          \
            QApplication application(argc, argv);                                                  \
            TestClass test;                                                                        \
            status = QTest::qExec(&test, argc, argv);                                              \
        }                                                                                          \
        return status;                                                                             \
    }
