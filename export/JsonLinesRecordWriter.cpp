/*
 * Formats each DataRecord as one JSON object on its own line and hands the line to the export file
 * in a single raw write. Strings go through a scanner that copies plain runs, escapes quote,
 * backslash, control bytes and DEL, passes valid UTF-8 through, and replaces each invalid byte
 * with U+FFFD. An invalid path, name or catalogue value also gets a base64 field holding its exact
 * bytes. The writer keeps the escaped folder prefix from one write to the next, so the order of
 * records affects only how much work is repeated, not the output.
 */
#include "export/JsonLinesRecordWriter.h"

#include "export/ByteScan.h"
#include "export/ExportFile.h"
#include "platform/Utf8.h"

#include <array>
#include <charconv>

namespace zuzozav {
namespace {

// Bytes copied into a JSON string as they are: printable ASCII but the quote and the
// backslash.
constexpr std::array<bool, 256> makePlainTable() {
    // Every entry starts false, so DEL and every byte of 0x80 or above stop a plain run as well as
    // the controls, quote and backslash.
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x7F; ++c) {
        table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    }
    return table;
}

constexpr std::array<bool, 256> kPlain = makePlainTable();
// True when none of the eight bytes of word needs escaping or checking as UTF-8.
bool plainWord(std::uint64_t word) {
    using namespace byte_scan;
    // This must reject exactly the bytes kPlain rejects; it is only a fast path, and a word that
    // fails is finished by the byte loop.
    return !AnyBelow(word, 0x20) && !AnyHigh(word) && !AnyEqual(word, '"') &&
           !AnyEqual(word, '\\') && !AnyEqual(word, 0x7F);
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD
constexpr char kHexDigits[] = "0123456789abcdef";

void appendEscaped(unsigned char c, std::string& out) {
    switch (c) {
    case '"':
        out.append("\\\"");
        break;
    case '\\':
        out.append("\\\\");
        break;
    case '\b':
        out.append("\\b");
        break;
    case '\f':
        out.append("\\f");
        break;
    case '\n':
        out.append("\\n");
        break;
    case '\r':
        out.append("\\r");
        break;
    case '\t':
        out.append("\\t");
        break;
    default:
        out.append("\\u00");
        out.push_back(kHexDigits[c >> 4]);
        out.push_back(kHexDigits[c & 0xF]);
        break;
    }
}

} // namespace

bool JsonLinesRecordWriter::AppendString(std::string_view text, std::string& out) {
    out.push_back('"');
    const bool valid = AppendStringBody(text, out);
    out.push_back('"');
    return valid;
}

bool JsonLinesRecordWriter::AppendStringBody(std::string_view text, std::string& out) {
    bool valid = true;
    std::size_t i = 0;
    // Each pass copies the longest plain run, then handles one byte needing an escape or one UTF-8
    // sequence.
    while (i < text.size()) {
        std::size_t run = i;
        // Words are tested only while eight whole bytes remain; the byte loop below takes the tail
        // and stops at the exact byte that broke the run.
        while (run + 8 <= text.size() && plainWord(byte_scan::Load(text.data() + run))) {
            run += 8;
        }
        while (run < text.size() && kPlain[static_cast<unsigned char>(text[run])]) {
            ++run;
        }
        out.append(text.data() + i, run - i);
        i = run;
        if (i == text.size()) {
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            appendEscaped(c, out);
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(text, i, codePoint);
        // A zero length marks an invalid byte: only that one byte is replaced and decoding resumes
        // at the next, so later valid text is kept.
        if (length == 0) {
            out.append(kReplacement);
            valid = false;
            ++i;
        } else {
            out.append(text.data() + i, length);
            i += length;
        }
    }
    return valid;
}

void JsonLinesRecordWriter::AppendBase64(std::string_view bytes, std::string& out) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    // Each three bytes give four 6-bit indices; e.g. "Man" is 0x4D616E, indices 19, 22, 5, 46,
    // giving "TWFu".
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group =
            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
            static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kAlphabet[group >> 18]);
        out.push_back(kAlphabet[group >> 12 & 63]);
        out.push_back(kAlphabet[group >> 6 & 63]);
        out.push_back(kAlphabet[group & 63]);
    }
    const std::size_t left = bytes.size() - i;
    if (left == 0) {
        return;
    }
    // One leftover byte gives two characters and "=="; two give three and "=", e.g. "Ma"
    // (0x4D6100) gives "TWE=".
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left == 2) {
        group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    }
    out.push_back(kAlphabet[group >> 18]);
    out.push_back(kAlphabet[group >> 12 & 63]);
    out.push_back(left == 2 ? kAlphabet[group >> 6 & 63] : '=');
    out.push_back('=');
}

void JsonLinesRecordWriter::appendBytesField(std::string_view key, std::string_view text) {
    // The key is appended without escaping, so callers pass only plain ASCII keys.
    m_text.push_back('"');
    m_text.append(key);
    m_text.append("\":");
    appendBase64Field(key, text, AppendString(text, m_text));
}

void JsonLinesRecordWriter::appendBase64Field(std::string_view key, std::string_view text,
                                              bool valid) {
    if (valid) {
        return;
    }
    m_text.append(",\"");
    m_text.append(key);
    m_text.append("_base64\":\"");
    AppendBase64(text, m_text);
    m_text.push_back('"');
}

// The entries of a folder follow one another and their paths differ only in the name:
// the escaped folder prefix is kept from record to record, and the name, which is in both
// fields, is escaped once. A folder prefix that ends in "/" (or is empty) escapes the same
// alone as in the path, since no UTF-8 sequence goes on past an ASCII byte.
void JsonLinesRecordWriter::appendPathAndName(std::string_view path, std::string_view name) {
    const std::optional<std::string_view> folder = FolderPrefix(path, name);
    if (!folder) {
        appendBytesField("path", path);
        m_text.push_back(',');
        appendBytesField("name", name);
        return;
    }
    // The prefix is escaped again only when it differs from the last record's prefix.
    if (!m_haveFolder || *folder != m_folder) {
        m_folder.assign(*folder);
        m_folderText.clear();
        m_folderValid = AppendStringBody(*folder, m_folderText);
        m_haveFolder = true;
    }
    m_nameText.clear();
    const bool nameValid = AppendStringBody(name, m_nameText);
    m_text.append("\"path\":\"");
    m_text.append(m_folderText);
    m_text.append(m_nameText);
    m_text.push_back('"');
    // The path is valid only if both its folder part and its name are, and its base64 field holds
    // the whole path's bytes.
    appendBase64Field("path", path, m_folderValid && nameValid);
    m_text.append(",\"name\":\"");
    m_text.append(m_nameText);
    m_text.push_back('"');
    appendBase64Field("name", name, nameValid);
}

// The fields from type to system have a bounded length: they are put together on the
// stack and appended at once, rather than piece by piece.
void JsonLinesRecordWriter::appendFixedFields(const DataRecord& record) {
    char fields[kMaxFixedFields];
    char* out = PutText(fields, ",\"type\":\"");
    out = PutText(out, TypeName(record.fileType));
    out = PutText(out, "\",\"size\":");
    // size is written unquoted, with at most 20 digits of room.
    out = std::to_chars(out, out + 20, record.size).ptr;
    out = PutText(out, ",\"mtime\":");
    // The timestamp is put one byte further on, leaving room for the opening quote, which is
    // written only if put succeeds; otherwise the field is an unquoted null.
    char* const timeEnd =
        m_timestamp.put(record.mtimeSeconds, record.mtimeNanoseconds, out + 1, record.utcOffset);
    if (timeEnd != nullptr) {
        *out = '"';
        out = timeEnd;
        *out++ = '"';
    } else {
        out = PutText(out, "null");
    }
    out = PutText(out, ",\"mtime_ns\":");
    // mtime_ns is written even when mtime is null, as an exact decimal count that may be negative.
    out = LocalTimestamp::putNanosecondCount(record.mtimeSeconds, record.mtimeNanoseconds, out);
    out = PutText(out, record.hidden ? ",\"hidden\":true" : ",\"hidden\":false");
    out = PutText(out, record.system ? ",\"system\":true" : ",\"system\":false");
    m_text.append(fields, out);
}

bool JsonLinesRecordWriter::write(const DataRecord& record) {
    // m_text is reused between records; assigning "{" discards the previous line.
    m_text.assign("{");
    appendPathAndName(record.path, record.name);
    appendFixedFields(record);
    if (m_withMedia) {
        m_text.append(",\"media\":");
        // media has no base64 companion: its invalid bytes are only replaced by U+FFFD.
        AppendString(record.media, m_text);
    }
    if (m_withCatalogue) {
        m_text.append(",");
        appendBytesField("catalogue", record.catalogue);
        m_text.append(",\"catalogue_id\":");
        char digits[20];
        const auto idEnd = std::to_chars(digits, digits + sizeof digits, record.catalogueId).ptr;
        m_text.append(digits, idEnd);
    }
    m_text.append("}\n");
    // The result is what the file's raw write reports.
    return m_file.writeRaw(m_text);
}

} // namespace zuzozav
