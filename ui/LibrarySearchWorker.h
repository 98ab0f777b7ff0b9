#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace zuzozav {

class CatalogueLibrary;

/// One entry found in the library, as the Find window shows it.
struct FoundEntry {
    QString catalogue; ///< the media label of a report's entry, else the catalogue's name
    QString name;
    QString folder;  ///< the path up to the name, without the last "/"
    QByteArray path; ///< exact bytes
    quint64 size = 0;
    qint64 mtime = 0; ///< seconds since 1970 UTC
    qint64 catalogueId = 0;
};

/// The answer to one search: its generation, the entries (at most kMaxEntries), whether
/// there were more, and the reason when the library could not be searched.
struct SearchOutcome {
    quint64 generation = 0;
    QList<FoundEntry> entries;
    bool truncated = false;
    bool failed = false;
    bool missing = false; ///< no library exists yet
    QString error;        ///< the reason, when failed
};

/// Searches the library on a thread of its own, on a connection of its own, so that the
/// window never waits for a query. Each search carries a generation: a newer one makes
/// the older stop (sqlite3_interrupt) and the older's outcome is never sent; the connection
/// stays open for the newer. A search asks the library for its first kMaxEntries + 1
/// entries only, which SQLite keeps in order as it goes, never sorting the rest.
class LibrarySearchWorker : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxEntries = 10000;

    explicit LibrarySearchWorker(std::string libraryPath);
    ~LibrarySearchWorker() override;

    /// From the window's thread: generation is now the newest; an older search running
    /// is interrupted, and older ones waiting are skipped.
    void supersede(quint64 generation);
    /// On the worker's thread: searches for pattern (a substring, or a shell pattern when
    /// it holds "*" or "?") unless a newer generation was asked for meanwhile.
    void search(quint64 generation, const QString& pattern);
    /// On the worker's thread: closes the connection, so that the next search opens the
    /// library as it is on disk then.
    void closeLibrary();
    /// How many times the library was opened (for tests: a search cancelled by a newer one
    /// keeps the connection).
    int connectionsOpened() const { return m_connectionsOpened.load(); }

Q_SIGNALS:
    void searched(const zuzozav::SearchOutcome& outcome);

private:
    bool superseded(quint64 generation) const { return m_newest.load() != generation; }
    void run(SearchOutcome& outcome, const QString& pattern);

    std::string m_path;
    std::atomic<quint64> m_newest{0};
    std::atomic<int> m_connectionsOpened{0};
    std::mutex m_libraryMutex; ///< held while the connection is opened, closed or interrupted
    std::unique_ptr<CatalogueLibrary> m_library;
};

} // namespace zuzozav

Q_DECLARE_METATYPE(zuzozav::SearchOutcome)
