// The desktop program: its command line, the window system, the single-instance guard and
// the main dialog.

#include "platform/ExitSignals.h"
#include "platform/WriteFailureSignals.h"
#include "ui/CZuzozavApp.h"
#include "ui/DisplayStartGuard.h"
#include "ui/StartCommandLine.h"

#include <QApplication>

#include <clocale>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before any thread: an interrupted export leaves no new file beside its target.
    zuzozav::ExitSignals::InstallHandlers();
    zuzozav::WriteFailureSignals::Ignore();
    std::setlocale(LC_ALL, "");

    // --help, --version, usage errors and missing PATHs are answered before any window
    // system is opened, so they work without a display.
    const zuzozav::StartCommandLine commandLine({argv, argv + argc});
    if (const std::optional<int> status = commandLine.AnswerWithoutWindow(stdout, stderr)) {
        return *status;
    }

    // QApplication gets the program's name and Qt's own options only; the PATHs stay ours.
    std::vector<std::string> qtArguments = commandLine.qtArguments();
    std::vector<char*> qtArgv;
    for (std::string& argument : qtArguments) {
        qtArgv.push_back(argument.data());
    }
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArguments.size());
    std::unique_ptr<QApplication> application;
    {
        const zuzozav::DisplayStartGuard guard(commandLine.platform());
        application = std::make_unique<QApplication>(qtArgc, qtArgv.data());
    }
    QApplication::setApplicationName(QStringLiteral("zuzozav"));
    QApplication::setDesktopFileName(QStringLiteral("zuzozav"));

    zuzozav::CZuzozavApp app(commandLine.paths(), zuzozav::InstanceLock::DefaultPath());
    return app.InitInstance();
}
