#pragma once

// A library file looked at from outside the library's own code: its bytes, and a value
// read with plain SQLite.

#include "library/NameIndexAudit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sqlite3.h>
#include <sstream>
#include <string>

namespace zuzozav::test {

inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The first column of the first row sql gives on the file at path, opened read-only;
/// -1 (and a test failure) when there is none.
inline std::int64_t RawValue(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    std::int64_t value = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        value = sqlite3_column_int64(statement, 0);
    }
    if (value == -1) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

/// The first promise the name index of the library at path breaks (NameIndexAudit), or
/// empty; read from outside the library's own connection.
inline std::string IndexAudit(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string audit = NameIndexAudit::Check(db);
    sqlite3_close(db);
    return audit;
}

} // namespace zuzozav::test
