#pragma once

#include "platform/ContentDigest.h"
#include "platform/DirectoryEntry.h"

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>

namespace zuzozav {

/// How hashing one file ended.
enum class HashOutcome {
    Hashed,           ///< checksum holds the checksum of the whole file
    Unreadable,       ///< the file could not be opened or read: error says why
    ChangedWhileRead, ///< written to, truncated or grown while it was read: no checksum
    NotRegularFile,   ///< the name is no regular file now (a link, a folder, a FIFO ...)
    Stopped,          ///< the read observer asked to stop before the end
};

/// What hashing one file gave.
struct FileChecksum {
    HashOutcome outcome = HashOutcome::Unreadable;
    std::string checksum;        ///< lower-case hex; empty unless outcome is Hashed
    int error = 0;               ///< the error number, for Unreadable
    std::uint64_t bytesRead = 0; ///< bytes read from the file
    /// What the file opened was when it was opened (known unless the open or its fstat
    /// failed), so that a caller can tell it from the entry it described before.
    FileIdentity identity;
    std::uint64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::uint32_t mtimeNanoseconds = 0;

    /// The system's text for error (Unreadable only).
    std::string reason() const;
};

/// Called after every read with the number of bytes it gave (for progress); returning
/// false stops the file there (HashOutcome::Stopped).
using ReadObserver = std::function<bool(std::uint64_t bytes)>;

/// Hashes whole files the way a medium is read best: one pass of large sequential reads
/// into one buffer kept for every file, with the kernel told that the file is read
/// sequentially.
///
/// The page cache: data the kernel had cached before the file was read stays cached, so a
/// second run over hot files stays hot; data this read brings in from the medium is
/// dropped again behind the read (POSIX_FADV_DONTNEED), so hashing a medium bigger than
/// memory does not push everything else out of the cache. A read with RWF_NOWAIT tells
/// which it is: it gives the data only when it is cached. From the first part that was
/// not cached on, the rest of the file is read plainly and dropped, since the kernel's
/// read-ahead has cached what follows by then.
///
/// A file is opened without following a link (a link in its place is NotRegularFile) and,
/// where the process may, without updating its access time. A file whose size, last-write
/// time or change time differs after the read from before it, or whose read ends before
/// or after the size it had, was written while it was read and gets no checksum.
///
/// One hasher serves one thread at a time; give each reading thread its own.
class ContentHasher {
public:
    /// The size of each read: large enough that a read costs little beside its data.
    static constexpr std::size_t kDefaultReadSize = std::size_t{1} << 20;

    explicit ContentHasher(ChecksumAlgorithm algorithm, std::size_t readSize = kDefaultReadSize);

    ChecksumAlgorithm algorithm() const { return m_digest.algorithm(); }
    /// Sets what is told of every read from now on (none: nothing is told).
    void setReadObserver(ReadObserver observer) { m_observer = std::move(observer); }

    /// Hashes the file name in the folder open as folder (AT_FDCWD: the current folder;
    /// an absolute name: folder is not used).
    FileChecksum hashAt(int folder, const char* name);
    /// Hashes the file at path.
    FileChecksum hashPath(const std::string& path) { return hashAt(AT_FDCWD, path.c_str()); }

private:
    // The file open for reading, and how far this read owns what is in the cache.
    struct OpenFile;

    FileChecksum hashOpen(int fd);
    bool readChunk(OpenFile& file, std::size_t want, std::size_t& got);

    ContentDigest m_digest;
    std::size_t m_readSize;
    std::unique_ptr<char[]> m_buffer;
    ReadObserver m_observer;
    // The file system that last refused RWF_NOWAIT (EOPNOTSUPP): its files are read
    // plainly without asking again.
    std::uint64_t m_noWaitRefused = ~std::uint64_t{0};
};

} // namespace zuzozav
