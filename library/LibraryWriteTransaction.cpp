#include "library/LibraryWriteTransaction.h"

#include "library/LibraryError.h"
#include "library/LibraryLockWait.h"
#include "library/SqliteStatement.h"

#include <sqlite3.h>
#include <string>

namespace zuzozav {

LibraryWriteTransaction::LibraryWriteTransaction(sqlite3* db, LibraryLockWait& wait)
    : m_db(db), m_wait(wait) {
    SqliteStatement::Execute(m_db, "BEGIN IMMEDIATE");
}

LibraryWriteTransaction::~LibraryWriteTransaction() {
    // A failed COMMIT may have ended the transaction already: nothing to undo then.
    if (!m_committed && sqlite3_get_autocommit(m_db) == 0) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void LibraryWriteTransaction::commit() {
    SqliteStatement::Execute(m_db, "COMMIT");
    m_committed = true;
    // The catalogue is in the library whatever the checkpoint gives: BUSY (a reader) or an
    // error leaves the WAL as it is, still valid, for the next write to empty.
    const LibraryLockWait::NoWaitScope noWait(m_wait);
    sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void LibraryWriteTransaction::PrepareConnection(sqlite3* db, LibraryLockWait& wait) {
    // WAL: readers (a search) go on while a catalogue is added.
    for (int count = 0;; ++count) {
        const int code = sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        if (code == SQLITE_OK) {
            break;
        }
        if ((code & 0xFF) != SQLITE_BUSY || !wait.retry(count)) {
            throw LibraryError::FromSqlite(db, code);
        }
    }
    SqliteStatement::Execute(db, "PRAGMA journal_size_limit = " + std::to_string(kWalSizeLimit));
}

} // namespace zuzozav
