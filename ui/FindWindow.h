#pragma once

#include "library/CatalogueLibrary.h"
#include "ui/LibrarySearchWorker.h"
#include "ui/LibraryWorker.h"

#include <QDialog>
#include <QThread>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QHeaderView;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class QTreeWidget;

namespace zuzozav {

class SettingsStore;

/// The Find window: searches the catalogue library as the user types, on a worker thread
/// with its own connection (a newer pattern cancels the older search), shows the entries
/// found in a sortable table, copies their paths, shows their catalogue, and lists the
/// catalogues for renaming and removing. It never creates a library: with none there yet
/// it says so, and a file that cannot be used is named with the reason and left as it is.
///
/// Nothing of the library is read or written on the window's thread: the list of catalogues
/// is read, and a catalogue renamed or removed, on a worker of its own, which may wait for
/// another program that writes to the library; the window meanwhile goes on. A rename or a
/// remove acts only on the catalogue the window listed: one gone since, or another in its
/// place, is told and left alone.
///
/// The columns fit their texts at the window's first size (the date and time never cut,
/// long paths cut in the middle, the whole path in the tooltip); the widths the user gives
/// them are kept in the settings store for the next time.
class FindWindow : public QDialog {
    Q_OBJECT

public:
    /// Columns of the results table.
    enum Column { ColumnCatalogue, ColumnName, ColumnFolder, ColumnSize, ColumnDate, ColumnCount };
    /// Columns of the catalogue list.
    enum ListColumn { ListColumnName, ListColumnMade, ListColumnEntries, ListColumnCount };
    /// The role each column sorts by: numbers for size and date, folded text for the rest.
    static constexpr int kSortRole = Qt::UserRole + 1;
    static constexpr int kPathRole = Qt::UserRole + 2;
    static constexpr int kCatalogueIdRole = Qt::UserRole + 3;

    /// libraryPath: the library searched (CatalogueLibrary::DefaultPath() by default);
    /// settings: where the column widths are kept (none: not kept).
    explicit FindWindow(std::string libraryPath, SettingsStore* settings = nullptr,
                        QWidget* parent = nullptr);
    /// Waits for a change of the library under way (its statement interrupted).
    ~FindWindow() override;

    /// The results as shown (sorted).
    QSortFilterProxyModel* results() const { return m_proxy; }
    QTableView* resultsTable() const { return m_table; }
    QTreeWidget* catalogueList() const { return m_catalogueList; }
    /// The generation of the last pattern typed; results of older ones are never shown.
    quint64 generation() const { return m_generation; }
    /// The generation whose results (or failure) are on screen.
    quint64 shownGeneration() const { return m_shownGeneration; }
    LibrarySearchWorker& worker() { return *m_worker; }
    QString message() const;
    /// While the list of catalogues is read or the library changed.
    bool libraryBusy() const { return m_library.isRunning() || m_listPending; }

    /// Reads the list of catalogues again and repeats the search (after a change).
    void refresh();
    /// The path of the current result row to the clipboard.
    void copyPath();
    /// A message with the name, date, PATHs and counts of the current row's catalogue (or
    /// of the catalogue chosen in the list).
    void showCatalogue();
    /// Asks for a new name of the catalogue chosen in the list.
    void renameCatalogue();
    /// Asks, then removes the catalogue chosen in the list.
    void removeCatalogue();

Q_SIGNALS:
    /// The results of generation are on screen (or its failure is).
    void resultsShown(quint64 generation);
    /// The list of catalogues has been read (or its failure is on screen).
    void cataloguesShown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    /// How a change of the library went, as the worker tells it.
    struct ChangeOutcome {
        enum class Kind { Done, Gone, Another, Failed } kind = Kind::Done;
        bool missing = false; ///< Failed: no library
        QString reason;       ///< Failed: why
    };

    void createControls();
    void createResultsTable();
    void createCatalogueList();
    /// The widths each column starts with: what its header and longest usual text need;
    /// for the columns that fill the rest, none.
    void setDefaultWidths();
    void restoreWidths();
    void saveWidths();
    void startSearch(const QString& pattern);
    void showOutcome(const SearchOutcome& outcome);
    void showMessage(const QString& text);
    /// The message for a library that could not be used: missing, or named with reason.
    QString failureText(bool missing, const QString& reason) const;
    void loadCatalogues();
    void showCatalogues(const std::vector<LibraryCatalogue>& catalogues);
    void setChangesEnabled(bool enabled);
    std::optional<std::int64_t> chosenCatalogue() const;
    const LibraryCatalogue* catalogueById(std::int64_t id) const;
    /// Runs change on a writing connection, on the worker, once the catalogue shown is found
    /// there as it was listed; then tells what went wrong, if anything, and reads the list
    /// again.
    void changeCatalogue(const LibraryCatalogue& shown,
                         std::function<bool(CatalogueLibrary&, std::int64_t id)> change);
    void showChangeOutcome(const LibraryCatalogue& shown, const ChangeOutcome& outcome);

    std::string m_path;
    SettingsStore* m_settings;
    QThread m_thread;
    LibrarySearchWorker* m_worker = nullptr; ///< lives on m_thread
    LibraryWorker m_library;                 ///< reads the list, renames, removes
    quint64 m_generation = 0;
    quint64 m_shownGeneration = 0;
    bool m_listPending = false; ///< the list is to be read once the change under way ends

    QLineEdit* m_pattern = nullptr;
    QLabel* m_message = nullptr;
    QStandardItemModel* m_model = nullptr;
    QSortFilterProxyModel* m_proxy = nullptr;
    QTableView* m_table = nullptr;
    QTreeWidget* m_catalogueList = nullptr;
    QPushButton* m_showButton = nullptr;
    QPushButton* m_renameButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    std::vector<LibraryCatalogue> m_catalogues;
};

} // namespace zuzozav
