#pragma once

#include "library/CatalogueLibrary.h"
#include "ui/LibrarySearchWorker.h"

#include <QDialog>
#include <QThread>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class QTreeWidget;

namespace zuzozav {

/// The Find window: searches the catalogue library as the user types, on a worker thread
/// with its own connection (a newer pattern cancels the older search), shows the entries
/// found in a sortable table, copies their paths, shows their catalogue, and lists the
/// catalogues for renaming and removing. It never creates a library: with none there yet
/// it says so, and a file that cannot be used is named with the reason and left as it is.
class FindWindow : public QDialog {
    Q_OBJECT

public:
    /// Columns of the results table.
    enum Column { ColumnCatalogue, ColumnName, ColumnFolder, ColumnSize, ColumnDate, ColumnCount };
    /// The role each column sorts by: numbers for size and date, folded text for the rest.
    static constexpr int kSortRole = Qt::UserRole + 1;
    static constexpr int kPathRole = Qt::UserRole + 2;
    static constexpr int kCatalogueIdRole = Qt::UserRole + 3;

    /// libraryPath: the library searched (CatalogueLibrary::DefaultPath() by default).
    explicit FindWindow(std::string libraryPath, QWidget* parent = nullptr);
    ~FindWindow() override;

    /// The results as shown (sorted).
    QSortFilterProxyModel* results() const { return m_proxy; }
    /// The generation of the last pattern typed; results of older ones are never shown.
    quint64 generation() const { return m_generation; }
    LibrarySearchWorker& worker() { return *m_worker; }
    QString message() const;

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

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void startSearch(const QString& pattern);
    void showOutcome(const SearchOutcome& outcome);
    void showMessage(const QString& text);
    /// The message for a library that could not be used: missing, or named with reason.
    QString failureText(bool missing, const QString& reason) const;
    void loadCatalogues();
    std::optional<std::int64_t> chosenCatalogue() const;
    const LibraryCatalogue* catalogueById(std::int64_t id) const;
    /// Runs change on a writing connection; false (the reason shown) when it failed.
    bool changeLibrary(const std::function<bool(CatalogueLibrary&)>& change);

    std::string m_path;
    QThread m_thread;
    LibrarySearchWorker* m_worker = nullptr; ///< lives on m_thread
    quint64 m_generation = 0;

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
