#pragma once

#include "export/RecordOutput.h"
#include "platform/AtomicFileWriter.h"

#include <string>
#include <string_view>
#include <vector>

namespace zuzozav {

/// The export file, written through a large buffer in text mode: every "\n" reaches the
/// file as CR LF. After the first failed write every later write fails too. A file is
/// written beside the old one and replaces it only when close succeeds (AtomicFileWriter),
/// so a failed or abandoned export leaves the old file as it was.
class ExportFile final : public RecordOutput {
public:
    ExportFile();
    ~ExportFile() override;
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    /// Gets ready to write the file at path; "-" is standard output. On failure returns
    /// false with errno set.
    bool open(const std::string& path);
    /// Writes text; false when this or an earlier write failed.
    bool write(std::string_view text);
    /// Writes bytes exactly as they are, line feeds included (for the data formats,
    /// which choose their own line ends); false when this or an earlier write failed.
    bool writeRaw(std::string_view bytes) override;
    /// Flushes, closes and puts the new file in place; false when anything could not be
    /// written, the new file then removed.
    bool close();
    bool failed() const { return m_failed; }
    /// The errno of the first failure of write or close.
    int error() const { return m_error; }
    /// After a failed close: the new text replaced the old all the same (only flushing its
    /// folder failed).
    bool putInPlace() const { return m_writer.putInPlace(); }

private:
    /// Copies count bytes from in to out, each line feed as CR LF; returns the new end.
    static char* copyExpanding(const char* in, std::size_t count, char* out);
    bool flush();
    /// Writes bytes to the file, all of them; false (the failure noted) when it cannot.
    bool writeAll(std::string_view bytes);
    void fail(int error);

    AtomicFileWriter m_writer;
    int m_fd = -1;
    bool m_ownsFd = false;
    bool m_failed = false;
    int m_error = 0;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
};

} // namespace zuzozav
