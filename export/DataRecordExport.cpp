#include "export/DataRecordExport.h"

#include "app/SettingsStore.h"
#include "catalogue/CatalogueState.h"
#include "catalogue/EntryData.h"
#include "export/DataRecordSink.h"

#include <algorithm>
#include <stdexcept>

namespace zuzozav {

bool DataRecordExport::write() {
    if (!m_writer.begin()) {
        return false;
    }
    return m_context.settings.GetProcessType() == 1 ? writeListing() : writeReport();
}

bool DataRecordExport::writeEntry(const char* encoded) {
    if (encoded == nullptr) {
        throw std::logic_error("data export of a catalogue that kept no entry data");
    }
    return writeData(EntryData::decode(encoded), {});
}

bool DataRecordExport::writeData(const EntryData& data, std::string_view media) {
    data.path(m_path);
    DataRecord record;
    record.path = m_path;
    record.name = data.name();
    record.fileType = data.fileType;
    record.size = data.size;
    record.mtimeSeconds = data.mtimeSeconds;
    record.mtimeNanoseconds = data.mtimeNanoseconds;
    record.hidden = data.hidden;
    record.system = data.system;
    record.utcOffset = data.utcOffset;
    record.media = media;
    return m_writer.write(record);
}

bool DataRecordExport::writeReport() {
    const LineList& lines = m_context.state.m_arrReportLines;
    const float step = lines.empty() ? 0.0f : 100.0f / static_cast<float>(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        m_progress(static_cast<double>(i + 1) * static_cast<double>(step));
        const CatalogueLine& line = lines.line(i);
        const EntryData data = EntryData::decode(line.trailer());
        const std::string_view text = line.text();
        if (!writeData(data, text.substr(text.size() - data.mediaLabelSize))) {
            return false;
        }
    }
    return true;
}

bool DataRecordExport::writeListing() {
    const CatalogueState& state = m_context.state;
    long long precedingFiles = 0;
    for (const std::unique_ptr<CFolderRecord>& record : state.m_arrFolderRecords) {
        if (state.m_nFileCount > 0) {
            const double percentage =
                (100.0 / state.m_nFileCount) * static_cast<double>(precedingFiles + 1);
            m_progress(std::min(percentage, 100.0));
        }
        if (!writeRecordLines(*record)) {
            return false;
        }
        precedingFiles += static_cast<long long>(record->m_arrFileLines.size());
    }
    return true;
}

bool DataRecordExport::writeRecordLines(const CFolderRecord& record) {
    const SettingsStore& settings = m_context.settings;
    const bool directoryOnly = settings.GetDirectoryOnly() != 0;
    if (directoryOnly && settings.GetExcludeSubFolders() != 0) {
        return writeLines(record.m_arrFolderLines); // one line per sub-folder
    }
    if (directoryOnly) {
        if (record.m_entryData == EntryData::kNone) {
            return true; // its folder could not be looked up (and was named): no record
        }
        return writeEntry(record.m_entryData); // one line naming the record's folder
    }
    return writeLines(record.m_arrFolderLines) && writeLines(record.m_arrFileLines);
}

bool DataRecordExport::writeLines(const LineList& lines) {
    // Sorted lines visit the arena out of order: the data of a line a few ahead is asked
    // of memory early, so that decoding it seldom waits.
    constexpr std::size_t kReadAhead = 8;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i + kReadAhead < lines.size()) {
            __builtin_prefetch(lines.line(i + kReadAhead).trailer());
        }
        if (!writeEntry(lines.line(i).trailer())) {
            return false;
        }
    }
    return true;
}

} // namespace zuzozav
