/*
 * Tests ContentHasher and ContentDigest for both algorithms: checksums against fixed vectors and,
 * where xxh128sum or sha256sum is installed, against those tools for several read sizes. They also
 * cover how hashPath and hashAt classify files that are not regular, unreadable, changed while
 * read, or stopped by the read observer. Other tests check that reading leaves access times
 * unchanged and that hashing does not leave newly read pages in the page cache. Helpers write
 * files, run the external tools through RunProgram, and count resident pages with mmap and
 * mincore. Permission tests run under RunWithoutFileCapabilities so that root is subject to the
 * same checks.
 */
#include "platform/ContentHasher.h"

#include "support/LimitedPrivileges.h"
#include "support/ProgramRun.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <linux/magic.h>
#include <random>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace zuzozav::test {
namespace {

constexpr ChecksumAlgorithm kBoth[] = {ChecksumAlgorithm::Xxh128, ChecksumAlgorithm::Sha256};

// The stream truncates an existing file, and returning the path lets calls be nested inline.
std::string writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Bytes that repeat nowhere, the same in every run.
std::string randomBytes(std::size_t size) {
    // The generator is re-seeded on every call, so a shorter result is a prefix of a longer one.
    std::mt19937 generator(27);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        // The cast keeps the low 8 bits of each 32-bit output.
        byte = static_cast<char>(generator());
    }
    return bytes;
}

// What xxh128sum or sha256sum says of the file; empty when the program is missing.
std::string toolChecksum(ChecksumAlgorithm algorithm, const std::string& path) {
    const std::string program =
        FindProgram(algorithm == ChecksumAlgorithm::Xxh128 ? "xxh128sum" : "sha256sum");
    if (program.empty()) {
        return {};
    }
    const ProgramResult run = RunProgram({program, path});
    EXPECT_EQ(run.status, 0) << run.err;
    // The tool prints the hex digest before a space; if there were no space, find would return
    // npos and the whole output would be kept.
    return run.out.substr(0, run.out.find(' '));
}

TEST(ContentHasherTest, KnownVectorsGiveTheirPublishedChecksums) {
    struct Vector {
        ChecksumAlgorithm algorithm;
        std::string content;
        std::string checksum;
    };
    const Vector vectors[] = {
        {ChecksumAlgorithm::Xxh128, "", "99aa06d3014798d86001c324468d497f"},
        {ChecksumAlgorithm::Xxh128, "abc", "06b05ab6733a618578af5f94892f3950"},
        {ChecksumAlgorithm::Sha256, "",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {ChecksumAlgorithm::Sha256, "abc",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    TempTree tree;
    for (const Vector& vector : vectors) {
        // Every vector rewrites the same file, including the empty content.
        const std::string path = writeFile(tree.path("file"), vector.content);
        ContentHasher hasher(vector.algorithm);
        const FileChecksum result = hasher.hashPath(path);
        EXPECT_EQ(result.outcome, HashOutcome::Hashed);
        EXPECT_EQ(result.checksum, vector.checksum) << ChecksumAlgorithmName(vector.algorithm);
        EXPECT_EQ(result.bytesRead, vector.content.size());
        // The in-memory digest must equal the file digest, so both code paths are checked against
        // the same vector.
        EXPECT_EQ(ContentDigest::OfBytes(vector.algorithm, vector.content), vector.checksum);
    }
}

TEST(ContentHasherTest, ChecksumsAreThoseTheCommandLineToolsGiveForAnyReadSize) {
    TempTree tree;
    // Not a whole number of reads of any size below, so that every read size ends short.
    const std::string content = randomBytes((3u << 20) + 17);
    const std::string path = writeFile(tree.path("big"), content);
    // 8192 bytes is exactly two 4096-byte reads, so the last read is full and the end is seen only
    // on a following read.
    const std::string sizeOfTwoReads = writeFile(tree.path("two"), content.substr(0, 8192));
    for (const ChecksumAlgorithm algorithm : kBoth) {
        const std::string name(ChecksumAlgorithmName(algorithm));
        // The external tool is run once per algorithm; its digest is the reference for every read
        // size.
        const std::string expected = toolChecksum(algorithm, path);
        if (expected.empty()) {
            std::cout << "not compared with " << name << "sum: it is not installed\n";
            continue;
        }
        EXPECT_EQ(expected, ContentDigest::OfBytes(algorithm, content));
        for (const std::size_t readSize : {ContentHasher::kDefaultReadSize, std::size_t{4096},
                                           std::size_t{1000}, std::size_t{1}}) {
            if (readSize == 1) {
                // Byte by byte only on a small file, to keep the test fast.
                ContentHasher hasher(algorithm, readSize);
                EXPECT_EQ(hasher.hashPath(sizeOfTwoReads).checksum,
                          toolChecksum(algorithm, sizeOfTwoReads));
                continue;
            }
            ContentHasher hasher(algorithm, readSize);
            const FileChecksum result = hasher.hashPath(path);
            EXPECT_EQ(result.outcome, HashOutcome::Hashed) << name << " " << readSize;
            EXPECT_EQ(result.checksum, expected) << name << " " << readSize;
            EXPECT_EQ(result.bytesRead, content.size());
            // The size reported and the bytes read must both equal the content length, so no short
            // read was lost.
            EXPECT_EQ(result.size, content.size());
        }
        ContentHasher hasher(algorithm, 4096);
        EXPECT_EQ(hasher.hashPath(sizeOfTwoReads).checksum, toolChecksum(algorithm, sizeOfTwoReads))
            << "a file of exactly two reads";
    }
}

TEST(ContentHasherTest, OneHasherGivesEachFileItsOwnChecksum) {
    TempTree tree;
    const std::string a = writeFile(tree.path("a"), randomBytes(5000));
    const std::string b = writeFile(tree.path("b"), "abc");
    ContentHasher hasher(ChecksumAlgorithm::Sha256, 4096);
    // The same hasher is reused, so leftover digest state from file a would change b's checksum or
    // a's second one.
    const std::string first = hasher.hashPath(a).checksum;
    EXPECT_EQ(hasher.hashPath(b).checksum,
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hasher.hashPath(a).checksum, first);
}

TEST(ContentHasherTest, AFileIsNamedRelativeToAnOpenFolder) {
    TempTree tree;
    tree.folder("Data");
    writeFile(tree.path("Data/odd name\n"), "abc");
    // Names are resolved relative to this descriptor; the name with a line feed shows that no path
    // string is rebuilt from it.
    const int folder = open(tree.path("Data").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ContentHasher hasher(ChecksumAlgorithm::Xxh128);
    const FileChecksum result = hasher.hashAt(folder, "odd name\n");
    // The folder is closed before the result is checked, so nothing in the result depends on the
    // descriptor.
    close(folder);
    EXPECT_EQ(result.outcome, HashOutcome::Hashed);
    EXPECT_EQ(result.checksum, "06b05ab6733a618578af5f94892f3950");
    struct stat st {};
    ASSERT_EQ(stat(tree.path("Data/odd name\n").c_str(), &st), 0);
    // Device and inode identify the file hashed, and the modification time must match stat to the
    // nanosecond.
    EXPECT_EQ(result.identity, (FileIdentity{st.st_dev, st.st_ino}));
    EXPECT_EQ(result.mtimeSeconds, st.st_mtim.tv_sec);
    EXPECT_EQ(result.mtimeNanoseconds, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
}

TEST(ContentHasherTest, WhatIsNoRegularFileIsNotReadAndAFifoDoesNotBlock) {
    TempTree tree;
    tree.makeSmallTree();
    tree.symlink("Data/a.txt", "link");
    tree.fifo("fifo");
    ContentHasher hasher(ChecksumAlgorithm::Xxh128);
    // The symlink points at a regular file yet is not followed, and a FIFO opened for reading
    // without a writer would block, so this loop only ends if neither is opened as a file.
    for (const char* name : {"link", "fifo", "Data"}) {
        const FileChecksum result = hasher.hashPath(tree.path(name));
        EXPECT_EQ(result.outcome, HashOutcome::NotRegularFile) << name;
        EXPECT_TRUE(result.checksum.empty()) << name;
    }
}

TEST(ContentHasherTest, AFileThatCannotBeReadGivesTheReasonAndNoChecksum) {
    TempTree tree;
    const std::string locked = writeFile(tree.path("locked"), "secret");
    // Mode 0 denies reading to anyone without capabilities that bypass file permissions.
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    const std::string missing = tree.path("missing");
    // Root reads a mode-0 file: the check runs without the capabilities that allow it.
    const int status = RunWithoutFileCapabilities([&] {
        ContentHasher hasher(ChecksumAlgorithm::Sha256);
        // Each pair is a path and the errno its open must report, which reason() must turn into
        // the matching strerror text.
        for (const auto& [path, error] : {std::pair{locked, EACCES}, std::pair{missing, ENOENT}}) {
            const FileChecksum result = hasher.hashPath(path);
            EXPECT_EQ(result.outcome, HashOutcome::Unreadable) << path;
            EXPECT_EQ(result.error, error) << path;
            EXPECT_EQ(result.reason(), std::strerror(error)) << path;
            EXPECT_TRUE(result.checksum.empty()) << path;
        }
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(ContentHasherTest, AFileOfAnotherOwnerIsReadWithoutTheRightToKeepItsAccessTime) {
    TempTree tree;
    const std::string path = writeFile(tree.path("theirs"), "abc");
    // The file is handed to another uid so the process no longer owns it; without the right to do
    // that, the test is skipped.
    if (chown(path.c_str(), 65534, 65534) != 0) {
        GTEST_SKIP() << "cannot give the file to another user: " << std::strerror(errno);
    }
    // Without CAP_FOWNER, O_NOATIME on another user's file is refused with EPERM.
    const int status = RunWithoutFileCapabilities([&] {
        ContentHasher hasher(ChecksumAlgorithm::Sha256);
        const FileChecksum result = hasher.hashPath(path);
        // Hashed is required, so refusing the access-time flag must not make the file unreadable.
        EXPECT_EQ(result.outcome, HashOutcome::Hashed) << result.reason();
        EXPECT_EQ(result.checksum,
                  "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(ContentHasherTest, ReadingOwnFilesLeavesTheirAccessTime) {
    TempTree tree;
    const std::string path = writeFile(tree.path("mine"), "abc");
    // An access time before the last write is updated by any read that may update it.
    const timespec times[2] = {{1000000000, 0}, {UTIME_OMIT, UTIME_OMIT}};
    // Only the access time is set, to 10^9 seconds, and the modification time is left untouched.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ContentHasher hasher(ChecksumAlgorithm::Xxh128);
    EXPECT_EQ(hasher.hashPath(path).outcome, HashOutcome::Hashed);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // An unchanged access time shows the hasher's read did not update it.
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
}

// The file changes as the hasher's observer sees a read: at the first, or at the last.
struct ChangeCase {
    std::string what;
    // False changes the file at the first observer call; true waits until all bytes have been
    // seen.
    bool atLastRead;
    std::function<void(int fd)> change;
};

TEST(ContentHasherTest, AFileWrittenWhileItIsReadGetsNoChecksum) {
    constexpr std::size_t kReadSize = 4096;
    // 16 reads of 4096 give 65,536 bytes.
    constexpr std::size_t kSize = 16 * kReadSize;
    const auto append = [](int fd) {
        ASSERT_GE(lseek(fd, 0, SEEK_END), 0);
        ASSERT_EQ(write(fd, "more", 4), 4);
    };
    // Offset 40,960 is unread after the first read but already read after the last, and the file
    // size stays the same.
    const auto overwrite = [](int fd) { ASSERT_EQ(pwrite(fd, "x", 1, 10 * kReadSize), 1); };
    const ChangeCase cases[] = {
        {"appended to after the first read", false, append},
        {"appended to after the last read", true, append},
        {"truncated after the first read", false,
         [](int fd) { ASSERT_EQ(ftruncate(fd, 5 * kReadSize), 0); }},
        {"truncated after the last read", true,
         [](int fd) { ASSERT_EQ(ftruncate(fd, 5 * kReadSize), 0); }},
        {"overwritten in place after the first read", false, overwrite},
        {"overwritten in place after the last read", true, overwrite},
        {"given a new last-write time", false,
         [](int fd) {
             const timespec times[2] = {{UTIME_OMIT, UTIME_OMIT}, {1234, 0}};
             ASSERT_EQ(futimens(fd, times), 0);
         }},
    };
    TempTree tree;
    for (const ChangeCase& change : cases) {
        const std::string path = writeFile(tree.path("growing"), randomBytes(kSize));
        // A separate writer descriptor changes the file while the hasher holds its own.
        const int writer = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        ContentHasher hasher(ChecksumAlgorithm::Xxh128, kReadSize);
        std::uint64_t seen = 0;
        bool changed = false;
        hasher.setReadObserver([&](std::uint64_t bytes) {
            seen += bytes;
            // Each case changes the file once, either at the first read or when seen reaches
            // kSize.
            if (!changed && (!change.atLastRead || seen == kSize)) {
                change.change(writer);
                changed = true;
            }
            return true;
        });
        const FileChecksum result = hasher.hashPath(path);
        close(writer);
        // The change must have happened, or the expected outcome would prove nothing.
        EXPECT_TRUE(changed) << change.what;
        // Every case, including an in-place overwrite and a new write time alone, must be reported
        // as changed while read.
        EXPECT_EQ(result.outcome, HashOutcome::ChangedWhileRead) << change.what;
        EXPECT_TRUE(result.checksum.empty()) << change.what;
    }
}

TEST(ContentHasherTest, TheObserverSeesEveryReadAndMayStopTheFile) {
    TempTree tree;
    const std::string path = writeFile(tree.path("file"), randomBytes(10000));
    ContentHasher hasher(ChecksumAlgorithm::Sha256, 4096);
    std::vector<std::uint64_t> reads;
    hasher.setReadObserver([&](std::uint64_t bytes) {
        reads.push_back(bytes);
        return true;
    });
    EXPECT_EQ(hasher.hashPath(path).outcome, HashOutcome::Hashed);
    // 10,000 bytes read 4096 at a time gives 4096 + 4096 + 1808.
    EXPECT_EQ(reads, (std::vector<std::uint64_t>{4096, 4096, 1808}));

    hasher.setReadObserver([](std::uint64_t) { return false; });
    const FileChecksum stopped = hasher.hashPath(path);
    EXPECT_EQ(stopped.outcome, HashOutcome::Stopped);
    // Returning false stops the hash after the first read, so exactly 4096 bytes are counted and
    // no checksum is given.
    EXPECT_EQ(stopped.bytesRead, 4096u);
    EXPECT_TRUE(stopped.checksum.empty());

    // An empty std::function removes the observer, and hashing runs to the end again.
    hasher.setReadObserver({});
    EXPECT_EQ(hasher.hashPath(path).outcome, HashOutcome::Hashed);
}

// How many of the file's pages are in the page cache, and how many it has.
std::pair<std::size_t, std::size_t> cachedPages(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        return {0, 0};
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    // A zero-length file makes mmap fail, and the function then returns {0, 0}.
    void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    // The mapping stays valid after the descriptor is closed.
    close(fd);
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // One mincore byte per page, rounded up: 8 MiB with 4096-byte pages is 2048 pages.
    std::vector<unsigned char> resident((size + page - 1) / page);
    std::size_t count = 0;
    if (map != MAP_FAILED && mincore(map, size, resident.data()) == 0) {
        for (const unsigned char flags : resident) {
            // Only the lowest bit of each byte marks a resident page.
            count += flags & 1;
        }
    }
    if (map != MAP_FAILED) {
        munmap(map, size);
    }
    return {count, resident.size()};
}

bool dropFromCache(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool dropped =
        fd >= 0 && fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return dropped;
}

// Whether a read of the file can ask for cached data only.
bool tellsWhatIsCached(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char byte = 0;
    iovec part{&byte, 1};
    // Success or EAGAIN shows the file system accepts RWF_NOWAIT; any other error means it does
    // not tell.
    const bool tells = fd >= 0 && (preadv2(fd, &part, 1, 0, RWF_NOWAIT) >= 0 || errno == EAGAIN);
    if (fd >= 0) {
        close(fd);
    }
    return tells;
}

TEST(ContentHasherTest, WhatWasCachedStaysCachedAndWhatTheReadBroughtInIsDropped) {
    TempTree tree;
    struct statfs fs {};
    ASSERT_EQ(statfs(tree.root().c_str(), &fs), 0);
    // On tmpfs the file lives in memory, so its pages cannot be dropped.
    if (fs.f_type == TMPFS_MAGIC) {
        GTEST_SKIP() << "the temporary folder is in memory (tmpfs): it has no cache to keep";
    }
    const std::string path = writeFile(tree.path("file"), randomBytes(8u << 20));
    ASSERT_TRUE(dropFromCache(path));
    // If more than one eighth, 256 of 2048 pages, is still resident after the drop, the file
    // system ignores the advice and the test is skipped.
    if (const auto [cached, pages] = cachedPages(path); cached > pages / 8) {
        GTEST_SKIP() << "this file system keeps " << cached << " of " << pages
                     << " pages cached when told to drop them";
    }
    ContentHasher hasher(ChecksumAlgorithm::Xxh128);
    ASSERT_EQ(hasher.hashPath(path).outcome, HashOutcome::Hashed);
    const auto [afterColdRead, pages] = cachedPages(path);
    // After a read of an uncached file, at most one eighth of its pages may stay resident.
    EXPECT_LE(afterColdRead, pages / 8) << "pages the read brought in are dropped";

    ASSERT_EQ(ReadFile(path).size(), 8u << 20); // now all of it is cached
    if (!tellsWhatIsCached(path)) {
        GTEST_SKIP() << "this file system does not tell a read whether its data is cached "
                        "(RWF_NOWAIT): what was cached is dropped as well";
    }
    // The resident count before the second hash is the baseline the pages must keep.
    const std::size_t before = cachedPages(path).first;
    ASSERT_EQ(hasher.hashPath(path).outcome, HashOutcome::Hashed);
    // Memory pressure elsewhere may take a few pages in between; dropping takes them all.
    EXPECT_GE(cachedPages(path).first + pages / 8, before) << "pages cached before the read stay";
}

} // namespace
} // namespace zuzozav::test
