// Library files that must be refused and left as they were (not a library, another
// program's database, a newer version, damaged, read-only, locked, a full disk), and the
// migration of an empty file to the current version.
#include "LibraryTestRecords.h"
#include "RawLibraryFile.h"

#include "library/CatalogueLibrary.h"
#include "library/LibraryError.h"
#include "library/LibraryQuery.h"
#include "library/LibrarySchema.h"
#include "support/LimitedPrivileges.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sched.h>
#include <sqlite3.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zuzozav::test {
namespace {

using Kind = LibraryError::Kind;

// Opens without O_TRUNC, so only the bytes from offset at onward are overwritten and the rest of
// the file stays. An empty bytes string therefore creates a zero-length file, or leaves an
// existing one as it is. The ASSERTs only return from this helper, not from the calling test.
void writeBytes(const std::string& path, const std::string& bytes, std::size_t at = 0) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)),
              static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// Runs sql on path through a connection of its own (another program's, for the library).
void rawSql(const std::string& path, const std::string& sql) {
    // Uses its own sqlite3 connection rather than CatalogueLibrary, so the file gets no library
    // header, version or tables beyond what sql makes.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Each path is "/d/", nameLength x's and the index. With the defaults, count 3 gives
// "/d/xxxxxxxx0" to "/d/xxxxxxxx2", all distinct.
std::vector<TestEntry> someEntries(int count, std::size_t nameLength = 8) {
    std::vector<TestEntry> entries;
    for (int i = 0; i < count; ++i) {
        entries.push_back(
            {"/d/" + std::string(nameLength, 'x') + std::to_string(i), FileType::File, 1, 0, ""});
    }
    return entries;
}

// Leaves one catalogue of 3 entries; the entry counts checked later (3, 3 + 2 = 5) start from
// this.
void makeLibrary(const std::string& path) {
    CatalogueLibrary library(path, CatalogueLibrary::Access::Write);
    library.add({TestAddition(someEntries(3), false)});
}

// The kind of the error opening (and, when that works, adding to) the library gives.
std::optional<Kind> writeError(const std::string& path, int busyTimeoutMs = 100) {
    try {
        // A 100 ms busy timeout makes a locked file fail quickly instead of waiting.
        CatalogueLibrary library(path, CatalogueLibrary::Access::Write, busyTimeoutMs);
        library.add({TestAddition(someEntries(2), false)});
    } catch (const LibraryError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// Adds a catalogue far larger than a small disk.
std::optional<Kind> writeErrorOfLarge(const std::string& path) {
    try {
        CatalogueLibrary library(path, CatalogueLibrary::Access::Write, 100);
        // 20000 paths of more than 60 bytes each come to well over a megabyte of path text alone,
        // more than the 1m tmpfs holds.
        library.add({TestAddition(someEntries(20000, 60), false)});
    } catch (const LibraryError& error) {
        return error.kind();
    }
    return std::nullopt;
}

std::optional<Kind> readError(const std::string& path) {
    try {
        // Read access with an empty LibraryQuery still runs a search, so errors that only show
        // when rows are read surface here.
        CatalogueLibrary library(path, CatalogueLibrary::Access::Read, 100);
        library.search(LibraryQuery(), [](const DataRecord&, bool) {});
    } catch (const LibraryError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// One refused file: make builds it at the given path, and kind is the error expected from both
// writing and reading it.
struct BadFileCase {
    const char* name;
    std::function<void(const std::string& path)> make;
    Kind kind;
};

const std::vector<BadFileCase> kBadFiles = {
    {"TextFile",
     [](const std::string& path) {
         std::string text;
         for (int i = 0; i < 200; ++i) {
             text += "not a database, line " + std::to_string(i) + "\n";
         }
         writeBytes(path, text);
     },
     Kind::NotALibrary},
    {"ShortBinary",
     [](const std::string& path) { writeBytes(path, std::string("\x01\x02\x03", 3)); },
     Kind::NotALibrary},
    {"AnotherProgramsDatabase",
     [](const std::string& path) { rawSql(path, "CREATE TABLE notes (text TEXT)"); },
     Kind::NotALibrary},
    {"AnotherProgramsVersionedDatabase",
     [](const std::string& path) {
         // The file carries a nonzero user_version but was not made by the library, so a version
         // number alone must not pass it as a library.
         rawSql(path, "CREATE TABLE notes (text TEXT); PRAGMA user_version = 1");
     },
     Kind::NotALibrary},
    {"NewerVersion",
     [](const std::string& path) {
         makeLibrary(path);
         // Starts from a real library and raises only its user_version past kCurrentVersion.
         rawSql(path,
                "PRAGMA user_version = " + std::to_string(LibrarySchema::kCurrentVersion + 1));
     },
     Kind::Newer},
    {"DamagedSchemaPage",
     [](const std::string& path) {
         makeLibrary(path);
         // Keeps SQLite's 100-byte file header and overwrites the 300 bytes after it on the first
         // page with one repeated byte.
         writeBytes(path, std::string(300, '\x55'), 100);
     },
     Kind::Damaged},
};

// gtest uses this to print the parameter, so a failure shows the case name instead of the raw
// bytes of the std::function.
void PrintTo(const BadFileCase& badCase, std::ostream* out) {
    *out << badCase.name;
}

class BadLibraryFileTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadLibraryFileTest, RefusedAndLeftAsItWas) {
    TempTree tree;
    const std::string path = tree.path("library.sqlite");
    GetParam().make(path);
    // Taken after make, so the check below compares the file before and after both refused opens.
    const std::string before = FileBytes(path);
    EXPECT_EQ(writeError(path), GetParam().kind);
    EXPECT_EQ(readError(path), GetParam().kind);
    // Neither the write attempt nor the read attempt may change a single byte of the file.
    EXPECT_EQ(FileBytes(path), before);
    struct stat st;
    // Fails only if a non-empty -wal file was left beside the refused file; a missing or empty one
    // passes.
    EXPECT_NE(stat((path + "-wal").c_str(), &st) == 0 && st.st_size > 0, true);
}

// The case names become test names, so each must be a valid gtest identifier.
INSTANTIATE_TEST_SUITE_P(Cases, BadLibraryFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(LibraryFileTest, MissingLibraryIsNotMadeByReading) {
    TempTree tree;
    const std::string path = tree.path("library.sqlite");
    EXPECT_EQ(readError(path), Kind::Missing);
    struct stat st;
    // stat failing shows that a read of a missing path did not create the file.
    EXPECT_NE(stat(path.c_str(), &st), 0);
}

TEST(LibraryFileTest, LockedByAnotherConnectionThenFree) {
    TempTree tree;
    const std::string path = tree.path("library.sqlite");
    makeLibrary(path);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // The other connection holds an exclusive lock with an uncommitted delete of every entry until
    // the ROLLBACK below.
    ASSERT_EQ(
        sqlite3_exec(other, "BEGIN EXCLUSIVE; DELETE FROM entries", nullptr, nullptr, nullptr),
        SQLITE_OK);
    EXPECT_EQ(writeError(path), Kind::Locked);
    // A search still reads the last committed state while another process writes.
    EXPECT_EQ(readError(path), std::nullopt);
    // The delete is undone, so the library still holds its 3 entries when the lock is released.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(writeError(path), std::nullopt);
    // 3 entries from makeLibrary plus the 2 that writeError adds once the lock is gone.
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM entries"), 5);
}

TEST(LibraryFileTest, ReadOnlyFileRefusedForWriting) {
    TempTree tree;
    const std::string path = tree.path("library.sqlite");
    makeLibrary(path);
    // Read-only for everyone, including the owner.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const std::string before = FileBytes(path);
    // Processes that keep file capabilities could open a 0444 file for writing anyway, so the
    // attempt runs through RunWithoutFileCapabilities. The lambda returns 0 only when ReadOnly
    // came back.
    const int status = RunWithoutFileCapabilities([&] {
        const auto error = writeError(path);
        return error == Kind::ReadOnly ? 0 : 2;
    });
    if (status == kFileCapabilitiesKept) {
        GTEST_SKIP() << "the file capabilities could not be dropped";
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(FileBytes(path), before);
    // Still the 3 entries from makeLibrary: nothing was added.
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM entries"), 3);
}

TEST(LibraryFileTest, FailedAdditionLeavesTheLibraryAsItWas) {
    TempTree tree;
    const std::string path = tree.path("library.sqlite");
    makeLibrary(path);
    CatalogueLibrary library(path, CatalogueLibrary::Access::Write);
    // Keeps the rest of a 50-entry addition but replaces produce with one that writes one record
    // and then reports failure.
    CatalogueLibrary::Addition failing = TestAddition(someEntries(50), false);
    failing.produce = [](DataRecordSink& sink) {
        DataRecord record;
        record.path = "/d/first";
        record.name = "first";
        sink.write(record);
        return false; // the catalogue could not be read to the end
    };
    // The good 4-entry addition comes first in the same call, so the checks below show it is not
    // kept either.
    EXPECT_THROW(library.add({TestAddition(someEntries(4), false), failing}), LibraryError);
    // Only makeLibrary's catalogue: neither of the two additions survived.
    EXPECT_EQ(library.catalogues().size(), 1u);
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM entries"), 3);
}

// Mounts a small tmpfs over folder in a mount namespace of this (forked) process; as a
// normal user inside a user namespace of its own. False when the system allows neither.
bool mountSmallTmpfs(const std::string& folder) {
    // Read before unshare, because inside a new user namespace without a map these ids no longer
    // match the real ones.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    // Unsharing the mount namespace alone works only with enough privilege; otherwise a user
    // namespace is created as well.
    if (unshare(CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return false;
        }
        // An unprivileged process must deny setgroups before it may write gid_map.
        std::ofstream("/proc/self/setgroups") << "deny";
        // Maps root inside the namespace to the caller's own uid, one id wide, which gives the
        // privilege to mount.
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    // Makes every mount private so the tmpfs does not spread to the parent namespace; a failure
    // here is not checked.
    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    return mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") == 0;
}

TEST(LibraryFileTest, FullDiskLeavesTheLibraryAsItWas) {
    TempTree tree;
    const std::string folder = tree.folder("small");
    // Runs in a child process so the namespace and the mount never affect the test runner.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!mountSmallTmpfs(folder)) {
            // Exit code 77 tells the parent to skip rather than fail.
            _exit(77);
        }
        const std::string path = folder + "/library.sqlite";
        int status = 0;
        try {
            makeLibrary(path);
            // Status 0 only when adding the oversized catalogue reports Full.
            status = writeErrorOfLarge(path) == Kind::Full ? 0 : 2;
            // Reopening must still show exactly the one catalogue from makeLibrary.
            CatalogueLibrary library(path, CatalogueLibrary::Access::Read);
            if (library.catalogues().size() != 1) {
                status = 3;
            }
        } catch (const LibraryError&) {
            // A LibraryError from makeLibrary or the reopen counts as status 4.
            status = 4;
        }
        // _exit leaves the child without running the test framework's exit handlers, which belong
        // to the parent.
        _exit(status);
    }
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 77) {
        GTEST_SKIP() << "no mount namespace for a small tmpfs (unshare or mount refused)";
    }
    EXPECT_TRUE(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0)
        << "child status " << waitStatus;
}

TEST(LibraryMigrationTest, EmptyFileBecomesTheCurrentVersion) {
    TempTree tree;
    const std::string path = tree.path("library.sqlite");
    // A zero-length file, unlike a missing one, is taken and migrated when opened for writing.
    writeBytes(path, "");
    makeLibrary(path);
    EXPECT_EQ(RawValue(path, "PRAGMA user_version"), LibrarySchema::kCurrentVersion);
    EXPECT_EQ(RawValue(path, "PRAGMA application_id"), LibrarySchema::kApplicationId);
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM entries"), 3);
}

TEST(LibraryMigrationTest, EmptyVersionZeroDatabaseBecomesTheCurrentVersion) {
    TempTree tree;
    const std::string path = tree.path("library.sqlite");
    // Creating and dropping a table makes SQLite write a real file header, so the file is a valid,
    // empty database at version 0 rather than zero bytes.
    rawSql(path, "CREATE TABLE t (x); DROP TABLE t; PRAGMA user_version = 0");
    makeLibrary(path);
    EXPECT_EQ(RawValue(path, "PRAGMA user_version"), LibrarySchema::kCurrentVersion);
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM catalogues"), 1);
}

TEST(LibraryMigrationTest, CurrentVersionOpensUnchangedAndInWalMode) {
    TempTree tree;
    const std::string path = tree.path("library.sqlite");
    makeLibrary(path);
    // A second open of a current-version file adds a catalogue instead of rebuilding, which gives
    // the count of 2.
    makeLibrary(path);
    EXPECT_EQ(RawValue(path, "SELECT count(*) FROM catalogues"), 2);
    EXPECT_EQ(RawValue(path, "PRAGMA user_version"), LibrarySchema::kCurrentVersion);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // The raw connection reports the journal mode stored in the file, which shows the library left
    // it in WAL mode.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST(LibraryMigrationTest, EmptyFileIsReadAsAnEmptyLibraryAndNotChanged) {
    TempTree tree;
    const std::string path = tree.path("library.sqlite");
    writeBytes(path, "");
    EXPECT_EQ(readError(path), std::nullopt);
    // Reading an empty file must not write a header or any page into it.
    EXPECT_EQ(FileBytes(path), "");
}

} // namespace
} // namespace zuzozav::test
