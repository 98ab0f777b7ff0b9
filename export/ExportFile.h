#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zuzozav {

/// The export file, written through a large buffer in text mode: every "\n" reaches the
/// file as CR LF. After the first failed write every later write fails too.
class ExportFile {
public:
    ExportFile();
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    /// Creates or empties the file at path for writing; "-" is standard output. On
    /// failure returns false with errno set.
    bool open(const std::string& path);
    /// Writes text; false when this or an earlier write failed.
    bool write(std::string_view text);
    /// Flushes and closes; false when anything could not be written.
    bool close();
    bool failed() const { return m_failed; }

private:
    /// Appends bytes to the buffer as they are, flushing it when full.
    bool put(std::string_view bytes);
    bool flush();

    int m_fd = -1;
    bool m_ownsFd = false;
    bool m_failed = false;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
};

} // namespace zuzozav
