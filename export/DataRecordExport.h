#pragma once

#include "catalogue/CatalogueContext.h"

#include <functional>
#include <string>
#include <string_view>

namespace zuzozav {

class DataRecordSink;
class LineList;
struct CFolderRecord;
struct EntryData;

/// Goes through the catalogue in the order of its text export and hands a writer one
/// record per entry line (to an export file or the library): per file line of an archive report;
/// per folder and file line of a listing; in a directories-only listing, per line, for the folder
/// it names. Headings, blank lines, "FOLDER IS EMPTY" and the summary have no record. Needs the
/// entry data the catalogue keeps for a data export (EntryLines::setKeepEntryData).
class DataRecordExport {
public:
    /// progress is told the percentage written, as the text export tells it.
    DataRecordExport(const CatalogueContext& context, DataRecordSink& writer,
                     std::function<void(double)> progress)
        : m_context(context), m_writer(writer), m_progress(std::move(progress)) {}

    /// Writes every record; false when the file failed.
    bool write();

private:
    bool writeReport();
    bool writeListing();
    bool writeRecordLines(const CFolderRecord& record);
    bool writeLines(const LineList& lines);
    /// Writes the record of the encoded EntryData at encoded (a listing's).
    bool writeEntry(const char* encoded);
    bool writeData(const EntryData& data, std::string_view media);

    CatalogueContext m_context;
    DataRecordSink& m_writer;
    std::function<void(double)> m_progress;
    std::string m_path;
};

} // namespace zuzozav
