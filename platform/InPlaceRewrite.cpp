#include "platform/InPlaceRewrite.h"

#include "platform/DescriptorCalls.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace zuzozav {
namespace {

constexpr std::size_t kCopyBufferSize = 1 << 20;

// A file without a name, gone with its last descriptor: in $TMPDIR or /tmp where their
// file system can make one, else in memory.
int openUnnamedTemporary() {
    const char* fromEnvironment = std::getenv("TMPDIR");
    for (const char* folder : {fromEnvironment, "/tmp"}) {
        if (folder != nullptr && *folder != '\0') {
            const int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
            if (fd >= 0) {
                return fd;
            }
        }
    }
    return memfd_create("zuzozav-text", MFD_CLOEXEC);
}

// Copies from's bytes from offset 0 to its end into to at offset 0; the number copied, or
// -1 with errno set.
long long copyWhole(int from, int to) {
    std::vector<char> buffer(kCopyBufferSize);
    long long offset = 0;
    for (;;) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            return offset;
        }
        ssize_t done = 0;
        while (done < got) {
            const ssize_t put = ::pwrite(to, buffer.data() + done,
                                         static_cast<std::size_t>(got - done), offset + done);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                if (put == 0) {
                    errno = ENOSPC;
                }
                return -1;
            }
            done += put;
        }
        offset += got;
    }
}

} // namespace

InPlaceRewrite::~InPlaceRewrite() {
    Abandon();
}

bool InPlaceRewrite::Open(int target, int reader) {
    Abandon();
    m_target = target;
    m_reader = reader;
    m_restoreFailed = false;
    m_stage = openUnnamedTemporary();
    if (m_stage < 0) {
        const int error = errno;
        Abandon();
        errno = error;
        return false;
    }
    return true;
}

bool InPlaceRewrite::Commit() {
    if (m_stage < 0) {
        errno = EBADF;
        return false;
    }
    // The old text is kept before the first byte of the target changes.
    int saved = openUnnamedTemporary();
    const long long oldSize = saved < 0 ? -1 : copyWhole(m_reader, saved);
    if (oldSize < 0) {
        const int error = errno;
        CloseOnce(saved);
        Abandon();
        errno = error;
        return false;
    }
    const long long newSize = copyWhole(m_stage, m_target);
    const bool written =
        newSize >= 0 && ::ftruncate(m_target, newSize) == 0 && FlushedToDisk(m_target);
    const int error = errno;
    if (!written) {
        m_restoreFailed = !restore(saved, oldSize);
    }
    CloseOnce(saved);
    const bool closed = ::close(m_target) == 0 || !written;
    m_target = -1;
    Abandon();
    if (!written || !closed) {
        errno = written ? errno : error;
        return false;
    }
    return true;
}

// Shortened first, so a full disk has room again for the old text.
bool InPlaceRewrite::restore(int saved, long long oldSize) {
    return ::ftruncate(m_target, oldSize) == 0 && copyWhole(saved, m_target) == oldSize &&
           FlushedToDisk(m_target);
}

void InPlaceRewrite::Abandon() {
    CloseOnce(m_stage);
    CloseOnce(m_reader);
    CloseOnce(m_target);
}

} // namespace zuzozav
