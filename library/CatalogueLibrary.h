#pragma once

#include "export/DataRecordSink.h"
#include "library/LibraryLockWait.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace zuzozav {

class LibraryQuery;

/// What is known of a catalogue before its records go into the library.
struct LibraryCatalogueInfo {
    bool report = false;             ///< an archive report (its records carry media labels)
    std::vector<std::string> paths;  ///< the PATHs dropped
    std::string options;             ///< the options in force, as zuzozav-cli spells them
    std::string host;                ///< the machine it was made on
    std::int64_t made = 0;           ///< seconds since 1970 UTC
    std::string source = "export";   ///< or the JSON Lines file it was imported from
    std::optional<std::string> name; ///< unset: the media labels, else first PATH and date
};

/// One catalogue of the library, as listed.
struct LibraryCatalogue {
    std::int64_t id = 0;
    std::string name;
    std::int64_t made = 0;
    std::string kind; ///< listing or report
    std::string options;
    std::string host;
    std::string source;
    std::int64_t entryCount = 0;
    std::vector<std::string> paths;
    std::vector<std::string> media;
};

/// The catalogue library: one SQLite database (WAL mode, versioned by PRAGMA
/// user_version) holding catalogues and their entries for searching. Opening never
/// changes a file that is not a library, is damaged or comes from a newer version; every
/// failure throws LibraryError. Adding is one transaction: a failure leaves the library
/// as it was. Every write waits for the write lock (LibraryLockWait) and empties the WAL
/// after it (LibraryWriteTransaction); a library made here is private (LibraryFiles).
class CatalogueLibrary {
public:
    enum class Access {
        Read,   ///< searching and listing; a missing library is LibraryError::Kind::Missing
        Write,  ///< adding: a missing library is made
        Update, ///< renaming and forgetting: as Write, but a missing library is Missing
                ///< and an empty file stays as it is, read as an empty library
    };
    /// How long an operation waits for another process that holds the library: ten
    /// minutes, long enough for another program to add or import a large catalogue.
    static constexpr int kDefaultLockWaitMs = 10 * 60 * 1000;

    /// Opens the library at path (a file name, never an SQLite URI). Names are matched
    /// folded by NameFolding, whatever the locale. A lock another process holds is waited
    /// for up to lockWaitMs; waiting, when given, is called once the connection has waited
    /// LibraryLockWait::kNoticeAfter for one.
    CatalogueLibrary(const std::string& path, Access access, int lockWaitMs = kDefaultLockWaitMs,
                     std::function<void()> waiting = {});
    ~CatalogueLibrary();
    CatalogueLibrary(const CatalogueLibrary&) = delete;
    CatalogueLibrary& operator=(const CatalogueLibrary&) = delete;

    /// $XDG_DATA_HOME/zuzozav/library.sqlite, by default ~/.local/share/zuzozav/.
    static std::string DefaultPath();
    /// Creates the folders above path that are missing, each private to the user (0700,
    /// whatever the umask); false with errno set on failure.
    static bool CreateFolderOf(const std::string& path);

    /// Gives the records of a catalogue to the sink; false (or an exception) when they
    /// could not all be given, which undoes the whole addition.
    using RecordProducer = std::function<bool(DataRecordSink&)>;
    struct Addition {
        LibraryCatalogueInfo info;
        RecordProducer produce;
    };
    /// Adds the catalogues in one transaction and returns their ids. A producer's
    /// exception is passed on after the transaction is undone.
    std::vector<std::int64_t> add(const std::vector<Addition>& additions);

    /// Calls found for each entry that matches, in order of catalogue, then path;
    /// inReport tells whether its catalogue is a report. Returns how many were found.
    std::int64_t search(const LibraryQuery& query,
                        const std::function<void(const DataRecord&, bool inReport)>& found);

    /// Makes the statement running on this connection (a search) stop soon with an
    /// error; safe to call from any thread while the library is open. A search that
    /// starts after the running one has ended is not affected.
    void interrupt();

    std::vector<LibraryCatalogue> catalogues();
    /// The catalogue with id text (all digits) or, failing that, named text.
    std::optional<std::int64_t> findCatalogue(std::string_view text);
    /// False when there is no catalogue id.
    bool renameCatalogue(std::int64_t id, std::string_view name);
    /// Removes the catalogue and its entries; false when there is no catalogue id.
    bool forgetCatalogue(std::int64_t id);

    /// The default name of a catalogue: its media labels, else its first PATH and date.
    static std::string DefaultName(const LibraryCatalogueInfo& info,
                                   const std::vector<std::string>& mediaLabels);

    /// The schema version of the file (a library opened for reading is not migrated).
    int schemaVersion() const { return m_version; }

private:
    void open(const std::string& path, Access access);
    void prepareForWriting();
    std::int64_t addOne(const Addition& addition);
    void execute(std::string_view sql);
    void registerFunctions();
    void forgetEntries(std::int64_t id);

    sqlite3* m_db = nullptr;
    LibraryLockWait m_lockWait;  ///< the busy handler of m_db
    bool m_empty = false;        ///< opened for reading or updating, holding no tables yet
    int m_version = 0;           ///< the schema version of the file as opened
    bool m_indexCurrent = false; ///< the name index can be read (LibrarySchema::IndexIsCurrent)
};

} // namespace zuzozav
