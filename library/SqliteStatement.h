#pragma once

#include <cstdint>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace zuzozav {

/// One prepared SQLite statement. Values only ever reach SQL through bind: no text of the
/// user is put into SQL text. Every failure throws LibraryError.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    /// Parameters count from 1; text is bound as its exact bytes.
    void bind(int index, std::string_view text);
    void bind(int index, std::int64_t value);
    void bindNull(int index);
    /// Binds text without a copy: its bytes must stay as they are until the statement is
    /// reset or text bound again. For rows stored by the million.
    void bindUncopied(int index, std::string_view text);
    /// Binds bytes as a BLOB.
    void bindBlob(int index, std::string_view bytes);
    /// Runs to the next row: true when there is one, false when done.
    bool step();
    /// Makes the statement ready to run again with new bindings.
    void reset();

    std::int64_t integer(int column) const;
    std::string_view text(int column) const;
    bool isNull(int column) const;
    /// The bytes of a BLOB column; they last until the statement steps on.
    std::string_view blob(int column) const;

    /// Runs sql, which takes no parameters and gives no rows that matter.
    static void Execute(sqlite3* db, std::string_view sql);

private:
    void check(int code) const;

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace zuzozav
