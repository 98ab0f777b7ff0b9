#pragma once

#include "export/DataRecordSink.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zuzozav {

/// Reads back a JSON Lines data export of this program (zuzozav-cli --format jsonl) and
/// gives its records to a sink. A file that is not one (another JSON, a missing or
/// unknown field, a field of the wrong kind) is refused at its first bad line.
class JsonLinesImport {
public:
    /// A file that cannot be read (line 0, what() the system's reason) or a line that
    /// is not a record of ours.
    class BadLine : public std::runtime_error {
    public:
        BadLine(std::string file, std::int64_t line, const std::string& reason)
            : std::runtime_error(reason), m_file(std::move(file)), m_line(line) {}
        const std::string& file() const { return m_file; }
        std::int64_t line() const { return m_line; }

    private:
        std::string m_file;
        std::int64_t m_line;
    };

    /// Opens the file and reads its first record: whether it is a report. Throws BadLine.
    explicit JsonLinesImport(std::string path);

    /// Whether the records carry media labels (an archive report's export).
    bool report() const { return m_report; }
    /// The file's last modification (seconds since 1970 UTC): when the export was made.
    std::int64_t modified() const { return m_modified; }

    /// Gives every record to sink; throws BadLine.
    bool read(DataRecordSink& sink) const;

private:
    std::string m_path;
    bool m_report = false;
    std::int64_t m_modified = 0;
};

} // namespace zuzozav
