// What the main dialog says of a drop that it could not read in full: a real temporary tree
// with a folder that cannot be opened and a folder whose entries cannot be described (read
// with the capabilities that override permissions taken away, so that it holds for root
// too), the count in the status field, each part with its reason in View Log, and the
// export and the processing log exactly as they are without the missing parts.

#include "catalogue/ProcessingLog.h"
#include "session/CatalogueSession.h"
#include "support/MainDialogHarness.h"
#include "support/ModalScript.h"
#include "support/PermissionOverrideScope.h"
#include "support/UiTestMain.h"
#include "ui/CViewLogDlg.h"
#include "ui/CZuzozavDlg.h"
#include "ui/TemplateDialog.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

using namespace zuzozav;
using maintest::MainDialogHarness;
using maintest::ModalScript;
using maintest::PermissionOverrideScope;

namespace {

const QString kThreeUnreadable = QStringLiteral("Unreadable items: 3 - see View Log");

bool Idle(MainDialogHarness& h) {
    return !h.dialog().isRunActive() && !h.dialog().sortWorker().isRunning();
}

/// Data/a.txt, Data/Locked/secret.txt in a folder that cannot be opened (mode 000), and
/// Data/NamesOnly/x.txt and y.txt in a folder whose names can be read but whose entries
/// cannot be described (mode 0444: no search permission). The modes are put back at the end,
/// so that the temporary folder can be removed.
class UnreadableTree {
public:
    explicit UnreadableTree(MainDialogHarness& h) : m_h(h) {
        h.makeFolder(QStringLiteral("Data/Locked"));
        h.makeFolder(QStringLiteral("Data/NamesOnly"));
        h.makeFile(QStringLiteral("Data/a.txt"), 1);
        h.makeFile(QStringLiteral("Data/Locked/secret.txt"), 4);
        h.makeFile(QStringLiteral("Data/NamesOnly/x.txt"), 2);
        h.makeFile(QStringLiteral("Data/NamesOnly/y.txt"), 3);
        for (const char* folder : {"Data/Locked", "Data/NamesOnly", "Data"}) {
            MainDialogHarness::touch(h.path(QLatin1String(folder)));
        }
        chmod(path("Data/Locked").constData(), 0);
        chmod(path("Data/NamesOnly").constData(), 0444);
    }
    ~UnreadableTree() {
        chmod(path("Data/Locked").constData(), 0755);
        chmod(path("Data/NamesOnly").constData(), 0755);
    }
    UnreadableTree(const UnreadableTree&) = delete;
    UnreadableTree& operator=(const UnreadableTree&) = delete;

    QByteArray path(const char* relative) const {
        return QFile::encodeName(m_h.path(QLatin1String(relative)));
    }

    /// Whether the permissions hold for the calling thread (they do not on a file system
    /// that ignores them).
    bool unreadable() const {
        struct stat st;
        DIR* folder = opendir(path("Data/Locked").constData());
        if (folder != nullptr) {
            closedir(folder);
            return false;
        }
        return stat(path("Data/NamesOnly/x.txt").constData(), &st) != 0 && errno == EACCES;
    }

    /// The View Log lines of the three parts, in name order.
    QStringList lines() const {
        const QString reason = QString::fromUtf8(std::strerror(EACCES));
        return {QStringLiteral("Cannot read %1: %2").arg(m_h.path("Data/Locked"), reason),
                QStringLiteral("Cannot read %1: %2").arg(m_h.path("Data/NamesOnly/x.txt"), reason),
                QStringLiteral("Cannot read %1: %2").arg(m_h.path("Data/NamesOnly/y.txt"), reason)};
    }

private:
    MainDialogHarness& m_h;
};

/// Opens View Log and gives the text it shows, or the message box's description.
QString ViewLogText(MainDialogHarness& h) {
    ModalScript script(&h.dialog());
    QString text;
    script.then([&text](QWidget* modal) {
        if (auto* dialog = qobject_cast<CViewLogDlg*>(modal)) {
            text = dialog->logEdit()->toPlainText();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            text = ModalScript::Describe(*box);
        }
        static_cast<QDialog*>(modal)->accept();
    });
    h.button("viewLogButton")->click();
    return script.finished() ? text : QStringLiteral("(nothing shown)");
}

/// The lines after the processing log's, in name order: the walk meets them in the order
/// the file system lists them.
QStringList SortedTail(const QString& text, int from) {
    QStringList lines = text.split(QLatin1Char('\n')).mid(from);
    lines.sort();
    return lines;
}

void OkInSettings(QWidget* modal) {
    static_cast<TemplateDialog*>(modal)->controlAs<QPushButton>(1)->click();
}

} // namespace

class UnreadablePartsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listing_says_how_many_and_view_log_names_each();
    void report_keeps_the_count_after_its_automatic_export();
    void a_later_drop_forgets_the_parts_of_the_last();
    void a_drop_with_nothing_readable_counts_after_no_files();
};

void UnreadablePartsTest::listing_says_how_many_and_view_log_names_each() {
    MainDialogHarness h(QStringLiteral("[Options]\nExportData=0\nAutoView=0\n"));
    UnreadableTree tree(h);
    PermissionOverrideScope permissions;
    QVERIFY2(permissions.ok(), std::strerror(permissions.error()));
    if (!tree.unreadable()) {
        QSKIP("this file system ignores permissions: nothing here can be made unreadable");
    }
    h.dialog().open();
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Data"))}).dropAccepted);
    QTRY_VERIFY(Idle(h));
    QCOMPARE(h.status(), kThreeUnreadable);
    QVERIFY(h.button("exportButton")->isEnabled());
    QVERIFY(h.dialog().session().log().IsLogEmpty()); // a listing writes no processing log
    QCOMPARE(SortedTail(ViewLogText(h), 0), tree.lines());

    // The export holds what could be read, in the form it always has: the folder that could
    // not be listed has no record, the one whose entries could not be described an empty one.
    ModalScript script(&h.dialog());
    const QString exported = h.path(QStringLiteral("listing.txt"));
    script.saveAs(exported);
    h.button("exportButton")->click();
    QVERIFY(script.finished());
    const QByteArray root = h.root().toUpper().toUtf8();
    QCOMPARE(MainDialogHarness::ReadAll(exported),
             root +
                 "\r\n\r\n"
                 "DATA\t<FOLDER>\t03/05/24\t14:07:09\tDATA\r\n"
                 "\r\n" +
                 root +
                 "/DATA\r\n\r\n"
                 "LOCKED\t<FOLDER>\t03/05/24\t14:07:09\tLOCKED\r\n"
                 "NAMESONLY\t<FOLDER>\t03/05/24\t14:07:09\tNAMESONLY\r\n"
                 "A.TXT\t1\t03/05/24\t14:07:09\tA.TXT\r\n"
                 "\r\n" +
                 root +
                 "/DATA/NAMESONLY\r\n\r\n"
                 "FOLDER IS EMPTY\r\n"
                 "\r\nSummary: 3 Folder(s), 1 File(s)\t1 Bytes");
    // Exported and cleared (and added to the library, on its own thread), the window still
    // says what the last drop missed.
    QTRY_VERIFY(Idle(h));
    QCOMPARE(h.dialog().session().state().m_bSaved, 1);
    QCOMPARE(h.status(), kThreeUnreadable);
    QCOMPARE(SortedTail(ViewLogText(h), 0), tree.lines());
}

void UnreadablePartsTest::report_keeps_the_count_after_its_automatic_export() {
    MainDialogHarness h(QStringLiteral("[Options]\nProcessType=0\nExportData=1\nAutoView=0\n"
                                       "[Zuzozav Options]\nMultipleZuzozav=1\n"));
    UnreadableTree tree(h);
    PermissionOverrideScope permissions;
    QVERIFY2(permissions.ok(), std::strerror(permissions.error()));
    if (!tree.unreadable()) {
        QSKIP("this file system ignores permissions: nothing here can be made unreadable");
    }
    h.dialog().open();
    ModalScript script(&h.dialog());
    script.then(OkInSettings);
    const QString exported = h.path(QStringLiteral("report.txt"));
    script.saveAs(exported);
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Data"))}).dropAccepted);
    QTRY_VERIFY(script.finished() && Idle(h));

    QCOMPARE(MainDialogHarness::ReadAll(exported),
             QByteArray("a.txt\t1\t03/05/24\t14:07:09\tCD01-01\r\n"));
    QCOMPARE(h.status(), kThreeUnreadable); // not the "Idle" of the export's end
    // The processing log (what a log file holds) is the one line of the walked folder.
    const std::string logLine = "CD01-01\t" + QFile::encodeName(h.path("Data")).toStdString();
    QCOMPARE(h.dialog().session().log().text(), logLine);
    const QStringList shown = ViewLogText(h).split(QLatin1Char('\n'));
    QCOMPARE(shown.mid(0, 2), QStringList({QString::fromStdString(logLine), QString()}));
    QCOMPARE(SortedTail(shown.join(QLatin1Char('\n')), 2), tree.lines());
}

void UnreadablePartsTest::a_later_drop_forgets_the_parts_of_the_last() {
    // One archive for the whole drop: no processing log, View Log shows the parts alone.
    MainDialogHarness h(QStringLiteral("[Options]\nProcessType=0\nExportData=0\nAutoView=0\n"
                                       "[Zuzozav Options]\nMultipleZuzozav=0\n"));
    UnreadableTree tree(h);
    PermissionOverrideScope permissions;
    QVERIFY2(permissions.ok(), std::strerror(permissions.error()));
    if (!tree.unreadable()) {
        QSKIP("this file system ignores permissions: nothing here can be made unreadable");
    }
    h.dialog().open();
    ModalScript script(&h.dialog());
    script.then(OkInSettings);
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Data"))}).dropAccepted);
    QTRY_VERIFY(script.finished() && Idle(h));
    QCOMPARE(h.status(), kThreeUnreadable);
    QVERIFY(h.dialog().session().log().IsLogEmpty());

    // No to the unsaved-data question keeps everything, the count too.
    script.pressInMessageBox(QMessageBox::No);
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Data/a.txt"))}).dropAccepted);
    QTRY_VERIFY(script.finished() && Idle(h));
    QCOMPARE(h.status(), kThreeUnreadable);
    QCOMPARE(SortedTail(ViewLogText(h), 0), tree.lines());

    // Yes, then Cancel in the Settings dialog: catalogue and lists are gone, and so is the
    // count that the status field showed.
    script.pressInMessageBox(QMessageBox::Yes);
    script.rejectDialog();
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Data/a.txt"))}).dropAccepted);
    QTRY_VERIFY(script.finished() && Idle(h));
    QCOMPARE(h.status(), QStringLiteral("Idle"));
    QCOMPARE(ViewLogText(h), QStringLiteral("View Log Error!|No log information to view!|%1")
                                 .arg(int(QMessageBox::Information)));

    // A drop that reads everything ends as it always has.
    script.then(OkInSettings);
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Data/a.txt"))}).dropAccepted);
    QTRY_VERIFY(script.finished() && Idle(h));
    QCOMPARE(h.status(), QStringLiteral("Data can now be exported"));
    QVERIFY(h.dialog().session().log().unreadable().empty());
}

void UnreadablePartsTest::a_drop_with_nothing_readable_counts_after_no_files() {
    MainDialogHarness h(QStringLiteral("[Options]\nProcessType=0\nExportData=1\nAutoView=0\n"
                                       "[Zuzozav Options]\nMultipleZuzozav=0\n"));
    UnreadableTree tree(h);
    PermissionOverrideScope permissions;
    QVERIFY2(permissions.ok(), std::strerror(permissions.error()));
    if (!tree.unreadable()) {
        QSKIP("this file system ignores permissions: nothing here can be made unreadable");
    }
    h.dialog().open();
    ModalScript script(&h.dialog());
    script.then(OkInSettings);
    script.pressInMessageBox(QMessageBox::Ok);
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Data/Locked"))}).dropAccepted);
    QTRY_VERIFY(script.finished() && Idle(h));
    QCOMPARE(script.messages(), QStringList({QStringLiteral("Drop Files|No files to process!|%1")
                                                 .arg(int(QMessageBox::Information))}));
    QCOMPARE(h.status(), QStringLiteral("Unreadable items: 1 - see View Log"));
    QCOMPARE(ViewLogText(h), tree.lines().first());
    QVERIFY(!h.button("exportButton")->isEnabled());
}

ZUZOZAV_UI_TEST_MAIN(UnreadablePartsTest)
#include "tst_UnreadableParts.moc"
