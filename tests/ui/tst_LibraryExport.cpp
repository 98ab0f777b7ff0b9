// Every catalogue the desktop program exports, by hand or automatically, goes into the
// catalogue library when the Options box is on, and never when it is off; a library that
// cannot take it gives one message and leaves both the export and the library file as they were.
// The add runs on a worker: while another program writes to the library it waits, saying so,
// with the window answering; closing meanwhile asks, then waits for the library to be written
// or left as it was before the program ends.

#include "app/SettingsStore.h"
#include "library/CatalogueLibrary.h"
#include "library/LibraryQuery.h"
#include "support/MainDialogHarness.h"
#include "support/ModalScript.h"
#include "support/UiTestMain.h"
#include "ui/CZuzozavDlg.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace zuzozav;
using maintest::MainDialogHarness;
using maintest::ModalScript;

namespace {

bool Idle(MainDialogHarness& h) {
    return !h.dialog().isRunActive() && !h.dialog().sortWorker().isRunning();
}

QString LibraryPath() {
    return QFile::decodeName(CatalogueLibrary::DefaultPath().c_str());
}

void RemoveLibrary() {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile::remove(LibraryPath() + QLatin1String(suffix));
    }
}

void MakeTree(MainDialogHarness& h) {
    h.makeFolder(QStringLiteral("Disc/Photos"));
    h.makeFile(QStringLiteral("Disc/Photos/IMG_2041.jpg"), 2041);
    h.makeFile(QStringLiteral("Disc/notes.txt"), 12);
    MainDialogHarness::touch(h.path(QStringLiteral("Disc/Photos")));
    MainDialogHarness::touch(h.path(QStringLiteral("Disc")));
}

std::vector<LibraryCatalogue> Catalogues() {
    CatalogueLibrary library(CatalogueLibrary::DefaultPath(), CatalogueLibrary::Access::Read);
    return library.catalogues();
}

/// Drops the tree and exports it to out/catalogue.txt: by the Export button, or (automatic)
/// by the export that follows the drop.
void DropAndExport(MainDialogHarness& h, ModalScript& script, const QString& target,
                   bool automatic) {
    h.dialog().open();
    script.saveAs(target);
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Disc"))}).dropAccepted);
    if (!automatic) {
        QTRY_VERIFY(Idle(h));
        QVERIFY(h.button("exportButton")->isEnabled());
        h.button("exportButton")->click();
    }
    QTRY_VERIFY(script.finished() && Idle(h));
}

/// Another program in the middle of writing to the library: it holds the write lock from
/// construction until release().
class OtherWriter {
public:
    OtherWriter() {
        { CatalogueLibrary made(CatalogueLibrary::DefaultPath(), CatalogueLibrary::Access::Write); }
        sqlite3_open(CatalogueLibrary::DefaultPath().c_str(), &m_db);
        m_locked = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~OtherWriter() {
        release();
        sqlite3_close(m_db);
    }
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;

    bool locked() const { return m_locked; }
    void release() {
        if (m_locked) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            m_locked = false;
        }
    }

private:
    sqlite3* m_db = nullptr;
    bool m_locked = false;
};

/// Drops the tree and has the export written, then waits while the add that follows is held
/// by writer: the window shows what it waits for.
void ExportWhileAnotherWrites(MainDialogHarness& h, ModalScript& script, const QString& target) {
    h.dialog().show();
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Disc"))}).dropAccepted);
    QTRY_VERIFY(Idle(h));
    script.saveAs(target);
    h.button("exportButton")->click();
    QTRY_VERIFY(script.finished());
    QVERIFY(QFile::exists(target));
    QTRY_COMPARE(h.status(), QStringLiteral("Adding to the library ..."));
}

} // namespace

class LibraryExportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { RemoveLibrary(); }
    void cleanup() { RemoveLibrary(); }
    void export_adds_the_catalogue_data();
    void export_adds_the_catalogue();
    void box_off_adds_nothing();
    void drop_kept_out_by_the_unsaved_question_does_not_rename_the_paths();
    void library_that_is_no_library_gives_one_message_and_keeps_the_export();
    void add_waits_for_another_writer_with_the_window_answering();
    void closing_while_adding_waits_for_the_library_then_ends();
};

void LibraryExportTest::export_adds_the_catalogue_data() {
    QTest::addColumn<QString>("options");
    QTest::addColumn<bool>("automatic");
    QTest::newRow("Export button, key missing")
        << QStringLiteral("[Options]\nExportData=0\nAutoView=0\n") << false;
    QTest::newRow("automatic export, box on")
        << QStringLiteral("[Options]\nAutoView=0\nKeepInLibrary=1\n") << true;
    QTest::newRow("archive report")
        << QStringLiteral("[Options]\nExportData=0\nAutoView=0\nProcessType=0\n") << false;
}

void LibraryExportTest::export_adds_the_catalogue() {
    QFETCH(QString, options);
    QFETCH(bool, automatic);
    MainDialogHarness h(options);
    MakeTree(h);
    const QTemporaryDir out;
    ModalScript script(&h.dialog());
    if (h.store().GetProcessType() == 0) {
        script.acceptDialog(); // the media settings of the report
    }
    const QString target = out.filePath(QStringLiteral("catalogue.txt"));
    DropAndExport(h, script, target, automatic);
    QVERIFY(QFile::exists(target));
    QCOMPARE(script.messages(), QStringList());

    const std::vector<LibraryCatalogue> catalogues = Catalogues();
    QCOMPARE(catalogues.size(), std::size_t(1));
    const LibraryCatalogue& added = catalogues.front();
    QCOMPARE(added.paths, std::vector<std::string>{h.path(QStringLiteral("Disc")).toStdString()});
    QCOMPARE(added.kind, std::string(h.store().GetProcessType() == 0 ? "report" : "listing"));
    QVERIFY(added.entryCount >= 2);

    // The entries are found by name.
    LibraryQuery query;
    query.match = LibraryQuery::Match::Substring;
    query.pattern = "img_2041";
    CatalogueLibrary library(CatalogueLibrary::DefaultPath(), CatalogueLibrary::Access::Read);
    std::vector<std::string> found;
    library.search(query, [&](const DataRecord& record, bool) { found.emplace_back(record.path); });
    QCOMPARE(found, std::vector<std::string>{
                        h.path(QStringLiteral("Disc/Photos/IMG_2041.jpg")).toStdString()});
}

void LibraryExportTest::box_off_adds_nothing() {
    MainDialogHarness h(QStringLiteral("[Options]\nExportData=0\nAutoView=0\nKeepInLibrary=0\n"));
    MakeTree(h);
    const QTemporaryDir out;
    ModalScript script(&h.dialog());
    const QString target = out.filePath(QStringLiteral("catalogue.txt"));
    DropAndExport(h, script, target, false);
    QVERIFY(QFile::exists(target));
    QVERIFY(!QFile::exists(LibraryPath()));
}

void LibraryExportTest::drop_kept_out_by_the_unsaved_question_does_not_rename_the_paths() {
    // A second drop answered No at "Overwrite?" gave its paths to the catalogue still held.
    MainDialogHarness h(QStringLiteral("[Options]\nExportData=0\nAutoView=0\n"));
    MakeTree(h);
    h.makeFolder(QStringLiteral("Other"));
    const QTemporaryDir out;
    ModalScript script(&h.dialog());
    h.dialog().open();
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Disc"))}).dropAccepted);
    QTRY_VERIFY(Idle(h));
    script.pressInMessageBox(QMessageBox::No);
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Other"))}).dropAccepted);
    QTRY_VERIFY(script.finished() && Idle(h));
    script.saveAs(out.filePath(QStringLiteral("catalogue.txt")));
    h.button("exportButton")->click();
    QTRY_VERIFY(script.finished() && Idle(h));

    const std::vector<LibraryCatalogue> catalogues = Catalogues();
    QCOMPARE(catalogues.size(), std::size_t(1));
    QCOMPARE(catalogues.front().paths,
             std::vector<std::string>{h.path(QStringLiteral("Disc")).toStdString()});
}

void LibraryExportTest::library_that_is_no_library_gives_one_message_and_keeps_the_export() {
    // A text file where the library should be: it is named in one message and left alone.
    QVERIFY(CatalogueLibrary::CreateFolderOf(CatalogueLibrary::DefaultPath()));
    const QByteArray notALibrary("these are my notes, not a database\n");
    {
        QFile file(LibraryPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(notALibrary);
    }
    MainDialogHarness h(QStringLiteral("[Options]\nExportData=0\nAutoView=0\n"));
    MakeTree(h);
    const QTemporaryDir out;
    ModalScript script(&h.dialog());
    const QString target = out.filePath(QStringLiteral("catalogue.txt"));
    script.saveAs(target);
    script.pressInMessageBox(QMessageBox::Ok);
    h.dialog().open();
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Disc"))}).dropAccepted);
    QTRY_VERIFY(Idle(h));
    h.button("exportButton")->click();
    QTRY_VERIFY(script.finished() && Idle(h));

    QCOMPARE(script.messages().size(), 1);
    const QString message = script.messages().front();
    QVERIFY2(message.contains(LibraryPath()), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("not a Zuzozav library")), qPrintable(message));
    QCOMPARE(MainDialogHarness::ReadAll(LibraryPath()), notALibrary);
    // The export is whole: it ends with its summary line.
    const QByteArray exported = MainDialogHarness::ReadAll(target);
    QVERIFY2(exported.contains("IMG_2041.JPG"), exported.constData());
    QVERIFY2(exported.contains("Summary:"), exported.constData());
    // Nothing more happens for the catalogue: the dialog is at rest.
    QCOMPARE(h.status(), QStringLiteral("Idle"));
}

void LibraryExportTest::add_waits_for_another_writer_with_the_window_answering() {
    MainDialogHarness h(QStringLiteral("[Options]\nExportData=0\nAutoView=0\n"));
    MakeTree(h);
    const QTemporaryDir out;
    ModalScript script(&h.dialog());
    OtherWriter writer;
    QVERIFY(writer.locked());
    ExportWhileAnotherWrites(h, script, out.filePath(QStringLiteral("catalogue.txt")));
    // Waiting, the window answers (this test's timers run) and is busy: drops refused,
    // the commands locked but Exit and Help.
    QTest::qWait(100);
    QVERIFY(h.dialog().isRunActive());
    QVERIFY(!h.dialog().CanAcceptDrop());
    QVERIFY(!h.button("optionsButton")->isEnabled());
    QVERIFY(h.button("exitButton")->isEnabled());
    QVERIFY(h.button("helpButton")->isEnabled());
    QCOMPARE(h.status(), QStringLiteral("Adding to the library ..."));

    writer.release();
    QTRY_VERIFY(Idle(h));
    QCOMPARE(h.status(), QStringLiteral("Idle"));
    QCOMPARE(script.messages(), QStringList());
    QCOMPARE(Catalogues().size(), std::size_t(1));
    QVERIFY(h.dialog().CanAcceptDrop());
}

void LibraryExportTest::closing_while_adding_waits_for_the_library_then_ends() {
    MainDialogHarness h(QStringLiteral("[Options]\nExportData=0\nAutoView=0\n"));
    MakeTree(h);
    const QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("catalogue.txt"));
    ModalScript script(&h.dialog());
    OtherWriter writer;
    QVERIFY(writer.locked());
    ExportWhileAnotherWrites(h, script, target);
    QSignalSpy finished(&h.dialog(), &QDialog::finished);

    script.pressInMessageBox(QMessageBox::Yes); // "Stop cataloguing?"
    QVERIFY(!h.dialog().close());
    QTRY_VERIFY(script.finished());
    QCOMPARE(script.messages().last(),
             QStringLiteral("Zuzozav|Stop cataloguing?|%1").arg(int(QMessageBox::Question)));
    // Never a half-written library: the window stays, saying what it waits for.
    QCOMPARE(h.status(),
             QStringLiteral("Closing once the library is written or left as it was ..."));
    QTest::qWait(100);
    QCOMPARE(finished.count(), 0);

    writer.release();
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!h.dialog().isRunActive());
    // The add was given up: the library as it was, the export whole.
    QCOMPARE(Catalogues().size(), std::size_t(0));
    QVERIFY(MainDialogHarness::ReadAll(target).contains("Summary:"));
}

ZUZOZAV_UI_TEST_MAIN(LibraryExportTest)
#include "tst_LibraryExport.moc"
