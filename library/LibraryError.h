#pragma once

#include <stdexcept>
#include <string>

struct sqlite3;

namespace zuzozav {

/// Why the catalogue library could not be opened, read or written. The library file is
/// left as it was whatever the kind.
class LibraryError : public std::runtime_error {
public:
    enum class Kind {
        Missing,     ///< no library at the path (only when reading)
        NotALibrary, ///< some other file, or another program's database
        Newer,       ///< made by a newer version of the program
        Damaged,     ///< SQLite finds it corrupt
        ReadOnly,    ///< the file or its folder cannot be written
        Locked,      ///< another process holds it longer than the wait
        Full,        ///< the disk or a quota is full
        Other,       ///< any other failure; detail says which
    };

    LibraryError(Kind kind, std::string detail = {}, int version = 0);

    /// The error of the last call on db, classed by its SQLite code and errno.
    static LibraryError FromSqlite(sqlite3* db, int code);

    Kind kind() const { return m_kind; }
    /// The reason as the user reads it, after the library's name.
    std::string reason() const;

private:
    Kind m_kind;
    std::string m_detail;
    int m_version;
};

} // namespace zuzozav
