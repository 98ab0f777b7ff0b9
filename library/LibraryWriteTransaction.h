#pragma once

struct sqlite3;

namespace zuzozav {

class LibraryLockWait;

/// The guard of every write to the library. BEGIN IMMEDIATE takes the write lock before
/// anything is read, waiting for it as the connection's LibraryLockWait says, so that a
/// write never fails half way because another process writes; commit() ends it and then
/// empties the WAL file where no reader keeps it (see commit). A transaction not committed
/// is rolled back when the guard goes: a failure leaves the library as it was.
class LibraryWriteTransaction {
public:
    /// The most of the WAL file SQLite leaves behind once it reuses it from its start
    /// (PRAGMA journal_size_limit), for when a reader kept it from being emptied.
    static constexpr long long kWalSizeLimit = 16LL * 1024 * 1024;

    LibraryWriteTransaction(sqlite3* db, LibraryLockWait& wait);
    ~LibraryWriteTransaction();
    LibraryWriteTransaction(const LibraryWriteTransaction&) = delete;
    LibraryWriteTransaction& operator=(const LibraryWriteTransaction&) = delete;

    /// Commits (throws LibraryError when that fails: nothing was written), then copies the
    /// WAL into the database and truncates it to 0 bytes (wal_checkpoint(TRUNCATE)). That
    /// checkpoint waits for no one: where a search still reads the WAL, as much as it allows
    /// is copied and the file stays, to be emptied after a later write.
    void commit();

    /// The settings of a connection that writes: WAL mode, and kWalSizeLimit. Two
    /// programs making a library at once both change its journal mode, which SQLite does
    /// not wait for: it is tried again as wait says.
    static void PrepareConnection(sqlite3* db, LibraryLockWait& wait);

private:
    sqlite3* m_db;
    LibraryLockWait& m_wait;
    bool m_committed = false;
};

} // namespace zuzozav
