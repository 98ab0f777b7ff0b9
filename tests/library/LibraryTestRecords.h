#pragma once

#include "export/DataRecordSink.h"
#include "library/CatalogueLibrary.h"

#include <string>
#include <vector>

namespace zuzozav::test {

/// A record of a test catalogue, owning its texts.
struct TestEntry {
    std::string path;
    FileType type = FileType::File;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    std::string media; ///< a report's label
};

/// An addition giving entries as the data export would; name: the last path component.
inline CatalogueLibrary::Addition TestAddition(std::vector<TestEntry> entries, bool report,
                                               std::string firstPath = "/home/u") {
    LibraryCatalogueInfo info;
    info.report = report;
    info.paths = {std::move(firstPath)};
    info.made = 1700000000;
    info.host = "test";
    return {info, [entries = std::move(entries), report](DataRecordSink& sink) {
                for (const TestEntry& entry : entries) {
                    DataRecord record;
                    record.path = entry.path;
                    record.name = std::string_view(entry.path).substr(entry.path.rfind('/') + 1);
                    record.fileType = entry.type;
                    record.size = entry.size;
                    record.mtimeSeconds = entry.mtime;
                    record.media = report ? std::string_view(entry.media) : std::string_view();
                    if (!sink.write(record)) {
                        return false;
                    }
                }
                return true;
            }};
}

} // namespace zuzozav::test
