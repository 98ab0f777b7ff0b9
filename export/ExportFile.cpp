#include "export/ExportFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zuzozav {
namespace {
constexpr std::size_t kBufferSize = 1 << 20;
}

ExportFile::ExportFile() : m_buffer(kBufferSize) {}

ExportFile::~ExportFile() {
    close();
}

bool ExportFile::open(const std::string& path) {
    m_failed = false;
    m_used = 0;
    if (path == "-") {
        m_fd = STDOUT_FILENO;
        m_ownsFd = false;
        return true;
    }
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    m_ownsFd = m_fd >= 0;
    return m_fd >= 0;
}

bool ExportFile::write(std::string_view text) {
    if (m_failed || m_fd < 0) {
        return false;
    }
    // Copy the runs between line feeds whole; each line feed becomes CR LF.
    while (!text.empty()) {
        const auto* feed = static_cast<const char*>(std::memchr(text.data(), '\n', text.size()));
        const std::size_t run =
            feed == nullptr ? text.size() : static_cast<std::size_t>(feed - text.data());
        if (!put(text.substr(0, run))) {
            return false;
        }
        if (feed == nullptr) {
            break;
        }
        if (!put("\r\n")) {
            return false;
        }
        text.remove_prefix(run + 1);
    }
    return true;
}

bool ExportFile::put(std::string_view bytes) {
    while (!bytes.empty()) {
        if (m_used == m_buffer.size() && !flush()) {
            return false;
        }
        const std::size_t n = std::min(bytes.size(), m_buffer.size() - m_used);
        std::memcpy(m_buffer.data() + m_used, bytes.data(), n);
        m_used += n;
        bytes.remove_prefix(n);
    }
    return true;
}

bool ExportFile::flush() {
    std::size_t done = 0;
    while (done < m_used) {
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_used - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = ENOSPC;
            }
            m_failed = true;
            m_used = 0;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    m_used = 0;
    return true;
}

bool ExportFile::close() {
    if (m_fd < 0) {
        return !m_failed;
    }
    if (!m_failed) {
        flush();
    }
    if (m_ownsFd && ::close(m_fd) != 0) {
        m_failed = true;
    }
    m_fd = -1;
    return !m_failed;
}

} // namespace zuzozav
