#pragma once

#include <string>

namespace zuzozav {

/// The library's files on disk, private to their owner: a folder made for a library is
/// 0700 and a new database 0600 whatever the umask (SQLite gives its -wal and -shm files
/// the database file's mode), while an existing file or folder keeps the mode it has.
class LibraryFiles {
public:
    static constexpr unsigned kFolderMode = 0700;
    static constexpr unsigned kFileMode = 0600;

    /// The name to give SQLite for path: always a file name. SQLite may be built to take
    /// a name starting "file:" as a URI (Debian's is), so a relative path gets "./" first.
    static std::string SqliteName(const std::string& path);

    /// Makes an empty database file at path, mode kFileMode, unless a file (or anything
    /// else) is there already. Any failure is left for SQLite to meet and report.
    static void CreateDatabase(const std::string& path);

    /// Makes folder with mode kFolderMode; true when it was made or already exists, false
    /// with errno set otherwise.
    static bool CreateFolder(const std::string& folder);
};

} // namespace zuzozav
