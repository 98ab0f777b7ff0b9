// The desktop program as a native Wayland client: this test starts a weston compositor of its
// own on its headless backend, in a private runtime folder, and opens the real dialogs on it
// with Qt's Wayland plugin (no offscreen platform, no X server, no user session). The main
// dialog maps, Options and Help open and close through their buttons, a drop delivered to the
// window is catalogued, Exit ends the program's start routine with status 0, and the built
// program shows its window there and ends on SIGTERM, leaving no process behind. The Find
// window opens from its button there and searches the library as text is typed.
// Where weston or Qt's Wayland plugin is not installed, every test is skipped with the reason.

#include "library/CatalogueLibrary.h"
#include "library/LibraryTestRecords.h"
#include "support/IsolatedEnvironment.h"
#include "support/MainDialogHarness.h"
#include "support/ModalScript.h"
#include "support/WestonCompositor.h"
#include "ui/COptionsDlg.h"
#include "ui/CZuzozavApp.h"
#include "ui/CZuzozavDlg.h"
#include "ui/FindWindow.h"
#include "ui/TemplateDialog.h"
#include "ui/help/HelpViewer.h"
#include "ui/help/HelpWindow.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zuzozav;
using maintest::MainDialogHarness;
using maintest::ModalScript;
using waylandtest::WestonCompositor;

namespace {

// Set by main(): the compositor the tests run on, or why there is none.
WestonCompositor* g_compositor = nullptr;
QString g_skipReason;

const QString kTitle = QStringLiteral("Zevuzov Uvozuvi");

bool Idle(MainDialogHarness& h) {
    return !h.dialog().isRunActive() && !h.dialog().sortWorker().isRunning();
}

// Drops data on the window at a point of its own, as the Wayland plugin delivers a drop:
// to the window, whose widget under the point passes it to the one that takes drops.
bool DropOnWindow(QWindow* window, QPoint at, const QMimeData& data) {
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

// The live processes whose parent is pid (zombies, which have ended, are not counted).
QList<pid_t> ChildrenOf(pid_t pid) {
    QList<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t child = static_cast<pid_t>(entry.toInt(&number));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold spaces, so read after its ')'.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z" && fields[1].toInt() == pid) {
            children.append(child);
        }
    }
    return children;
}

// This test's child processes other than weston, once given up to a few seconds to end;
// zombies among them are reaped. The test is the subreaper of everything it starts, so an
// orphan of the program or of weston is found here.
QList<pid_t> LeftoverProcesses() {
    QList<pid_t> left;
    for (int tenth = 0; tenth < 100; ++tenth) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        left = ChildrenOf(getpid());
        if (g_compositor != nullptr) {
            left.removeAll(g_compositor->pid());
        }
        if (left.isEmpty()) {
            break;
        }
        QTest::qWait(100);
    }
    return left;
}

// The first capture of the last match of pattern in text, or empty.
QString LastCapture(const QString& text, const QString& pattern) {
    QString found;
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext()) {
        found = it.next().captured(1);
    }
    return found;
}

// What the protocol log says a client did after offset: true when a client set the title
// of a toplevel window to title, then attached a buffer to that window's surface and
// committed it, which is what maps a window on a Wayland compositor.
bool LogShowsMappedWindow(const QByteArray& log, qsizetype offset, const QString& title) {
    const QString text = QString::fromUtf8(log.mid(offset));
    const QRegularExpressionMatch named =
        QRegularExpression(
            QStringLiteral(R"(client (\S+) rq xdg_toplevel@(\d+)\.set_title\("%1"\))")
                .arg(QRegularExpression::escape(title)))
            .match(text);
    if (!named.hasMatch()) {
        return false;
    }
    // The toplevel's xdg_surface, and the wl_surface under it, as this client made them.
    const QString client = named.captured(1);
    const QString before = text.left(named.capturedStart());
    const QString prefix = QStringLiteral("client ") + QRegularExpression::escape(client);
    const QString xdgSurface = LastCapture(
        before, prefix +
                    QStringLiteral(R"( rq xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@)") +
                    named.captured(2) + QStringLiteral(R"(\))"));
    if (xdgSurface.isEmpty()) {
        return false;
    }
    const QString surface = LastCapture(
        before, prefix +
                    QStringLiteral(R"( rq xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@)") +
                    xdgSurface + QStringLiteral(R"(, wl_surface@(\d+)\))"));
    if (surface.isEmpty()) {
        return false;
    }
    const QString request =
        QStringLiteral("client ") + client + QStringLiteral(" rq wl_surface@") + surface;
    bool attached = false;
    for (const QStringView line : QStringView(text).mid(named.capturedEnd()).split(u'\n')) {
        if (line.contains(request + QStringLiteral(".attach(wl_buffer@"))) {
            attached = true;
        } else if (attached && line.contains(request + QStringLiteral(".commit()"))) {
            return true;
        }
    }
    return false;
}

} // namespace

class WaylandSessionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void main_dialog_maps_on_the_compositor();
    void options_open_and_close_through_the_button();
    void help_opens_and_closes_through_the_button();
    void drop_on_the_window_is_catalogued_and_exit_closes_it();
    void find_window_maps_and_searches_as_text_is_typed();
    void program_start_ends_with_status_0_on_exit();
    void built_program_shows_its_window_and_ends_on_sigterm();

private:
    static void MakeSmallTree(MainDialogHarness& h);
};

void WaylandSessionTest::MakeSmallTree(MainDialogHarness& h) {
    h.makeFolder(QStringLiteral("Data/Sub"));
    h.makeFile(QStringLiteral("Data/a.txt"), 1);
    h.makeFile(QStringLiteral("Data/b.txt"), 22);
    h.makeFile(QStringLiteral("Data/Sub/c.txt"), 333);
}

void WaylandSessionTest::initTestCase() {
    if (!g_skipReason.isEmpty()) {
        QSKIP(qPrintable(g_skipReason));
    }
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
}

void WaylandSessionTest::main_dialog_maps_on_the_compositor() {
    MainDialogHarness h;
    h.dialog().show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.dialog()));
    QWindow* window = h.dialog().windowHandle();
    QVERIFY(window != nullptr && window->handle() != nullptr);
    QVERIFY(window->isExposed());
    QCOMPARE(window->title(), kTitle);
    // The compositor saw it too: a titled toplevel with a buffer committed.
    QTRY_VERIFY(LogShowsMappedWindow(g_compositor->log(), 0, kTitle));
}

void WaylandSessionTest::options_open_and_close_through_the_button() {
    MainDialogHarness h;
    h.dialog().show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.dialog()));
    ModalScript script(&h.dialog());
    bool exposed = false;
    script.then([&](QWidget* modal) {
        exposed = QTest::qWaitForWindowExposed(modal);
        // Cancel, button 2 of the template.
        QTest::mouseClick(static_cast<TemplateDialog*>(modal)->controlAs<QPushButton>(2),
                          Qt::LeftButton);
    });
    QTest::mouseClick(h.button("optionsButton"), Qt::LeftButton);
    QTRY_VERIFY(script.finished());
    QCOMPARE(script.windows(), QStringList{"zuzozav::COptionsDlg"});
    QVERIFY(exposed);
    QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(h.dialog().isVisible());
    QVERIFY(h.button("optionsButton")->isEnabled()); // the dialog takes commands again
}

void WaylandSessionTest::help_opens_and_closes_through_the_button() {
    if (!QFile::exists(HelpFilePath())) {
        QSKIP("the help file is not built (chmcmd, Debian package fp-utils, is missing)");
    }
    MainDialogHarness h;
    h.dialog().show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.dialog()));
    QTest::mouseClick(h.button("helpButton"), Qt::LeftButton);
    HelpWindow* help = ActiveHelpWindow();
    QVERIFY(help != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QVERIFY(!help->windowTitle().isEmpty());
    const QPointer<HelpWindow> shown(help);
    // As the compositor's close request arrives (xdg_toplevel.close): its keys need keyboard
    // focus, which a compositor without input devices gives no window.
    QVERIFY(help->close());
    QTRY_VERIFY(shown.isNull()); // closed and deleted
    QCOMPARE(ActiveHelpWindow(), nullptr);
    QVERIFY(h.dialog().isVisible());
}

void WaylandSessionTest::drop_on_the_window_is_catalogued_and_exit_closes_it() {
    MainDialogHarness h(QStringLiteral("[Options]\nExportData=0\n"));
    MakeSmallTree(h);
    h.dialog().show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.dialog()));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(h.path(QStringLiteral("Data")))});
    auto* hint = h.dialog().findChild<QLabel*>(QStringLiteral("dropHint"));
    const QPoint at = hint->mapTo(&h.dialog(), hint->rect().center());
    QVERIFY(DropOnWindow(h.dialog().windowHandle(), at, data));
    QTRY_VERIFY(Idle(h));
    const CatalogueState& state = h.dialog().session().state();
    QCOMPARE(state.m_arrFolderRecords.size(), std::size_t{3});
    QCOMPARE(state.m_nFileCount, 3);
    QCOMPARE(state.m_nTotalBytes, std::uint64_t{356});
    QCOMPARE(h.status(), QStringLiteral("Data can now be exported"));

    // Exit asks about the catalogue not yet exported, then closes the window.
    ModalScript script(&h.dialog());
    script.pressInMessageBox(QMessageBox::Yes);
    QTest::mouseClick(h.button("exitButton"), Qt::LeftButton);
    QTRY_VERIFY(script.finished());
    QTRY_VERIFY(!h.dialog().isVisible());
    QCOMPARE(script.windows(), QStringList{"QMessageBox"});
}

void WaylandSessionTest::find_window_maps_and_searches_as_text_is_typed() {
    const std::string libraryPath = CatalogueLibrary::DefaultPath();
    QVERIFY(CatalogueLibrary::CreateFolderOf(libraryPath));
    {
        CatalogueLibrary library(libraryPath, CatalogueLibrary::Access::Write);
        library.add({zuzozav::test::TestAddition(
            {{"/media/cd/IMG_2041.jpg", FileType::File, 2041, 1600000000, "CD01-03"},
             {"/media/cd/notes.txt", FileType::File, 12, 1600000000, "CD01-03"}},
            true, "/media/cd")});
    }
    MainDialogHarness h;
    h.dialog().show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.dialog()));
    const qsizetype logBefore = g_compositor->log().size();
    QTest::mouseClick(h.button("findButton"), Qt::LeftButton);
    FindWindow* find = h.dialog().findWindow();
    QVERIFY(find != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(find));
    QTRY_VERIFY(LogShowsMappedWindow(g_compositor->log(), logBefore, find->windowTitle()));

    // Text goes into the field as typing puts it there, piece by piece: key events would
    // reach Qt's Wayland input code, which a compositor without input devices leaves
    // without a device (it crashes in QLineEdit's key handling).
    QSignalSpy shown(find, &FindWindow::resultsShown);
    auto* pattern = find->findChild<QLineEdit*>(QStringLiteral("findPattern"));
    for (const QString& piece :
         {QStringLiteral("i"), QStringLiteral("mg_"), QStringLiteral("20")}) {
        pattern->insert(piece);
    }
    QTRY_VERIFY(!shown.isEmpty() && shown.last().at(0).toULongLong() == find->generation());
    QCOMPARE(find->results()->rowCount(), 1);
    QCOMPARE(find->results()->index(0, FindWindow::ColumnCatalogue).data().toString(),
             QStringLiteral("CD01-03"));
    QCOMPARE(find->results()->index(0, FindWindow::ColumnName).data().toString(),
             QStringLiteral("IMG_2041.jpg"));
    QVERIFY(find->close());
    QVERIFY(h.dialog().isVisible());
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile::remove(QString::fromStdString(libraryPath) + QLatin1String(suffix));
    }
}

void WaylandSessionTest::program_start_ends_with_status_0_on_exit() {
    // The start routine of the program, as main() runs it: lock, help file, main dialog.
    QTemporaryDir folder;
    ModalScript script;
    bool exposed = false;
    script.then([&](QWidget* modal) {
        exposed =
            qobject_cast<CZuzozavDlg*>(modal) != nullptr && QTest::qWaitForWindowExposed(modal);
        QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("exitButton")),
                          Qt::LeftButton);
    });
    CZuzozavApp app({},
                    QFile::encodeName(folder.filePath(QStringLiteral("Zuzozav"))).toStdString());
    QCOMPARE(app.InitInstance(), 0);
    QVERIFY(script.finished());
    QVERIFY(exposed);
}

void WaylandSessionTest::built_program_shows_its_window_and_ends_on_sigterm() {
    QTemporaryDir home;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), g_compositor->socketName());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const qsizetype logStart = g_compositor->log().size();
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZUZOZAV_PROGRAM), {});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(process.state() != QProcess::Running ||
                                 LogShowsMappedWindow(g_compositor->log(), logStart, kTitle),
                             60000);
    QVERIFY2(process.state() == QProcess::Running, process.readAllStandardError().constData());
    process.terminate();
    QVERIFY(process.waitForFinished(60000));
    // SIGTERM ends the program by the signal itself, after its own clean-up.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.exitCode(), int{SIGTERM});
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(!err.contains("cannot open a window"), err.constData());
    QCOMPARE(LeftoverProcesses(), QList<pid_t>());
}

int main(int argc, char** argv) {
    const zuzozav::test::IsolatedEnvironment environment;
    std::setlocale(LC_ALL, "");
    // Whatever the program or weston leave running is reparented here and found.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    WestonCompositor compositor;
    g_skipReason = WestonCompositor::MissingPart();
    if (g_skipReason.isEmpty()) {
        const QString runtime = QString::fromStdString(environment.root() + "/run");
        if (!compositor.Start(runtime)) {
            std::fprintf(stderr, "%s\n", qPrintable(compositor.error()));
            return 1;
        }
        g_compositor = &compositor;
        qputenv("QT_QPA_PLATFORM", "wayland");
        qputenv("WAYLAND_DISPLAY", compositor.socketName().toLocal8Bit());
    }
    int status = 0;
    {
        QApplication application(argc, argv);
        WaylandSessionTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    if (g_compositor != nullptr) {
        g_compositor = nullptr;
        if (!compositor.Stop()) {
            std::fprintf(stderr, "FAIL: weston did not end on SIGTERM\n");
            status = 1;
        }
        if (const QList<pid_t> left = LeftoverProcesses(); !left.isEmpty()) {
            std::fprintf(stderr, "FAIL: %lld processes left running after weston ended\n",
                         static_cast<long long>(left.size()));
            status = 1;
        }
    }
    return status;
}

#include "tst_WaylandSession.moc"
