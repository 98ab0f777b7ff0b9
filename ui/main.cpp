// The desktop program: the single-instance guard and the main dialog.

#include "ui/CZuzozavApp.h"

#include <QApplication>

#include <clocale>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zuzozav"));
    QApplication::setDesktopFileName(QStringLiteral("zuzozav"));

    // QApplication has taken its own options out of argv; what is left are the paths that
    // the launcher passes (files dropped on it, or given on the command line), kept as bytes.
    std::vector<std::string> args(argv + 1, argv + argc);
    zuzozav::CZuzozavApp app(std::move(args), zuzozav::InstanceLock::DefaultPath());
    return app.InitInstance();
}
