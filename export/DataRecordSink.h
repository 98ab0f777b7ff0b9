#pragma once

#include "platform/DirectoryEntry.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace zuzozav {

/// One record of a data export: one entry line of the text export, as data.
struct DataRecord {
    std::string_view path;                 ///< exact bytes, as walked
    std::string_view name;                 ///< the path's last component
    FileType fileType = FileType::File;    ///< links never followed
    std::uint64_t size = 0;                ///< as the text export counts it
    std::int64_t mtimeSeconds = 0;         ///< since 1970-01-01 UTC
    std::uint32_t mtimeNanoseconds = 0;    ///< fraction of that second
    bool hidden = false;                   ///< as the walk decides
    bool system = false;                   ///< as the walk decides
    std::optional<std::int32_t> utcOffset; ///< the local offset at mtime, where known
    std::string_view media;                ///< an archive report's media label
    std::string_view catalogue;            ///< the library catalogue's name (search results)
    std::int64_t catalogueId = 0;          ///< the library catalogue's number (search results)
};

/// Takes the records of a data export one by one: a file writer, or the catalogue
/// library, which stores the same records the data export writes.
class DataRecordSink {
public:
    DataRecordSink() = default;
    virtual ~DataRecordSink() = default;
    DataRecordSink(const DataRecordSink&) = delete;
    DataRecordSink& operator=(const DataRecordSink&) = delete;

    /// Called before the first record; false when the records cannot be taken.
    virtual bool begin() { return true; }
    /// Takes one record; false when it cannot be taken (the export then stops).
    virtual bool write(const DataRecord& record) = 0;
};

} // namespace zuzozav
