#include "export/CsvRecordWriter.h"

#include "export/ByteScan.h"
#include "export/ExportFile.h"

#include <charconv>

namespace zuzozav {

bool CsvRecordWriter::begin() {
    std::string header = "path,name,type,size,mtime,mtime_ns,hidden,system";
    header.append(m_withMedia ? ",media" : "");
    header.append(m_withCatalogue ? ",catalogue,catalogue_id" : "");
    header.append("\r\n");
    return m_file.writeRaw(header);
}

namespace {

// True when a field must be quoted: it holds a comma, a quote, CR or LF.
bool needsQuotes(std::string_view text) {
    using namespace byte_scan;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        const std::uint64_t word = Load(text.data() + i);
        if (AnyEqual(word, ',') || AnyEqual(word, '"') || AnyEqual(word, '\r') ||
            AnyEqual(word, '\n')) {
            return true;
        }
    }
    return text.find_first_of(",\"\r\n", i) != std::string_view::npos;
}

} // namespace

void CsvRecordWriter::appendField(std::string_view text) {
    if (!needsQuotes(text)) {
        m_text.append(text);
        return;
    }
    m_text.push_back('"');
    for (std::size_t from = 0;;) {
        const std::size_t quote = text.find('"', from);
        if (quote == std::string_view::npos) {
            m_text.append(text.substr(from));
            break;
        }
        m_text.append(text.substr(from, quote + 1 - from));
        m_text.push_back('"');
        from = quote + 1;
    }
    m_text.push_back('"');
}

// The entries of a folder follow one another and their paths differ only in the name:
// whether the folder prefix needs quotes is kept from record to record, so a plain path is
// copied after a look at its name only.
void CsvRecordWriter::appendPathAndName(std::string_view path, std::string_view name) {
    const std::optional<std::string_view> folder = FolderPrefix(path, name);
    if (folder && (!m_haveFolder || *folder != m_folder)) {
        m_folder.assign(*folder);
        m_folderNeedsQuotes = needsQuotes(*folder);
        m_haveFolder = true;
    }
    if (folder && !m_folderNeedsQuotes && !needsQuotes(name)) {
        m_text.append(path);
        m_text.push_back(',');
        m_text.append(name);
        return;
    }
    appendField(path);
    m_text.push_back(',');
    appendField(name);
}

// The fields from type to system have a bounded length: they are put together on the
// stack and appended at once, rather than piece by piece.
void CsvRecordWriter::appendFixedFields(const DataRecord& record) {
    char fields[kMaxFixedFields];
    char* out = fields;
    *out++ = ',';
    out = PutText(out, TypeName(record.fileType));
    *out++ = ',';
    out = std::to_chars(out, out + 20, record.size).ptr;
    *out++ = ',';
    char* const timeEnd =
        m_timestamp.put(record.mtimeSeconds, record.mtimeNanoseconds, out, record.utcOffset);
    out = timeEnd != nullptr ? timeEnd : out; // an empty field when there is no time
    *out++ = ',';
    out = LocalTimestamp::putNanosecondCount(record.mtimeSeconds, record.mtimeNanoseconds, out);
    out = PutText(out, record.hidden ? ",true" : ",false");
    out = PutText(out, record.system ? ",true" : ",false");
    m_text.append(fields, out);
}

bool CsvRecordWriter::write(const DataRecord& record) {
    m_text.clear();
    appendPathAndName(record.path, record.name);
    appendFixedFields(record);
    if (m_withMedia) {
        m_text.push_back(',');
        appendField(record.media);
    }
    if (m_withCatalogue) {
        m_text.push_back(',');
        appendField(record.catalogue);
        m_text.push_back(',');
        char digits[20];
        const auto idEnd = std::to_chars(digits, digits + sizeof digits, record.catalogueId).ptr;
        m_text.append(digits, idEnd);
    }
    m_text.append("\r\n");
    return m_file.writeRaw(m_text);
}

} // namespace zuzozav
