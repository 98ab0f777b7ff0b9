// The Find window: searching as the user types (a newer pattern's results are the only ones
// shown, the older search cancelled on the same connection; the first 10,000 in the library's
// order), sorting by size and date, copying a path, showing, renaming and removing catalogues
// (on a worker, and only the catalogue the window listed), columns that fit at the first size
// and widths kept in the settings, F1, libraries that are missing or unusable, and its opening
// from the main dialog. Run twice: offscreen, and on a real X server (ui.tst_FindWindow_x).

#include "app/SettingsStore.h"
#include "library/CatalogueLibrary.h"
#include "library/LibraryQuery.h"
#include "library/LibraryTestRecords.h"
#include "support/DialogTestSupport.h"
#include "support/MainDialogHarness.h"
#include "support/ModalScript.h"
#include "support/UiTestMain.h"
#include "ui/CZuzozavDlg.h"
#include "ui/FindWindow.h"

#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <sqlite3.h>

using namespace zuzozav;
using zuzozav::test::TestAddition;
using zuzozav::test::TestEntry;

namespace {

constexpr std::int64_t kDay = 86400;

/// A library of two catalogues in a temporary folder: a listing of /data and an archive
/// report of a DVD labelled "DVD 7".
class TestLibrary {
public:
    // m_path is built from m_folder in this initializer, which works only because m_folder is
    // declared before m_path and so is constructed first. The file itself is not created here:
    // until fill() runs the path names nothing, which the missing-library test depends on.
    TestLibrary() : m_path(m_folder.filePath(QStringLiteral("library.sqlite")).toStdString()) {}

    // Adds both catalogues in one add call: the listing rooted at /data (TestAddition's second
    // argument false) and the report rooted at /media/dvd (true, with the medium label "DVD 7").
    // extraEntries appends files x0, x1, … whose size equals their number.
    void fill(int extraEntries = 0) {
        // Sizes 0, 2041, 10, 0, 300 and dates base, +3, +1, +2, +0 days give the sort test a
        // definite order. For example, IMG_2041.jpg is the newest entry at three days past the
        // base.
        std::vector<TestEntry> listing = {
            {"/data/Photos", FileType::Folder, 0, 1600000000, {}},
            {"/data/Photos/IMG_2041.jpg", FileType::File, 2041, 1600000000 + 3 * kDay, {}},
            {"/data/Photos/IMG_2042.jpg", FileType::File, 10, 1600000000 + 1 * kDay, {}},
            {"/data/img_archive", FileType::Folder, 0, 1600000000 + 2 * kDay, {}},
            {"/data/notes.txt", FileType::File, 300, 1600000000, {}},
        };
        // Many names that all hold "x": a search for them takes a while.
        for (int i = 0; i < extraEntries; ++i) {
            // With 200000 extras, the pattern "x19999" matches x19999 and x199990 to x199999. That
            // is eleven names, the list the newest-pattern test expects.
            listing.push_back({"/data/many/x" + std::to_string(i),
                               FileType::File,
                               static_cast<std::uint64_t>(i),
                               1600000000,
                               {}});
        }
        // The report's single entry is one day older than the base date. It is therefore first
        // when results are sorted by date.
        const std::vector<TestEntry> report = {
            {"/media/dvd/IMG_9.png", FileType::File, 5000000, 1600000000 - kDay, "DVD 7"},
        };
        // The writer exists only inside fill. The window built later opens the file itself.
        CatalogueLibrary library(m_path, CatalogueLibrary::Access::Write);
        library.add(
            {TestAddition(listing, false, "/data"), TestAddition(report, true, "/media/dvd")});
    }

    const std::string& path() const { return m_path; }
    QString qpath() const { return QString::fromStdString(m_path); }

    // Opens a new read-only handle on each call, so the list reflects the file as it is now. That
    // includes changes made by the window's worker or by execute().
    std::vector<LibraryCatalogue> catalogues() const {
        CatalogueLibrary library(m_path, CatalogueLibrary::Access::Read);
        return library.catalogues();
    }

    /// Runs sql on the library file as another program would.
    void execute(const char* sql) const {
        // Uses raw sqlite3 instead of CatalogueLibrary, so the change reaches the file behind the
        // window's back. This is how another program's edit is imitated.
        sqlite3* db = nullptr;
        sqlite3_open(m_path.c_str(), &db);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

private:
    // The temporary folder, and with it the library file, is removed when the TestLibrary is
    // destroyed at the end of each test.
    QTemporaryDir m_folder;
    std::string m_path;
};

// Owns a FindWindow over the test library, shown and active, and waits until its worker has read
// the catalogue list. Its helpers read the window's results model and drive its child widgets
// found by object name.
class ShownFind {
public:
    // settings may be null. A failing QVERIFY in this constructor only returns from the
    // constructor; QTest still records the failure for the running test.
    explicit ShownFind(const TestLibrary& library, SettingsStore* settings = nullptr)
        : window(std::make_unique<FindWindow>(library.path(), settings)) {
        window->show();
        // With no window manager, a real X server activates nothing by itself.
        window->activateWindow();
        // Key clicks sent later reach the pattern field only once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY(!window->libraryBusy()); // the list of catalogues, read on the worker
    }

    QLineEdit* pattern() const { return window->findChild<QLineEdit*>("findPattern"); }
    QTableView* table() const { return window->findChild<QTableView*>("findResults"); }
    QTreeWidget* list() const { return window->findChild<QTreeWidget*>("catalogueList"); }

    /// Types text into the search field and waits for the results of the last key.
    bool type(const QString& text) {
        QTest::keyClicks(pattern(), text);
        return waitForResults();
    }
    bool waitForResults() {
        // generation() counts the patterns searched and shownGeneration() the one whose results
        // are on screen. When they are equal, the last pattern's results are shown. qWaitFor gives
        // up after its default five seconds and returns false.
        return QTest::qWaitFor([&] { return window->shownGeneration() == window->generation(); });
    }

    // Reads the display text of every row, in the model's current order, so after a header click
    // it follows the sort.
    QStringList column(int column) const {
        QStringList texts;
        const QAbstractItemModel* model = window->results();
        for (int row = 0; row < model->rowCount(); ++row) {
            texts << model->index(row, column).data().toString();
        }
        return texts;
    }
    // Reads FindWindow::kSortRole, the numeric key behind a cell, instead of its text such as "2
    // 041".
    QList<qlonglong> sortKeys(int column) const {
        QList<qlonglong> keys;
        const QAbstractItemModel* model = window->results();
        for (int row = 0; row < model->rowCount(); ++row) {
            keys << model->index(row, column).data(FindWindow::kSortRole).toLongLong();
        }
        return keys;
    }
    // Clicks the centre of the header section. sectionViewportPosition already allows for
    // horizontal scrolling.
    void clickHeader(int column) const {
        QHeaderView* header = table()->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // Sets both the current item and the selection, because the rename and remove buttons act on
    // the chosen catalogue.
    void chooseCatalogue(int index) const {
        list()->setCurrentItem(list()->topLevelItem(index));
        list()->topLevelItem(index)->setSelected(true);
    }

    // Destroyed together with ShownFind. The widths test relies on this to close one window before
    // opening the next.
    std::unique_ptr<FindWindow> window;
};

/// The bytes of a library whose version is above this program's.
QByteArray NewerLibraryBytes() {
    // The temporary folder lives until the function returns, after the bytes have been read.
    const QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("newer.sqlite")).toStdString();
    { CatalogueLibrary library(path, CatalogueLibrary::Access::Write); }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // journal_mode = DELETE leaves the database's content in the one file that is read back, not
    // in a separate journal file that would be lost with the folder.
    sqlite3_exec(db, "PRAGMA journal_mode = DELETE; PRAGMA user_version = 99", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
    QFile file(QString::fromStdString(path));
    // Returns an empty array if the file cannot be read.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each slot whose name ends in _data supplies the rows for the slot of the same name without the
// suffix.
class FindWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typing_shows_matching_rows_and_typing_further_replaces_them();
    void only_the_newest_pattern_s_results_are_shown();
    void stale_outcome_never_replaces_newer_results();
    void headers_sort_size_and_date_as_numbers();
    void copy_puts_the_path_on_the_clipboard();
    void show_catalogue_tells_name_date_paths_and_counts();
    void rename_catalogue();
    void remove_catalogue_asks_first();
    void changing_a_catalogue_gone_or_replaced_since_changes_nothing_data();
    void changing_a_catalogue_gone_or_replaced_since_changes_nothing();
    void columns_fit_at_the_first_size();
    void column_widths_are_kept_in_the_settings();
    void missing_library_is_told_and_not_created();
    void unusable_library_is_named_and_left_alone_data();
    void unusable_library_is_named_and_left_alone();
    void f1_opens_the_find_topic();
    void find_button_and_ctrl_f_open_the_window();
};

void FindWindowTest::typing_shows_matching_rows_and_typing_further_replaces_them() {
    TestLibrary library;
    library.fill();
    ShownFind shown(library);
    QVERIFY(shown.type(QStringLiteral("img")));
    // Case-insensitive, in the library's order; a report's entries show their medium.
    QCOMPARE(shown.column(FindWindow::ColumnName),
             QStringList({"IMG_2041.jpg", "IMG_2042.jpg", "img_archive", "IMG_9.png"}));
    QCOMPARE(shown.column(FindWindow::ColumnFolder),
             QStringList({"/data/Photos", "/data/Photos", "/data", "/media/dvd"}));
    QCOMPARE(shown.column(FindWindow::ColumnCatalogue).last(), QStringLiteral("DVD 7"));
    // "img" matches four names regardless of case. IMG_9.png's catalogue column shows the report's
    // medium, not a catalogue name.
    QCOMPARE(shown.window->message(), QStringLiteral("4 found"));

    // keyClicks appends to the text already in the field, so the pattern becomes "img_204", and
    // the "9" below makes it "img_2049", which matches nothing.
    QVERIFY(shown.type(QStringLiteral("_204")));
    QCOMPARE(shown.column(FindWindow::ColumnName), QStringList({"IMG_2041.jpg", "IMG_2042.jpg"}));
    QVERIFY(shown.type(QStringLiteral("9")));
    QCOMPARE(shown.column(FindWindow::ColumnName), QStringList());
    QCOMPARE(shown.window->message(), QStringLiteral("Nothing found."));

    // A shell pattern, and a pattern holding "/" that matches the whole path.
    shown.pattern()->clear();
    QVERIFY(shown.type(QStringLiteral("img_*.png")));
    QCOMPARE(shown.column(FindWindow::ColumnName), QStringList({"IMG_9.png"}));
    shown.pattern()->clear();
    // Because the pattern holds "/", it is matched against the whole path:
    // /data/Photos/IMG_2041.jpg matches, while /data/img_archive has no "photos/" before its name.
    QVERIFY(shown.type(QStringLiteral("photos/img")));
    QCOMPARE(shown.column(FindWindow::ColumnName), QStringList({"IMG_2041.jpg", "IMG_2042.jpg"}));
}

void FindWindowTest::only_the_newest_pattern_s_results_are_shown() {
    // Keys typed faster than the searches end: each new key cancels the search before, and
    // the window shows the outcome of the last key only.
    TestLibrary library;
    // 200000 extra entries make each search long enough that the next key arrives before it ends.
    library.fill(200000);
    ShownFind shown(library);
    // Counts resultsShown emissions. Exactly one, carrying the newest generation, means no
    // cancelled search reached the table.
    QSignalSpy results(shown.window.get(), &FindWindow::resultsShown);
    QTest::keyClicks(shown.pattern(), QStringLiteral("x19999"));
    QVERIFY(shown.waitForResults());
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.at(0).at(0).toULongLong(), shown.window->generation());
    // The expected order is the order the names were added to the library.
    QCOMPARE(shown.column(FindWindow::ColumnName),
             QStringList({"x19999", "x199990", "x199991", "x199992", "x199993", "x199994",
                          "x199995", "x199996", "x199997", "x199998", "x199999"}));
    // The searches cancelled on the way kept the worker's one connection.
    QCOMPARE(shown.window->worker().connectionsOpened(), 1);

    // A pattern that matches more than the table takes says so, and shows the first the
    // library gives, in its order.
    shown.pattern()->clear();
    // "x" matches all 200000 extras (and notes.txt), far more than kMaxEntries.
    QVERIFY(shown.type(QStringLiteral("x")));
    QCOMPARE(shown.window->results()->rowCount(), LibrarySearchWorker::kMaxEntries);
    QVERIFY2(shown.window->message().startsWith(QStringLiteral("More than")),
             qPrintable(shown.window->message()));
    // A second, independent read of the library with the same substring query. It keeps the first
    // kMaxEntries paths in the order the library yields them, which the table must match exactly.
    LibraryQuery query;
    query.match = LibraryQuery::Match::Substring;
    query.pattern = "x";
    QList<QByteArray> first;
    CatalogueLibrary reader(library.path(), CatalogueLibrary::Access::Read);
    reader.search(query, [&](const DataRecord& record, bool) {
        if (first.size() < LibrarySearchWorker::kMaxEntries) {
            first.append(QByteArray(record.path.data(), qsizetype(record.path.size())));
        }
    });
    QList<QByteArray> shownPaths;
    const QAbstractItemModel* model = shown.window->results();
    for (int row = 0; row < model->rowCount(); ++row) {
        // kPathRole on column 0 holds the full stored path as bytes, comparable with the record
        // paths gathered above.
        shownPaths.append(model->index(row, 0).data(FindWindow::kPathRole).toByteArray());
    }
    QCOMPARE(shownPaths, first);
    QCOMPARE(shown.window->worker().connectionsOpened(), 1);
}

// Imitates a search result that arrives after a newer pattern was typed.
void FindWindowTest::stale_outcome_never_replaces_newer_results() {
    TestLibrary library;
    library.fill();
    ShownFind shown(library);
    QVERIFY(shown.type(QStringLiteral("img")));
    const quint64 older = shown.window->generation();
    // Appended to "img", this makes the pattern "img_2041".
    QVERIFY(shown.type(QStringLiteral("_2041")));
    // The outcome of the older pattern arrives late, as a queued signal would bring it.
    SearchOutcome late;
    late.generation = older;
    late.entries.append(FoundEntry{QStringLiteral("old"), QStringLiteral("stale.txt"),
                                   QStringLiteral("/old"), "/old/stale.txt", 1, 1, 1});
    // Emits the worker's own signal with an outcome stamped with the older generation. The window
    // must drop it because the stamp no longer matches generation().
    Q_EMIT shown.window->worker().searched(late);
    // Gives any queued handling of the signal time to run before the table is checked.
    QTest::qWait(50);
    QCOMPARE(shown.column(FindWindow::ColumnName), QStringList({"IMG_2041.jpg"}));
}

void FindWindowTest::headers_sort_size_and_date_as_numbers() {
    TestLibrary library;
    library.fill();
    ShownFind shown(library);
    // "*" matches all six entries. The two folders give the two sizes of 0.
    QVERIFY(shown.type(QStringLiteral("*")));
    // By text, "10" < "2 041" < "300" < "5 000 000" would not be numeric order.
    shown.clickHeader(FindWindow::ColumnSize);
    const QList<qlonglong> sizes = shown.sortKeys(FindWindow::ColumnSize);
    QCOMPARE(sizes, QList<qlonglong>({0, 0, 10, 300, 2041, 5000000}));
    shown.clickHeader(FindWindow::ColumnSize);
    QCOMPARE(shown.sortKeys(FindWindow::ColumnSize),
             QList<qlonglong>({5000000, 2041, 300, 10, 0, 0}));

    // The date sort runs from IMG_9.png (base minus one day) to IMG_2041.jpg (base plus three
    // days). Photos and notes.txt share the base date, so only the non-decreasing order is
    // checked.
    shown.clickHeader(FindWindow::ColumnDate);
    QCOMPARE(shown.column(FindWindow::ColumnName).first(), QStringLiteral("IMG_9.png"));
    QCOMPARE(shown.column(FindWindow::ColumnName).last(), QStringLiteral("IMG_2041.jpg"));
    const QList<qlonglong> dates = shown.sortKeys(FindWindow::ColumnDate);
    QVERIFY(std::is_sorted(dates.begin(), dates.end()));
    // The name sort ignores case. In a case-sensitive sort "notes.txt" and "img_archive" would
    // follow "Photos", but here "Photos" is last.
    shown.clickHeader(FindWindow::ColumnName);
    QCOMPARE(shown.column(FindWindow::ColumnName).first(), QStringLiteral("IMG_2041.jpg"));
    QCOMPARE(shown.column(FindWindow::ColumnName).last(), QStringLiteral("Photos"));
}

void FindWindowTest::copy_puts_the_path_on_the_clipboard() {
    TestLibrary library;
    library.fill();
    ShownFind shown(library);
    QVERIFY(shown.type(QStringLiteral("IMG_2042")));
    // Clearing first keeps an older clipboard value from passing the comparison.
    QApplication::clipboard()->clear();
    shown.table()->setFocus();
    shown.table()->setCurrentIndex(shown.window->results()->index(0, 0));
    // Ctrl+C on the current row copies the entry's full path, not just its name.
    QTest::keyClick(shown.table(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("/data/Photos/IMG_2042.jpg"));

    // The same from the table's context menu.
    QApplication::clipboard()->clear();
    auto* action = shown.table()->findChild<QAction*>("copyPathAction");
    QVERIFY(action != nullptr);
    // The action must both be a child of the table and be listed in the table's own actions.
    QVERIFY(shown.table()->actions().contains(action));
    action->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("/data/Photos/IMG_2042.jpg"));
}

void FindWindowTest::show_catalogue_tells_name_date_paths_and_counts() {
    TestLibrary library;
    library.fill();
    ShownFind shown(library);
    QVERIFY(shown.type(QStringLiteral("IMG_9")));
    shown.table()->setCurrentIndex(shown.window->results()->index(0, 0));
    // The scripted press of Ok closes the message box and records its text in messages().
    maintest::ModalScript script;
    script.pressInMessageBox(QMessageBox::Ok);
    shown.table()->findChild<QAction*>("showCatalogueAction")->trigger();
    QTRY_VERIFY(script.finished());
    const QString message = script.messages().value(0);
    QVERIFY2(message.contains(QStringLiteral("Catalogue: DVD 7")), qPrintable(message));
    // The root path is expected indented by two spaces under its heading.
    QVERIFY2(message.contains(QStringLiteral("  /media/dvd")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Entries: 1")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Kind: report")), qPrintable(message));
}

void FindWindowTest::rename_catalogue() {
    TestLibrary library;
    library.fill();
    ShownFind shown(library);
    QVERIFY(shown.type(QStringLiteral("IMG_9")));
    QCOMPARE(shown.list()->topLevelItemCount(), 2);
    // Index 1 is the DVD report, the second catalogue fill adds.
    shown.chooseCatalogue(1);
    maintest::ModalScript script;
    script.then([](QWidget* modal) {
        auto* input = qobject_cast<QInputDialog*>(modal);
        QVERIFY(input != nullptr);
        input->setTextValue(QStringLiteral("Holiday photos"));
        input->accept();
    });
    shown.window->findChild<QPushButton*>("renameCatalogueButton")->click();
    // Waits for both the dialog and the worker, because the rename runs on the worker after the
    // input dialog closes.
    QTRY_VERIFY(script.finished() && !shown.window->libraryBusy());
    QCOMPARE(library.catalogues().at(1).name, std::string("Holiday photos"));
    QCOMPARE(shown.list()->topLevelItem(1)->text(0), QStringLiteral("Holiday photos"));
    // The results are searched again; a report's entries still show their medium.
    QVERIFY(shown.waitForResults());
    // The catalogue column still shows "DVD 7": a report's entries show their medium, not the
    // renamed catalogue's name.
    QCOMPARE(shown.column(FindWindow::ColumnCatalogue), QStringList({"DVD 7"}));
}

void FindWindowTest::remove_catalogue_asks_first() {
    TestLibrary library;
    library.fill();
    ShownFind shown(library);
    QVERIFY(shown.type(QStringLiteral("img")));
    shown.chooseCatalogue(0);
    auto* remove = shown.window->findChild<QPushButton*>("removeCatalogueButton");
    maintest::ModalScript script;
    // Answering No must leave both catalogues in place. The question must also name the
    // catalogue's root, /data.
    script.pressInMessageBox(QMessageBox::No);
    remove->click();
    QTRY_VERIFY(script.finished());
    QVERIFY2(script.messages().value(0).contains(QStringLiteral("/data")),
             qPrintable(script.messages().value(0)));
    QCOMPARE(library.catalogues().size(), std::size_t(2));

    // The same script is reused: a second press is queued once the first has finished.
    script.pressInMessageBox(QMessageBox::Yes);
    remove->click();
    QTRY_VERIFY(script.finished() && !shown.window->libraryBusy());
    QCOMPARE(library.catalogues().size(), std::size_t(1));
    QCOMPARE(shown.list()->topLevelItemCount(), 1);
    QVERIFY(shown.waitForResults());
    // With the /data listing gone, IMG_9.png from the report is the only "img" match left.
    QCOMPARE(shown.column(FindWindow::ColumnName), QStringList({"IMG_9.png"}));
}

void FindWindowTest::changing_a_catalogue_gone_or_replaced_since_changes_nothing_data() {
    // Four rows: rename or remove, each against a catalogue deleted or replaced behind the window.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("since");
    for (const char* change : {"rename", "remove"}) {
        QTest::addRow("%s, gone", change) << change << "gone";
        QTest::addRow("%s, replaced", change) << change << "replaced";
    }
}

void FindWindowTest::changing_a_catalogue_gone_or_replaced_since_changes_nothing() {
    QFETCH(QString, change);
    QFETCH(QString, since);
    TestLibrary library;
    library.fill();
    ShownFind shown(library);
    shown.chooseCatalogue(1);
    // The id is read before the change, so it names the row as the window listed it.
    const std::int64_t id = library.catalogues().at(1).id;
    // Another program, after the window listed the catalogues: the second is forgotten, or
    // its number now names a catalogue made at another time.
    const std::string sql =
        since == QLatin1String("gone")
            ? "DELETE FROM catalogues WHERE id = " + std::to_string(id)
            : "UPDATE catalogues SET made = made + 86400 WHERE id = " + std::to_string(id);
    library.execute(sql.c_str());
    // before is taken after the outside change, so the checks below prove that the window itself
    // changed nothing more.
    const std::vector<LibraryCatalogue> before = library.catalogues();

    maintest::ModalScript script;
    if (change == QLatin1String("rename")) {
        script.then([](QWidget* modal) {
            auto* input = qobject_cast<QInputDialog*>(modal);
            QVERIFY(input != nullptr);
            input->setTextValue(QStringLiteral("Not this one"));
            input->accept();
        });
    } else {
        script.pressInMessageBox(QMessageBox::Yes);
    }
    // The second scripted modal is the message box with which the window refuses the change.
    // messages().last() holds its text.
    script.pressInMessageBox(QMessageBox::Ok); // what the window says
    shown.window
        ->findChild<QPushButton*>(change == QLatin1String("rename") ? "renameCatalogueButton"
                                                                    : "removeCatalogueButton")
        ->click();
    QTRY_VERIFY(script.finished() && !shown.window->libraryBusy());
    const QString told = script.messages().last();
    QVERIFY2(told.contains(QStringLiteral("DVD 7")) &&
                 told.contains(since == QLatin1String("gone") ? QStringLiteral("no longer")
                                                              : QStringLiteral("not the one")),
             qPrintable(told));
    const std::vector<LibraryCatalogue> after = library.catalogues();
    // Names are compared pairwise, so neither a rename nor a removal reached any catalogue.
    QCOMPARE(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].name, before[i].name);
    }
    // The list is read again: it shows the library as it is now.
    QCOMPARE(shown.list()->topLevelItemCount(), static_cast<int>(after.size()));
}

void FindWindowTest::columns_fit_at_the_first_size() {
    TestLibrary library;
    library.fill();
    {
        // An entry deep down, whose path is far wider than its column.
        std::string deep = "/data";
        for (int level = 0; level < 12; ++level) {
            deep += "/a rather long folder name " + std::to_string(level);
        }
        CatalogueLibrary writer(library.path(), CatalogueLibrary::Access::Write);
        // The deep entry goes into a catalogue of its own through a second add call.
        writer.add(
            {TestAddition({{deep + "/IMG_deep.jpg", FileType::File, 123456789012, 1700000000, {}}},
                          false, "/data")});
    }
    ShownFind shown(library);
    // Inside a 1280 x 800 screen with room for a panel and the title bar, and inside the
    // screen it is on.
    const QRect frame = shown.window->frameGeometry();
    // The 80 pixels left off the 800-pixel height allow for a panel and the title bar.
    QVERIFY2(frame.width() <= 1280 && frame.height() <= 800 - 80,
             qPrintable(QStringLiteral("%1 x %2").arg(frame.width()).arg(frame.height())));
    const QRect screen = shown.window->screen()->availableGeometry();
    // Containment is checked only when the available screen is at least that large, since a
    // smaller screen could not hold the frame anyway.
    if (screen.width() >= 1280 && screen.height() >= 800 - 80) {
        QVERIFY(screen.contains(frame));
    }

    QVERIFY(shown.type(QStringLiteral("img")));
    QTableView* table = shown.table();
    // sizeHintForColumn is protected in QTableView but public in QAbstractItemView. Calling it
    // through the base reference still dispatches to the table's own version.
    const QAbstractItemView& view = *table;
    // Every column in view without scrolling sideways; size and date whole.
    int total = 0;
    // If the widths sum to no more than the viewport width, every column is visible without
    // scrolling sideways.
    for (int column = 0; column < FindWindow::ColumnCount; ++column) {
        total += table->columnWidth(column);
    }
    QVERIFY2(total <= table->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(total).arg(table->viewport()->width())));
    // A width at least the column's size hint means sizes and dates are never elided.
    for (const int column : {int(FindWindow::ColumnSize), int(FindWindow::ColumnDate)}) {
        QVERIFY2(table->columnWidth(column) >= view.sizeHintForColumn(column),
                 qPrintable(QString::number(column)));
    }
    QVERIFY(!table->wordWrap());
    QCOMPARE(table->textElideMode(), Qt::ElideMiddle);
    // The deep entry's folder is cut in the middle; its whole path is the tooltip.
    const QAbstractItemModel* model = shown.window->results();
    int deepRow = -1;
    // Finds the deep entry's row by name. The model's row order is not assumed.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, FindWindow::ColumnName).data().toString() ==
            QLatin1String("IMG_deep.jpg")) {
            deepRow = row;
        }
    }
    QVERIFY(deepRow >= 0);
    const QString folder = model->index(deepRow, FindWindow::ColumnFolder).data().toString();
    // A folder text wider than its column proves that middle elision, not wrapping, is what keeps
    // it in view. The tooltip carries the full path: folder, "/", then the name.
    QVERIFY(table->fontMetrics().horizontalAdvance(folder) >
            table->columnWidth(FindWindow::ColumnFolder));
    QCOMPARE(model->index(deepRow, FindWindow::ColumnFolder).data(Qt::ToolTipRole).toString(),
             folder + QStringLiteral("/IMG_deep.jpg"));

    // The catalogue list: the date each was made whole, and room for the names.
    QTreeWidget* list = shown.list();
    // The same access reason as for the table: the tree view's sizeHintForColumn is protected.
    const QAbstractItemView& listView = *list;
    QVERIFY(list->columnWidth(FindWindow::ListColumnMade) >=
            listView.sizeHintForColumn(FindWindow::ListColumnMade));
    QVERIFY(list->columnWidth(FindWindow::ListColumnEntries) >=
            listView.sizeHintForColumn(FindWindow::ListColumnEntries));
    QVERIFY(list->columnWidth(FindWindow::ListColumnName) >=
            list->fontMetrics().horizontalAdvance(list->topLevelItem(0)->text(0)));
}

void FindWindowTest::column_widths_are_kept_in_the_settings() {
    TestLibrary library;
    library.fill();
    const QTemporaryDir folder;
    SettingsStore settings(folder.filePath(QStringLiteral("zuzozav.INI")).toStdString());
    {
        ShownFind shown(library, &settings);
        // Widths are set after the window has opened, as a user's dragging would set them.
        shown.table()->setColumnWidth(FindWindow::ColumnName, 333);
        shown.list()->setColumnWidth(FindWindow::ListColumnMade, 222);
        shown.window->close();
    }
    // The result column widths are stored under section "Find Window", key "ResultColumnWidths".
    // The text only has to hold the 333 set above.
    QVERIFY(settings.GetProfileString("Find Window", "ResultColumnWidths").find("333") !=
            std::string::npos);
    // Read back from the file, as the next start of the program does.
    SettingsStore again(settings.path());
    ShownFind shown(library, &again);
    QCOMPARE(shown.table()->columnWidth(FindWindow::ColumnName), 333);
    QCOMPARE(shown.list()->columnWidth(FindWindow::ListColumnMade), 222);
}

void FindWindowTest::missing_library_is_told_and_not_created() {
    // fill is never called, so no file exists at the path.
    TestLibrary library; // never filled: no file
    ShownFind shown(library);
    QVERIFY2(shown.window->message().startsWith(QStringLiteral("There is no library yet")),
             qPrintable(shown.window->message()));
    QVERIFY(shown.type(QStringLiteral("img")));
    QVERIFY2(shown.window->message().contains(library.qpath()),
             qPrintable(shown.window->message()));
    // Neither opening the window nor searching may create the file.
    QVERIFY(!QFile::exists(library.qpath()));
    QCOMPARE(shown.list()->topLevelItemCount(), 0);
    QVERIFY(!shown.window->findChild<QPushButton*>("removeCatalogueButton")->isEnabled());
}

void FindWindowTest::unusable_library_is_named_and_left_alone_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // The text is exactly 17 bytes: a file that is not a database at all.
    QTest::newRow("not a database")
        << QByteArray("my shopping list\n", 17) << QStringLiteral("not a Zuzozav library");
    // SQLite's 16-byte header string, including its terminating NUL, followed by a filler byte up
    // to 4096 bytes. It looks like a database but is damaged.
    QByteArray header("SQLite format 3", 16);
    header.append(QByteArray(4096 - 16, '\x7f'));
    QTest::newRow("damaged database") << header << QStringLiteral("left untouched");
    QTest::newRow("newer version") << NewerLibraryBytes() << QStringLiteral("newer Zuzozav");
}

void FindWindowTest::unusable_library_is_named_and_left_alone() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    TestLibrary library;
    {
        QFile file(library.qpath());
        // Writes the bytes straight to the library path before the window opens.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    ShownFind shown(library);
    QVERIFY(shown.type(QStringLiteral("img")));
    const QString message = shown.window->message();
    QVERIFY2(message.contains(library.qpath()) && message.contains(reason), qPrintable(message));
    QCOMPARE(shown.window->results()->rowCount(), 0);
    QFile file(library.qpath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file's bytes must be unchanged after the window tried to read it.
    QCOMPARE(file.readAll(), bytes);
}

void FindWindowTest::f1_opens_the_find_topic() {
    TestLibrary library;
    library.fill();
    ShownFind shown(library);
    // Records the help requests the window makes instead of showing help.
    dialogtest::HelpRecorder help;
    QTest::keyClick(shown.pattern(), Qt::Key_F1);
    // The context first; without a help file here, the default topic follows.
    QVERIFY(!help.requests().empty());
    QCOMPARE(help.requests()[0].kind, HelpRequest::Kind::Context);
    // Only the first request is checked. It must be a context request carrying this topic id.
    QCOMPARE(help.requests()[0].context, quint32(0x20084));
}

void FindWindowTest::find_button_and_ctrl_f_open_the_window() {
    maintest::MainDialogHarness h;
    h.dialog().show();
    h.dialog().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h.dialog()));
    QPushButton* find = h.button("findButton");
    QVERIFY(find != nullptr);
    // Below the column of buttons, which keeps its places.
    for (const char* name : {"exitButton", "helpButton", "aboutButton", "viewLogButton",
                             "exportButton", "optionsButton"}) {
        // Each listed button must end above the Find button and share its x position, so the Find
        // button sits below the column without moving it.
        QVERIFY2(h.button(name)->geometry().bottom() < find->geometry().top(), name);
        QCOMPARE(h.button(name)->x(), find->x());
    }
    QVERIFY(h.dialog().geometry().height() > find->geometry().bottom());
    // The Find window does not exist until it is first asked for.
    QCOMPARE(h.dialog().findWindow(), nullptr);
    find->click();
    FindWindow* window = h.dialog().findWindow();
    QVERIFY(window != nullptr);
    QTRY_VERIFY(window->isVisible());
    window->hide();
    QTest::keyClick(&h.dialog(), Qt::Key_F, Qt::ControlModifier);
    // Ctrl+F shows the same window again instead of making a new one.
    QCOMPARE(h.dialog().findWindow(), window);
    QTRY_VERIFY(window->isVisible());
    // The harness has no library file, so the window tells the user there is none.
    QTRY_VERIFY2(window->message().startsWith(QStringLiteral("There is no library yet")),
                 qPrintable(window->message()));
}

// The test class is declared in this .cpp file, so its moc output is included here.
ZUZOZAV_UI_TEST_MAIN(FindWindowTest)
#include "tst_FindWindow.moc"
