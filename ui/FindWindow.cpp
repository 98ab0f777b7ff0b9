#include "ui/FindWindow.h"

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
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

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
};

QString DateText(qint64 seconds) {
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds), QLocale::ShortFormat);
}

QStandardItem* Cell(const QString& text, const QVariant& sortKey) {
    auto* item = new QStandardItem(text);
    item->setData(sortKey, FindWindow::kSortRole);
    item->setEditable(false);
    return item;
}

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
    row[0]->setData(entry.path, FindWindow::kPathRole);
    row[0]->setData(QVariant::fromValue<qint64>(entry.catalogueId), FindWindow::kCatalogueIdRole);
    return row;
}

} // namespace

FindWindow::FindWindow(std::string libraryPath, QWidget* parent)
    : QDialog(parent), m_path(std::move(libraryPath)) {
    setObjectName(QStringLiteral("findWindow"));
    setWindowTitle(StringTableText(IDS_FIND_TITLE));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    createControls();

    m_worker = new LibrarySearchWorker(m_path);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Across threads, so queued: the outcome arrives in this window's event loop.
    connect(m_worker, &LibrarySearchWorker::searched, this, &FindWindow::showOutcome,
            Qt::QueuedConnection);
    m_thread.setObjectName(QStringLiteral("library search"));
    m_thread.start();
    loadCatalogues();
}

FindWindow::~FindWindow() {
    m_worker->supersede(++m_generation); // a search running ends at once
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
    connect(m_pattern, &QLineEdit::textChanged, this, &FindWindow::startSearch);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("findMessage"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_model = new QStandardItemModel(0, ColumnCount, this);
    m_model->setHorizontalHeaderLabels(
        {StringTableText(IDS_COLUMN_CATALOGUE), StringTableText(IDS_COLUMN_NAME),
         StringTableText(IDS_COLUMN_FOLDER), StringTableText(IDS_COLUMN_SIZE),
         StringTableText(IDS_COLUMN_DATE)});
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(kSortRole);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("findResults"));
    m_table->setModel(m_proxy);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Until a header is clicked, the order is the library's: catalogue, then path.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->setSortingEnabled(true);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copyAction = new QAction(StringTableText(IDS_COPY_PATH), m_table);
    copyAction->setObjectName(QStringLiteral("copyPathAction"));
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setShortcutContext(Qt::WidgetShortcut);
    connect(copyAction, &QAction::triggered, this, &FindWindow::copyPath);
    auto* showAction = new QAction(StringTableText(IDS_SHOW_CATALOGUE), m_table);
    showAction->setObjectName(QStringLiteral("showCatalogueAction"));
    connect(showAction, &QAction::triggered, this, [this] {
        m_catalogueList->clearSelection();
        showCatalogue();
    });
    m_table->addAction(copyAction);
    m_table->addAction(showAction);

    auto* listLabel = new QLabel(StringTableText(IDS_CATALOGUES_LABEL), this);
    m_catalogueList = new QTreeWidget(this);
    m_catalogueList->setObjectName(QStringLiteral("catalogueList"));
    m_catalogueList->setRootIsDecorated(false);
    m_catalogueList->setHeaderLabels({StringTableText(IDS_COLUMN_NAME),
                                      StringTableText(IDS_COLUMN_MADE),
                                      StringTableText(IDS_COLUMN_ENTRIES)});
    listLabel->setBuddy(m_catalogueList);
    m_showButton = new QPushButton(StringTableText(IDS_SHOW_CATALOGUE), this);
    m_showButton->setObjectName(QStringLiteral("showCatalogueButton"));
    m_renameButton = new QPushButton(StringTableText(IDS_RENAME_BUTTON), this);
    m_renameButton->setObjectName(QStringLiteral("renameCatalogueButton"));
    m_removeButton = new QPushButton(StringTableText(IDS_REMOVE_BUTTON), this);
    m_removeButton->setObjectName(QStringLiteral("removeCatalogueButton"));
    for (QPushButton* button : {m_showButton, m_renameButton, m_removeButton}) {
        button->setAutoDefault(false);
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
    catalogues->addWidget(m_catalogueList, 1);
    catalogues->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_pattern);
    layout->addWidget(m_message);
    layout->addWidget(m_table, 3);
    layout->addWidget(listLabel);
    layout->addLayout(catalogues, 1);
    resize(760, 560);
}

QString FindWindow::message() const {
    return m_message->text();
}

void FindWindow::showMessage(const QString& text) {
    m_message->setText(text);
}

QString FindWindow::failureText(bool missing, const QString& reason) const {
    if (missing) {
        return QString::fromStdString(
            FormatMessageText(LoadString(IDS_FIND_NO_LIBRARY), m_path, {}));
    }
    return QString::fromStdString(
        FormatMessageText(LoadString(IDS_LIBRARY_UNUSABLE), m_path, reason.toStdString()));
}

void FindWindow::startSearch(const QString& pattern) {
    // The older search stops now; its outcome, if already on its way, is dropped.
    m_worker->supersede(++m_generation);
    if (pattern.isEmpty()) {
        m_model->removeRows(0, m_model->rowCount());
        showMessage(QString());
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
    m_model->removeRows(0, m_model->rowCount());
    if (outcome.failed) {
        showMessage(failureText(outcome.missing, outcome.error));
        Q_EMIT resultsShown(outcome.generation);
        return;
    }
    m_table->setUpdatesEnabled(false);
    for (const FoundEntry& entry : outcome.entries) {
        m_model->appendRow(RowOf(entry));
    }
    m_table->setUpdatesEnabled(true);
    if (outcome.truncated) {
        showMessage(
            StringTableText(IDS_FOUND_TRUNCATED).arg(QLocale().toString(outcome.entries.size())));
    } else if (outcome.entries.isEmpty()) {
        showMessage(StringTableText(IDS_NOTHING_FOUND));
    } else {
        showMessage(
            StringTableText(IDS_FOUND_COUNT).arg(QLocale().toString(outcome.entries.size())));
    }
    m_table->resizeColumnsToContents();
    Q_EMIT resultsShown(outcome.generation);
}

void FindWindow::loadCatalogues() {
    m_catalogueList->clear();
    m_catalogues.clear();
    try {
        CatalogueLibrary library(m_path, CatalogueLibrary::Access::Read);
        m_catalogues = library.catalogues();
    } catch (const LibraryError& error) {
        showMessage(failureText(error.kind() == LibraryError::Kind::Missing,
                                QString::fromStdString(error.reason())));
    }
    for (const LibraryCatalogue& catalogue : m_catalogues) {
        auto* item = new QTreeWidgetItem(m_catalogueList,
                                         {FileNameText(catalogue.name), DateText(catalogue.made),
                                          QLocale().toString(catalogue.entryCount)});
        item->setData(0, kCatalogueIdRole, QVariant::fromValue<qint64>(catalogue.id));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    const bool any = !m_catalogues.empty();
    m_showButton->setEnabled(any);
    m_renameButton->setEnabled(any);
    m_removeButton->setEnabled(any);
    if (any && m_catalogueList->currentItem() == nullptr) {
        m_catalogueList->setCurrentItem(m_catalogueList->topLevelItem(0));
    }
}

void FindWindow::refresh() {
    loadCatalogues();
    // The worker's next search sees the library as it is now.
    QMetaObject::invokeMethod(m_worker, &LibrarySearchWorker::closeLibrary, Qt::QueuedConnection);
    if (!m_pattern->text().isEmpty()) {
        startSearch(m_pattern->text());
    }
}

void FindWindow::copyPath() {
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid()) {
        return;
    }
    const QByteArray path =
        m_proxy->index(current.row(), ColumnCatalogue).data(kPathRole).toByteArray();
    QApplication::clipboard()->setText(QFile::decodeName(path));
}

std::optional<std::int64_t> FindWindow::chosenCatalogue() const {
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
    if (!id && m_table->currentIndex().isValid()) {
        id = m_proxy->index(m_table->currentIndex().row(), ColumnCatalogue)
                 .data(kCatalogueIdRole)
                 .toLongLong();
    }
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

bool FindWindow::changeLibrary(const std::function<bool(CatalogueLibrary&)>& change) {
    try {
        // Writing opens an existing library only: the window never makes one.
        CatalogueLibrary reader(m_path, CatalogueLibrary::Access::Read);
        CatalogueLibrary library(m_path, CatalogueLibrary::Access::Write);
        return change(library);
    } catch (const LibraryError& error) {
        showMessage(failureText(error.kind() == LibraryError::Kind::Missing,
                                QString::fromStdString(error.reason())));
    }
    return false;
}

void FindWindow::renameCatalogue() {
    const std::optional<std::int64_t> id = chosenCatalogue();
    const LibraryCatalogue* catalogue = id ? catalogueById(*id) : nullptr;
    if (catalogue == nullptr) {
        return;
    }
    const QString oldName = FileNameText(catalogue->name);
    bool ok = false;
    const QString name = QInputDialog::getText(this, StringTableText(IDS_RENAME_TITLE),
                                               StringTableText(IDS_RENAME_PROMPT).arg(oldName),
                                               QLineEdit::Normal, oldName, &ok)
                             .trimmed();
    if (!ok || name.isEmpty() || name == oldName) {
        return;
    }
    const std::string newName = name.toStdString();
    const std::int64_t chosen = *id;
    if (changeLibrary(
            [&](CatalogueLibrary& library) { return library.renameCatalogue(chosen, newName); })) {
        refresh();
    }
}

void FindWindow::removeCatalogue() {
    const std::optional<std::int64_t> id = chosenCatalogue();
    const LibraryCatalogue* catalogue = id ? catalogueById(*id) : nullptr;
    if (catalogue == nullptr) {
        return;
    }
    const QString question =
        StringTableText(IDS_REMOVE_QUESTION)
            .arg(FileNameText(catalogue->name), QLocale().toString(catalogue->entryCount));
    if (QMessageBox::question(this, StringTableText(IDS_FIND_TITLE), question,
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    const std::int64_t chosen = *id;
    if (changeLibrary([&](CatalogueLibrary& library) { return library.forgetCatalogue(chosen); })) {
        refresh();
    }
}

void FindWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowContext(kHelpContextFind, this);
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace zuzozav
