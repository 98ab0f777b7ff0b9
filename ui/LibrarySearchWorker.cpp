#include "ui/LibrarySearchWorker.h"

#include "app/StringTable.h"
#include "library/CatalogueLibrary.h"
#include "library/LibraryError.h"
#include "library/LibraryQuery.h"
#include "ui/FileNameText.h"
#include "ui/StringTableText.h"

#include <new>

namespace zuzozav {
namespace {

// Thrown from the row callback to end a search early; never leaves the worker.
struct SearchEnded {};

} // namespace

LibrarySearchWorker::LibrarySearchWorker(std::string libraryPath) : m_path(std::move(libraryPath)) {
    qRegisterMetaType<SearchOutcome>();
}

LibrarySearchWorker::~LibrarySearchWorker() = default;

void LibrarySearchWorker::supersede(quint64 generation) {
    m_newest.store(generation);
    const std::lock_guard lock(m_libraryMutex);
    if (m_library) {
        m_library->interrupt();
    }
}

void LibrarySearchWorker::closeLibrary() {
    const std::lock_guard lock(m_libraryMutex);
    m_library.reset();
}

void LibrarySearchWorker::search(quint64 generation, const QString& pattern) {
    if (superseded(generation)) {
        return; // a newer search is queued behind this one
    }
    SearchOutcome outcome;
    outcome.generation = generation;
    try {
        run(outcome, pattern);
    } catch (const SearchEnded&) {
        // kMaxEntries reached, or a newer search asked for
    } catch (const LibraryError& error) {
        outcome.failed = true;
        outcome.missing = error.kind() == LibraryError::Kind::Missing;
        outcome.error = QString::fromStdString(error.reason());
        // A search a newer one interrupted keeps the connection for the next; one that
        // failed on its own opens the library again next time, the file perhaps mended.
        if (error.kind() != LibraryError::Kind::Locked && !superseded(generation)) {
            closeLibrary();
        }
    } catch (const std::bad_alloc&) {
        outcome.failed = true;
        outcome.error = StringTableText(IDS_OUT_OF_MEMORY);
    }
    // An interrupted search fails: its failure, like its entries, is for nobody.
    if (!superseded(generation)) {
        Q_EMIT searched(outcome);
    }
}

void LibrarySearchWorker::run(SearchOutcome& outcome, const QString& pattern) {
    {
        const std::lock_guard lock(m_libraryMutex);
        if (!m_library) {
            m_library = std::make_unique<CatalogueLibrary>(m_path, CatalogueLibrary::Access::Read);
            m_connectionsOpened.fetch_add(1);
        }
    }
    LibraryQuery query;
    query.pattern = pattern.toStdString();
    query.match = pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?'))
                      ? LibraryQuery::Match::Glob
                      : LibraryQuery::Match::Substring;
    // One more than the table shows, to know there are more; SQLite sorts no further.
    query.limit = kMaxEntries + 1;
    const quint64 generation = outcome.generation;
    m_library->search(query, [&](const DataRecord& record, bool) {
        if (superseded(generation)) {
            throw SearchEnded();
        }
        if (outcome.entries.size() >= kMaxEntries) {
            outcome.truncated = true;
            throw SearchEnded();
        }
        FoundEntry& entry = outcome.entries.emplace_back();
        entry.catalogue = FileNameText(record.media.empty() ? record.catalogue : record.media);
        entry.name = FileNameText(record.name);
        const std::size_t slash = record.path.rfind('/');
        entry.folder = FileNameText(slash == std::string_view::npos || slash == 0
                                        ? record.path.substr(0, slash == 0 ? 1 : 0)
                                        : record.path.substr(0, slash));
        entry.path = QByteArray(record.path.data(), static_cast<qsizetype>(record.path.size()));
        entry.size = record.size;
        entry.mtime = record.mtimeSeconds;
        entry.catalogueId = record.catalogueId;
    });
}

} // namespace zuzozav
