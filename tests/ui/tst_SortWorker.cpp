// The sort worker and the states of the catalogue as the main dialog shows them: Empty,
// Working, Sorting and Holding data, with the commands each one enables; the spinner; the
// 2000 ms rule; and a dialog that, while the worker runs, asks before it stops the sort and
// ends only once the worker has.

#include "platform/ExitSignals.h"
#include "session/CatalogueSession.h"
#include "support/MainDialogHarness.h"
#include "support/ModalScript.h"
#include "support/UiTestMain.h"
#include "ui/CZuzozavDlg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <pthread.h>

using namespace zuzozav;
using maintest::MainDialogHarness;
using maintest::ModalScript;

class SortWorkerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // First: the spinner index is still the one of a fresh process.
    void spinner_starts_at_slash_and_cycles();
    void state_table_data();
    void state_table();
    void sorting_asks_before_it_is_stopped_data();
    void sorting_asks_before_it_is_stopped();
    void spinner_continues_across_sorts();
    void quick_sort_waits_the_full_minimum();
    void sort_thread_leaves_the_exit_signals_to_the_main_thread();
    void empty_record_list_completes_as_usual();
    void completion_exports_at_once_when_export_data_is_on();
    void renders_sorting_to_png();
};

namespace {

const QString kListingOff = QStringLiteral("[Options]\nExportData=0\n");

// The flags and the enabled commands of one catalogue state.
struct StateView {
    int busy;
    int saved;
    int accepting;
    bool exportEnabled;
    bool othersEnabled; // Options, View Log, About and the window-menu About item
    bool exitEnabled;
    bool helpEnabled;

    bool operator==(const StateView&) const = default;
};

StateView Observe(MainDialogHarness& h) {
    const CatalogueState& state = h.dialog().session().state();
    bool others = true;
    bool anyOther = false;
    for (const char* name : {"optionsButton", "viewLogButton", "aboutButton"}) {
        others = others && h.button(name)->isEnabled();
        anyOther = anyOther || h.button(name)->isEnabled();
    }
    const bool menu = h.dialog().actions().first()->isEnabled();
    if (others != anyOther || menu != others) {
        qWarning("the commands are partly enabled");
    }
    return {state.m_bBusy,
            state.m_bSaved,
            state.m_bAcceptingDrops,
            h.button("exportButton")->isEnabled(),
            others && menu,
            h.button("exitButton")->isEnabled(),
            h.button("helpButton")->isEnabled()};
}

QString Describe(const StateView& v) {
    return QStringLiteral("busy %1 saved %2 accepting %3 export %4 others %5 exit %6 help %7")
        .arg(v.busy)
        .arg(v.saved)
        .arg(v.accepting)
        .arg(v.exportEnabled)
        .arg(v.othersEnabled)
        .arg(v.exitEnabled)
        .arg(v.helpEnabled);
}

bool Idle(MainDialogHarness& h) {
    return !h.dialog().isRunActive() && !h.dialog().sortWorker().isRunning();
}

void MakeTree(MainDialogHarness& h) {
    h.makeFolder(QStringLiteral("Data/Empty"));
    h.makeFile(QStringLiteral("Data/a.txt"), 10);
}

} // namespace

void SortWorkerTest::spinner_starts_at_slash_and_cycles() {
    QCOMPARE(SortWorker::spinnerIndex(), -1);
    MainDialogHarness h;
    const QStringList expected = {"Sorting: /", "Sorting: -", "Sorting: \\",
                                  "Sorting: |", "Sorting: /", "Sorting: -"};
    QStringList shown;
    for (int i = 0; i < expected.size(); ++i) {
        h.dialog().sortWorker().OnTimer();
        shown << h.status();
        QCOMPARE(QString::fromStdString(h.dialog().session().state().m_strStatus), shown.last());
    }
    QCOMPARE(shown, expected);
    QCOMPARE(SortWorker::spinnerIndex(), 1);
}

void SortWorkerTest::state_table_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("expected");
    // While work goes on the commands are locked, but for Help and for Exit, which asks
    // whether to stop it.
    QTest::newRow("Empty") << "Empty" << Describe({0, 1, 1, false, true, true, true});
    QTest::newRow("Working") << "Working" << Describe({1, 1, 1, false, false, true, true});
    QTest::newRow("Sorting") << "Sorting" << Describe({1, 0, 0, false, false, true, true});
    QTest::newRow("Holding data") << "Holding data" << Describe({0, 0, 1, true, true, true, true});
    QTest::newRow("Empty after export")
        << "Exported" << Describe({0, 1, 1, false, true, true, true});
}

void SortWorkerTest::state_table() {
    QFETCH(QString, state);
    QFETCH(QString, expected);
    // Empty folders count: "No files to process!" shows while the run is Working.
    const QString options = state == QLatin1String("Working")
                                ? QStringLiteral("[Options]\nExportData=0\nExcludeEmptyFolders=1\n")
                                : kListingOff + QStringLiteral("AutoView=0\n");
    MainDialogHarness h(options);
    MakeTree(h);
    h.dialog().open();
    ModalScript script(&h.dialog());
    QString seen;

    if (state == QLatin1String("Empty")) {
        seen = Describe(Observe(h));
    } else if (state == QLatin1String("Working")) {
        script.then([&](QWidget* modal) {
            seen = Describe(Observe(h));
            // The run's wait cursor is lifted while the user is asked something.
            QCOMPARE(h.dialog().prompts().waitCursorDepth(), 1);
            QVERIFY(QApplication::overrideCursor() == nullptr);
            QCOMPARE(ModalScript::Describe(*qobject_cast<QMessageBox*>(modal)),
                     QStringLiteral("Drop Files|No files to process!|%1")
                         .arg(int(QMessageBox::Information)));
            static_cast<QDialog*>(modal)->accept();
        });
        QVERIFY(h.dropFiles({h.path(QStringLiteral("Data/Empty"))}).dropAccepted);
        QTRY_VERIFY(script.finished() && Idle(h));
        // Back to the flags of Empty, the wait cursor gone.
        QCOMPARE(Describe(Observe(h)), Describe({0, 1, 1, false, true, true, true}));
        QVERIFY(QApplication::overrideCursor() == nullptr);
    } else if (state == QLatin1String("Sorting")) {
        h.clock().close();
        QVERIFY(h.dropFiles({h.path(QStringLiteral("Data"))}).dropAccepted);
        QTRY_VERIFY(h.clock().waiting());
        seen = Describe(Observe(h));
        QCOMPARE(h.dialog().prompts().waitCursorDepth(), 1);
        QVERIFY(QApplication::overrideCursor() != nullptr);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QVERIFY(h.status().startsWith(QStringLiteral("Sorting: ")) ||
                h.status().startsWith(QStringLiteral("Processing file: ")));
        h.clock().open();
        QTRY_VERIFY(Idle(h));
        QCOMPARE(h.dialog().prompts().waitCursorDepth(), 0);
    } else {
        QVERIFY(h.dropFiles({h.path(QStringLiteral("Data"))}).dropAccepted);
        QTRY_VERIFY(Idle(h));
        QCOMPARE(h.status(), QStringLiteral("Data can now be exported"));
        if (state == QLatin1String("Exported")) {
            script.saveAs(h.path(QStringLiteral("out.txt")));
            h.button("exportButton")->click();
            QVERIFY(script.finished());
            QTRY_VERIFY(Idle(h)); // the library add, on its own thread
            QCOMPARE(h.status(), QStringLiteral("Idle"));
        }
        seen = Describe(Observe(h));
    }
    QCOMPARE(seen, expected);
}

void SortWorkerTest::sorting_asks_before_it_is_stopped_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("Exit") << "Exit";
    QTest::newRow("close") << "close";
}

void SortWorkerTest::sorting_asks_before_it_is_stopped() {
    QFETCH(QString, how);
    MainDialogHarness h(kListingOff);
    MakeTree(h);
    h.dialog().show();
    QVERIFY(QTest::qWaitForWindowActive(&h.dialog()));
    h.clock().close();
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Data"))}).dropAccepted);
    QTRY_VERIFY(h.clock().waiting());
    QSignalSpy finished(&h.dialog(), &QDialog::finished);
    const auto ask = [&] {
        if (how == QLatin1String("Escape")) {
            QTest::keyClick(&h.dialog(), Qt::Key_Escape);
        } else if (how == QLatin1String("Exit")) {
            QVERIFY(h.button("exitButton")->isEnabled());
            h.button("exitButton")->click();
        } else {
            h.dialog().close();
        }
    };

    // No: the sort goes on, and nothing else is asked.
    ModalScript script(&h.dialog());
    script.pressInMessageBox(QMessageBox::No);
    ask();
    QTRY_VERIFY(script.finished());
    QCOMPARE(script.messages(),
             QStringList{
                 QStringLiteral("Zuzozav|Stop cataloguing?|%1").arg(int(QMessageBox::Question))});
    QVERIFY(h.dialog().sortWorker().isRunning());
    QCOMPARE(finished.count(), 0);

    // Yes: the sort ends without its wait, the drop is undone, the window takes drops again;
    // a close then ends the program, without the unsaved-data question (the drop is gone).
    script.pressInMessageBox(QMessageBox::Yes);
    ask();
    QTRY_VERIFY(script.finished() && Idle(h));
    QCOMPARE(script.messages().size(), 2);
    QCOMPARE(h.status(), QStringLiteral("Stopped"));
    const CatalogueState& state = h.dialog().session().state();
    QVERIFY(state.m_arrFolderRecords.empty());
    QCOMPARE(state.m_bSaved, 1);
    QVERIFY(!h.button("exportButton")->isEnabled());
    QVERIFY(h.dialog().CanAcceptDrop());
    h.clock().open();
    QCOMPARE(finished.count(), how == QLatin1String("Escape") ? 0 : 1);
}

void SortWorkerTest::spinner_continues_across_sorts() {
    MainDialogHarness h(kListingOff);
    MakeTree(h);
    h.dialog().open();
    CatalogueSession& session = h.dialog().session();
    for (int sort = 0; sort < 2; ++sort) {
        h.clock().close();
        const int before = SortWorker::spinnerIndex();
        session.state().m_bSaved = 1; // no overwrite question for the second drop
        session.ProcessDrop({h.path(QStringLiteral("Data")).toStdString()});
        QVERIFY(h.dialog().sortWorker().isRunning());
        QCOMPARE(SortWorker::spinnerIndex(), before); // starting a sort does not reset it
        for (int tick = 1; tick <= 3; ++tick) {
            h.dialog().sortWorker().OnTimer();
            const int index = SortWorker::spinnerIndex();
            QCOMPARE(index, (before + tick) % 4);
            QCOMPARE(h.status().toStdString(), SortWorker::SpinnerText(index));
        }
        h.clock().open();
        QTRY_VERIFY(Idle(h));
    }
}

void SortWorkerTest::quick_sort_waits_the_full_minimum() {
    MainDialogHarness h(kListingOff);
    MakeTree(h);
    h.dialog().open();
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Data"))}).dropAccepted);
    QTRY_VERIFY(Idle(h));
    QCOMPARE(h.clock().sleeps(), std::vector<std::uint32_t>{SortWorker::kMinimumSortMs});
    QCOMPARE(SortWorker::kMinimumSortMs, 2000u);
    QCOMPARE(SortWorker::kSpinnerPeriodMs, 250);
}

void SortWorkerTest::sort_thread_leaves_the_exit_signals_to_the_main_thread() {
    // The worker must not get them blocked from this thread: here they are not.
    const sigset_t exitSignals = ExitSignals::Set();
    sigset_t saved;
    pthread_sigmask(SIG_UNBLOCK, &exitSignals, &saved);
    MainDialogHarness h(kListingOff);
    MakeTree(h);
    h.dialog().open();
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Data"))}).dropAccepted);
    QTRY_VERIFY(Idle(h));
    sigset_t own;
    pthread_sigmask(SIG_SETMASK, &saved, &own);
    // The worker asked for its sleep with the mask it started with.
    QCOMPARE(h.clock().sleeps().size(), std::size_t{1});
    const sigset_t worker = h.clock().sleeperMask();
    for (const int number : ExitSignals::kNumbers) {
        QCOMPARE(sigismember(&worker, number), 1);
        QCOMPARE(sigismember(&own, number), 0);
    }
}

void SortWorkerTest::empty_record_list_completes_as_usual() {
    // A hidden file is skipped: the listing has no record at all, and still sorts.
    MainDialogHarness h(kListingOff);
    h.makeFile(QStringLiteral(".hidden"), 3);
    h.dialog().open();
    QVERIFY(h.dropFiles({h.path(QStringLiteral(".hidden"))}).dropAccepted);
    QTRY_VERIFY(Idle(h));
    QVERIFY(h.dialog().session().state().m_arrFolderRecords.empty());
    QCOMPARE(h.clock().sleeps().size(), std::size_t{1});
    QCOMPARE(h.status(), QStringLiteral("Data can now be exported"));
    QVERIFY(h.button("exportButton")->isEnabled());
}

void SortWorkerTest::completion_exports_at_once_when_export_data_is_on() {
    MainDialogHarness h(QStringLiteral("[Options]\nAutoView=0\n"));
    MakeTree(h);
    h.dialog().open();
    ModalScript script(&h.dialog());
    bool unlockedWhenAsked = false;
    script.then([&](QWidget* modal) {
        // The Save-As dialog opens right after the controls come back.
        unlockedWhenAsked = h.button("exitButton")->isEnabled() &&
                            h.dialog().session().state().m_bAcceptingDrops == 1;
        static_cast<QDialog*>(modal)->reject();
    });
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Data"))}).dropAccepted);
    QTRY_VERIFY(script.finished() && Idle(h));
    QCOMPARE(script.windows(), QStringList{"zuzozav::CMyFileDialog"});
    QVERIFY(unlockedWhenAsked);
    // Cancelled: still holding the data.
    QCOMPARE(h.status(), QStringLiteral("Data can now be exported"));
    QVERIFY(h.button("exportButton")->isEnabled());
}

void SortWorkerTest::renders_sorting_to_png() {
    MainDialogHarness h(kListingOff);
    MakeTree(h);
    h.dialog().show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.dialog()));
    h.clock().close();
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Data"))}).dropAccepted);
    QTRY_VERIFY(h.clock().waiting());
    h.dialog().sortWorker().OnTimer();
    const QString folder = QStringLiteral(ZUZOZAV_TEST_OUTPUT_DIR);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(h.dialog().grab().save(folder + QStringLiteral("/main-dialog-sorting.png")));
    h.clock().open();
    QTRY_VERIFY(Idle(h));
    QVERIFY(h.dialog().grab().save(folder + QStringLiteral("/main-dialog-holding-data.png")));
}

ZUZOZAV_UI_TEST_MAIN(SortWorkerTest)
#include "tst_SortWorker.moc"
