// The "Save as type" choice of the export from the main dialog: a data type chosen in the real
// Save-As dialog writes the file the command line writes for the same tree and settings, the
// choice is stored and offered again with its extension, automatic export uses it, and a user
// who keeps the text export finds the profile and the dialog as they were. Built twice:
// offscreen, and on a real X server (ui.tst_ExportTypes_x).

#include "app/SettingsStore.h"
#include "export/ExportTarget.h"
#include "support/MainDialogHarness.h"
#include "support/ModalScript.h"
#include "support/UiTestMain.h"
#include "ui/CMyFileDialog.h"
#include "ui/CZuzozavDlg.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace zuzozav;
using maintest::MainDialogHarness;
using maintest::ModalScript;

Q_DECLARE_METATYPE(zuzozav::ExportFormat)

namespace {

const QString kNoAutomaticExport = QStringLiteral("[Options]\nExportData=0\nAutoView=0\n");

bool Idle(MainDialogHarness& h) {
    return !h.dialog().isRunActive() && !h.dialog().sortWorker().isRunning();
}

void MakeTree(MainDialogHarness& h) {
    h.makeFolder(QStringLiteral("Data/Sub"));
    h.makeFolder(QStringLiteral("Data/Empty"));
    h.makeFile(QStringLiteral("Data/a \"quoted\", name.txt"), 1);
    h.makeFile(QStringLiteral("Data/b.txt"), 22);
    h.makeFile(QStringLiteral("Data/Sub/c.txt"), 333);
    MainDialogHarness::touch(h.path(QStringLiteral("Data/Sub")));
    MainDialogHarness::touch(h.path(QStringLiteral("Data")));
}

/// The export dialog opens in folder, never in the test's working folder. The exports go
/// beside the tree, not into it: a new file would change the time of a folder catalogued.
void ExportInto(MainDialogHarness& h, const QTemporaryDir& folder) {
    h.store().SetDefaultDir(QFile::encodeName(folder.path() + QLatin1Char('/')).toStdString());
}

QString Extension(ExportFormat format) {
    return QString::fromLatin1(ExtensionOf(format));
}

/// What zuzozav-cli writes for paths with the harness's settings and --format format; for
/// the text export it is given no --format, and so shows what it takes without one.
QByteArray CliExport(MainDialogHarness& h, ExportFormat format, const QStringList& paths) {
    const QTemporaryDir folder;
    const QString output = folder.filePath(QStringLiteral("cli.") + Extension(format));
    QStringList arguments{QStringLiteral("--settings=") +
                              QFile::decodeName(h.store().path().c_str()),
                          QStringLiteral("-q"), QStringLiteral("-o"), output};
    if (format != ExportFormat::Text) {
        arguments.append(QStringLiteral("--format=") + Extension(format));
    }
    QProcess cli;
    cli.start(QStringLiteral(ZUZOZAV_CLI), arguments + paths);
    if (!cli.waitForFinished(60000) || cli.exitStatus() != QProcess::NormalExit ||
        cli.exitCode() != 0) {
        qWarning("zuzozav-cli failed: %s", cli.readAllStandardError().constData());
        return {};
    }
    return MainDialogHarness::ReadAll(output);
}

QLineEdit* NameField(QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

/// Picks the file type at index with the keyboard, as a user does in the type list.
void ChooseType(QFileDialog& dialog, int index) {
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (types == nullptr) {
        qWarning("the Save-As dialog has no type list");
        return;
    }
    for (int guard = 0; types->currentIndex() < index && guard < 3; ++guard) {
        QTest::keyClick(types, Qt::Key_Down);
    }
    for (int guard = 0; types->currentIndex() > index && guard < 3; ++guard) {
        QTest::keyClick(types, Qt::Key_Up);
    }
}

/// What the Save-As dialog showed when it opened.
struct Shown {
    QString type;
    QString name;
    QString suffix;
};

/// The next modal window is the export dialog: note what it shows, choose the type at index
/// (-1: leave it), type name when not empty, and save.
void SaveWithType(ModalScript& script, Shown& shown, int index, const QString& name) {
    script.then([&shown, index, name](QWidget* modal) {
        auto* dialog = qobject_cast<CMyFileDialog*>(modal);
        if (dialog == nullptr) {
            qWarning("expected the export dialog, found %s", modal->metaObject()->className());
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        shown = {dialog->selectedNameFilter(), NameField(*dialog)->text(), dialog->defaultSuffix()};
        if (index >= 0) {
            ChooseType(*dialog, index);
        }
        if (!name.isEmpty()) {
            NameField(*dialog)->setText(name);
        }
        static_cast<QDialog*>(dialog)->accept();
    });
}

} // namespace

class ExportTypesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void data_type_chosen_writes_what_the_cli_writes_data();
    void data_type_chosen_writes_what_the_cli_writes();
    void stored_type_is_offered_with_its_extension();
    void automatic_export_uses_the_stored_type();
    void text_kept_leaves_profile_and_dialog_as_they_were();
};

void ExportTypesTest::data_type_chosen_writes_what_the_cli_writes_data() {
    QTest::addColumn<QString>("options");
    QTest::addColumn<ExportFormat>("format");
    QTest::newRow("listing, text") << QString() << ExportFormat::Text;
    QTest::newRow("listing, JSON Lines") << QString() << ExportFormat::Jsonl;
    QTest::newRow("listing, CSV") << QString() << ExportFormat::Csv;
    QTest::newRow("padded listing of folders, JSON Lines")
        << QStringLiteral("OutputFormat=1\nDirectoryOnly=1\n") << ExportFormat::Jsonl;
}

void ExportTypesTest::data_type_chosen_writes_what_the_cli_writes() {
    QFETCH(QString, options);
    QFETCH(ExportFormat, format);
    MainDialogHarness h(kNoAutomaticExport + options);
    MakeTree(h);
    const QTemporaryDir out;
    ExportInto(h, out);
    h.dialog().open();
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Data"))}).dropAccepted);
    QTRY_VERIFY(Idle(h));
    QVERIFY(h.button("exportButton")->isEnabled());

    ModalScript script(&h.dialog());
    Shown shown;
    SaveWithType(script, shown, static_cast<int>(format), QStringLiteral("catalogue"));
    h.button("exportButton")->click();
    QTRY_VERIFY(script.finished() && Idle(h));

    // The typed name gets the chosen type's extension; the file holds that type's records.
    const QString exported = out.filePath(QStringLiteral("catalogue.") + Extension(format));
    QVERIFY(QFile::exists(exported));
    const QByteArray bytes = MainDialogHarness::ReadAll(exported);
    QVERIFY(bytes.contains("Sub") || bytes.contains("SUB"));
    QCOMPARE(bytes, CliExport(h, format, {h.path(QStringLiteral("Data"))}));
    QCOMPARE(h.status(), QStringLiteral("Idle"));
    QCOMPARE(h.dialog().session().state().m_bSaved, 1);
    if (format == ExportFormat::Text) {
        return; // the type stored already: the profile stays as it was (below)
    }
    QVERIFY(!QFile::exists(out.filePath(QStringLiteral("catalogue.txt"))));

    // Stored at once, and read back by a later run of the program.
    QCOMPARE(h.store().GetExportFormat(), static_cast<int>(format));
    const SettingsStore reread(h.store().path());
    QCOMPARE(reread.GetExportFormat(), static_cast<int>(format));
    QVERIFY(MainDialogHarness::ReadAll(QFile::decodeName(h.store().path().c_str()))
                .contains("ExportFormat=" + QByteArray::number(static_cast<int>(format))));
    // The command line keeps to its own --format: without one it writes text, whatever the
    // desktop program stored.
    const QByteArray cliText = CliExport(h, ExportFormat::Text, {h.path(QStringLiteral("Data"))});
    QVERIFY(cliText.startsWith(h.root().toUpper().toUtf8()));
    QVERIFY(cliText.contains("\r\nSummary: "));
}

void ExportTypesTest::stored_type_is_offered_with_its_extension() {
    MainDialogHarness h(kNoAutomaticExport + QStringLiteral("ExportFormat=2\n"));
    MakeTree(h);
    const QTemporaryDir out;
    ExportInto(h, out);
    h.dialog().open();
    ModalScript script(&h.dialog());

    // CSV offered as stored; the user turns to JSON Lines and keeps the proposed name.
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Data/Sub"))}).dropAccepted);
    QTRY_VERIFY(Idle(h));
    Shown first;
    SaveWithType(script, first, static_cast<int>(ExportFormat::Jsonl), QString());
    h.button("exportButton")->click();
    QTRY_VERIFY(script.finished() && Idle(h));
    QCOMPARE(first.type, QStringLiteral("CSV files (*.csv)"));
    QCOMPARE(first.name, QStringLiteral("Export1.csv"));
    QCOMPARE(first.suffix, QStringLiteral("csv"));
    QVERIFY(QFile::exists(out.filePath(QStringLiteral("Export1.jsonl"))));
    QVERIFY(!QFile::exists(out.filePath(QStringLiteral("Export1.csv"))));
    QCOMPARE(h.store().GetExportFormat(), 1);

    // The next export offers JSON Lines and the next number.
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Data/Sub"))}).dropAccepted);
    QTRY_VERIFY(Idle(h));
    Shown second;
    SaveWithType(script, second, -1, QString());
    h.button("exportButton")->click();
    QTRY_VERIFY(script.finished() && Idle(h));
    QCOMPARE(second.type, QStringLiteral("JSON Lines (*.jsonl)"));
    QCOMPARE(second.name, QStringLiteral("Export2.jsonl"));
    QCOMPARE(second.suffix, QStringLiteral("jsonl"));
    QCOMPARE(MainDialogHarness::ReadAll(out.filePath(QStringLiteral("Export2.jsonl"))),
             CliExport(h, ExportFormat::Jsonl, {h.path(QStringLiteral("Data/Sub"))}));
}

void ExportTypesTest::automatic_export_uses_the_stored_type() {
    // Export and view after each drop (the defaults), the stored type JSON Lines.
    MainDialogHarness h(QStringLiteral("[Options]\nExportFormat=1\n"));
    MakeTree(h);
    const QTemporaryDir out;
    ExportInto(h, out);
    h.dialog().open();
    ModalScript script(&h.dialog());
    Shown shown;
    SaveWithType(script, shown, -1, QString());
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Data"))}).dropAccepted);
    QTRY_VERIFY(script.finished() && Idle(h));

    QCOMPARE(shown.type, QStringLiteral("JSON Lines (*.jsonl)"));
    QCOMPARE(shown.name, QStringLiteral("Export1.jsonl"));
    const QString exported = out.filePath(QStringLiteral("Export1.jsonl"));
    QCOMPARE(MainDialogHarness::ReadAll(exported),
             CliExport(h, ExportFormat::Jsonl, {h.path(QStringLiteral("Data"))}));
    QCOMPARE(h.opened(), QStringList{exported});
    QCOMPARE(h.store().GetExportFormat(), 1);
}

void ExportTypesTest::text_kept_leaves_profile_and_dialog_as_they_were() {
    MainDialogHarness h(kNoAutomaticExport);
    MakeTree(h);
    const QTemporaryDir out;
    ExportInto(h, out);
    const QByteArray profileBefore =
        MainDialogHarness::ReadAll(QFile::decodeName(h.store().path().c_str()));
    h.dialog().open();
    QVERIFY(h.dropFiles({h.path(QStringLiteral("Data/Sub"))}).dropAccepted);
    QTRY_VERIFY(Idle(h));
    ModalScript script(&h.dialog());
    Shown shown;
    SaveWithType(script, shown, -1, QString());
    h.button("exportButton")->click();
    QTRY_VERIFY(script.finished() && Idle(h));

    QCOMPARE(shown.type, QStringLiteral("Text files (*.txt)"));
    QCOMPARE(shown.name, QStringLiteral("Export1"));
    QCOMPARE(shown.suffix, QStringLiteral("txt"));
    const QByteArray bytes =
        MainDialogHarness::ReadAll(out.filePath(QStringLiteral("Export1.txt")));
    QVERIFY(bytes.contains("C.TXT\t333\t03/05/24\t14:07:09\tC.TXT\r\n"));
    QCOMPARE(bytes, CliExport(h, ExportFormat::Text, {h.path(QStringLiteral("Data/Sub"))}));
    // The export stored its folder, as it always did, and nothing about the type.
    QCOMPARE(MainDialogHarness::ReadAll(QFile::decodeName(h.store().path().c_str())),
             profileBefore);
    QCOMPARE(h.store().GetExportFormat(), 0);
}

ZUZOZAV_UI_TEST_MAIN(ExportTypesTest)
#include "tst_ExportTypes.moc"
