#pragma once

#include "export/DataRecordSink.h"
#include "export/ExportFormat.h"
#include "export/LocalTimestamp.h"
#include "export/RecordOutput.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace zuzozav {

/// Writes the records of a data export to an export file (or to memory, for a part of
/// the export formatted on a thread of its own), byte for byte as the format says (no
/// line-end translation). What a writer keeps from record to record only spares work:
/// the bytes of a record do not depend on those before it.
class DataRecordWriter : public DataRecordSink {
public:
    /// withMedia: the records are those of an archive report and carry a media label.
    DataRecordWriter(RecordOutput& file, bool withMedia) : m_file(file), m_withMedia(withMedia) {}

    /// The writer of a data format (not ExportFormat::Text).
    static std::unique_ptr<DataRecordWriter> Create(ExportFormat format, RecordOutput& file,
                                                    bool withMedia);

    /// Records found in the library also carry the name and number of their catalogue
    /// (DataRecord::catalogue and catalogueId); off for an export.
    void setWithCatalogue(bool withCatalogue) { m_withCatalogue = withCatalogue; }

    /// The type's name in a record: file, folder, symlink, fifo, socket, char-device or
    /// block-device.
    static std::string_view TypeName(FileType type);

    /// What comes before name in path when path ends in "/" + name (or is name): what
    /// the entries of one folder share. None when path does not end so.
    static std::optional<std::string_view> FolderPrefix(std::string_view path,
                                                        std::string_view name);

protected:
    /// Copies text to out; returns the end of the copy.
    static char* PutText(char* out, std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }
    /// Room for the fields from type to system: under 170 bytes in either format.
    static constexpr std::size_t kMaxFixedFields = 256;

    RecordOutput& m_file;
    bool m_withMedia;
    bool m_withCatalogue = false;
    LocalTimestamp m_timestamp;
    std::string m_text; ///< the record being formatted
};

} // namespace zuzozav
