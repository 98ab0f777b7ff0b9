#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace zuzozav::test {

/// A fixed last-write time for fixture entries: 2024-03-05 14:07:09 UTC.
inline constexpr std::int64_t kFixtureTime = 1709647629;

/// A whole file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

/// The names of the entries in folder (without "." and "..").
std::set<std::string> NamesIn(const std::string& folder);

/// A temporary folder, removed with everything in it when the object goes.
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    /// The folder's absolute path, without a trailing "/".
    const std::string& root() const { return m_root; }
    /// root() + "/" + relative.
    std::string path(const std::string& relative) const;

    /// Creates a folder (and its parents) with the fixture time.
    std::string folder(const std::string& relative, std::int64_t mtime = kFixtureTime);
    /// Creates a file holding size bytes (sparse when large) with the fixture time.
    std::string file(const std::string& relative, std::uint64_t size = 0,
                     std::int64_t mtime = kFixtureTime);
    /// Creates a symbolic link at relative pointing to target.
    std::string symlink(const std::string& target, const std::string& relative);
    /// Creates a FIFO with the fixture time.
    std::string fifo(const std::string& relative);
    /// Sets an entry's last-write time (without following links).
    void touch(const std::string& relative, std::int64_t mtime = kFixtureTime);

    // Named fixture builders.
    /// Data/a.txt, Data/b.txt, Data/Sub/c.txt (sizes 1, 22, 333).
    void makeSmallTree();
    /// Names with a tab, a line feed, invalid UTF-8, non-ASCII, 255 bytes, spaces.
    void makeOddNames(const std::string& folder);
    /// A link to a file, a link to a folder, a dangling link and a loop.
    void makeLinks(const std::string& folder);
    /// Sparse files of exactly 4 GiB and 5 GiB.
    void makeSparse(const std::string& folder);
    /// A chain of depth folders, each holding one file.
    void makeDeep(const std::string& folder, int depth);

private:
    std::string m_root;
};

} // namespace zuzozav::test
