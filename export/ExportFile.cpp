#include "export/ExportFile.h"

#include "export/ByteScan.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zuzozav {
namespace {
constexpr std::size_t kBufferSize = 1 << 20;
}

ExportFile::ExportFile() : m_buffer(kBufferSize) {}

// An export that was not closed did not finish: its new file goes, the old one stays.
ExportFile::~ExportFile() {
    m_writer.Abandon();
}

bool ExportFile::open(const std::string& path) {
    m_failed = false;
    m_error = 0;
    m_used = 0;
    if (path == "-") {
        m_fd = STDOUT_FILENO;
        m_ownsFd = false;
        return true;
    }
    m_ownsFd = m_writer.Open(path);
    m_fd = m_writer.fd();
    return m_ownsFd;
}

bool ExportFile::write(std::string_view text) {
    if (m_failed || m_fd < 0) {
        return false;
    }
    while (!text.empty()) {
        if (m_buffer.size() - m_used < 2 && !flush()) {
            return false;
        }
        // Each byte takes at most two places (a line feed becomes CR LF).
        const std::size_t count = std::min(text.size(), (m_buffer.size() - m_used) / 2);
        m_used = static_cast<std::size_t>(
            copyExpanding(text.data(), count, m_buffer.data() + m_used) - m_buffer.data());
        text.remove_prefix(count);
    }
    return true;
}

bool ExportFile::writeRaw(std::string_view bytes) {
    if (m_failed || m_fd < 0) {
        return false;
    }
    if (bytes.size() >= m_buffer.size() / 2) {
        // A large block (a part formatted on another thread) goes to the file as it is,
        // without a copy through the buffer.
        return flush() && writeAll(bytes);
    }
    while (!bytes.empty()) {
        if (m_used == m_buffer.size() && !flush()) {
            return false;
        }
        const std::size_t count = std::min(bytes.size(), m_buffer.size() - m_used);
        std::memcpy(m_buffer.data() + m_used, bytes.data(), count);
        m_used += count;
        bytes.remove_prefix(count);
    }
    return true;
}

char* ExportFile::copyExpanding(const char* in, std::size_t count, char* out) {
    std::size_t i = 0;
    while (i < count) {
        // Eight bytes without a line feed are copied as they are.
        if (i + 8 <= count) {
            const std::uint64_t word = byte_scan::Load(in + i);
            if (!byte_scan::AnyEqual(word, '\n')) {
                std::memcpy(out, &word, 8);
                out += 8;
                i += 8;
                continue;
            }
        }
        const char c = in[i++];
        if (c == '\n') {
            *out++ = '\r';
        }
        *out++ = c;
    }
    return out;
}

bool ExportFile::flush() {
    const std::size_t used = m_used;
    m_used = 0;
    return writeAll({m_buffer.data(), used});
}

bool ExportFile::writeAll(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail(n == 0 ? ENOSPC : errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void ExportFile::fail(int error) {
    if (!m_failed) {
        m_failed = true;
        m_error = error;
    }
}

bool ExportFile::close() {
    if (m_fd < 0) {
        return !m_failed;
    }
    if (!m_failed) {
        flush();
    }
    if (m_ownsFd) {
        if (m_failed) {
            m_writer.Abandon();
        } else if (!m_writer.Commit()) {
            fail(errno);
        }
    }
    m_fd = -1;
    return !m_failed;
}

} // namespace zuzozav
