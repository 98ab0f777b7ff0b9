// The export's Save-As dialog: its settings, the folder-must-exist rule, the overwrite
// question, the default suffix, the "Save as type" choice and the Help button.

#include "support/DialogTestSupport.h"
#include "support/UiTestMain.h"
#include "ui/CMyFileDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

using namespace zuzozav;
using dialogtest::HelpRecorder;
using dialogtest::MessageBoxAnswerer;

Q_DECLARE_METATYPE(zuzozav::ExportFormat)

namespace {

// Finds the file-name line edit by the object name of Qt's own widget dialog, so it depends on the
// DontUseNativeDialog option that settings_of_the_dialog checks, and yields null when no child has
// that name.
QLineEdit* FileNameEdit(const QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Picks the file type at index with the keyboard, as a user does in the type list.
void ChooseType(QFileDialog& dialog, int index) {
    // The combo box is found by the object name Qt gives it in the widget dialog; the index it
    // selects matches the position in nameFilters(), where 0 is text, 1 is JSON Lines and 2 is
    // CSV.
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types != nullptr);
    // Each key press moves one entry. For example, going from index 0 to 2 takes two Down presses
    // and no Up.
    while (types->currentIndex() < index) {
        QTest::keyClick(types, Qt::Key_Down);
    }
    while (types->currentIndex() > index) {
        QTest::keyClick(types, Qt::Key_Up);
    }
}

// Confirms the dialog as its Save button does.
void Confirm(CMyFileDialog& dialog) {
    // QDialog::accept is virtual, so calling it through the QDialog base still runs the overrides
    // of QFileDialog and CMyFileDialog, including their folder and overwrite checks, instead of
    // skipping them.
    static_cast<QDialog&>(dialog).accept();
}

} // namespace

// Each private slot is one Qt Test function; a slot ending in _data fills the row table that the
// slot of the same name without _data reads with QFETCH.
class MyFileDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void settings_of_the_dialog();
    void proposed_name_in_initial_folder();
    void empty_initial_folder_keeps_the_default();
    void name_filters_from_filter_string_data();
    void name_filters_from_filter_string();
    void txt_is_added_to_a_name_without_extension_data();
    void txt_is_added_to_a_name_without_extension();
    void chosen_type_s_extension_is_added_data();
    void chosen_type_s_extension_is_added();
    void choosing_a_type_changes_the_name_s_extension_data();
    void choosing_a_type_changes_the_name_s_extension();
    void folder_must_exist();
    void existing_file_asks_before_replacing();
    void help_button_opens_export_topic_and_stays_open();
    void list_columns_fill_the_list_and_show_their_texts();
};

void MyFileDialogTest::settings_of_the_dialog() {
    // An empty folder argument means no initial directory is set, so these checks see only what
    // the constructor itself configures.
    CMyFileDialog dialog(QStringLiteral("Export1"), QString());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Export Data"));
    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog.fileMode(), QFileDialog::AnyFile);
    QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
    QVERIFY(!dialog.testOption(QFileDialog::DontConfirmOverwrite));
    QVERIFY(!dialog.testOption(QFileDialog::ReadOnly));
    QCOMPARE(dialog.defaultSuffix(), QStringLiteral("txt"));
    QCOMPARE(dialog.nameFilters(),
             QStringList({"Text files (*.txt)", "JSON Lines (*.jsonl)", "CSV files (*.csv)"}));
    QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("Text files (*.txt)"));
    QCOMPARE(dialog.selectedType(), ExportFormat::Text);
    QVERIFY(!dialog.isSizeGripEnabled());
    // Equal minimum and maximum sizes make the dialog fixed in size, which matches the disabled
    // size grip.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(dialog.helpButton() != nullptr);
    QCOMPARE(dialog.helpButton()->text(), QStringLiteral("&Help"));
}

void MyFileDialogTest::proposed_name_in_initial_folder() {
    QTemporaryDir folder;
    CMyFileDialog dialog(QStringLiteral("Export3"), folder.path());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Both sides go through canonicalPath, so a symbolic link in the temporary folder's path does
    // not make the same folder compare unequal.
    QCOMPARE(QDir(dialog.directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
    QVERIFY(FileNameEdit(dialog) != nullptr);
    QCOMPARE(FileNameEdit(dialog)->text(), QStringLiteral("Export3"));
    Confirm(dialog);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(QFileInfo(QFileInfo(dialog.selectedPath()).absolutePath()).canonicalFilePath(),
             QDir(folder.path()).canonicalPath());
    // The proposed name has no extension, so the default suffix txt is appended: Export3 becomes
    // Export3.txt.
    QCOMPARE(QFileInfo(dialog.selectedPath()).fileName(), QStringLiteral("Export3.txt"));
}

void MyFileDialogTest::empty_initial_folder_keeps_the_default() {
    // The dialog is const because this test only reads the directory that remains when no initial
    // folder is given; that directory must still be non-empty and exist.
    const CMyFileDialog dialog(QStringLiteral("Export1"), QString());
    QVERIFY(!dialog.directory().path().isEmpty());
    QVERIFY(dialog.directory().exists());
}

// The filter string holds description and pattern pairs separated by "|" and ends with "||". A
// description without parentheses gets its patterns appended, with ";" turned into a space:
// "Logs|*.log;*.out" becomes "Logs (*.log *.out)".
void MyFileDialogTest::name_filters_from_filter_string_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("export filter")
        << "Text files (*.txt)|*.txt||" << QStringList{"Text files (*.txt)"};
    QTest::newRow("description without patterns")
        << "Text files|*.txt||" << QStringList{"Text files (*.txt)"};
    QTest::newRow("two types, two patterns") << "Text (*.txt)|*.txt|Logs|*.log;*.out||"
                                             << QStringList{"Text (*.txt)", "Logs (*.log *.out)"};
    // An empty filter string yields no name filters at all.
    QTest::newRow("empty") << "" << QStringList{};
}

void MyFileDialogTest::name_filters_from_filter_string() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(CMyFileDialog::NameFiltersFrom(filter), expected);
}

void MyFileDialogTest::txt_is_added_to_a_name_without_extension_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    // The suffix is added only when the typed name has no extension; an existing extension such as
    // .dat is kept even though it is not txt.
    QTest::newRow("no extension") << "notes"
                                  << "notes.txt";
    QTest::newRow("txt given") << "Export7.txt"
                               << "Export7.txt";
    QTest::newRow("other extension") << "2001.dat"
                                     << "2001.dat";
}

void MyFileDialogTest::txt_is_added_to_a_name_without_extension() {
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QTemporaryDir folder;
    CMyFileDialog dialog(QStringLiteral("Export1"), folder.path());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    FileNameEdit(dialog)->setText(typed);
    Confirm(dialog);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(QFileInfo(dialog.selectedPath()).fileName(), chosen);
}

void MyFileDialogTest::chosen_type_s_extension_is_added_data() {
    QTest::addColumn<ExportFormat>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("JSON Lines, no extension") << ExportFormat::Jsonl << "notes"
                                              << "notes.jsonl";
    QTest::newRow("CSV, no extension") << ExportFormat::Csv << "notes"
                                       << "notes.csv";
    // Even with CSV chosen, a name that already has an extension keeps it unchanged.
    QTest::newRow("CSV, extension given") << ExportFormat::Csv << "2001.dat"
                                          << "2001.dat";
    QTest::newRow("text again") << ExportFormat::Text << "notes"
                                << "notes.txt";
}

void MyFileDialogTest::chosen_type_s_extension_is_added() {
    QFETCH(ExportFormat, type);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QTemporaryDir folder;
    CMyFileDialog dialog(QStringLiteral("Export1"), folder.path());
    // The type is selected before the dialog is shown, so the default suffix already follows that
    // type when the name is typed.
    dialog.selectType(type);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.selectedType(), type);
    FileNameEdit(dialog)->setText(typed);
    Confirm(dialog);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(QFileInfo(dialog.selectedPath()).fileName(), chosen);
    // Accepting the dialog does not reset the chosen type.
    QCOMPARE(dialog.selectedType(), type);
}

void MyFileDialogTest::choosing_a_type_changes_the_name_s_extension_data() {
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<ExportFormat>("shown");
    QTest::addColumn<ExportFormat>("chosen");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");
    // A bare name stays bare in the edit, and only the default suffix changes, so confirming gives
    // Export1.jsonl. A name that has the old type's extension gets it replaced, so Export2.jsonl
    // becomes Export2.csv.
    QTest::newRow("text to JSON Lines, bare name")
        << "Export1" << ExportFormat::Text << ExportFormat::Jsonl << "Export1"
        << "jsonl";
    QTest::newRow("JSON Lines to CSV")
        << "Export2.jsonl" << ExportFormat::Jsonl << ExportFormat::Csv << "Export2.csv"
        << "csv";
    QTest::newRow("CSV to text") << "Export3.csv" << ExportFormat::Csv << ExportFormat::Text
                                 << "Export3.txt"
                                 << "txt";
}

void MyFileDialogTest::choosing_a_type_changes_the_name_s_extension() {
    QFETCH(QString, proposed);
    QFETCH(ExportFormat, shown);
    QFETCH(ExportFormat, chosen);
    QFETCH(QString, name);
    QFETCH(QString, suffix);
    QTemporaryDir folder;
    CMyFileDialog dialog(proposed, folder.path());
    dialog.selectType(shown);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(FileNameEdit(dialog)->text(), proposed);
    // The keyboard helper is used instead of selectType, so the change arrives the way a user's
    // choice does, and the name edit and default suffix must update from it.
    ChooseType(dialog, static_cast<int>(chosen));
    QCOMPARE(dialog.selectedType(), chosen);
    QCOMPARE(FileNameEdit(dialog)->text(), name);
    QCOMPARE(dialog.defaultSuffix(), suffix);
    Confirm(dialog);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // completeSuffix is compared, so a doubled extension such as csv.jsonl would fail this check.
    QCOMPARE(QFileInfo(dialog.selectedPath()).completeSuffix(), suffix);
}

void MyFileDialogTest::folder_must_exist() {
    QTemporaryDir folder;
    CMyFileDialog dialog(QStringLiteral("Export1"), folder.path());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The relative name points into a subfolder "missing" of the temporary folder, and that
    // subfolder does not exist.
    FileNameEdit(dialog)->setText(QStringLiteral("missing/Export1.txt"));
    // The answerer is created before Confirm so that it is already waiting when the message box
    // opens during accept.
    MessageBoxAnswerer answerer;
    Confirm(dialog);
    QCOMPARE(answerer.count(), 1);
    QVERIFY(answerer.texts()[0].contains(QStringLiteral("does not exist")));
    QVERIFY(answerer.texts()[0].contains(QStringLiteral("missing")));
    QVERIFY(dialog.isVisible());
    // The dialog reports the missing folder, stays open and does not create the folder.
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("missing"))));
}

void MyFileDialogTest::existing_file_asks_before_replacing() {
    QTemporaryDir folder;
    // An empty file with the name that the proposed Export1 plus the txt suffix produces, so
    // confirming must hit the overwrite question.
    QFile existing(folder.filePath(QStringLiteral("Export1.txt")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    CMyFileDialog dialog(QStringLiteral("Export1"), folder.path());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    {
        MessageBoxAnswerer answerNo(QDialogButtonBox::NoRole);
        Confirm(dialog);
        QCOMPARE(answerNo.count(), 1);
        // Answering No leaves the dialog open and keeps its result unset.
        QVERIFY(dialog.isVisible());
    }
    MessageBoxAnswerer answerYes(QDialogButtonBox::YesRole);
    Confirm(dialog);
    QCOMPARE(answerYes.count(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(QFileInfo(dialog.selectedPath()).fileName(), QStringLiteral("Export1.txt"));
}

void MyFileDialogTest::help_button_opens_export_topic_and_stays_open() {
    CMyFileDialog dialog(QStringLiteral("Export1"), QString());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    HelpRecorder help;
    QTest::mouseClick(dialog.helpButton(), Qt::LeftButton);
    // The Help button produces exactly one Topic request for export.htm, names the dialog as its
    // caller and leaves the dialog open.
    QCOMPARE(help.requests().size(), std::size_t(1));
    QCOMPARE(help.requests()[0].kind, HelpRequest::Kind::Topic);
    QCOMPARE(help.requests()[0].topic, QStringLiteral("export.htm"));
    QCOMPARE(help.requests()[0].caller, &dialog);
    QVERIFY(dialog.isVisible());
}

void MyFileDialogTest::list_columns_fill_the_list_and_show_their_texts() {
    // The columns once left 125 pixels empty on the right while Type and Date were cut.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("Export1.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("catalogue");
    file.close();
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Catalogues")));
    CMyFileDialog dialog(QStringLiteral("Export2"), folder.path());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(list != nullptr);
    QVERIFY(list->isVisible());
    const QAbstractItemModel* model = list->model();
    // QTRY_COMPARE polls because the file-system model fills the list in the background after the
    // dialog is shown.
    QTRY_COMPARE(model->rowCount(list->rootIndex()), 2);
    const QHeaderView* header = list->header();
    // The header's total length equal to the viewport width means the columns together fill the
    // list with no empty strip on the right; resizing can also arrive later, hence the polling.
    QTRY_COMPARE(header->length(), list->viewport()->width());
    QVERIFY(header->sectionSize(0) >= list->viewport()->width() / 3); // the name has most
    for (int column = 1; column < header->count(); ++column) {
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        // Every column after the name must be wider than its title and than the text of both rows,
        // measured in the header's and the list's own fonts.
        QVERIFY2(header->fontMetrics().horizontalAdvance(title) < header->sectionSize(column),
                 qPrintable(title));
        for (int row = 0; row < 2; ++row) {
            const QString text = model->index(row, column, list->rootIndex()).data().toString();
            QVERIFY2(list->fontMetrics().horizontalAdvance(text) < header->sectionSize(column),
                     qPrintable(title + ": " + text));
        }
    }
}

// The test class declares Q_OBJECT inside this .cpp, so the moc output tst_MyFileDialog.moc is
// included right after this line.
ZUZOZAV_UI_TEST_MAIN(MyFileDialogTest)
#include "tst_MyFileDialog.moc"
