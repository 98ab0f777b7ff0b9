#pragma once

#include "export/DataRecordWriter.h"

namespace zuzozav {

/// CSV as RFC 4180 has it: a header row of the field names, fields separated by commas,
/// rows ending in CR LF; a field holding a comma, a quote, CR or LF is quoted, with its
/// quotes doubled. Paths and names are their exact bytes.
class CsvRecordWriter final : public DataRecordWriter {
public:
    using DataRecordWriter::DataRecordWriter;

    bool begin() override;
    bool write(const DataRecord& record) override;

private:
    /// Appends a field's text, quoted where it must be.
    void appendField(std::string_view text);
    /// Appends the fields from type to system, with the comma before them.
    void appendFixedFields(const DataRecord& record);
    /// Appends the path and name fields.
    void appendPathAndName(std::string_view path, std::string_view name);

    // The folder prefix of the last path (what comes before the name), and whether it holds
    // a byte that makes a field quoted.
    bool m_haveFolder = false;
    bool m_folderNeedsQuotes = false;
    std::string m_folder;
};

} // namespace zuzozav
