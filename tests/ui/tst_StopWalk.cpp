// Stopping a walk of a slow share. A folder seen through a file system that waits before it
// answers every request (SlowFolder) is dropped on the window and stopped by Escape, by the
// Exit button and by closing the window as a window manager does: each asks "Stop
// cataloguing?" first; No lets the walk go on, Yes undoes the drop (what the earlier drop left
// stays, unsaved as it was), the status says "Stopped" and the window takes drops again, and a
// close then ends the program without another question. The requests the file system is still
// answering are not waited for, whether the walk is among the share's entries or still looks
// the dropped folder up (the walk would otherwise take many seconds more); no time is
// measured here (bench/ does). Run twice: offscreen, and on a real X server
// (ui.tst_StopWalk_x). Skipped, saying why, where no FUSE file system can be mounted.

#include "support/MainDialogHarness.h"
#include "support/ModalScript.h"
#include "support/SlowFolder.h"
#include "support/UiTestMain.h"
#include "ui/CZuzozavDlg.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

using namespace zuzozav;
using maintest::MainDialogHarness;
using maintest::ModalScript;
using slowtest::SlowFolder;

namespace {

// Long enough that the walk of the small tree takes seconds, short enough that the file
// system ends at once when unmounted; for a stop while the dropped path is still looked up,
// long enough that its look-up is surely under way.
constexpr int kDelayMs = 100;
constexpr int kLookUpDelayMs = 1000;

const QString kStopQuestion = QStringLiteral("Stop cataloguing?");

bool Idle(MainDialogHarness& h) {
    return !h.dialog().isRunActive() && !h.dialog().sortWorker().isRunning();
}

// Asks the window to stop from inside the walk, which holds the test's thread and handles
// the window's events as it goes: once while the walk has just begun (answered No), then
// again, once it reads the share's entries unless atOnce (answered Yes). It notes whether the
// walk went on after No, and the status when it asked the second time.
class StopAsker : public QObject {
public:
    StopAsker(MainDialogHarness& h, const ModalScript& script, bool atOnce,
              std::function<void()> ask)
        : m_h(h), m_script(script), m_atOnce(atOnce), m_ask(std::move(ask)) {
        connect(&m_timer, &QTimer::timeout, this, &StopAsker::look);
        m_timer.start(10);
    }

    int asked() const { return m_asked; }
    bool wentOnAfterNo() const { return m_wentOnAfterNo; }
    const QString& statusAsked() const { return m_statusAsked; }

private:
    int answered() const {
        return static_cast<int>(m_script.messages().filter(kStopQuestion).size());
    }

    void look() {
        CZuzozavDlg& dialog = m_h.dialog();
        if (m_asking || m_asked == 2 || answered() < m_asked || !dialog.canStop() ||
            dialog.session().state().m_bBusy != 1) {
            return;
        }
        if (m_asked == 1) {
            m_wentOnAfterNo = !dialog.session().state().m_stop.requested();
            if (!m_atOnce && !m_h.status().startsWith(QStringLiteral("Processing file"))) {
                return; // the second time, the walk is among the share's entries
            }
            m_statusAsked = m_h.status();
        }
        ++m_asked;
        m_asking = true;
        m_ask(); // returns once answered, or (Exit) once the close is on its way
        m_asking = false;
    }

    MainDialogHarness& m_h;
    const ModalScript& m_script;
    bool m_atOnce;
    std::function<void()> m_ask;
    QString m_statusAsked;
    QTimer m_timer;
    int m_asked = 0;
    bool m_asking = false;
    bool m_wentOnAfterNo = false;
};

} // namespace

class StopWalkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void walk_of_a_slow_share_stops_when_asked_data();
    void walk_of_a_slow_share_stops_when_asked();
};

void StopWalkTest::initTestCase() {
    if (const QString reason = SlowFolder::WhyUnavailable(); !reason.isEmpty()) {
        QSKIP(qPrintable(reason));
    }
}

void StopWalkTest::walk_of_a_slow_share_stops_when_asked_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("whileLookingUp"); // the share's first request not answered yet
    QTest::newRow("Escape") << "Escape" << false;
    QTest::newRow("Exit") << "Exit" << false;
    QTest::newRow("close") << "close" << false;
    QTest::newRow("Escape, while the share is looked up") << "Escape" << true;
}

void StopWalkTest::walk_of_a_slow_share_stops_when_asked() {
    QFETCH(QString, how);
    QFETCH(bool, whileLookingUp);
    const QTemporaryDir source;
    for (const char* folder : {"Share/A", "Share/B", "Share/C"}) {
        QVERIFY(QDir().mkpath(source.filePath(QLatin1String(folder))));
        for (const char* file : {"/1.txt", "/2.txt", "/3.txt"}) {
            QFile entry(source.filePath(QLatin1String(folder) + QLatin1String(file)));
            QVERIFY(entry.open(QIODevice::WriteOnly));
        }
    }
    const QTemporaryDir mountPoint;
    SlowFolder share;
    if (!share.Mount(source.path(), mountPoint.path(),
                     whileLookingUp ? kLookUpDelayMs : kDelayMs)) {
        QSKIP(qPrintable(share.error()));
    }

    MainDialogHarness h(QStringLiteral("[Options]\nExportData=0\nAutoView=0\n"));
    h.makeFolder(QStringLiteral("Local"));
    h.makeFile(QStringLiteral("Local/a.txt"), 1);
    h.dialog().show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.dialog()));
    // An earlier drop, whole and not exported: a stopped drop leaves it as it was.
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Local"))}).dropAccepted);
    QTRY_VERIFY(Idle(h));
    QCOMPARE(h.status(), QStringLiteral("Data can now be exported"));
    const std::size_t earlierRecords = h.dialog().session().state().m_arrFolderRecords.size();

    ModalScript script(&h.dialog());
    script.pressInMessageBox(QMessageBox::Yes); // "You have unsaved data!  Overwrite?"
    script.pressInMessageBox(QMessageBox::No);  // the first "Stop cataloguing?"
    script.pressInMessageBox(QMessageBox::Yes); // the second
    QSignalSpy finished(&h.dialog(), &QDialog::finished);
    const StopAsker asker(h, script, whileLookingUp, [&] {
        if (how == QLatin1String("Escape")) {
            QTest::keyClick(&h.dialog(), Qt::Key_Escape);
        } else if (how == QLatin1String("Exit")) {
            QTest::mouseClick(h.button("exitButton"), Qt::LeftButton);
        } else {
            // What the window system's close (the title bar's button, Alt+F4) delivers.
            QCloseEvent close;
            QApplication::sendEvent(h.dialog().windowHandle(), &close);
        }
    });
    QVERIFY(h.dropFiles({mountPoint.filePath(QStringLiteral("Share"))}).dropAccepted);
    QTRY_VERIFY(asker.asked() == 2 && script.finished() && Idle(h));

    QVERIFY(asker.wentOnAfterNo());
    QCOMPARE(asker.statusAsked().startsWith(QStringLiteral("Processing file")), !whileLookingUp);
    QCOMPARE(
        script.messages().filter(kStopQuestion),
        QStringList(
            2, QStringLiteral("Zuzozav|Stop cataloguing?|%1").arg(int(QMessageBox::Question))));
    QCOMPARE(h.status(), QStringLiteral("Stopped"));
    const CatalogueState& state = h.dialog().session().state();
    QCOMPARE(state.m_arrFolderRecords.size(), earlierRecords);
    QCOMPARE(state.m_bSaved, 0);
    QVERIFY(h.button("exportButton")->isEnabled());
    QCOMPARE(finished.count(), how == QLatin1String("Escape") ? 0 : 1);
    if (how == QLatin1String("Escape")) {
        QVERIFY(h.dialog().CanAcceptDrop());
    }
}

ZUZOZAV_UI_TEST_MAIN(StopWalkTest)
#include "tst_StopWalk.moc"
