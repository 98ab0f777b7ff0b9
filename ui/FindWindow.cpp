/*
 * Searches a catalogue library for entries that match a typed pattern, and lists the library's
 * catalogues, which can be shown, renamed or removed. Each edit of the pattern bumps m_generation,
 * supersedes the search worker and queues a search to it on m_thread. The worker's searched signal
 * comes back queued to showOutcome, which shows only the outcome of the latest generation. Reading
 * the catalogue list and changing a catalogue run as jobs of m_library, each returning a closure
 * that puts its result on screen. A list read waits while a job runs, and rename and remove are
 * refused meanwhile. Column widths start from estimates, are overridden by valid saved ones, and
 * are saved again whenever the window hides.
 */
#include "ui/FindWindow.h"

#include "app/SettingsStore.h"
#include "app/StringTable.h"
#include "library/LibraryError.h"
#include "ui/FileNameText.h"
#include "ui/HelpRoutes.h"
#include "ui/StringTableText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zuzozav {
namespace {

// Texts of the window.
enum : unsigned {
    IDS_FIND_TITLE = 41020,
    IDS_FIND_LABEL = 41021,
    IDS_COLUMN_CATALOGUE = 41022,
    IDS_COLUMN_NAME = 41023,
    IDS_COLUMN_FOLDER = 41024,
    IDS_COLUMN_SIZE = 41025,
    IDS_COLUMN_DATE = 41026,
    IDS_COPY_PATH = 41027,
    IDS_SHOW_CATALOGUE = 41028,
    IDS_CATALOGUES_LABEL = 41029,
    IDS_RENAME_BUTTON = 41030,
    IDS_REMOVE_BUTTON = 41031,
    IDS_COLUMN_MADE = 41032,
    IDS_COLUMN_ENTRIES = 41033,
    IDS_FOUND_COUNT = 41034,
    IDS_FOUND_TRUNCATED = 41035,
    IDS_RENAME_TITLE = 41036,
    IDS_RENAME_PROMPT = 41037,
    IDS_REMOVE_QUESTION = 41038,
    IDS_CATALOGUE_DETAILS = 41039,
    IDS_NOTHING_FOUND = 41040,
    IDS_FIND_HINT = 41041,
    IDS_CATALOGUE_GONE = 41042,
    IDS_CATALOGUE_REPLACED = 41043,
    IDS_WRITING_LIBRARY = 41044,
    // These three are never shown: restoreWidths and saveWidths load them as the settings section
    // and the two key names under which the column widths are kept.
    IDS_FIND_SECTION = 41045,
    IDS_KEY_RESULT_WIDTHS = 41046,
    IDS_KEY_LIST_WIDTHS = 41047,
};

// The window's first size: room for every column, well inside a 1280 x 800 screen.
constexpr int kFirstWidth = 900;
constexpr int kFirstHeight = 600;
// Widths read back from the settings beyond this are taken for damage.
constexpr int kWidestColumn = 4000;

// Seconds since the epoch, shown as a local date and time in the locale's short form; used for
// entry modification times and catalogue creation times alike.
QString DateText(qint64 seconds) {
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds), QLocale::ShortFormat);
}

// The width a view's item needs to show text whole: the text with the delegate's margins
// on either side.
int TextWidth(const QWidget& view, const QString& text) {
    // Example: with a focus-frame margin of 2 the margin is 3 a side, so a text 100 pixels wide
    // needs 100 + 6 + 2 = 108.
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    return view.fontMetrics().horizontalAdvance(text) + 2 * margin + 2;
}

// The longest of the texts the locale gives a date and time of the kind every entry has.
QString LongestDateText() {
    QString longest;
    // The samples vary a two-digit day and month and an afternoon against a morning hour, so the
    // longer forms a locale may give for these show up among them.
    for (const QDateTime& sample : {QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)),
                                    QDateTime(QDate(2000, 12, 28), QTime(11, 59, 59)),
                                    QDateTime(QDate(2022, 9, 30), QTime(10, 10, 10))}) {
        const QString text = QLocale().toString(sample, QLocale::ShortFormat);
        // Longest by character count, not by pixels; a tie keeps the earlier sample.
        if (text.size() > longest.size()) {
            longest = text;
        }
    }
    return longest;
}

// Every section's pixel width in header order, joined with commas, such as "120,200,300,90,140"
// for five columns; ApplyWidths reads this form back.
QString WidthsText(const QHeaderView& header) {
    QStringList widths;
    for (int section = 0; section < header.count(); ++section) {
        widths << QString::number(header.sectionSize(section));
    }
    return widths.join(QLatin1Char(','));
}

// Widths kept for the columns the user sizes (the one that fills the rest keeps its own).
void ApplyWidths(QHeaderView& header, const QString& text) {
    const QStringList widths = text.split(QLatin1Char(','));
    // A list written for a different number of columns is ignored whole, never applied section by
    // section to the wrong columns.
    if (widths.size() != header.count()) {
        return;
    }
    for (int section = 0; section < header.count(); ++section) {
        bool number = false;
        const int width = widths[section].toInt(&number);
        // Each width is checked on its own: a non-number, one below the header's minimum or above
        // kWidestColumn, or one for a stretched section is skipped, and that section keeps the
        // width setDefaultWidths gave it.
        if (number && width >= header.minimumSectionSize() && width <= kWidestColumn &&
            header.sectionResizeMode(section) == QHeaderView::Interactive) {
            header.resizeSection(section, width);
        }
    }
}

// The shown text plus a separate sort key under kSortRole, which the proxy sorts by; the cell
// cannot be edited in the table.
QStandardItem* Cell(const QString& text, const QVariant& sortKey) {
    auto* item = new QStandardItem(text);
    item->setData(sortKey, FindWindow::kSortRole);
    item->setEditable(false);
    return item;
}

// Text columns sort on case-folded keys, so case is ignored; size and date sort on their numbers,
// so 999 comes before 1,000 even though its text would not.
QList<QStandardItem*> RowOf(const FoundEntry& entry) {
    const QLocale locale;
    QList<QStandardItem*> row = {
        Cell(entry.catalogue, entry.catalogue.toCaseFolded()),
        Cell(entry.name, entry.name.toCaseFolded()),
        Cell(entry.folder, entry.folder.toCaseFolded()),
        Cell(locale.toString(entry.size), QVariant::fromValue<quint64>(entry.size)),
        Cell(DateText(entry.mtime), QVariant::fromValue<qint64>(entry.mtime)),
    };
    row[FindWindow::ColumnSize]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A long path is cut in the middle: the whole of it shows as the tooltip.
    const QString whole = QFile::decodeName(entry.path);
    row[FindWindow::ColumnName]->setToolTip(whole);
    row[FindWindow::ColumnFolder]->setToolTip(whole);
    // The raw path bytes and the catalogue id are kept only on the catalogue cell; copyPath and
    // showCatalogue read them back from the row's ColumnCatalogue cell.
    row[0]->setData(entry.path, FindWindow::kPathRole);
    row[0]->setData(QVariant::fromValue<qint64>(entry.catalogueId), FindWindow::kCatalogueIdRole);
    return row;
}

} // namespace

FindWindow::FindWindow(std::string libraryPath, SettingsStore* settings, QWidget* parent)
    : QDialog(parent), m_path(std::move(libraryPath)), m_settings(settings) {
    setObjectName(QStringLiteral("findWindow"));
    setWindowTitle(StringTableText(IDS_FIND_TITLE));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    createControls();
    setDefaultWidths();
    // The saved widths come after the defaults, so a valid saved width wins and an invalid one
    // leaves the default in place.
    restoreWidths();
    // A list read asked for while a library job ran was only marked pending; it is carried out
    // once that job has finished.
    connect(&m_library, &LibraryWorker::finished, this, [this] {
        if (m_listPending) {
            loadCatalogues(); // asked for while a change ran
        }
    });

    // The worker is made without a parent so that it can move to m_thread; it is deleted through
    // deleteLater once the thread has finished.
    m_worker = new LibrarySearchWorker(m_path);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Across threads, so queued: the outcome arrives in this window's event loop.
    connect(m_worker, &LibrarySearchWorker::searched, this, &FindWindow::showOutcome,
            Qt::QueuedConnection);
    m_thread.setObjectName(QStringLiteral("library search"));
    m_thread.start();
    // Fills the catalogue list at once; the result table stays empty until a pattern is typed.
    loadCatalogues();
}

FindWindow::~FindWindow() {
    m_library.interrupt();               // a change under way ends soon, the library as it was
    m_worker->supersede(++m_generation); // a search running ends at once
    // closeLibrary is queued to run on the worker's own thread, and it is queued before quit() and
    // wait() end that thread.
    QMetaObject::invokeMethod(m_worker, &LibrarySearchWorker::closeLibrary, Qt::QueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void FindWindow::createControls() {
    auto* label = new QLabel(StringTableText(IDS_FIND_LABEL), this);
    m_pattern = new QLineEdit(this);
    m_pattern->setObjectName(QStringLiteral("findPattern"));
    m_pattern->setPlaceholderText(StringTableText(IDS_FIND_HINT));
    m_pattern->setClearButtonEnabled(true);
    label->setBuddy(m_pattern);
    // Every change of the text, whether typed or cleared with the clear button, starts a new
    // search that supersedes the one before.
    connect(m_pattern, &QLineEdit::textChanged, this, &FindWindow::startSearch);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("findMessage"));
    m_message->setWordWrap(true);
    // Selectable, so that a failure text, which names the library path, can be copied.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    createResultsTable();
    auto* listLabel = new QLabel(StringTableText(IDS_CATALOGUES_LABEL), this);
    createCatalogueList();
    listLabel->setBuddy(m_catalogueList);
    m_showButton = new QPushButton(StringTableText(IDS_SHOW_CATALOGUE), this);
    m_showButton->setObjectName(QStringLiteral("showCatalogueButton"));
    m_renameButton = new QPushButton(StringTableText(IDS_RENAME_BUTTON), this);
    m_renameButton->setObjectName(QStringLiteral("renameCatalogueButton"));
    m_removeButton = new QPushButton(StringTableText(IDS_REMOVE_BUTTON), this);
    m_removeButton->setObjectName(QStringLiteral("removeCatalogueButton"));
    for (QPushButton* button : {m_showButton, m_renameButton, m_removeButton}) {
        // Not auto-default, so Enter in the pattern field does not press one of these buttons.
        button->setAutoDefault(false);
        button->setEnabled(false); // until the list is read
    }
    connect(m_showButton, &QPushButton::clicked, this, &FindWindow::showCatalogue);
    connect(m_renameButton, &QPushButton::clicked, this, &FindWindow::renameCatalogue);
    connect(m_removeButton, &QPushButton::clicked, this, &FindWindow::removeCatalogue);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_showButton);
    buttons->addWidget(m_renameButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch();
    auto* catalogues = new QHBoxLayout;
    // Stretch factors: the result table takes three parts of the spare height to the catalogue
    // row's one, and the list takes the width left beside the buttons.
    catalogues->addWidget(m_catalogueList, 1);
    catalogues->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_pattern);
    layout->addWidget(m_message);
    layout->addWidget(m_table, 3);
    layout->addWidget(listLabel);
    layout->addLayout(catalogues, 1);
    resize(kFirstWidth, kFirstHeight);
}

void FindWindow::createResultsTable() {
    m_model = new QStandardItemModel(0, ColumnCount, this);
    m_model->setHorizontalHeaderLabels(
        {StringTableText(IDS_COLUMN_CATALOGUE), StringTableText(IDS_COLUMN_NAME),
         StringTableText(IDS_COLUMN_FOLDER), StringTableText(IDS_COLUMN_SIZE),
         StringTableText(IDS_COLUMN_DATE)});
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    // Sorting goes by the keys that RowOf stores, not by the displayed text.
    m_proxy->setSortRole(kSortRole);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("findResults"));
    m_table->setModel(m_proxy);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // One line a row: a text that does not fit is cut in the middle, never wrapped.
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    // Until a header is clicked, the order is the library's: catalogue, then path.
    QHeaderView* header = m_table->horizontalHeader();
    // The indicator is cleared before sorting is enabled, since enabling sorts by the current
    // indicator; with -1 the proxy keeps the rows in the order the search delivered.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->setSortingEnabled(true);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Every column but the folder is sized by the user and may be saved; the folder column
    // stretches to fill the rest, and ApplyWidths leaves it alone.
    header->setSectionResizeMode(ColumnFolder, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    // A right click shows the table's own actions, the two added below.
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copyAction = new QAction(StringTableText(IDS_COPY_PATH), m_table);
    copyAction->setObjectName(QStringLiteral("copyPathAction"));
    copyAction->setShortcut(QKeySequence::Copy);
    // The platform's Copy shortcut copies the path only while the table has focus, not from the
    // pattern field.
    copyAction->setShortcutContext(Qt::WidgetShortcut);
    connect(copyAction, &QAction::triggered, this, &FindWindow::copyPath);
    auto* showAction = new QAction(StringTableText(IDS_SHOW_CATALOGUE), m_table);
    showAction->setObjectName(QStringLiteral("showCatalogueAction"));
    connect(showAction, &QAction::triggered, this, [this] {
        // The list selection is cleared so that showCatalogue, which prefers the list's selected
        // catalogue, uses the table's current row instead.
        m_catalogueList->clearSelection();
        showCatalogue();
    });
    m_table->addAction(copyAction);
    m_table->addAction(showAction);
}

void FindWindow::createCatalogueList() {
    m_catalogueList = new QTreeWidget(this);
    m_catalogueList->setObjectName(QStringLiteral("catalogueList"));
    m_catalogueList->setRootIsDecorated(false);
    m_catalogueList->setWordWrap(false);
    m_catalogueList->setTextElideMode(Qt::ElideMiddle);
    m_catalogueList->setHeaderLabels({StringTableText(IDS_COLUMN_NAME),
                                      StringTableText(IDS_COLUMN_MADE),
                                      StringTableText(IDS_COLUMN_ENTRIES)});
    QHeaderView* header = m_catalogueList->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The name column takes what is left; the date and entry columns keep the sizes from
    // setDefaultWidths or the settings.
    header->setSectionResizeMode(ListColumnName, QHeaderView::Stretch);
}

// Each column gets at least its header's size hint, widened to a content estimate: with an average
// character width of 7 pixels, the catalogue column gets 126 and the name column 196. The size,
// date and entry columns fit the widest text expected, such as 999999999999 in the locale's digit
// grouping. The folder column is not sized, since it stretches.
void FindWindow::setDefaultWidths() {
    const QLocale locale;
    const QString date = LongestDateText();
    const int averageChar = m_table->fontMetrics().averageCharWidth();
    QHeaderView* header = m_table->horizontalHeader();
    const auto fit = [](QHeaderView& view, int section, int content) {
        view.resizeSection(section, std::max(view.sectionSizeHint(section), content));
    };
    fit(*header, ColumnCatalogue, 18 * averageChar);
    fit(*header, ColumnName, 28 * averageChar);
    fit(*header, ColumnSize, TextWidth(*m_table, locale.toString(Q_UINT64_C(999999999999))));
    fit(*header, ColumnDate, TextWidth(*m_table, date));
    QHeaderView* list = m_catalogueList->header();
    fit(*list, ListColumnMade, TextWidth(*m_catalogueList, date));
    fit(*list, ListColumnEntries, TextWidth(*m_catalogueList, locale.toString(99999999)));
}

void FindWindow::restoreWidths() {
    // Without a settings store the default widths stay.
    if (m_settings == nullptr) {
        return;
    }
    const std::string_view section = LoadString(IDS_FIND_SECTION);
    ApplyWidths(*m_table->horizontalHeader(), QString::fromStdString(m_settings->GetProfileString(
                                                  section, LoadString(IDS_KEY_RESULT_WIDTHS))));
    ApplyWidths(*m_catalogueList->header(), QString::fromStdString(m_settings->GetProfileString(
                                                section, LoadString(IDS_KEY_LIST_WIDTHS))));
}

void FindWindow::saveWidths() {
    if (m_settings == nullptr) {
        return;
    }
    const std::string_view section = LoadString(IDS_FIND_SECTION);
    const std::string results = WidthsText(*m_table->horizontalHeader()).toStdString();
    const std::string list = WidthsText(*m_catalogueList->header()).toStdString();
    // Written only when they changed: most closings leave the store as it was.
    m_settings->beginBatch();
    if (m_settings->GetProfileString(section, LoadString(IDS_KEY_RESULT_WIDTHS)) != results) {
        m_settings->WriteProfileString(section, LoadString(IDS_KEY_RESULT_WIDTHS), results);
    }
    if (m_settings->GetProfileString(section, LoadString(IDS_KEY_LIST_WIDTHS)) != list) {
        m_settings->WriteProfileString(section, LoadString(IDS_KEY_LIST_WIDTHS), list);
    }
    m_settings->endBatch();
}

void FindWindow::hideEvent(QHideEvent* event) {
    // Saved on every hide, closing included.
    saveWidths();
    QDialog::hideEvent(event);
}

QString FindWindow::message() const {
    return m_message->text();
}

void FindWindow::showMessage(const QString& text) {
    m_message->setText(text);
}

QString FindWindow::failureText(bool missing, const QString& reason) const {
    // A missing library gives the text with the path alone; any other failure gives the path and
    // the library's reason.
    if (missing) {
        return QString::fromStdString(
            FormatMessageText(LoadString(IDS_FIND_NO_LIBRARY), m_path, {}));
    }
    return QString::fromStdString(
        FormatMessageText(LoadString(IDS_LIBRARY_UNUSABLE), m_path, reason.toStdString()));
}

// Example: typing "ab" quickly starts generation 5 for "a" and 6 for "ab"; if the outcome of 5
// arrives later, it no longer matches m_generation and is dropped. The generation and the pattern
// are captured by value, since the call runs later on the worker's thread.
void FindWindow::startSearch(const QString& pattern) {
    // The older search stops now; its outcome, if already on its way, is dropped.
    m_worker->supersede(++m_generation);
    // An empty pattern needs no worker: the table empties and resultsShown is sent for the new
    // generation at once.
    if (pattern.isEmpty()) {
        m_model->removeRows(0, m_model->rowCount());
        showMessage(QString());
        m_shownGeneration = m_generation;
        Q_EMIT resultsShown(m_generation);
        return;
    }
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, generation = m_generation, pattern] {
            worker->search(generation, pattern);
        },
        Qt::QueuedConnection);
}

void FindWindow::showOutcome(const SearchOutcome& outcome) {
    if (outcome.generation != m_generation) {
        return; // a newer pattern was typed since: its results are the ones to show
    }
    // The old rows go even on failure, so that results never stand beside a failure message.
    m_model->removeRows(0, m_model->rowCount());
    if (outcome.failed) {
        showMessage(failureText(outcome.missing, outcome.error));
        m_shownGeneration = outcome.generation;
        Q_EMIT resultsShown(outcome.generation);
        return;
    }
    // Painting is held while rows are appended, so a large result repaints once.
    m_table->setUpdatesEnabled(false);
    for (const FoundEntry& entry : outcome.entries) {
        m_model->appendRow(RowOf(entry));
    }
    m_table->setUpdatesEnabled(true);
    // The count in each message is that of the rows shown, not of all matches.
    if (outcome.truncated) {
        showMessage(
            StringTableText(IDS_FOUND_TRUNCATED).arg(QLocale().toString(outcome.entries.size())));
    } else if (outcome.entries.isEmpty()) {
        showMessage(StringTableText(IDS_NOTHING_FOUND));
    } else {
        showMessage(
            StringTableText(IDS_FOUND_COUNT).arg(QLocale().toString(outcome.entries.size())));
    }
    // The size and the date are never cut: their columns widen for what is shown.
    const QAbstractItemView& view = *m_table; // its size hint is public there
    // Widths only grow: a wider earlier result or the user's own width is kept, and
    // sizeHintForColumn measures the rows shown now.
    for (const int column : {ColumnSize, ColumnDate}) {
        const int needed = view.sizeHintForColumn(column);
        if (m_table->columnWidth(column) < needed) {
            m_table->setColumnWidth(column, needed);
        }
    }
    // m_shownGeneration and resultsShown mark which search the table now shows, failures and empty
    // patterns included.
    m_shownGeneration = outcome.generation;
    Q_EMIT resultsShown(outcome.generation);
}

void FindWindow::loadCatalogues() {
    // While a library job runs, the read is deferred to the finished handler set up in the
    // constructor.
    if (m_library.isRunning()) {
        m_listPending = true; // once the change under way has ended
        return;
    }
    m_listPending = false;
    m_library.start([this, path = m_path](LibraryWorker&) -> LibraryWorker::Answer {
        try {
            // The library is opened read-only for each load, so the list reflects the library as
            // it is when the job runs.
            CatalogueLibrary library(path, CatalogueLibrary::Access::Read);
            return [this, catalogues = library.catalogues()] { showCatalogues(catalogues); };
        } catch (const LibraryError& error) {
            return [this, missing = error.kind() == LibraryError::Kind::Missing,
                    reason = QString::fromStdString(error.reason())] {
                showMessage(failureText(missing, reason));
                showCatalogues({});
            };
        }
    });
}

void FindWindow::showCatalogues(const std::vector<LibraryCatalogue>& catalogues) {
    // The chosen catalogue is noted before the list is cleared, so the same catalogue stays
    // current after a reload while its id is still present; otherwise the first row becomes
    // current.
    const std::optional<std::int64_t> chosen = chosenCatalogue();
    m_catalogueList->clear();
    m_catalogues = catalogues;
    for (const LibraryCatalogue& catalogue : m_catalogues) {
        const QString name = FileNameText(catalogue.name);
        auto* item =
            new QTreeWidgetItem(m_catalogueList, {name, DateText(catalogue.made),
                                                  QLocale().toString(catalogue.entryCount)});
        item->setToolTip(ListColumnName, name);
        item->setData(0, kCatalogueIdRole, QVariant::fromValue<qint64>(catalogue.id));
        item->setTextAlignment(ListColumnEntries, Qt::AlignRight | Qt::AlignVCenter);
        if (chosen && *chosen == catalogue.id) {
            m_catalogueList->setCurrentItem(item);
        }
    }
    // The buttons that changeCatalogue turned off come back here, once the list has been read
    // again; with no catalogues they stay off.
    setChangesEnabled(true);
    if (!m_catalogues.empty() && m_catalogueList->currentItem() == nullptr) {
        m_catalogueList->setCurrentItem(m_catalogueList->topLevelItem(0));
    }
    Q_EMIT cataloguesShown();
}

void FindWindow::setChangesEnabled(bool enabled) {
    const bool any = enabled && !m_catalogues.empty();
    m_showButton->setEnabled(any);
    m_renameButton->setEnabled(any);
    m_removeButton->setEnabled(any);
}

// Used after a change: the list is read anew, the worker's open library is closed so that it
// reopens the changed one, and a non-empty pattern is searched again as a new generation.
void FindWindow::refresh() {
    loadCatalogues();
    // The worker's next search sees the library as it is now.
    QMetaObject::invokeMethod(m_worker, &LibrarySearchWorker::closeLibrary, Qt::QueuedConnection);
    if (!m_pattern->text().isEmpty()) {
        startSearch(m_pattern->text());
    }
}

void FindWindow::copyPath() {
    // The current index belongs to the proxy; its row is read back through the proxy, so a sorted
    // view still gives the right row's path.
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid()) {
        return;
    }
    const QByteArray path =
        m_proxy->index(current.row(), ColumnCatalogue).data(kPathRole).toByteArray();
    // The clipboard gets the path decoded as the system decodes file names.
    QApplication::clipboard()->setText(QFile::decodeName(path));
}

std::optional<std::int64_t> FindWindow::chosenCatalogue() const {
    // A current item that is not selected, as after the table's Show action clears the selection,
    // counts as no choice.
    if (const QTreeWidgetItem* item = m_catalogueList->currentItem();
        item != nullptr && item->isSelected()) {
        return item->data(0, kCatalogueIdRole).toLongLong();
    }
    return std::nullopt;
}

const LibraryCatalogue* FindWindow::catalogueById(std::int64_t id) const {
    for (const LibraryCatalogue& catalogue : m_catalogues) {
        if (catalogue.id == id) {
            return &catalogue;
        }
    }
    return nullptr;
}

void FindWindow::showCatalogue() {
    std::optional<std::int64_t> id = chosenCatalogue();
    // Without a chosen catalogue, the table's current row decides, through the catalogue id stored
    // on its catalogue cell.
    if (!id && m_table->currentIndex().isValid()) {
        id = m_proxy->index(m_table->currentIndex().row(), ColumnCatalogue)
                 .data(kCatalogueIdRole)
                 .toLongLong();
    }
    // The id must still be in the list last read; a catalogue the list no longer holds shows
    // nothing.
    const LibraryCatalogue* catalogue = id ? catalogueById(*id) : nullptr;
    if (catalogue == nullptr) {
        return;
    }
    QStringList paths;
    for (const std::string& path : catalogue->paths) {
        paths << QStringLiteral("  ") + FileNameText(path);
    }
    QStringList media;
    for (const std::string& label : catalogue->media) {
        media << FileNameText(label);
    }
    // The details in the order of IDS_CATALOGUE_DETAILS: name, creation time, kind, the paths one
    // per indented line, the media comma-separated, entry count, host and options.
    const QString text =
        StringTableText(IDS_CATALOGUE_DETAILS)
            .arg(FileNameText(catalogue->name), DateText(catalogue->made),
                 QString::fromStdString(catalogue->kind), paths.join(QLatin1Char('\n')),
                 media.join(QStringLiteral(", ")), QLocale().toString(catalogue->entryCount),
                 FileNameText(catalogue->host), FileNameText(catalogue->options));
    QMessageBox box(QMessageBox::Information, StringTableText(IDS_FIND_TITLE), text,
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("catalogueDetails"));
    box.exec();
}

void FindWindow::changeCatalogue(const LibraryCatalogue& shown,
                                 std::function<bool(CatalogueLibrary&, std::int64_t id)> change) {
    // The buttons stay off until showCatalogues runs after the change, so no second change starts
    // meanwhile.
    setChangesEnabled(false);
    showMessage(StringTableText(IDS_WRITING_LIBRARY));
    m_library.start([this, path = m_path, shown,
                     change = std::move(change)](LibraryWorker& worker) -> LibraryWorker::Answer {
        ChangeOutcome outcome;
        try {
            // Updating opens an existing library only: the window never makes one. It may
            // wait here for another program that writes to the library.
            CatalogueLibrary library(path, CatalogueLibrary::Access::Update);
            const LibraryWorker::InUse inUse(worker, library);
            const std::vector<LibraryCatalogue> now = library.catalogues();
            // The catalogue is looked up again by id in the library as it is now, since the list
            // on screen may be out of date.
            const auto same = std::find_if(now.begin(), now.end(), [&](const LibraryCatalogue& c) {
                return c.id == shown.id;
            });
            // Gone when the id is no longer there; Another when the id remains but the creation
            // time, kind or paths differ; only when all of them match is the change made, and a
            // false return from it also reads as Gone.
            if (same == now.end()) {
                outcome.kind = ChangeOutcome::Kind::Gone;
            } else if (same->made != shown.made || same->kind != shown.kind ||
                       same->paths != shown.paths) {
                outcome.kind = ChangeOutcome::Kind::Another; // its number given to another
            } else if (!change(library, shown.id)) {
                outcome.kind = ChangeOutcome::Kind::Gone; // removed since it was looked at
            }
        } catch (const LibraryError& error) {
            // A library error, whether the library is missing or not, becomes Failed with its
            // reason, which showChangeOutcome shows.
            outcome.kind = ChangeOutcome::Kind::Failed;
            outcome.missing = error.kind() == LibraryError::Kind::Missing;
            outcome.reason = QString::fromStdString(error.reason());
        }
        // The answer carries copies of shown and outcome, as the job's own variables are gone by
        // the time it runs.
        return [this, shown, outcome] { showChangeOutcome(shown, outcome); };
    });
}

void FindWindow::showChangeOutcome(const LibraryCatalogue& shown, const ChangeOutcome& outcome) {
    // The list and the search are refreshed whatever the outcome, so the window shows the library
    // as it now is.
    refresh();
    const QString name = FileNameText(shown.name);
    switch (outcome.kind) {
    case ChangeOutcome::Kind::Done:
        return;
    case ChangeOutcome::Kind::Failed:
        showMessage(failureText(outcome.missing, outcome.reason));
        return;
    case ChangeOutcome::Kind::Gone:
    case ChangeOutcome::Kind::Another:
        break;
    }
    // Gone and Another warn that nothing was changed, naming the catalogue by its name and
    // creation time.
    QMessageBox box(QMessageBox::Warning, StringTableText(IDS_FIND_TITLE),
                    StringTableText(outcome.kind == ChangeOutcome::Kind::Gone
                                        ? IDS_CATALOGUE_GONE
                                        : IDS_CATALOGUE_REPLACED)
                        .arg(name, DateText(shown.made)),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("catalogueNotChanged"));
    box.exec();
}

void FindWindow::renameCatalogue() {
    const std::optional<std::int64_t> id = chosenCatalogue();
    const LibraryCatalogue* found = id ? catalogueById(*id) : nullptr;
    // Refused while a library job runs, as the list may be about to change.
    if (found == nullptr || m_library.isRunning()) {
        return;
    }
    // A copy: the list may be read again while the question is on screen.
    const LibraryCatalogue catalogue = *found;
    const QString oldName = FileNameText(catalogue.name);
    bool ok = false;
    const QString name = QInputDialog::getText(this, StringTableText(IDS_RENAME_TITLE),
                                               StringTableText(IDS_RENAME_PROMPT).arg(oldName),
                                               QLineEdit::Normal, oldName, &ok)
                             .trimmed();
    // The entered name is trimmed; Cancel, an empty name or the old name changes nothing.
    if (!ok || name.isEmpty() || name == oldName) {
        return;
    }
    changeCatalogue(catalogue,
                    [newName = name.toStdString()](CatalogueLibrary& library, std::int64_t chosen) {
                        return library.renameCatalogue(chosen, newName);
                    });
}

void FindWindow::removeCatalogue() {
    const std::optional<std::int64_t> id = chosenCatalogue();
    const LibraryCatalogue* found = id ? catalogueById(*id) : nullptr;
    if (found == nullptr || m_library.isRunning()) {
        return;
    }
    const LibraryCatalogue catalogue = *found;
    const QString question =
        StringTableText(IDS_REMOVE_QUESTION)
            .arg(FileNameText(catalogue.name), QLocale().toString(catalogue.entryCount));
    // No is the default button, so Enter alone does not remove the catalogue.
    if (QMessageBox::question(this, StringTableText(IDS_FIND_TITLE), question,
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    // The result of forgetCatalogue goes back to changeCatalogue, where false reads as Gone.
    changeCatalogue(catalogue, [](CatalogueLibrary& library, std::int64_t chosen) {
        return library.forgetCatalogue(chosen);
    });
}

void FindWindow::keyPressEvent(QKeyEvent* event) {
    // F1 without modifiers opens this window's help topic; every other key, Escape included, goes
    // to QDialog.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowContext(kHelpContextFind, this);
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace zuzozav
