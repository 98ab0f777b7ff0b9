/*
 * Maps a failed SQLite call to a kind the app can explain, and turns that kind into user-facing
 * text from the string table. FromSqlite sorts by the primary result code, since the low byte
 * strips extended codes, and then by the OS errno that SQLite recorded. reason() shows the kept
 * detail only for Other.
 */
#include "library/LibraryError.h"

#include "app/StringTable.h"
#include "library/LibrarySchema.h"

#include <cerrno>
#include <cstring>
#include <sqlite3.h>

namespace zuzozav {

LibraryError::LibraryError(Kind kind, std::string detail, int version)
    : std::runtime_error(detail), m_kind(kind), m_detail(std::move(detail)), m_version(version) {}

LibraryError LibraryError::FromSqlite(sqlite3* db, int code) {
    const int systemError = db != nullptr ? sqlite3_system_errno(db) : 0;
    std::string detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    // The OS error text, when there is one, replaces SQLite's own message.
    if (systemError != 0) {
        detail = std::strerror(systemError);
    }
    switch (code & 0xFF) {
    case SQLITE_NOTADB:
        return LibraryError(Kind::NotALibrary);
    case SQLITE_CORRUPT:
        return LibraryError(Kind::Damaged);
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return LibraryError(Kind::ReadOnly);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return LibraryError(Kind::Locked);
    case SQLITE_FULL:
        return LibraryError(Kind::Full);
    default:
        break;
    }
    // Codes not matched above still count as Full or ReadOnly when the OS error says so.
    if (systemError == ENOSPC || systemError == EDQUOT) {
        return LibraryError(Kind::Full);
    }
    if (systemError == EROFS) {
        return LibraryError(Kind::ReadOnly, detail);
    }
    return LibraryError(Kind::Other, detail);
}

std::string LibraryError::reason() const {
    switch (m_kind) {
    case Kind::Missing:
        return std::string(LoadString(IDS_LIBRARY_MISSING));
    case Kind::NotALibrary:
        return std::string(LoadString(IDS_LIBRARY_NOT_A_LIBRARY));
    case Kind::Newer:
        // Names both the file's schema version and the one this build supports.
        return FormatMessageText(LoadString(IDS_LIBRARY_NEWER), std::to_string(m_version),
                                 std::to_string(LibrarySchema::kCurrentVersion));
    case Kind::Damaged:
        return std::string(LoadString(IDS_LIBRARY_DAMAGED));
    case Kind::ReadOnly:
        return std::string(LoadString(IDS_LIBRARY_READ_ONLY));
    case Kind::Locked:
        return std::string(LoadString(IDS_LIBRARY_LOCKED));
    case Kind::Full:
        return std::string(LoadString(IDS_LIBRARY_FULL));
    case Kind::Other:
        break;
    }
    return m_detail;
}

} // namespace zuzozav
