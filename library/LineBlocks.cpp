/*
 * Reads a file through its descriptor in blocks that each end on a line boundary. next() first
 * moves the partial line carried over from the last call into the block, then reads until the
 * newly read bytes hold a line feed, cuts the block after the last one and keeps the tail in
 * m_rest for the next call. read() fills the free room, retries on EINTR and records any other
 * errno in m_error, after which next() always returns false.
 */
#include "library/LineBlocks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zuzozav {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

void grow(LineBlock& block, std::size_t capacity) {
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (block.size > 0) {
        std::memcpy(bytes.get(), block.bytes.get(), block.size);
    }
    block.bytes = std::move(bytes);
    block.capacity = capacity;
}

} // namespace

LineBlocks::LineBlocks(const std::string& path) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

LineBlocks::~LineBlocks() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool LineBlocks::next(LineBlock& block) {
    block.size = 0;
    if (m_fd < 0 || m_error != 0) {
        return false;
    }
    // The room must hold the carried rest with space left to read after it: a rest of 3 MiB asks
    // for 6 MiB, a short rest only kBlockSize.
    if (block.capacity < std::max(kBlockSize, m_rest.size() * 2)) {
        grow(block, std::max(kBlockSize, m_rest.size() * 2));
    }
    std::memcpy(block.bytes.get(), m_rest.data(), m_rest.size());
    block.size = m_rest.size();
    m_rest.clear();
    std::size_t searched = block.size; // bytes at the start known to hold no line feed
    while (!m_atEnd) {
        // A full block that still holds no line feed doubles, which is how a line longer than a
        // block comes to fit.
        if (block.size == block.capacity) {
            grow(block, block.capacity * 2);
        }
        if (!read(block)) {
            return false;
        }
        const char* const bytes = block.bytes.get();
        // Only the newly read bytes are searched, and from their end, so the block keeps as many
        // whole lines as it can: "ab\ncd\nef" cuts after index 5, and "ef" is carried over.
        if (const void* feed = memrchr(bytes + searched, '\n', block.size - searched)) {
            const auto whole = static_cast<std::size_t>(static_cast<const char*>(feed) - bytes) + 1;
            m_rest.assign(bytes + whole, block.size - whole);
            block.size = whole;
            return true;
        }
        searched = block.size;
    }
    // At the end of the file a last line without a line feed is still handed out; the call after
    // that finds m_rest empty and returns false.
    return block.size > 0;
}

// Reads what comes next into the room left in block; false on an error.
bool LineBlocks::read(LineBlock& block) {
    for (;;) {
        const ssize_t got =
            ::read(m_fd, block.bytes.get() + block.size, block.capacity - block.size);
        if (got >= 0) {
            block.size += static_cast<std::size_t>(got);
            m_atEnd = got == 0;
            return true;
        }
        if (errno != EINTR) {
            m_error = errno;
            return false;
        }
    }
}

} // namespace zuzozav
