#pragma once

#include "export/DataRecordSink.h"
#include "export/ExportFormat.h"
#include "export/LocalTimestamp.h"

#include <memory>
#include <string>

namespace zuzozav {

class ExportFile;

/// Writes the records of a data export to an export file, byte for byte as the format
/// says (no line-end translation).
class DataRecordWriter : public DataRecordSink {
public:
    /// withMedia: the records are those of an archive report and carry a media label.
    DataRecordWriter(ExportFile& file, bool withMedia) : m_file(file), m_withMedia(withMedia) {}

    /// The writer of a data format (not ExportFormat::Text).
    static std::unique_ptr<DataRecordWriter> Create(ExportFormat format, ExportFile& file,
                                                    bool withMedia);

    /// Records found in the library also carry the name and number of their catalogue
    /// (DataRecord::catalogue and catalogueId); off for an export.
    void setWithCatalogue(bool withCatalogue) { m_withCatalogue = withCatalogue; }

    /// The type's name in a record: file, folder, symlink, fifo, socket, char-device or
    /// block-device.
    static std::string_view TypeName(FileType type);

protected:
    ExportFile& m_file;
    bool m_withMedia;
    bool m_withCatalogue = false;
    LocalTimestamp m_timestamp;
    std::string m_text; ///< the record being formatted
};

} // namespace zuzozav
