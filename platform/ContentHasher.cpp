#include "platform/ContentHasher.h"

#include "platform/OwnedDescriptor.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace zuzozav {
namespace {

// O_NONBLOCK: a FIFO put in the file's place must not block the open; it has no effect
// on the read of a regular file. O_NOFOLLOW: a link in the file's place is not followed.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;

int openForReading(int folder, const char* name) {
    int fd = openat(folder, name, kOpenFlags | O_NOATIME);
    // O_NOATIME is only for the file's owner (or CAP_FOWNER).
    if (fd < 0 && errno == EPERM) {
        fd = openat(folder, name, kOpenFlags);
    }
    return fd;
}

FileChecksum failed(HashOutcome outcome, int error) {
    FileChecksum result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A write, truncation or replacement of the content changes one of these.
bool unchanged(const struct stat& before, const struct stat& after) {
    return before.st_size == after.st_size && sameTime(before.st_mtim, after.st_mtim) &&
           sameTime(before.st_ctim, after.st_ctim);
}

} // namespace

std::string FileChecksum::reason() const {
    return std::strerror(error);
}

struct ContentHasher::OpenFile {
    int fd = -1;
    std::uint64_t device = 0;
    std::uint64_t size = 0;   // st_size when it was opened
    std::uint64_t offset = 0; // where the next read starts
    bool probeCache = true;   // ask with RWF_NOWAIT whether the next part is cached
    bool dropBehind = false;  // what is read from here on was not cached before
};

ContentHasher::ContentHasher(ChecksumAlgorithm algorithm, std::size_t readSize)
    : m_digest(algorithm), m_readSize(readSize > 0 ? readSize : kDefaultReadSize),
      m_buffer(std::make_unique_for_overwrite<char[]>(m_readSize)) {}

FileChecksum ContentHasher::hashAt(int folder, const char* name) {
    const OwnedDescriptor fd(openForReading(folder, name));
    if (!fd.valid()) {
        // ELOOP under O_NOFOLLOW: the name is a symbolic link.
        return failed(errno == ELOOP ? HashOutcome::NotRegularFile : HashOutcome::Unreadable,
                      errno);
    }
    return hashOpen(fd.get());
}

FileChecksum ContentHasher::hashOpen(int fd) {
    struct stat before {};
    if (fstat(fd, &before) != 0) {
        return failed(HashOutcome::Unreadable, errno);
    }
    if (!S_ISREG(before.st_mode)) {
        return failed(HashOutcome::NotRegularFile, 0);
    }
    FileChecksum result;
    result.identity = {static_cast<std::uint64_t>(before.st_dev),
                       static_cast<std::uint64_t>(before.st_ino)};
    result.size = static_cast<std::uint64_t>(before.st_size);
    result.mtimeSeconds = before.st_mtim.tv_sec;
    result.mtimeNanoseconds = static_cast<std::uint32_t>(before.st_mtim.tv_nsec);

    (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    OpenFile file;
    file.fd = fd;
    file.device = result.identity.device;
    file.size = result.size;
    file.probeCache = file.device != m_noWaitRefused;
    m_digest.reset();
    // Each read asks for one byte more than the size leaves, so that the read that reaches
    // the end also shows whether the file has grown, without a read of its own.
    for (;;) {
        const std::uint64_t left = file.size > file.offset ? file.size - file.offset : 0;
        const std::size_t want =
            left < m_readSize ? static_cast<std::size_t>(left + 1) : m_readSize;
        std::size_t got = 0;
        if (!readChunk(file, want, got)) {
            result.outcome = HashOutcome::Unreadable;
            result.error = errno;
            return result;
        }
        m_digest.update(m_buffer.get(), got);
        file.offset += got;
        result.bytesRead = file.offset;
        if (file.offset > file.size || (got < want && file.offset < file.size)) {
            result.outcome = HashOutcome::ChangedWhileRead;
            return result;
        }
        if (m_observer && got > 0 && !m_observer(got)) {
            result.outcome = HashOutcome::Stopped;
            return result;
        }
        if (got < want) {
            break;
        }
    }
    struct stat after {};
    if (fstat(fd, &after) != 0) {
        result.outcome = HashOutcome::Unreadable;
        result.error = errno;
        return result;
    }
    if (!unchanged(before, after)) {
        result.outcome = HashOutcome::ChangedWhileRead;
        return result;
    }
    result.outcome = HashOutcome::Hashed;
    result.checksum = m_digest.finishHex();
    return result;
}

// Reads up to want bytes at the file's offset into the buffer: fewer only at the end of
// the file (as its size was at the open, or as it is now). False, with errno, when a read
// fails.
bool ContentHasher::readChunk(OpenFile& file, std::size_t want, std::size_t& got) {
    char* const buffer = m_buffer.get();
    got = 0;
    bool cached = false;
    if (file.probeCache) {
        iovec part{buffer, want};
        const ssize_t n = preadv2(file.fd, &part, 1, static_cast<off_t>(file.offset), RWF_NOWAIT);
        if (n >= 0) {
            // A read without waiting gives 0 only at the end of the file.
            got = static_cast<std::size_t>(n);
            cached = got == want || got == 0 || file.offset + got >= file.size;
        } else if (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS) {
            m_noWaitRefused = file.device;
        } else if (errno != EAGAIN && errno != EINTR) {
            return false;
        }
    }
    if (!cached) {
        file.probeCache = false;
        file.dropBehind = true;
    }
    while (got < want && !cached) {
        const ssize_t n =
            pread(file.fd, buffer + got, want - got, static_cast<off_t>(file.offset + got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        got += static_cast<std::size_t>(n);
        // A read that stops at the size the file had is its end; one that stops before it
        // may be a short read of a slow file system, and is asked again.
        if (n == 0 || file.offset + got >= file.size) {
            break;
        }
    }
    if (file.dropBehind && got > 0) {
        (void)posix_fadvise(file.fd, static_cast<off_t>(file.offset), static_cast<off_t>(got),
                            POSIX_FADV_DONTNEED);
    }
    return true;
}

} // namespace zuzozav
