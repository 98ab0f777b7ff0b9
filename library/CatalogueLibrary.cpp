/*
 * Keeps catalogues and their entries in one SQLite database and answers searches over them. The
 * constructor opens the file, registers the two SQL functions that search statements call to match
 * folded names, and checks the schema version. For Write, and for Update of a file that already
 * holds a library, it then migrates the schema inside a write transaction. add, renameCatalogue
 * and forgetCatalogue each run in one LibraryWriteTransaction that commits only after every
 * statement has stepped. search reads through a ReadTransaction. m_empty, m_version and
 * m_indexCurrent, set while opening, decide whether later reads touch tables at all and which SQL
 * they use.
 */
#include "library/CatalogueLibrary.h"

#include "export/DataRecordWriter.h"
#include "library/LibraryEntryInserter.h"
#include "library/LibraryError.h"
#include "library/LibraryFiles.h"
#include "library/LibraryQuery.h"
#include "library/LibrarySchema.h"
#include "library/LibraryWriteTransaction.h"
#include "library/NameFolding.h"
#include "library/NameGlob.h"
#include "library/NameIndex.h"
#include "library/SqliteStatement.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sqlite3.h>
#include <sys/stat.h>

namespace zuzozav {
namespace {

// A NULL argument gives an empty view, so callers need no null test. The length comes from
// sqlite3_value_bytes, so zero bytes inside the text are kept.
std::string_view argumentText(sqlite3_value* value) {
    const auto* bytes = sqlite3_value_text(value);
    return bytes == nullptr
               ? std::string_view()
               : std::string_view(reinterpret_cast<const char*>(bytes),
                                  static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

// The name or path in argument 1, folded (NameFolding) into room kept for each thread.
std::string_view foldedArgument(sqlite3_value* value) {
    // The buffer is reused across calls on the same thread, so folding allocates only when a
    // longer name arrives. The returned view is valid only until the next call on this thread, and
    // each caller here uses it within the same expression.
    thread_local std::string folded;
    folded.clear();
    NameFolding::AppendFolded(argumentText(value), folded);
    return folded;
}

// zuzozav_contains(folded, text): 1 when text folded holds folded.
void containsFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    // The needle is compared as given and only the text is folded. For example, needle "ab" with a
    // text folding to "cab" gives 1. An empty needle gives 1 for every text, since finding an
    // empty view returns 0.
    const std::string_view needle = argumentText(arguments[0]);
    sqlite3_result_int(context,
                       foldedArgument(arguments[1]).find(needle) != std::string_view::npos ? 1 : 0);
}

// zuzozav_glob(pattern, text): 1 when text folded matches the shell pattern (NameGlob). The
// pattern is read once for a whole statement.
void globFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    // The compiled pattern is kept as auxdata on argument 0. SQLite hands it back on later rows of
    // the same statement while that argument stays the same, so the pattern is parsed once rather
    // than for each row.
    auto* glob = static_cast<NameGlob*>(sqlite3_get_auxdata(context, 0));
    if (glob == nullptr) {
        glob = new NameGlob(argumentText(arguments[0]));
        sqlite3_set_auxdata(context, 0, glob, [](void* p) { delete static_cast<NameGlob*>(p); });
        // It is read back because sqlite3_set_auxdata may destroy the object at once when it
        // cannot keep it. A null here means the glob is already deleted, so out-of-memory is
        // reported instead of using it.
        glob = static_cast<NameGlob*>(sqlite3_get_auxdata(context, 0));
        if (glob == nullptr) {
            sqlite3_result_error_nomem(context);
            return;
        }
    }
    sqlite3_result_int(context, glob->matchesFolded(foldedArgument(arguments[1])) ? 1 : 0);
}

// One read transaction for a whole search: the name index and the entries are read from
// one snapshot, and the file is locked once rather than for each statement.
class ReadTransaction {
public:
    // The transaction is owned only when the connection was in autocommit mode. When a transaction
    // is already open, this object neither begins nor ends anything.
    explicit ReadTransaction(sqlite3* db) : m_db(db), m_owned(sqlite3_get_autocommit(db) != 0) {
        if (m_owned) {
            SqliteStatement::Execute(db, "BEGIN");
        }
    }
    ~ReadTransaction() {
        // It commits only if the transaction is still open, since an error may already have ended
        // it. A failed commit is rolled back so the connection returns to autocommit, and nothing
        // here throws from the destructor.
        if (m_owned && sqlite3_get_autocommit(m_db) == 0 &&
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* m_db;
    bool m_owned;
};

// Empty text is not all digits, so findCatalogue never tries an id lookup for an empty string.
bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

CatalogueLibrary::CatalogueLibrary(const std::string& path, Access access, int lockWaitMs,
                                   std::function<void()> waiting)
    : m_lockWait(lockWaitMs, std::move(waiting)) {
    // sqlite3_open_v2 can leave a handle in m_db even when it fails, and later steps of open can
    // throw after it succeeded. Closing here releases it in both cases, because the destructor
    // does not run for a constructor that throws. Closing a null handle does nothing.
    try {
        open(path, access);
    } catch (...) {
        sqlite3_close_v2(m_db);
        throw;
    }
}

CatalogueLibrary::~CatalogueLibrary() {
    sqlite3_close_v2(m_db);
}

std::string CatalogueLibrary::DefaultPath() {
    // Only an absolute XDG_DATA_HOME is used; a relative or empty one falls back to
    // $HOME/.local/share. With HOME unset, the result is "/.local/share/zuzozav/library.sqlite".
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string folder;
    if (data != nullptr && data[0] == '/') {
        folder = data;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home != nullptr ? home : "") + "/.local/share";
    }
    return folder + "/zuzozav/library.sqlite";
}

bool CatalogueLibrary::CreateFolderOf(const std::string& path) {
    // The search starts at index 1 so a leading slash gives no empty folder name. Each prefix
    // before a slash is created in turn, so "/a/b/lib.sqlite" creates "/a", then "/a/b", and never
    // the file name itself.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (!LibraryFiles::CreateFolder(folder)) {
            return false;
        }
    }
    return true;
}

void CatalogueLibrary::open(const std::string& path, Access access) {
    struct stat st;
    // Read and Update refuse a missing file before SQLite is asked to open it. Any other stat
    // error is left for sqlite3_open_v2 to report.
    if (access != Access::Write && stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        throw LibraryError(LibraryError::Kind::Missing);
    }
    if (access == Access::Write) {
        LibraryFiles::CreateDatabase(path);
    }
    // Only Write adds SQLITE_OPEN_CREATE. Update opens the file read-write but never creates it,
    // which agrees with the Missing check above.
    const int flags = access == Access::Read    ? SQLITE_OPEN_READONLY
                      : access == Access::Write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                                : SQLITE_OPEN_READWRITE;
    // NOMUTEX drops SQLite's per-connection mutex, so the connection must not be used by two
    // threads at once. sqlite3_interrupt is the call SQLite permits from another thread.
    const int code = sqlite3_open_v2(LibraryFiles::SqliteName(path).c_str(), &m_db,
                                     flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        throw LibraryError::FromSqlite(m_db, code);
    }
    sqlite3_extended_result_codes(m_db, 1);
    // The busy handler and the SQL functions are installed before LibrarySchema::Check, whose
    // reading of the file may already meet another process's lock.
    m_lockWait.install(m_db);
    registerFunctions();
    m_version = LibrarySchema::Check(m_db);
    // An earlier version is read as it is: reading never changes the file. Nor does
    // renaming or forgetting in a file that holds no library yet.
    if (access == Access::Read || (access == Access::Update && m_version == 0)) {
        // m_empty is set only on these paths that do not write. Once it is set, every query method
        // returns at once without touching tables that a file with no schema lacks.
        m_empty = m_version == 0;
        m_indexCurrent = !m_empty && LibrarySchema::IndexIsCurrent(m_db, m_version);
        return;
    }
    // The file may be read-only even though READWRITE was asked for, for example when its
    // permissions forbid writing. It is reported as ReadOnly before any write is tried.
    if (sqlite3_db_readonly(m_db, "main") == 1) {
        throw LibraryError(LibraryError::Kind::ReadOnly);
    }
    prepareForWriting();
}

void CatalogueLibrary::prepareForWriting() {
    LibraryWriteTransaction::PrepareConnection(m_db, m_lockWait);
    // 32 MiB of pages in memory: a larger catalogue's pages go to the WAL before the
    // commit (SQLite spills them), which costs no more time here and keeps adding in room
    // that does not grow with the catalogue (importing 10,000,000 entries peaks at 64 MB).
    execute("PRAGMA cache_size = -32768");
    // The schema's steps make tables again: foreign keys are off until they are done, so
    // that dropping a table takes no rows with it. (The pragma is a no-op inside a
    // transaction, so it is set around it.)
    execute("PRAGMA foreign_keys = OFF");
    {
        // Migrate runs inside this write transaction, and commit is reached only after it returns.
        LibraryWriteTransaction transaction(m_db, m_lockWait);
        // Checked again inside the transaction: another process may have made it meanwhile.
        LibrarySchema::Migrate(m_db, LibrarySchema::Check(m_db));
        transaction.commit();
    }
    // Foreign keys go back on after the commit, so every later write on this connection enforces
    // them.
    execute("PRAGMA foreign_keys = ON");
    // These are set here rather than read back, since Migrate has just brought the file to the
    // current schema.
    m_version = LibrarySchema::kCurrentVersion;
    m_indexCurrent = true;
}

void CatalogueLibrary::registerFunctions() {
    // DETERMINISTIC is justified because both functions depend only on their two arguments. SQLite
    // may then reuse a result for constant arguments.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(m_db, "zuzozav_contains", 2, flags, nullptr, containsFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, "zuzozav_glob", 2, flags, nullptr, globFunction, nullptr,
                               nullptr, nullptr);
}

void CatalogueLibrary::execute(std::string_view sql) {
    SqliteStatement::Execute(m_db, sql);
}

std::vector<std::int64_t> CatalogueLibrary::add(const std::vector<Addition>& additions) {
    // All additions share one transaction, and commit is reached only after every addOne has
    // returned. An exception from any catalogue therefore leaves commit uncalled for all of them.
    // The ids are returned in the order of additions.
    LibraryWriteTransaction transaction(m_db, m_lockWait);
    std::vector<std::int64_t> ids;
    for (const Addition& addition : additions) {
        ids.push_back(addOne(addition));
    }
    transaction.commit();
    return ids;
}

std::int64_t CatalogueLibrary::addOne(const Addition& addition) {
    const LibraryCatalogueInfo& info = addition.info;
    // The row is inserted first with an empty name and zero entries, so that its id exists for the
    // inserter and for the path and media rows. The UPDATE at the end fills in the real values.
    SqliteStatement insert(m_db, "INSERT INTO catalogues (name, made, kind, options, host, source,"
                                 " entry_count) VALUES ('', ?1, ?2, ?3, ?4, ?5, 0)");
    insert.bind(1, info.made);
    insert.bind(2, std::string_view(info.report ? "report" : "listing"));
    insert.bind(3, info.options);
    insert.bind(4, info.host);
    insert.bind(5, info.source);
    insert.step();
    const std::int64_t id = sqlite3_last_insert_rowid(m_db);

    LibraryEntryInserter inserter(m_db, id, info.report);
    // A false from the producer becomes an exception, so add never reaches commit with a partly
    // read catalogue.
    if (!addition.produce(inserter)) {
        throw LibraryError(LibraryError::Kind::Other, "the catalogue could not be read");
    }
    inserter.finish();
    SqliteStatement path(m_db, "INSERT INTO catalogue_paths VALUES (?1, ?2, ?3)");
    // Each position is the vector index, so catalogues() reads the paths back in the order given.
    // The statement is prepared once and reset after each row.
    for (std::size_t i = 0; i < info.paths.size(); ++i) {
        path.bind(1, id);
        path.bind(2, static_cast<std::int64_t>(i));
        path.bind(3, info.paths[i]);
        path.step();
        path.reset();
    }
    SqliteStatement media(m_db, "INSERT INTO catalogue_media VALUES (?1, ?2, ?3)");
    // The media labels are read from the inserter only after produce has filled it.
    for (std::size_t i = 0; i < inserter.mediaLabels().size(); ++i) {
        media.bind(1, id);
        media.bind(2, static_cast<std::int64_t>(i));
        media.bind(3, inserter.mediaLabels()[i]);
        media.step();
        media.reset();
    }
    SqliteStatement finish(m_db, "UPDATE catalogues SET name = ?1, entry_count = ?2,"
                                 " first_entry = ?3, last_entry = ?4 WHERE id = ?5");
    // An explicit name wins. Otherwise the default is built from the media labels the inserter
    // collected, which is why the name is written only after the entries.
    finish.bind(1, info.name.value_or(DefaultName(info, inserter.mediaLabels())));
    finish.bind(2, inserter.count());
    // first_entry and last_entry bound this catalogue's entry ids; forgetEntries deletes by this
    // range.
    finish.bind(3, inserter.firstId());
    finish.bind(4, inserter.lastId());
    finish.bind(5, id);
    finish.step();
    return id;
}

std::string CatalogueLibrary::DefaultName(const LibraryCatalogueInfo& info,
                                          const std::vector<std::string>& mediaLabels) {
    std::string name;
    for (const std::string& label : mediaLabels) {
        // Labels are joined with ", ", so labels A and B give "A, B".
        name += (name.empty() ? "" : ", ") + label;
    }
    if (!name.empty()) {
        return name;
    }
    // Without labels, the name is the first PATH, a space, and the local time of made as
    // "YYYY-MM-DD HH:MM". With no paths it is only the date, and if localtime_r fails the date
    // part is empty.
    name = info.paths.empty() ? std::string() : info.paths.front() + " ";
    const std::time_t made = static_cast<std::time_t>(info.made);
    std::tm local{};
    char date[32] = "";
    if (localtime_r(&made, &local) != nullptr) {
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
    }
    return name + date;
}

std::int64_t CatalogueLibrary::search(const LibraryQuery& query,
                                      const std::function<void(const DataRecord&, bool)>& found) {
    // A library with no tables yet has nothing to find, so this returns before any transaction or
    // query.
    if (m_empty) {
        return 0;
    }
    const ReadTransaction snapshot(m_db);
    // An index made with another folding than this version's (or none) is not read: every
    // name is tested until the next write makes the index again. So is every name where
    // the index would leave too many to hold.
    std::optional<std::vector<std::int64_t>> candidates;
    // candidates stays without a value, rather than holding an empty list, when the index is
    // skipped. That selects SQL that tests every name.
    if (m_indexCurrent && query.usesNameIndex()) {
        candidates = NameIndex::Candidates(m_db, query.indexedText());
    }
    SqliteStatement select(m_db, query.sql(m_version, candidates.has_value()));
    query.bind(select, m_version);
    if (candidates) {
        // The id list parameter exists only in SQL built with candidates, so it is bound only
        // then.
        select.bind(LibraryQuery::kIndexParameter, LibraryQuery::IdList(*candidates));
    }
    std::int64_t count = 0;
    // One record is reused for every row, so found must copy whatever it keeps, because the next
    // row overwrites it.
    DataRecord record;
    while (select.step()) {
        record.catalogueId = select.integer(0);
        record.catalogue = select.text(1);
        // Column 2 is the catalogue kind, which addOne stores as "report" or "listing".
        const bool inReport = select.text(2) == "report";
        // Entry columns start at 3. m_version >= 2 tells ReadRecord which schema's layout the
        // columns follow.
        LibraryEntryInserter::ReadRecord(select, 3, m_version >= 2, record);
        found(record, inReport);
        ++count;
    }
    return count;
}

void CatalogueLibrary::interrupt() {
    // The running step then fails with an interrupt error that the caller sees from search.
    sqlite3_interrupt(m_db);
}

std::vector<LibraryCatalogue> CatalogueLibrary::catalogues() {
    std::vector<LibraryCatalogue> result;
    if (m_empty) {
        return result;
    }
    // The paths and media statements are prepared once and rebound for each catalogue. The reset
    // after each inner loop readies them for the next id.
    SqliteStatement select(m_db, "SELECT id, name, made, kind, options, host, source, entry_count"
                                 " FROM catalogues ORDER BY id");
    SqliteStatement paths(m_db, "SELECT path FROM catalogue_paths WHERE catalogue_id = ?1"
                                " ORDER BY position");
    SqliteStatement media(m_db, "SELECT label FROM catalogue_media WHERE catalogue_id = ?1"
                                " ORDER BY position");
    while (select.step()) {
        LibraryCatalogue& c = result.emplace_back();
        c.id = select.integer(0);
        c.name = select.text(1);
        c.made = select.integer(2);
        c.kind = select.text(3);
        c.options = select.text(4);
        c.host = select.text(5);
        c.source = select.text(6);
        c.entryCount = select.integer(7);
        paths.bind(1, c.id);
        while (paths.step()) {
            c.paths.emplace_back(paths.text(0));
        }
        paths.reset();
        media.bind(1, c.id);
        while (media.step()) {
            c.media.emplace_back(media.text(0));
        }
        media.reset();
    }
    return result;
}

std::optional<std::int64_t> CatalogueLibrary::findCatalogue(std::string_view text) {
    if (m_empty) {
        return std::nullopt;
    }
    // At most 18 digits always fit in int64, whose maximum has 19, so stoll cannot overflow;
    // longer digit strings are tried only as names. For example, "42" finds id 42 if it exists,
    // and otherwise a catalogue named "42".
    if (allDigits(text) && text.size() < 19) {
        SqliteStatement byId(m_db, "SELECT id FROM catalogues WHERE id = ?1");
        byId.bind(1, static_cast<std::int64_t>(std::stoll(std::string(text))));
        if (byId.step()) {
            return byId.integer(0);
        }
    }
    // Names need not be unique, so ORDER BY id returns the lowest id with that name.
    SqliteStatement byName(m_db, "SELECT id FROM catalogues WHERE name = ?1 ORDER BY id");
    byName.bind(1, text);
    if (byName.step()) {
        return byName.integer(0);
    }
    return std::nullopt;
}

bool CatalogueLibrary::renameCatalogue(std::int64_t id, std::string_view name) {
    if (m_empty) {
        return false;
    }
    LibraryWriteTransaction transaction(m_db, m_lockWait);
    SqliteStatement update(m_db, "UPDATE catalogues SET name = ?1 WHERE id = ?2");
    update.bind(1, name);
    update.bind(2, id);
    update.step();
    // sqlite3_changes counts the matched row even when the name is unchanged, so false means only
    // that no catalogue has this id.
    const bool renamed = sqlite3_changes(m_db) > 0;
    transaction.commit();
    return renamed;
}

bool CatalogueLibrary::forgetCatalogue(std::int64_t id) {
    if (m_empty) {
        return false;
    }
    // One transaction: the entries, their index rows and the catalogue go together or not
    // at all.
    LibraryWriteTransaction transaction(m_db, m_lockWait);
    // forgetEntries must run before the catalogues row is deleted, because it reads the entry
    // range from that row.
    forgetEntries(id);
    for (const char* sql : {"DELETE FROM folders WHERE catalogue_id = ?1",
                            "DELETE FROM catalogue_paths WHERE catalogue_id = ?1",
                            "DELETE FROM catalogue_media WHERE catalogue_id = ?1"}) {
        SqliteStatement remove(m_db, sql);
        remove.bind(1, id);
        remove.step();
    }
    SqliteStatement catalogue(m_db, "DELETE FROM catalogues WHERE id = ?1");
    catalogue.bind(1, id);
    catalogue.step();
    // It is taken right after the catalogue DELETE, so it counts only that statement and not the
    // earlier deletions.
    const bool removed = sqlite3_changes(m_db) > 0;
    transaction.commit();
    return removed;
}

void CatalogueLibrary::forgetEntries(std::int64_t id) {
    SqliteStatement range(m_db, "SELECT first_entry, last_entry, entry_count FROM catalogues"
                                " WHERE id = ?1");
    range.bind(1, id);
    // No row means there is no such catalogue, and a NULL first_entry means it holds no entries;
    // either way there is nothing to delete.
    if (!range.step() || range.isNull(0)) {
        return;
    }
    const std::int64_t first = range.integer(0);
    const std::int64_t last = range.integer(1);
    // The index rows for the range go first, within the caller's transaction.
    NameIndex::Forget(m_db, first, last);
    // The whole id range from first_entry to last_entry is deleted in one statement.
    SqliteStatement remove(m_db, "DELETE FROM entries WHERE id BETWEEN ?1 AND ?2");
    remove.bind(1, first);
    remove.bind(2, last);
    remove.step();
}

} // namespace zuzozav
