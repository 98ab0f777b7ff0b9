/*
 * Turns each DataRecord into one row of entries, tied to a row of folders that it finds or creates
 * for each folder path of the catalogue, and can also pass the name on to a NameIndexAppender.
 * write() binds every column and steps the prepared insert at once, so the record's texts need
 * only live through the call; ids come from sqlite3_last_insert_rowid after each step. finish()
 * must follow the last write so the name index writes what it held back. ReadRecord and TypeOfName
 * go the other way, rebuilding a record from a query row.
 */
#include "library/LibraryEntryInserter.h"

#include "export/DataRecordWriter.h"

#include <algorithm>
#include <sqlite3.h>

namespace zuzozav {
namespace {

constexpr std::int64_t kHidden = 1;
constexpr std::int64_t kSystem = 2;
// Bits of the flags column; kPathIsFolder is set when FolderPrefix finds no folder part, in which
// case the whole path is stored as the folder.
constexpr std::int64_t kPathIsFolder = 4;

} // namespace

LibraryEntryInserter::LibraryEntryInserter(sqlite3* db, std::int64_t catalogueId, bool report,
                                           bool indexNames)
    : m_db(db), m_insertFolder(db, "INSERT INTO folders (catalogue_id, path) VALUES (?1, ?2)"),
      m_insert(db, "INSERT INTO entries (folder_id, name, type, size, mtime, mtime_ns, flags,"
                   " media) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
      m_catalogueId(catalogueId), m_report(report) {
    if (indexNames) {
        m_names.emplace(db);
    }
}

void LibraryEntryInserter::ReadRecord(const SqliteStatement& row, int first, bool typeCodes,
                                      DataRecord& record) {
    record.path = row.text(first);
    record.name = row.text(first + 1);
    if (typeCodes) {
        // Codes outside the enum's range read as File, rather than being cast to a FileType that
        // does not exist.
        const std::int64_t code = row.integer(first + 2);
        record.fileType = code >= 0 && code <= TypeCode(FileType::BlockDevice)
                              ? static_cast<FileType>(code)
                              : FileType::File;
    } else {
        record.fileType = TypeOfName(row.text(first + 2)).value_or(FileType::File);
    }
    record.size = static_cast<std::uint64_t>(row.integer(first + 3));
    record.mtimeSeconds = row.integer(first + 4);
    record.mtimeNanoseconds = static_cast<std::uint32_t>(row.integer(first + 5));
    record.hidden = row.integer(first + 6) != 0;
    record.system = row.integer(first + 7) != 0;
    // A NULL media, which is stored when the catalogue is not a report, reads back as an empty
    // view.
    record.media = row.isNull(first + 8) ? std::string_view() : row.text(first + 8);
}

std::optional<FileType> LibraryEntryInserter::TypeOfName(std::string_view name) {
    for (FileType type : {FileType::File, FileType::Folder, FileType::Symlink, FileType::Fifo,
                          FileType::Socket, FileType::CharDevice, FileType::BlockDevice}) {
        if (DataRecordWriter::TypeName(type) == name) {
            return type;
        }
    }
    return std::nullopt;
}

std::int64_t LibraryEntryInserter::folderOf(std::string_view folderPath) {
    // Records come folder by folder: the last folder answers most look-ups.
    if (m_lastFolderId >= 0 && folderPath == m_lastFolder) {
        return m_lastFolderId;
    }
    m_lastFolder.assign(folderPath);
    const auto found = m_folders.find(m_lastFolder);
    if (found != m_folders.end()) {
        m_lastFolderId = found->second;
        return m_lastFolderId;
    }
    m_insertFolder.bind(1, m_catalogueId);
    m_insertFolder.bind(2, folderPath);
    m_insertFolder.step();
    m_insertFolder.reset();
    m_lastFolderId = sqlite3_last_insert_rowid(m_db);
    // Records come folder by folder, so a folder met long ago is seldom met again: the
    // paths remembered are forgotten now and then, so their room does not grow with the
    // catalogue. A folder met again after that gets a second row of the same path, which
    // every reader takes as the first.
    if (m_folders.size() >= kFoldersRemembered) {
        m_folders.clear();
    }
    m_folders.emplace(m_lastFolder, m_lastFolderId);
    return m_lastFolderId;
}

bool LibraryEntryInserter::write(const DataRecord& record) {
    const std::optional<std::string_view> folder =
        DataRecordWriter::FolderPrefix(record.path, record.name);
    std::int64_t flags = (record.hidden ? kHidden : 0) | (record.system ? kSystem : 0);
    if (!folder) {
        flags |= kPathIsFolder;
    }
    m_insert.bind(1, folderOf(folder.value_or(record.path)));
    // Each row is stepped and reset before write returns: the record's texts outlast it.
    m_insert.bindUncopied(2, record.name);
    m_insert.bind(3, TypeCode(record.fileType));
    constexpr std::uint64_t kLargest = 0x7FFFFFFFFFFFFFFF;
    // Sizes above the largest int64 are clamped, because SQLite integers are signed 64-bit.
    m_insert.bind(4, static_cast<std::int64_t>(std::min(record.size, kLargest)));
    m_insert.bind(5, record.mtimeSeconds);
    m_insert.bind(6, static_cast<std::int64_t>(record.mtimeNanoseconds));
    m_insert.bind(7, flags);
    if (m_report) {
        m_insert.bindUncopied(8, record.media);
        // The set makes m_mediaLabels keep first-seen order with no duplicates; both containers
        // hold copies, because record.media does not outlast the call.
        if (m_seenLabels.find(record.media) == m_seenLabels.end()) {
            m_seenLabels.emplace(record.media);
            m_mediaLabels.emplace_back(record.media);
        }
    } else {
        m_insert.bindNull(8);
    }
    m_insert.step();
    m_insert.reset();
    const std::int64_t id = sqlite3_last_insert_rowid(m_db);
    // m_firstId starts at 1 and m_lastId at 0, so with no rows lastId < firstId.
    if (m_count == 0) {
        m_firstId = id;
    }
    m_lastId = id;
    ++m_count;

    if (m_names) {
        m_names->add(id, record.name);
    }
    return true;
}

void LibraryEntryInserter::finish() {
    if (m_names) {
        m_names->finish();
    }
}

} // namespace zuzozav
