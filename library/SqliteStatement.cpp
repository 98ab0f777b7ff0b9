/*
 * Wraps one prepared statement. It binds parameters, steps through the rows and reads their
 * columns, and any code other than OK, ROW or DONE becomes a LibraryError carrying the
 * connection's message.
 */
#include "library/SqliteStatement.h"

#include "library/LibraryError.h"

#include <sqlite3.h>

namespace zuzozav {

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : m_db(db) {
    check(sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_statement, nullptr));
}

SqliteStatement::~SqliteStatement() {
    // sqlite3_finalize does nothing with a null statement.
    sqlite3_finalize(m_statement);
}

void SqliteStatement::check(int code) const {
    if (code != SQLITE_OK) {
        throw LibraryError::FromSqlite(m_db, code);
    }
}

void SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT: SQLite copies the bytes; an empty view may have no data pointer.
    check(sqlite3_bind_text(m_statement, index, text.empty() ? "" : text.data(),
                            static_cast<int>(text.size()), SQLITE_TRANSIENT));
}

void SqliteStatement::bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(m_statement, index, value));
}

void SqliteStatement::bindNull(int index) {
    check(sqlite3_bind_null(m_statement, index));
}

void SqliteStatement::bindUncopied(int index, std::string_view text) {
    check(sqlite3_bind_text(m_statement, index, text.empty() ? "" : text.data(),
                            static_cast<int>(text.size()), SQLITE_STATIC));
}

void SqliteStatement::bindBlob(int index, std::string_view bytes) {
    check(sqlite3_bind_blob(m_statement, index, bytes.empty() ? "" : bytes.data(),
                            static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
}

bool SqliteStatement::step() {
    // Every code besides ROW and DONE throws, busy and locked included, so the caller sees them as
    // failures.
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW) {
        return true;
    }
    if (code == SQLITE_DONE) {
        return false;
    }
    throw LibraryError::FromSqlite(m_db, code);
}

void SqliteStatement::reset() {
    sqlite3_reset(m_statement);
    // Clearing the bindings makes every parameter NULL until it is bound again.
    sqlite3_clear_bindings(m_statement);
}

std::int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

std::string_view SqliteStatement::text(int column) const {
    // The text is fetched before its size, the order SQLite needs when it converts the value. A
    // NULL column gives an empty view just like '' does, so isNull is the way to tell them apart.
    const auto* bytes = sqlite3_column_text(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    return bytes == nullptr ? std::string_view()
                            : std::string_view(reinterpret_cast<const char*>(bytes),
                                               static_cast<std::size_t>(size));
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::string_view SqliteStatement::blob(int column) const {
    // An empty BLOB may also give a null pointer, which becomes an empty view here.
    const void* bytes = sqlite3_column_blob(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    return bytes == nullptr
               ? std::string_view()
               : std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

void SqliteStatement::Execute(sqlite3* db, std::string_view sql) {
    SqliteStatement statement(db, sql);
    // Any rows the SQL returns are stepped past and ignored.
    while (statement.step()) {
    }
}

} // namespace zuzozav
