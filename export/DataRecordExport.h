#pragma once

#include "catalogue/CatalogueContext.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
///
/// The records can also be written a part at a time (cut, writeRange), by one export each,
/// so that parts are formatted side by side and written in order.
class DataRecordExport {
public:
    /// A place among the records: in a listing, a folder record and a record of it (its
    /// folder lines first, then its file lines, or what a directories-only listing has of
    /// it); in a report, a line. precedingFiles: the file lines of the folder records before.
    struct Position {
        std::size_t index = 0;
        std::size_t line = 0;
        long long precedingFiles = 0;
    };

    /// progress is told the percentage written, as the text export tells it.
    DataRecordExport(const CatalogueContext& context, DataRecordSink& writer,
                     std::function<void(double)> progress)
        : m_context(context), m_writer(writer), m_progress(std::move(progress)) {}

    /// Writes every record; false when the file failed.
    bool write();

    /// Reads the settings that say which records there are (done by write and cut).
    void readSettings();
    /// The places that cut the records into parts of about records each, from the first
    /// to the end (both included).
    std::vector<Position> cut(std::size_t records);
    /// Writes the records from from up to to (not included), telling progress only when
    /// withProgress (as write tells it for those records); false when the file failed.
    bool writeRange(const Position& from, const Position& to, bool withProgress);
    /// Tells progress what writeRange tells it for the records from from up to to.
    void showProgress(const Position& from, const Position& to);

private:
    /// The records a folder record has.
    std::size_t recordsOf(const CFolderRecord& record) const;
    bool writeReport(std::size_t from, std::size_t to, bool withProgress);
    bool writeListing(const Position& from, const Position& to, bool withProgress);
    /// Writes the records of record from position from up to to.
    bool writeRecordLines(const CFolderRecord& record, std::size_t from, std::size_t to);
    bool writeLines(const LineList& lines, std::size_t from, std::size_t to);
    /// Writes the record of the encoded EntryData at encoded (a listing's).
    bool writeEntry(const char* encoded);
    bool writeData(const EntryData& data, std::string_view media);
    double listingPercentage(long long precedingFiles) const;
    double reportPercentage(std::size_t line) const;

    CatalogueContext m_context;
    DataRecordSink& m_writer;
    std::function<void(double)> m_progress;
    std::string m_path;
    bool m_listing = true;
    bool m_directoryOnly = false;
    bool m_excludeSubFolders = false;
};

} // namespace zuzozav
