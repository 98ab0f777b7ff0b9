// The library's files as zuzozav-cli leaves them: a new library private whatever the umask
// (folders 0700, database, -wal and -shm 0600), an existing one keeping its owner's mode,
// a name that looks like an SQLite URI taken as the file name it is, and a WAL file
// emptied after each write unless a reader still needs it.
#include "LibraryCliFixture.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sqlite3.h>
#include <unistd.h>

namespace zuzozav::test {
namespace {

// The bound the library keeps the WAL file to once no reader needs it (journal_size_limit).
constexpr long long kWalSizeLimit = 16LL * 1024 * 1024;

// Keeps the library's -wal and -shm after a run, as another program with the library
// open does: SQLite removes them when the last connection closes, which it knows by
// locking the database's shared-lock bytes for writing. An open file description lock,
// so that no other descriptor of this process lets go of it.
class OpenLibraryHold {
public:
    explicit OpenLibraryHold(const std::string& path)
        : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x40000002; // SQLite's SHARED_FIRST
        lock.l_len = 510;          // SHARED_SIZE
        m_held = m_fd >= 0 && fcntl(m_fd, F_OFD_SETLK, &lock) == 0;
    }
    ~OpenLibraryHold() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    OpenLibraryHold(const OpenLibraryHold&) = delete;
    OpenLibraryHold& operator=(const OpenLibraryHold&) = delete;
    bool held() const { return m_held; }

private:
    int m_fd;
    bool m_held = false;
};

RunOptions withUmask(mode_t mask) {
    RunOptions options;
    options.inChild = [mask] { umask(mask); };
    return options;
}

class LibraryFilesTest : public LibraryCliFixture {};

class NewLibraryModeTest : public LibraryFilesTest, public ::testing::WithParamInterface<mode_t> {};

TEST_P(NewLibraryModeTest, IsPrivateWhateverTheUmask) {
    // Under umask 022 the folders were 0755 and the library 0644: every catalogued path,
    // hidden ones included, readable by every local user.
    const std::map<std::string, std::string> env{{"XDG_DATA_HOME", m_tree.path("data/new/share")}};
    const std::string path = m_tree.path("data/new/share/zuzozav/library.sqlite");
    const int dataMode = ModeOf(m_tree.path("data"));
    const CliResult added =
        run({"--library", "-q", "-o", "out.txt", "tree"}, withUmask(GetParam()), env);
    ASSERT_EQ(added.status, 0) << added.err;
    for (const char* folder : {"data/new", "data/new/share", "data/new/share/zuzozav"}) {
        EXPECT_EQ(ModeOf(m_tree.path(folder)), 0700) << folder;
    }
    EXPECT_EQ(ModeOf(m_tree.path("data")), dataMode) << "a folder that was there keeps its mode";
    EXPECT_EQ(ModeOf(path), 0600);

    const OpenLibraryHold hold(path);
    ASSERT_TRUE(hold.held());
    ASSERT_EQ(run({"--library", "-q", "-o", "out.txt", "tree"}, withUmask(GetParam()), env).status,
              0);
    EXPECT_EQ(ModeOf(path), 0600);
    EXPECT_EQ(ModeOf(path + "-wal"), 0600);
    EXPECT_EQ(ModeOf(path + "-shm"), 0600);
}

INSTANTIATE_TEST_SUITE_P(Umasks, NewLibraryModeTest, ::testing::Values(022, 077, 0277),
                         [](const auto& param) {
                             char name[16];
                             std::snprintf(name, sizeof name, "Umask%04o", param.param);
                             return std::string(name);
                         });

TEST_F(LibraryFilesTest, ExistingLibraryKeepsTheModeItsOwnerGaveIt) {
    ASSERT_EQ(run({"--library", "-q", "-o", "out.txt", "tree"}).status, 0);
    ASSERT_EQ(chmod(library().c_str(), 0640), 0);
    ASSERT_EQ(chmod(m_tree.path("data/zuzozav").c_str(), 0750), 0);
    const OpenLibraryHold hold(library());
    ASSERT_TRUE(hold.held());
    ASSERT_EQ(run({"--library", "-q", "-o", "out.txt", "tree"}, withUmask(077)).status, 0);
    EXPECT_EQ(ModeOf(m_tree.path("data/zuzozav")), 0750);
    EXPECT_EQ(ModeOf(library()), 0640);
    // SQLite gives its own files the database file's mode.
    EXPECT_EQ(ModeOf(library() + "-wal"), 0640);
    EXPECT_EQ(ModeOf(library() + "-shm"), 0640);
}

TEST_F(LibraryFilesTest, ANameIsAlwaysAFileName) {
    // "file:x?mode=memory" was taken as an SQLite URI: exit 0, and nothing stored.
    for (const std::string name : {"file:x?mode=memory", ":memory:", "file:lib.sqlite"}) {
        const CliResult added = run({"--library-file", name, "-q", "-o", "out.txt", "tree"});
        ASSERT_EQ(added.status, 0) << name << ": " << added.err;
        EXPECT_GT(SizeOf(m_tree.path(name)), 0) << name;
        const CliResult found = run({"--library-file", name, "--find", "tax return"});
        EXPECT_EQ(found.status, 0) << name << ": " << found.err;
        EXPECT_NE(found.out.find("Tax return.pdf"), std::string::npos) << name;
    }
}

TEST_F(LibraryFilesTest, TheWalIsEmptiedAfterAWrite) {
    ASSERT_EQ(run({"--library", "-q", "-o", "out.txt", "tree"}).status, 0);
    const OpenLibraryHold hold(library());
    ASSERT_TRUE(hold.held());
    for (const std::vector<std::string>& write :
         {std::vector<std::string>{"--library", "-q", "-o", "out.txt", "tree"},
          {"--rename-catalogue", "1", "Renamed"},
          {"--forget-catalogue", "2"}}) {
        const CliResult result = run(write);
        ASSERT_EQ(result.status, 0) << write.front() << ": " << result.err;
        EXPECT_EQ(SizeOf(library() + "-wal"), 0) << write.front();
    }
}

// A JSON Lines export of count files, written directly.
void writeExport(const std::string& path, int count) {
    std::ofstream out(path);
    for (int i = 0; i < count; ++i) {
        const std::string name = "file number " + std::to_string(i) + " of a larger export.txt";
        out << R"({"path":"/disc/folder )" << i / 100 << "/" << name << R"(","name":")" << name
            << R"(","type":"file","size":)" << i
            << R"(,"mtime_ns":0,"hidden":false,"system":false})"
            << "\n";
    }
}

TEST_F(LibraryFilesTest, TheWalIsEmptiedByTheFirstWriteAfterAReaderHasGone) {
    // With a reader open, a 2M-entry import left a 139 MB -wal for good.
    ASSERT_EQ(run({"--library", "-q", "-o", "out.txt", "tree"}).status, 0);
    writeExport(m_tree.path("large.jsonl"), 20000);
    const OpenLibraryHold hold(library());
    ASSERT_TRUE(hold.held());
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(library().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM entries", nullptr, nullptr, nullptr),
        SQLITE_OK);
    const CliResult imported = run({"--import", "large.jsonl"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_GT(SizeOf(library() + "-wal"), 0) << "the reader keeps what it reads";
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);

    ASSERT_EQ(run({"--rename-catalogue", "1", "Renamed"}).status, 0);
    EXPECT_LE(SizeOf(library() + "-wal"), kWalSizeLimit);
    EXPECT_EQ(SizeOf(library() + "-wal"), 0);
    const std::string found = run({"--find", "of a larger export"}).out;
    EXPECT_EQ(std::count(found.begin(), found.end(), '\n'), 20000);
}

} // namespace
} // namespace zuzozav::test
