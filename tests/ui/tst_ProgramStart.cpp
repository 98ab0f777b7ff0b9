// The built program started as a user would, with a cleared environment: what it answers
// without a window, and how it ends where no window can be opened.

#include "support/UiTestMain.h"
#include "ui/InstanceLock.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(ZUZOZAV_PROGRAM);

struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// Sets the variables given as NAME=value in environment.
void Insert(QProcessEnvironment& environment, const QStringList& variables) {
    for (const QString& variable : variables) {
        const qsizetype equals = variable.indexOf(u'=');
        environment.insert(variable.left(equals), variable.mid(equals + 1));
    }
}

// Runs the program to its end with only the given variables set.
Outcome Run(const QStringList& arguments, const QStringList& variables) {
    QProcessEnvironment environment;
    Insert(environment, variables);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(kProgram, arguments);
    Outcome outcome;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    outcome.status = process.exitCode();
    outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
    return outcome;
}

// True while another process holds the lock file at path.
bool HeldElsewhere(const QString& path) {
    zuzozav::InstanceLock lock(QFile::encodeName(path).toStdString());
    return lock.TryLock() == zuzozav::InstanceLock::Result::HeldElsewhere;
}

// An X display number that nothing on this machine serves.
QString UnusedDisplay() {
    for (int number = 4242;; ++number) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
            return QStringLiteral(":%1").arg(number);
        }
    }
}

// The signals of a process's status line (SigCgt: caught, SigIgn: ignored).
QList<int> SignalsOf(qint64 pid, const QByteArray& field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    QList<int> numbers;
    if (!status.open(QIODevice::ReadOnly)) {
        return numbers;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            const quint64 mask = line.mid(field.size() + 1).trimmed().toULongLong(nullptr, 16);
            for (const int number : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGXFSZ}) {
                if ((mask >> (number - 1)) & 1) {
                    numbers.append(number);
                }
            }
        }
    }
    return numbers;
}

} // namespace

class ProgramStartTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answers_without_a_window_data();
    void answers_without_a_window();
    void no_window_says_why_in_one_line_data();
    void no_window_says_why_in_one_line();
    void offscreen_platform_opens_the_window_data();
    void offscreen_platform_opens_the_window();
    void exit_signals_are_taken_unless_ignored_at_start_data();
    void exit_signals_are_taken_unless_ignored_at_start();

private:
    QTemporaryDir m_folder;
};

void ProgramStartTest::answers_without_a_window_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString missing = m_folder.filePath(QStringLiteral("missing"));
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: zuzozav [OPTION]... [PATH]..."
                            << "";
    QTest::newRow("-h before a missing path")
        << QStringList{"-h", missing} << 0 << "Usage: zuzozav [OPTION]... [PATH]..."
        << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "zuzozav " ZUZOZAV_VERSION << "";
    QTest::newRow("unknown option")
        << QStringList{"--bogus"} << 2 << ""
        << "zuzozav: unknown option: --bogus\nTry 'zuzozav --help' for more information.";
    QTest::newRow("missing path") << QStringList{m_folder.path(), missing} << 3 << ""
                                  << "zuzozav: no such file or folder: " + missing;
    QTest::newRow("--version after --") << QStringList{"--", "--version"} << 3 << ""
                                        << "zuzozav: no such file or folder: --version";
}

void ProgramStartTest::answers_without_a_window() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Outcome outcome = Run(arguments, {QStringLiteral("HOME=") + m_folder.path()});
    QCOMPARE(outcome.status, status);
    QCOMPARE(outcome.err.trimmed(), err);
    if (out.isEmpty()) {
        QCOMPARE(outcome.out, QString());
    } else {
        QVERIFY2(outcome.out.startsWith(out), qPrintable(outcome.out));
        for (const QString& line : outcome.out.split(u'\n')) {
            QVERIFY2(line.size() <= 80, qPrintable(line));
        }
    }
}

void ProgramStartTest::no_window_says_why_in_one_line_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("named");
    const QString runtime = QStringLiteral("XDG_RUNTIME_DIR=") + m_folder.path();
    const QString display = UnusedDisplay();
    QTest::newRow("no display") << QStringList{} << QStringList{} << "DISPLAY is not set";
    QTest::newRow("display that cannot be opened")
        << QStringList{} << QStringList{"DISPLAY=" + display} << display;
    // Whether Qt's Wayland plugin is installed or not, the line names Wayland.
    QTest::newRow("wayland without compositor")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=wayland", runtime} << "ayland";
    QTest::newRow("wayland without runtime folder")
        << QStringList{} << QStringList{"QT_QPA_PLATFORM=wayland"} << "ayland";
    QTest::newRow("wayland asked for on the command line")
        << QStringList{"-platform", "wayland"} << QStringList{runtime, "DISPLAY=" + display}
        << "ayland";
    // Qt tries Wayland, then X11 (XWayland), and the line names both.
    QTest::newRow("Wayland session without compositor or display")
        << QStringList{} << QStringList{"XDG_SESSION_TYPE=wayland", runtime}
        << "; DISPLAY is not set";
    QTest::newRow("with a path") << QStringList{m_folder.path()} << QStringList{}
                                 << "DISPLAY is not set";
}

void ProgramStartTest::no_window_says_why_in_one_line() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, variables);
    QFETCH(QString, named);
    const Outcome outcome = Run(arguments, variables);
    QCOMPARE(outcome.status, 1);
    QCOMPARE(outcome.out, QString());
    QCOMPARE(outcome.err.count(u'\n'), 1);
    QVERIFY2(outcome.err.endsWith(u'\n'), qPrintable(outcome.err));
    QVERIFY2(outcome.err.startsWith(QStringLiteral("zuzozav: cannot open a window: ")),
             qPrintable(outcome.err));
    QVERIFY2(outcome.err.contains(named), qPrintable(outcome.err));
}

void ProgramStartTest::offscreen_platform_opens_the_window_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("variables");
    QTest::newRow("variable") << QStringList{m_folder.path()}
                              << QStringList{"QT_QPA_PLATFORM=offscreen"};
    QTest::newRow("command line") << QStringList{"-platform", "offscreen"} << QStringList{};
}

void ProgramStartTest::offscreen_platform_opens_the_window() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, variables);
    QTemporaryDir home;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    Insert(environment, variables);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(kProgram, arguments);
    QVERIFY(process.waitForStarted());
    // The instance lock is taken once the window system is open, just before the window.
    const QString lock = home.filePath(QStringLiteral("Zuzozav"));
    QTRY_VERIFY_WITH_TIMEOUT(process.state() != QProcess::Running || HeldElsewhere(lock), 60000);
    QCOMPARE(process.state(), QProcess::Running);
    process.terminate();
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(!process.readAllStandardError().contains("cannot open a window"), "start failed");
}

void ProgramStartTest::exit_signals_are_taken_unless_ignored_at_start_data() {
    QTest::addColumn<int>("ignored");
    QTest::addColumn<QList<int>>("caught");
    QTest::newRow("none ignored") << 0 << QList<int>{SIGHUP, SIGINT, SIGTERM};
    QTest::newRow("hang-up ignored (nohup)") << int{SIGHUP} << QList<int>{SIGINT, SIGTERM};
    QTest::newRow("Ctrl-C ignored (background job)") << int{SIGINT} << QList<int>{SIGHUP, SIGTERM};
}

// The desktop program left its new export file behind on Ctrl-C, SIGTERM and SIGHUP: it
// takes them as the command-line program does, and leaves an ignored one ignored.
void ProgramStartTest::exit_signals_are_taken_unless_ignored_at_start() {
    QFETCH(int, ignored);
    QFETCH(QList<int>, caught);
    QTemporaryDir home;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([ignored] {
        for (const int number : {SIGHUP, SIGINT, SIGTERM}) {
            signal(number, number == ignored ? SIG_IGN : SIG_DFL);
        }
    });
    process.start(kProgram, {});
    QVERIFY(process.waitForStarted());
    // The handlers are in place long before the window, whose lock shows it open.
    const QString lock = home.filePath(QStringLiteral("Zuzozav"));
    QTRY_VERIFY_WITH_TIMEOUT(process.state() != QProcess::Running || HeldElsewhere(lock), 60000);
    QCOMPARE(process.state(), QProcess::Running);
    QCOMPARE(SignalsOf(process.processId(), "SigCgt"), caught);
    const QList<int> ignoredNow = SignalsOf(process.processId(), "SigIgn");
    QCOMPARE(ignoredNow.contains(ignored), ignored != 0);
    // A write past the file size limit or into a closed pipe must fail as a write, with
    // its reason shown, rather than kill the program with the export half written.
    QVERIFY(ignoredNow.contains(SIGPIPE));
    QVERIFY(ignoredNow.contains(SIGXFSZ));
    // An ignored signal does not end it; SIGTERM ends it by itself.
    if (ignored != 0) {
        kill(static_cast<pid_t>(process.processId()), ignored);
    }
    kill(static_cast<pid_t>(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.exitCode(), int{SIGTERM});
}

ZUZOZAV_UI_TEST_MAIN(ProgramStartTest)
#include "tst_ProgramStart.moc"
