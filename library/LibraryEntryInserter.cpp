#include "library/LibraryEntryInserter.h"

#include "export/DataRecordWriter.h"
#include "platform/CharacterTables.h"

#include <algorithm>
#include <sqlite3.h>

namespace zuzozav {
namespace {

constexpr std::int64_t kHidden = 1;
constexpr std::int64_t kSystem = 2;
constexpr std::int64_t kPathIsFolder = 4;

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF), the text the index's tokenizer reads as a search does.
bool isUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t lowest = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            lowest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            lowest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            lowest = 0x10000;
        } else {
            return false;
        }
        if (size - i < length) {
            return false;
        }
        std::uint32_t value = lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                return false;
            }
            value = value << 6 | (bytes[i + k] & 0x3Fu);
        }
        if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) ||
            (value & 0xFFFE) == 0xFFFE) {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace

LibraryEntryInserter::LibraryEntryInserter(sqlite3* db, std::int64_t catalogueId, bool report,
                                           const CharacterTables& tables)
    : m_db(db), m_insertFolder(db, "INSERT INTO folders (catalogue_id, path) VALUES (?1, ?2)"),
      m_insert(db, "INSERT INTO entries (folder_id, name, type, size, mtime, mtime_ns, flags,"
                   " media) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
      m_insertName(db, "INSERT INTO entry_names (rowid, name_upper) VALUES (?1, ?2)"),
      m_catalogueId(catalogueId), m_tables(tables), m_report(report) {}

std::optional<FileType> LibraryEntryInserter::TypeOfName(std::string_view name) {
    for (FileType type : {FileType::File, FileType::Folder, FileType::Symlink, FileType::Fifo,
                          FileType::Socket, FileType::CharDevice, FileType::BlockDevice}) {
        if (DataRecordWriter::TypeName(type) == name) {
            return type;
        }
    }
    return std::nullopt;
}

std::string_view LibraryEntryInserter::IndexText(std::string_view upperName) {
    return isUtf8(upperName) ? upperName : kOddNameToken;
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
    m_folders.emplace(m_lastFolder, m_lastFolderId);
    return m_lastFolderId;
}

bool LibraryEntryInserter::write(const DataRecord& record) {
    const std::string_view path = record.path;
    const bool endsWithName = path.size() >= record.name.size() &&
                              path.substr(path.size() - record.name.size()) == record.name;
    std::int64_t flags = (record.hidden ? kHidden : 0) | (record.system ? kSystem : 0);
    if (!endsWithName) {
        flags |= kPathIsFolder;
    }
    m_insert.bind(1,
                  folderOf(endsWithName ? path.substr(0, path.size() - record.name.size()) : path));
    m_insert.bind(2, record.name);
    m_insert.bind(3, TypeCode(record.fileType));
    constexpr std::uint64_t kLargest = 0x7FFFFFFFFFFFFFFF;
    m_insert.bind(4, static_cast<std::int64_t>(std::min(record.size, kLargest)));
    m_insert.bind(5, record.mtimeSeconds);
    m_insert.bind(6, static_cast<std::int64_t>(record.mtimeNanoseconds));
    m_insert.bind(7, flags);
    if (m_report) {
        m_insert.bind(8, record.media);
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
    if (m_count == 0) {
        m_firstId = id;
    }
    m_lastId = id;
    ++m_count;

    m_upper.assign(record.name);
    m_tables.upperCase(m_upper);
    m_insertName.bind(1, id);
    m_insertName.bind(2, IndexText(m_upper));
    m_insertName.step();
    m_insertName.reset();
    return true;
}

void LibraryEntryInserter::finish() {}

} // namespace zuzozav
