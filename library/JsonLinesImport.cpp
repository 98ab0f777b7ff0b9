#include "library/JsonLinesImport.h"

#include "export/DataRecordWriter.h"
#include "platform/Utf8.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace zuzozav {
namespace {

// The fields of a record, in the order the export writes them (any order is read).
enum Field {
    kPath,
    kPathBase64,
    kName,
    kNameBase64,
    kType,
    kSize,
    kMtime,
    kMtimeNs,
    kHidden,
    kSystem,
    kMedia,
    kFieldCount
};
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "path",  "path_base64", "name",   "name_base64", "type", "size",
    "mtime", "mtime_ns",    "hidden", "system",      "media"};

// Reads one flat JSON object: string keys, and string, number, true, false or null values.
class LineReader {
public:
    explicit LineReader(std::string_view text) : m_text(text) {}

    void skipSpace() {
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\r')) {
            ++m_pos;
        }
    }
    bool take(char c) {
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool atEnd() {
        skipSpace();
        return m_pos == m_text.size();
    }
    char peek() {
        skipSpace();
        return m_pos < m_text.size() ? m_text[m_pos] : '\0';
    }
    bool word(std::string_view w) {
        skipSpace();
        if (m_text.substr(m_pos, w.size()) == w) {
            m_pos += w.size();
            return true;
        }
        return false;
    }
    // A number's text: an optional minus and digits (the export writes integers only).
    bool integer(std::string_view& digits) {
        skipSpace();
        const std::size_t start = m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '-') {
            ++m_pos;
        }
        const std::size_t first = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            ++m_pos;
        }
        digits = m_text.substr(start, m_pos - start);
        return m_pos > first;
    }
    bool string(std::string& out) {
        out.clear();
        if (!take('"')) {
            return false;
        }
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                out.push_back(c);
            } else if (!escape(out)) {
                return false;
            }
        }
        return false;
    }

private:
    bool escape(std::string& out) {
        if (m_pos >= m_text.size()) {
            return false;
        }
        const char c = m_text[m_pos++];
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out.push_back(c);
            return true;
        case 'b':
            out.push_back('\b');
            return true;
        case 'f':
            out.push_back('\f');
            return true;
        case 'n':
            out.push_back('\n');
            return true;
        case 'r':
            out.push_back('\r');
            return true;
        case 't':
            out.push_back('\t');
            return true;
        case 'u':
            return unicodeEscape(out);
        default:
            return false;
        }
    }
    bool hex4(char32_t& value) {
        if (m_pos + 4 > m_text.size()) {
            return false;
        }
        unsigned v = 0;
        const auto result =
            std::from_chars(m_text.data() + m_pos, m_text.data() + m_pos + 4, v, 16);
        if (result.ptr != m_text.data() + m_pos + 4) {
            return false;
        }
        m_pos += 4;
        value = v;
        return true;
    }
    bool unicodeEscape(std::string& out) {
        char32_t first = 0;
        if (!hex4(first)) {
            return false;
        }
        if (first >= 0xDC00 && first <= 0xDFFF) {
            return false;
        }
        if (first >= 0xD800 && first <= 0xDBFF) {
            char32_t second = 0;
            if (m_text.substr(m_pos, 2) != "\\u") {
                return false;
            }
            m_pos += 2;
            if (!hex4(second) || second < 0xDC00 || second > 0xDFFF) {
                return false;
            }
            first = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
        }
        AppendUtf8(out, first);
        return true;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

bool decodeBase64(std::string_view text, std::string& out) {
    out.clear();
    if (text.size() % 4 != 0) {
        return false;
    }
    std::uint32_t group = 0;
    int bits = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z') {
            value = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            value = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 52;
        } else if (c == '+') {
            value = 62;
        } else if (c == '/') {
            value = 63;
        } else if (c == '=') {
            ++padding;
            continue;
        }
        if (value < 0 || padding > 0) {
            return false;
        }
        group = group << 6 | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>(group >> bits & 0xFF));
        }
    }
    return padding <= 2;
}

// Splits a count of nanoseconds since 1970 (any length) into seconds and the fraction.
bool splitNanoseconds(std::string_view digits, std::int64_t& seconds, std::uint32_t& fraction) {
    const bool negative = digits.starts_with('-');
    if (negative) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.size() > 27) {
        return false;
    }
    const std::size_t split = digits.size() > 9 ? digits.size() - 9 : 0;
    std::int64_t high = 0;
    std::uint32_t low = 0;
    if (split > 0 &&
        std::from_chars(digits.data(), digits.data() + split, high).ptr != digits.data() + split) {
        return false;
    }
    std::from_chars(digits.data() + split, digits.data() + digits.size(), low);
    if (!negative) {
        seconds = high;
        fraction = low;
    } else {
        seconds = low > 0 ? -high - 1 : -high;
        fraction = low > 0 ? 1000000000 - low : 0;
    }
    return true;
}

std::optional<FileType> typeNamed(std::string_view name) {
    for (FileType type : {FileType::File, FileType::Folder, FileType::Symlink, FileType::Fifo,
                          FileType::Socket, FileType::CharDevice, FileType::BlockDevice}) {
        if (DataRecordWriter::TypeName(type) == name) {
            return type;
        }
    }
    return std::nullopt;
}

std::string field(std::string_view name, std::string_view what) {
    return "\"" + std::string(name) + "\" " + std::string(what);
}

} // namespace

std::optional<std::string> JsonLinesImport::ParseLine(std::string_view line, DataRecord& record,
                                                      bool& hasMedia, std::string storage[5]) {
    LineReader reader(line);
    std::array<bool, kFieldCount> seen{};
    if (!reader.take('{')) {
        return "not a JSON object";
    }
    std::string key;
    std::string value;
    for (bool first = true; !reader.take('}'); first = false) {
        if ((!first && !reader.take(',')) || !reader.string(key) || !reader.take(':')) {
            return "not a JSON object";
        }
        std::size_t index = 0;
        while (index < kFieldCount && kFieldNames[index] != key) {
            ++index;
        }
        if (index == kFieldCount) {
            return field(key, "is not a field of a record");
        }
        if (seen[index]) {
            return field(key, "appears twice");
        }
        seen[index] = true;
        switch (index) {
        case kPath:
        case kName:
        case kMedia:
        case kPathBase64:
        case kNameBase64:
        case kType: {
            if (!reader.string(value)) {
                return field(key, "is not a string");
            }
            if (index == kType) {
                const auto type = typeNamed(value);
                if (!type) {
                    return field(key, "is not a type of entry");
                }
                record.fileType = *type;
            } else {
                const int slot = index == kPath         ? 0
                                 : index == kName       ? 1
                                 : index == kMedia      ? 2
                                 : index == kPathBase64 ? 3
                                                        : 4;
                if (slot >= 3) {
                    if (!decodeBase64(value, storage[slot])) {
                        return field(key, "is not base64");
                    }
                } else {
                    storage[slot] = value;
                }
            }
            break;
        }
        case kSize: {
            std::string_view digits;
            if (!reader.integer(digits) || digits.starts_with('-') ||
                std::from_chars(digits.data(), digits.data() + digits.size(), record.size).ptr !=
                    digits.data() + digits.size()) {
                return field(key, "is not a size");
            }
            break;
        }
        case kMtime:
            // Written from mtime_ns, which is read instead: a string or null.
            if (!reader.word("null") && !reader.string(value)) {
                return field(key, "is not a time");
            }
            break;
        case kMtimeNs: {
            std::string_view digits;
            if (!reader.integer(digits) ||
                !splitNanoseconds(digits, record.mtimeSeconds, record.mtimeNanoseconds)) {
                return field(key, "is not a count of nanoseconds");
            }
            break;
        }
        case kHidden:
        case kSystem: {
            bool flag = false;
            if (reader.word("true")) {
                flag = true;
            } else if (!reader.word("false")) {
                return field(key, "is not true or false");
            }
            (index == kHidden ? record.hidden : record.system) = flag;
            break;
        }
        default:
            break;
        }
    }
    if (!reader.atEnd()) {
        return "text after the record";
    }
    for (Field required : {kPath, kName, kType, kSize, kMtimeNs, kHidden, kSystem}) {
        if (!seen[required]) {
            return field(kFieldNames[required], "is missing");
        }
    }
    record.path = seen[kPathBase64] ? storage[3] : storage[0];
    record.name = seen[kNameBase64] ? storage[4] : storage[1];
    hasMedia = seen[kMedia];
    record.media = hasMedia ? std::string_view(storage[2]) : std::string_view();
    return std::nullopt;
}

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void throwUnreadable(const std::string& path, int error) {
    throw JsonLinesImport::BadLine(path, 0, std::strerror(error));
}

FileHandle openForReading(const std::string& path) {
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throwUnreadable(path, errno);
    }
    return file;
}

// Reads the next line without its LF; false at the end of the file.
bool readLine(const std::string& path, std::FILE* file, std::string& line) {
    line.clear();
    int c = 0;
    while ((c = std::getc(file)) != EOF && c != '\n') {
        line.push_back(static_cast<char>(c));
    }
    if (std::ferror(file) != 0) {
        throwUnreadable(path, errno != 0 ? errno : EIO);
    }
    return c != EOF || !line.empty();
}

} // namespace

JsonLinesImport::JsonLinesImport(std::string path) : m_path(std::move(path)) {
    const FileHandle file = openForReading(m_path);
    struct stat st;
    if (fstat(fileno(file.get()), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            throwUnreadable(m_path, EISDIR);
        }
        m_modified = st.st_mtim.tv_sec;
    }
    std::string line;
    if (!readLine(m_path, file.get(), line)) {
        throw BadLine(m_path, 1, "the file is empty");
    }
    DataRecord record;
    std::string storage[5];
    const auto bad = ParseLine(line, record, m_report, storage);
    if (bad) {
        throw BadLine(m_path, 1, *bad);
    }
}

bool JsonLinesImport::read(DataRecordSink& sink) const {
    const FileHandle file = openForReading(m_path);
    std::string line;
    std::string storage[5];
    for (std::int64_t number = 1; readLine(m_path, file.get(), line); ++number) {
        DataRecord record;
        bool hasMedia = false;
        if (const auto bad = ParseLine(line, record, hasMedia, storage)) {
            throw BadLine(m_path, number, *bad);
        }
        if (hasMedia != m_report) {
            throw BadLine(m_path, number,
                          m_report ? field("media", "is missing")
                                   : field("media", "is in a listing's record"));
        }
        if (!sink.write(record)) {
            return false;
        }
    }
    return true;
}

} // namespace zuzozav
