// The desktop program's command line, read before a window system is opened, and the line
// that names why no window could be opened.

#include "support/UiTestMain.h"
#include "ui/DisplayStartGuard.h"
#include "ui/StartCommandLine.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zuzozav;
using Action = StartCommandLine::Action;
using Strings = std::vector<std::string>;

Q_DECLARE_METATYPE(Strings)
Q_DECLARE_METATYPE(Action)

namespace {

// What was written to a temporary stream.
std::string Written(std::FILE* stream) {
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    for (int c; (c = std::fgetc(stream)) != EOF;) {
        text += static_cast<char>(c);
    }
    return text;
}

} // namespace

class StartCommandLineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void arguments_are_sorted_out_data();
    void arguments_are_sorted_out();
    void help_and_version_need_no_window();
    void usage_error_names_the_option();
    void missing_paths_are_each_named();
    void existing_paths_go_on_to_the_window();
    void display_problem_names_what_is_missing_data();
    void display_problem_names_what_is_missing();
    void display_problem_follows_the_session_type_data();
    void display_problem_follows_the_session_type();
};

void StartCommandLineTest::arguments_are_sorted_out_data() {
    QTest::addColumn<Strings>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<Strings>("qt");
    QTest::addColumn<Strings>("paths");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("problem");
    const Strings program{"zuzozav"};
    QTest::newRow("nothing") << Strings{"zuzozav"} << Action::Run << program << Strings{}
                             << QString() << QString();
    QTest::newRow("paths in order") << Strings{"zuzozav", "b", "/a", "-"} << Action::Run << program
                                    << Strings{"b", "/a", "-"} << QString() << QString();
    QTest::newRow("empty argument names nothing")
        << Strings{"zuzozav", "", "a"} << Action::Run << program << Strings{"a"} << QString()
        << QString();
    QTest::newRow("Qt's options go to Qt")
        << Strings{"zuzozav", "-platform", "offscreen", "x",
                   "--style", "fusion",    "-reverse",  "-stylesheet=a.qss"}
        << Action::Run << Strings{"zuzozav", "-platform", "offscreen",        "--style",
                                  "fusion",  "-reverse",  "-stylesheet=a.qss"}
        << Strings{"x"} << QStringLiteral("offscreen") << QString();
    QTest::newRow("last platform counts")
        << Strings{"zuzozav", "--platform", "xcb", "-platform", "minimal"} << Action::Run
        << Strings{"zuzozav", "--platform", "xcb", "-platform", "minimal"} << Strings{}
        << QStringLiteral("minimal") << QString();
    QTest::newRow("after -- everything is a path")
        << Strings{"zuzozav", "--", "--version", "-h", "-platform"} << Action::Run << program
        << Strings{"--version", "-h", "-platform"} << QString() << QString();
    QTest::newRow("-h") << Strings{"zuzozav", "a", "-h"} << Action::ShowHelp << program
                        << Strings{"a"} << QString() << QString();
    QTest::newRow("--help") << Strings{"zuzozav", "--help", "--bogus"} << Action::ShowHelp
                            << program << Strings{} << QString() << QString();
    QTest::newRow("--version") << Strings{"zuzozav", "--version"} << Action::ShowVersion << program
                               << Strings{} << QString() << QString();
    QTest::newRow("unknown long option")
        << Strings{"zuzozav", "--bogus", "--help"} << Action::UsageError << program << Strings{}
        << QString() << QStringLiteral("unknown option: --bogus");
    QTest::newRow("unknown short option")
        << Strings{"zuzozav", "-q"} << Action::UsageError << program << Strings{} << QString()
        << QStringLiteral("unknown option: -q");
    QTest::newRow("Qt option that takes no joined value")
        << Strings{"zuzozav", "-platform=offscreen"} << Action::UsageError << program << Strings{}
        << QString() << QStringLiteral("unknown option: -platform=offscreen");
    QTest::newRow("Qt option without its value")
        << Strings{"zuzozav", "a", "-style"} << Action::UsageError << program << Strings{"a"}
        << QString() << QStringLiteral("option -style needs a value");
}

void StartCommandLineTest::arguments_are_sorted_out() {
    QFETCH(Strings, arguments);
    QFETCH(Action, action);
    QFETCH(Strings, qt);
    QFETCH(Strings, paths);
    QFETCH(QString, platform);
    QFETCH(QString, problem);
    const StartCommandLine commandLine(arguments);
    QCOMPARE(commandLine.action(), action);
    QCOMPARE(commandLine.qtArguments(), qt);
    QCOMPARE(commandLine.paths(), paths);
    QCOMPARE(QString::fromStdString(commandLine.platform()), platform);
    QCOMPARE(QString::fromStdString(commandLine.problem()), problem);
}

void StartCommandLineTest::help_and_version_need_no_window() {
    for (const char* option : {"--help", "--version"}) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const StartCommandLine commandLine({"zuzozav", option, "/no/such/path"});
        QCOMPARE(commandLine.AnswerWithoutWindow(out, err), std::optional<int>(0));
        const std::string text = Written(out);
        QVERIFY2(text.starts_with(option == std::string("--help") ? "Usage: zuzozav"
                                                                  : "zuzozav " ZUZOZAV_VERSION),
                 text.c_str());
        QCOMPARE(Written(err), std::string());
        std::fclose(out);
        std::fclose(err);
    }
}

void StartCommandLineTest::usage_error_names_the_option() {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const StartCommandLine commandLine({"zuzozav", "--bogus"});
    QCOMPARE(commandLine.AnswerWithoutWindow(out, err), std::optional<int>(2));
    QCOMPARE(Written(out), std::string());
    QCOMPARE(Written(err), std::string("zuzozav: unknown option: --bogus\n"
                                       "Try 'zuzozav --help' for more information.\n"));
    std::fclose(out);
    std::fclose(err);
}

void StartCommandLineTest::missing_paths_are_each_named() {
    QTemporaryDir folder;
    const std::string found = folder.path().toStdString();
    const std::string missing = found + "/missing";
    const std::string dangling = found + "/dangling";
    QVERIFY(symlink(missing.c_str(), dangling.c_str()) == 0);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const StartCommandLine commandLine({"zuzozav", missing, found, dangling});
    QCOMPARE(commandLine.AnswerWithoutWindow(out, err), std::optional<int>(3));
    QCOMPARE(Written(err), "zuzozav: no such file or folder: " + missing +
                               "\nzuzozav: no such file or folder: " + dangling + "\n");
    std::fclose(out);
    std::fclose(err);
}

void StartCommandLineTest::existing_paths_go_on_to_the_window() {
    QTemporaryDir folder;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const StartCommandLine commandLine({"zuzozav", folder.path().toStdString(), "/"});
    QCOMPARE(commandLine.AnswerWithoutWindow(out, err), std::nullopt);
    QCOMPARE(Written(out) + Written(err), std::string());
    std::fclose(out);
    std::fclose(err);
}

void StartCommandLineTest::display_problem_names_what_is_missing_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("qtSaid");
    QTest::addColumn<QString>("problem");
    QTest::newRow("no display") << ""
                                << ""
                                << ""
                                << ""
                                << ""
                                << "DISPLAY is not set";
    QTest::newRow("display that cannot be opened") << ""
                                                   << ""
                                                   << ":5"
                                                   << ""
                                                   << "qt.qpa.xcb: could not connect to display :5"
                                                   << "the X display \":5\" cannot be opened";
    QTest::newRow("wayland without compositor") << ""
                                                << "wayland"
                                                << ":0"
                                                << ""
                                                << ""
                                                << "no Wayland compositor answers at \"wayland-0\"";
    QTest::newRow("wayland socket named") << ""
                                          << "wayland-egl"
                                          << ""
                                          << "wayland-7"
                                          << ""
                                          << "no Wayland compositor answers at \"wayland-7\"";
    QTest::newRow("command line before variable") << "xcb"
                                                  << "wayland"
                                                  << ""
                                                  << ""
                                                  << ""
                                                  << "DISPLAY is not set";
    QTest::newRow("each platform tried")
        << ""
        << "wayland;xcb"
        << ""
        << ""
        << ""
        << "no Wayland compositor answers at \"wayland-0\"; DISPLAY is not set";
    QTest::newRow("plugin not installed")
        << ""
        << "wayland"
        << ""
        << ""
        << "Could not find the Qt platform plugin \"wayland\" in \"\""
        << "the Qt platform plugin \"wayland\" is not installed";
    QTest::newRow("other platform with parameters")
        << "eglfs:fb=/dev/fb1"
        << ""
        << ""
        << ""
        << ""
        << "the Qt platform \"eglfs\" could not be started";
}

void StartCommandLineTest::display_problem_names_what_is_missing() {
    QFETCH(QString, argument);
    QFETCH(QString, variable);
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(QString, qtSaid);
    QFETCH(QString, problem);
    const DisplaySetting setting{argument.toStdString(), variable.toStdString(),
                                 display.toStdString(), wayland.toStdString(), ""};
    std::vector<std::string> said;
    if (!qtSaid.isEmpty()) {
        said.push_back(qtSaid.toStdString());
    }
    QCOMPARE(QString::fromStdString(DisplayProblem(setting, said)), problem);
}

void StartCommandLineTest::display_problem_follows_the_session_type_data() {
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("qtSaid");
    QTest::addColumn<QString>("problem");
    QTest::newRow("Wayland session: Wayland, then X11 through XWayland")
        << "wayland"
        << ""
        << ""
        << "no Wayland compositor answers at \"wayland-0\"; DISPLAY is not set";
    QTest::newRow("Wayland session without the plugin")
        << "wayland"
        << ""
        << "Could not find the Qt platform plugin \"wayland\" in \"\""
        << "the Qt platform plugin \"wayland\" is not installed; DISPLAY is not set";
    QTest::newRow("X11 session") << "x11"
                                 << ""
                                 << ""
                                 << "DISPLAY is not set";
    QTest::newRow("text console") << "tty"
                                  << ""
                                  << ""
                                  << "DISPLAY is not set";
    QTest::newRow("platform asked for in a Wayland session") << "wayland"
                                                             << "xcb"
                                                             << ""
                                                             << "DISPLAY is not set";
}

// A Wayland session without a compositor was said to lack only DISPLAY, though Qt had tried
// Wayland first.
void StartCommandLineTest::display_problem_follows_the_session_type() {
    QFETCH(QString, session);
    QFETCH(QString, variable);
    QFETCH(QString, qtSaid);
    QFETCH(QString, problem);
    const DisplaySetting setting{"", variable.toStdString(), "", "", session.toStdString()};
    std::vector<std::string> said;
    if (!qtSaid.isEmpty()) {
        said.push_back(qtSaid.toStdString());
    }
    QCOMPARE(QString::fromStdString(DisplayProblem(setting, said)), problem);
}

ZUZOZAV_UI_TEST_MAIN(StartCommandLineTest)
#include "tst_StartCommandLine.moc"
