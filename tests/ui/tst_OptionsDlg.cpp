// The Options dialog: loading, the enabling rules, saving in the table's order, Cancel, and
// F1 on each option control.

#include "app/SettingsStore.h"
#include "support/DialogTestSupport.h"
#include "support/UiTestMain.h"
#include "ui/COptionsDlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

using namespace zuzozav;
using dialogtest::HelpRecorder;
using dialogtest::TemporaryStore;
using Id = COptionsDlg::ControlId;

namespace {

// The key order expected in the [Options] section after OK; ok_writes_all_ten_keys_in_table_order
// compares the file's keys against this list in sequence.
const QStringList kTableOrder = {
    "ExportData",        "AutoView",     "FormatFileSize", "ExcludeEmptyFolders",
    "OutputFormat",      "ProcessType",  "DirectoryOnly",  "ExcludeHiddenSystemInfo",
    "ExcludeSubFolders", "KeepInLibrary"};

// The five controls whose enabled state depends on the mode and the two exclusive boxes.
const QList<int> kDependent = {Id::IDC_FORMAT_SIZE, Id::IDC_EXCLUDE_EMPTY, Id::IDC_TAB_DELIMITED,
                               Id::IDC_PADDED, Id::IDC_DIRECTORY_ONLY};

// Owns an Options dialog built on a test store, shows it, waits until it is active, and gives the
// tests short access to its buttons by control ID.
class ShownOptions {
public:
    explicit ShownOptions(TemporaryStore& store)
        : dialog(std::make_unique<COptionsDlg>(store.store())) {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    }

    // Every control these tests look up is a check box, a radio button or a push button, so
    // QAbstractButton covers them all.
    QAbstractButton* button(int id) const { return dialog->controlAs<QAbstractButton>(id); }
    bool checked(int id) const { return button(id)->isChecked(); }
    bool enabled(int id) const { return button(id)->isEnabled(); }
    // Clicks the box or circle of a check box or radio button.
    void click(int id) const {
        QAbstractButton* target = button(id);
        // The click goes six pixels from the left edge at half the height, which is on the
        // indicator, not on the label text.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(6, target->height() / 2));
    }

    // The dialog is held in a unique_ptr, so it lives exactly as long as the ShownOptions object.
    std::unique_ptr<COptionsDlg> dialog;
};

} // namespace

class OptionsDlgTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void template_texts_and_focus();
    void tab_reaches_the_checked_radio_buttons_in_template_order();
    void arrow_keys_move_the_check_through_a_group();
    void empty_profile_shows_defaults_all_enabled();
    void stored_values_are_loaded_data();
    void stored_values_are_loaded();
    void archive_report_disables_the_listing_options();
    void directory_only_and_exclude_empty_exclude_each_other();
    void both_exclusive_boxes_stored_on_opens_with_both_disabled();
    void unknown_mode_checks_no_radio_and_enables_all();
    void ok_writes_all_ten_keys_in_table_order();
    void ok_saves_values_of_disabled_controls();
    void cancel_writes_nothing();
    void f1_on_option_control_opens_its_topic_data();
    void f1_on_option_control_opens_its_topic();
    void f1_on_ok_and_cancel_takes_general_route();
};

void OptionsDlgTest::template_texts_and_focus() {
    TemporaryStore store;
    ShownOptions shown(store);
    QCOMPARE(shown.dialog->windowTitle(), QStringLiteral("Zevuzov Uvozuvi Options"));
    QCOMPARE(shown.button(Id::IDC_ARCHIVE_REPORT)->text(),
             QStringLiteral("Produce an archive report"));
    QCOMPARE(shown.button(Id::IDC_EXCLUDE_SUBFOLDERS)->text(),
             QStringLiteral("Exclude sub-folders"));
    // The radio buttons are no tab stops: the focus starts on the first check box.
    QCOMPARE(QApplication::focusWidget(), shown.button(Id::IDC_EXPORT_DATA));
    // Button 1 is the one these tests treat as OK: clicking it accepts the dialog. Button 2
    // rejects it as Cancel.
    QVERIFY(shown.dialog->controlAs<QPushButton>(1)->isDefault());
    // The archive report radio button has no TabFocus bit, so Tab reaches a radio group only
    // through its checked button.
    QCOMPARE(shown.button(Id::IDC_ARCHIVE_REPORT)->focusPolicy() & Qt::TabFocus, 0);
}

void OptionsDlgTest::tab_reaches_the_checked_radio_buttons_in_template_order() {
    TemporaryStore store;
    ShownOptions shown(store);
    // Starting from export data (1021), twelve Tab presses visit auto view, directories only,
    // hidden and system, sub-folders, exclude empty, thousands, OK, Cancel, library, the checked
    // directory listing and the checked tab delimited, then wrap back to 1021.
    const QList<int> order = {1016, 1022, 1023, 1024, 1017, 1018, 1, 2, 1025, 1020, 1014, 1021};
    for (const int id : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(shown.dialog->controlId(QApplication::focusWidget()), id);
    }
    // Checking the other button of a group makes it the group's tab stop.
    shown.click(Id::IDC_PADDED);
    shown.button(Id::IDC_EXCLUDE_SUBFOLDERS)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(shown.dialog->controlId(QApplication::focusWidget()), int(Id::IDC_PADDED));
}

void OptionsDlgTest::arrow_keys_move_the_check_through_a_group() {
    TemporaryStore store;
    ShownOptions shown(store);
    shown.button(Id::IDC_DIRECTORY_LISTING)->setFocus();
    // Up moves the focus and the check together, and this keyboard route must run the same
    // enabling rules as a mouse click.
    QTest::keyClick(shown.button(Id::IDC_DIRECTORY_LISTING), Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), shown.button(Id::IDC_ARCHIVE_REPORT));
    QVERIFY(shown.checked(Id::IDC_ARCHIVE_REPORT));
    QVERIFY(!shown.enabled(Id::IDC_TAB_DELIMITED)); // the click handler ran
    QTest::keyClick(shown.button(Id::IDC_ARCHIVE_REPORT), Qt::Key_Down);
    QVERIFY(shown.checked(Id::IDC_DIRECTORY_LISTING));
    QVERIFY(shown.enabled(Id::IDC_TAB_DELIMITED));
    // The check stays inside its group.
    QTest::keyClick(shown.button(Id::IDC_DIRECTORY_LISTING), Qt::Key_Down);
    QVERIFY(shown.checked(Id::IDC_ARCHIVE_REPORT));
    QVERIFY(shown.checked(Id::IDC_TAB_DELIMITED));
}

void OptionsDlgTest::empty_profile_shows_defaults_all_enabled() {
    TemporaryStore store;
    ShownOptions shown(store);
    // With an empty profile, directory listing and tab delimited are the checked radio buttons.
    QVERIFY(shown.checked(Id::IDC_DIRECTORY_LISTING));
    QVERIFY(!shown.checked(Id::IDC_ARCHIVE_REPORT));
    QVERIFY(shown.checked(Id::IDC_TAB_DELIMITED));
    QVERIFY(!shown.checked(Id::IDC_PADDED));
    // A file without the library key (one of an earlier version) keeps catalogues.
    for (const int id : {Id::IDC_EXPORT_DATA, Id::IDC_AUTO_VIEW, Id::IDC_EXCLUDE_HIDDEN,
                         Id::IDC_FORMAT_SIZE, Id::IDC_KEEP_IN_LIBRARY}) {
        QVERIFY2(shown.checked(id), qPrintable(QString::number(id)));
    }
    for (const int id :
         {Id::IDC_DIRECTORY_ONLY, Id::IDC_EXCLUDE_SUBFOLDERS, Id::IDC_EXCLUDE_EMPTY}) {
        QVERIFY2(!shown.checked(id), qPrintable(QString::number(id)));
    }
    // IDs 1014 to 1025 cover all twelve option controls, as the F1 table below shows, and every
    // one is enabled when no exclusive box is set.
    for (int id = 1014; id <= 1025; ++id) {
        QVERIFY2(shown.enabled(id), qPrintable(QString::number(id)));
    }
    // The store's own getter also reports keeping catalogues when the profile has no library key.
    QVERIFY(store.store().GetKeepInLibrary());
}

void OptionsDlgTest::stored_values_are_loaded_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("checked");
    // Each row writes one key into [Options] and checks one control. ProcessType 0 selects archive
    // report, and OutputFormat 1 selects padded, which leaves tab delimited unchecked.
    QTest::newRow("ExportData off") << "ExportData" << 0 << int(Id::IDC_EXPORT_DATA) << false;
    QTest::newRow("AutoView off") << "AutoView" << 0 << int(Id::IDC_AUTO_VIEW) << false;
    QTest::newRow("FormatFileSize off")
        << "FormatFileSize" << 0 << int(Id::IDC_FORMAT_SIZE) << false;
    QTest::newRow("ExcludeEmptyFolders on")
        << "ExcludeEmptyFolders" << 1 << int(Id::IDC_EXCLUDE_EMPTY) << true;
    QTest::newRow("OutputFormat padded") << "OutputFormat" << 1 << int(Id::IDC_PADDED) << true;
    QTest::newRow("OutputFormat tab") << "OutputFormat" << 1 << int(Id::IDC_TAB_DELIMITED) << false;
    QTest::newRow("ProcessType archive")
        << "ProcessType" << 0 << int(Id::IDC_ARCHIVE_REPORT) << true;
    QTest::newRow("DirectoryOnly on")
        << "DirectoryOnly" << 1 << int(Id::IDC_DIRECTORY_ONLY) << true;
    QTest::newRow("ExcludeHiddenSystemInfo off")
        << "ExcludeHiddenSystemInfo" << 0 << int(Id::IDC_EXCLUDE_HIDDEN) << false;
    QTest::newRow("ExcludeSubFolders on")
        << "ExcludeSubFolders" << 1 << int(Id::IDC_EXCLUDE_SUBFOLDERS) << true;
    QTest::newRow("KeepInLibrary off")
        << "KeepInLibrary" << 0 << int(Id::IDC_KEEP_IN_LIBRARY) << false;
    QTest::newRow("KeepInLibrary on")
        << "KeepInLibrary" << 1 << int(Id::IDC_KEEP_IN_LIBRARY) << true;
    // Any non-zero value counts as checked, not only 1.
    QTest::newRow("any non-zero flag shows checked")
        << "ExcludeSubFolders" << 7 << int(Id::IDC_EXCLUDE_SUBFOLDERS) << true;
}

void OptionsDlgTest::stored_values_are_loaded() {
    QFETCH(QString, key);
    QFETCH(int, value);
    QFETCH(int, id);
    QFETCH(bool, checked);
    // With key ExcludeSubFolders and value 7, the store text is
    // "[Options]\nExcludeSubFolders=7\n".
    TemporaryStore store(QStringLiteral("[Options]\n%1=%2\n").arg(key).arg(value));
    ShownOptions shown(store);
    QCOMPARE(shown.checked(id), checked);
}

void OptionsDlgTest::archive_report_disables_the_listing_options() {
    TemporaryStore store;
    ShownOptions shown(store);
    shown.click(Id::IDC_ARCHIVE_REPORT);
    QVERIFY(shown.checked(Id::IDC_ARCHIVE_REPORT));
    // Archive mode disables all five dependent controls and leaves the mode buttons and the other
    // option boxes enabled.
    for (const int id : kDependent) {
        QVERIFY2(!shown.enabled(id), qPrintable(QString::number(id)));
    }
    for (const int id :
         {Id::IDC_EXPORT_DATA, Id::IDC_AUTO_VIEW, Id::IDC_EXCLUDE_HIDDEN,
          Id::IDC_EXCLUDE_SUBFOLDERS, Id::IDC_ARCHIVE_REPORT, Id::IDC_DIRECTORY_LISTING}) {
        QVERIFY2(shown.enabled(id), qPrintable(QString::number(id)));
    }
    // Disabling a control keeps its check, so returning to listing mode brings back the earlier
    // choices.
    QVERIFY(shown.checked(Id::IDC_TAB_DELIMITED)); // disabling keeps the check
    QVERIFY(shown.checked(Id::IDC_FORMAT_SIZE));

    shown.click(Id::IDC_DIRECTORY_LISTING);
    for (const int id : kDependent) {
        QVERIFY2(shown.enabled(id), qPrintable(QString::number(id)));
    }
}

void OptionsDlgTest::directory_only_and_exclude_empty_exclude_each_other() {
    TemporaryStore store;
    ShownOptions shown(store);
    // Checking directories only disables exclude empty, and clearing it enables exclude empty
    // again.
    shown.click(Id::IDC_DIRECTORY_ONLY);
    QVERIFY(!shown.enabled(Id::IDC_EXCLUDE_EMPTY));
    shown.click(Id::IDC_DIRECTORY_ONLY);
    QVERIFY(shown.enabled(Id::IDC_EXCLUDE_EMPTY));

    shown.click(Id::IDC_EXCLUDE_EMPTY);
    QVERIFY(!shown.enabled(Id::IDC_DIRECTORY_ONLY));
    // Switching modes applies the same rule from the members.
    shown.click(Id::IDC_ARCHIVE_REPORT);
    shown.click(Id::IDC_DIRECTORY_LISTING);
    // Returning to listing mode applies the exclusion again from the current checks: exclude empty
    // is checked, so directories only stays disabled.
    QVERIFY(!shown.enabled(Id::IDC_DIRECTORY_ONLY));
    QVERIFY(shown.enabled(Id::IDC_EXCLUDE_EMPTY));
    shown.click(Id::IDC_EXCLUDE_EMPTY);
    QVERIFY(shown.enabled(Id::IDC_DIRECTORY_ONLY));
}

void OptionsDlgTest::both_exclusive_boxes_stored_on_opens_with_both_disabled() {
    TemporaryStore store(QStringLiteral("[Options]\nDirectoryOnly=1\nExcludeEmptyFolders=1\n"));
    ShownOptions shown(store);
    QVERIFY(shown.checked(Id::IDC_DIRECTORY_LISTING));
    QVERIFY(shown.checked(Id::IDC_DIRECTORY_ONLY));
    QVERIFY(shown.checked(Id::IDC_EXCLUDE_EMPTY));
    // When both boxes are loaded checked, each one disables the other, so both open disabled.
    QVERIFY(!shown.enabled(Id::IDC_DIRECTORY_ONLY));
    QVERIFY(!shown.enabled(Id::IDC_EXCLUDE_EMPTY));
}

void OptionsDlgTest::unknown_mode_checks_no_radio_and_enables_all() {
    // ProcessType 2 and OutputFormat 5 match no radio button. With no mode checked, the five
    // dependent controls are all enabled, even though both exclusive boxes are set.
    TemporaryStore store(QStringLiteral(
        "[Options]\nProcessType=2\nOutputFormat=5\nDirectoryOnly=1\nExcludeEmptyFolders=1\n"));
    ShownOptions shown(store);
    for (const int id : {Id::IDC_ARCHIVE_REPORT, Id::IDC_DIRECTORY_LISTING, Id::IDC_TAB_DELIMITED,
                         Id::IDC_PADDED}) {
        QVERIFY2(!shown.checked(id), qPrintable(QString::number(id)));
    }
    for (const int id : kDependent) {
        QVERIFY2(shown.enabled(id), qPrintable(QString::number(id)));
    }
    shown.dialog->controlAs<QPushButton>(1)->click();
    // A default of 9 tells a missing key apart from a stored value. Both radio groups with no
    // check are written as -1.
    QCOMPARE(store.store().GetProfileInt("Options", "ProcessType", 9), -1);
    QCOMPARE(store.store().GetProfileInt("Options", "OutputFormat", 9), -1);
}

void OptionsDlgTest::ok_writes_all_ten_keys_in_table_order() {
    TemporaryStore store;
    ShownOptions shown(store);
    // Starting from the defaults, these four clicks change OutputFormat to 1, ExcludeSubFolders to
    // 1, AutoView to 0 and KeepInLibrary to 0; the other six keys keep their default values.
    shown.click(Id::IDC_PADDED);
    shown.click(Id::IDC_EXCLUDE_SUBFOLDERS);
    shown.click(Id::IDC_AUTO_VIEW);
    shown.click(Id::IDC_KEEP_IN_LIBRARY);
    QTest::mouseClick(shown.dialog->controlAs<QPushButton>(1), Qt::LeftButton);
    QCOMPARE(shown.dialog->result(), int(QDialog::Accepted));
    QVERIFY(!shown.dialog->isVisible());
    // OK writes all ten keys even when only four changed, in the order of kTableOrder.
    QCOMPARE(dialogtest::KeysOfSection(store.fileText(), QStringLiteral("Options")), kTableOrder);
    const std::pair<const char*, int> expected[] = {
        {"ExportData", 1},        {"AutoView", 0},
        {"FormatFileSize", 1},    {"ExcludeEmptyFolders", 0},
        {"OutputFormat", 1},      {"ProcessType", 1},
        {"DirectoryOnly", 0},     {"ExcludeHiddenSystemInfo", 1},
        {"ExcludeSubFolders", 1}, {"KeepInLibrary", 0},
    };
    for (const auto& [key, value] : expected) {
        QCOMPARE(store.store().GetProfileInt("Options", key, -9), value);
    }
    QVERIFY(!store.store().GetKeepInLibrary());
}

void OptionsDlgTest::ok_saves_values_of_disabled_controls() {
    TemporaryStore store(QStringLiteral("[Options]\nOutputFormat=1\nDirectoryOnly=1\n"));
    ShownOptions shown(store);
    // Archive mode disables padded and directories only, but OK still writes their checked state,
    // so OutputFormat and DirectoryOnly stay 1.
    shown.click(Id::IDC_ARCHIVE_REPORT);
    QVERIFY(!shown.enabled(Id::IDC_PADDED));
    shown.dialog->controlAs<QPushButton>(1)->click();
    QCOMPARE(store.store().GetProfileInt("Options", "ProcessType", -9), 0);
    QCOMPARE(store.store().GetProfileInt("Options", "OutputFormat", -9), 1);
    QCOMPARE(store.store().GetProfileInt("Options", "DirectoryOnly", -9), 1);
    QCOMPARE(store.store().GetProfileInt("Options", "FormatFileSize", -9), 1);
}

void OptionsDlgTest::cancel_writes_nothing() {
    const QString text = QStringLiteral("[Options]\nAutoView=0\n");
    // Both ways of cancelling are checked, each with a fresh store holding the same text.
    for (const bool escape : {false, true}) {
        TemporaryStore store(text);
        ShownOptions shown(store);
        shown.click(Id::IDC_ARCHIVE_REPORT);
        shown.click(Id::IDC_EXCLUDE_HIDDEN);
        if (escape) {
            QTest::keyClick(shown.dialog.get(), Qt::Key_Escape);
        } else {
            shown.dialog->controlAs<QPushButton>(2)->click();
        }
        QCOMPARE(shown.dialog->result(), int(QDialog::Rejected));
        QVERIFY(!shown.dialog->isVisible());
        // The whole file text is compared, so any rewrite, even one with the same values, fails
        // the test.
        QCOMPARE(store.fileText(), text);
    }
}

void OptionsDlgTest::f1_on_option_control_opens_its_topic_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("topic");
    // Each of the twelve option controls maps to its own anchor in options.htm.
    QTest::newRow("tab delimited") << 1014 << "options.htm#tabbed";
    QTest::newRow("padded") << 1015 << "options.htm#padded";
    QTest::newRow("auto view") << 1016 << "options.htm#autoview";
    QTest::newRow("exclude empty") << 1017 << "options.htm#exclude";
    QTest::newRow("thousands") << 1018 << "options.htm#format";
    QTest::newRow("archive report") << 1019 << "options.htm#archive";
    QTest::newRow("directory listing") << 1020 << "options.htm#dirlist";
    QTest::newRow("export data") << 1021 << "options.htm#export";
    QTest::newRow("directories only") << 1022 << "options.htm#dironly";
    QTest::newRow("hidden and system") << 1023 << "options.htm#hidsys";
    QTest::newRow("sub-folders") << 1024 << "options.htm#subfldr";
    QTest::newRow("library") << 1025 << "options.htm#library";
}

void OptionsDlgTest::f1_on_option_control_opens_its_topic() {
    QFETCH(int, id);
    QFETCH(QString, topic);
    TemporaryStore store;
    ShownOptions shown(store);
    // F1 goes to the focused control, so focus is set and checked before the key is sent.
    shown.button(id)->setFocus();
    QCOMPARE(QApplication::focusWidget(), shown.button(id));
    HelpRecorder help;
    QTest::keyClick(shown.button(id), Qt::Key_F1);
    QCOMPARE(help.requests().size(), std::size_t(1)); // the topic directly, no context call
    QCOMPARE(help.requests()[0].kind, HelpRequest::Kind::Topic);
    QCOMPARE(help.requests()[0].topic, topic);
    QCOMPARE(help.requests()[0].caller, shown.dialog.get());
    QVERIFY(shown.dialog->isVisible());
}

void OptionsDlgTest::f1_on_ok_and_cancel_takes_general_route() {
    // IDs 1 and 2 are OK and Cancel, which have no topic of their own.
    for (const int id : {1, 2}) {
        TemporaryStore store;
        ShownOptions shown(store);
        auto* button = shown.dialog->controlAs<QPushButton>(id);
        button->setFocus();
        HelpRecorder help;
        QTest::keyClick(button, Qt::Key_F1);
        // Only the first request is checked, so more requests may follow; it must be a Context
        // request carrying this context value.
        QVERIFY2(!help.requests().empty(), qPrintable(QString::number(id)));
        QCOMPARE(help.requests()[0].kind, HelpRequest::Kind::Context);
        QCOMPARE(help.requests()[0].context, quint32(0x20083));
        QVERIFY(shown.dialog->isVisible());
    }
}

// Like the other test file, the Q_OBJECT class here needs tst_OptionsDlg.moc included after this
// line.
ZUZOZAV_UI_TEST_MAIN(OptionsDlgTest)
#include "tst_OptionsDlg.moc"
