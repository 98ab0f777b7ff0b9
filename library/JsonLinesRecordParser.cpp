/*
 * Turns one line of the export into a DataRecord, copying only where it must. LineCursor walks the
 * line and gives each string as a view into it, unless the string holds escapes; escaped strings
 * are decoded into one of the parser's m_decoded slots, chosen per field. parse() reads key/value
 * pairs in any order, maps each key to a Field through kFieldNames, refuses unknown or repeated
 * keys, and fills the record. When a base64 form is present it wins over the plain path or name.
 * The returned text is why a line was refused, and the slots are reused, so decoded texts last
 * only until the next parse.
 */
#include "library/JsonLinesRecordParser.h"

#include "export/ByteScan.h"
#include "export/DataRecordWriter.h"
#include "platform/Utf8.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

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
// Indexed by Field, so the position fieldNamed finds is the Field itself, and a miss gives
// kFieldCount.
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "path",  "path_base64", "name",   "name_base64", "type", "size",
    "mtime", "mtime_ns",    "hidden", "system",      "media"};

// True when a byte of word ends a string's plain run: a quote, a backslash or a control
// character (which a string may not hold).
bool endsPlainRun(std::uint64_t word) {
    using namespace byte_scan;
    // Tests all eight bytes of the word together, so a long run of plain characters is skipped a
    // word at a time.
    return AnyEqual(word, '"') || AnyEqual(word, '\\') || AnyBelow(word, 0x20);
}

// The byte-wise form finishes what the word scan leaves: the last fewer than eight bytes, or the
// word that holds the stopper.
bool endsPlainRun(char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
}

// Reads one flat JSON object from a line: string keys, and string, number, true, false or
// null values.
class LineCursor {
public:
    explicit LineCursor(std::string_view text)
        : m_at(text.data()), m_end(text.data() + text.size()) {}

    void skipSpace() {
        // Newline is not skipped because the reader splits lines on it; a carriage return left by
        // CRLF line ends counts as space.
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\r')) {
            ++m_at;
        }
    }
    bool take(char c) {
        skipSpace();
        if (m_at < m_end && *m_at == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool atEnd() {
        skipSpace();
        return m_at == m_end;
    }
    bool word(std::string_view w) {
        // Compares raw bytes without looking at what follows, so "truex" matches true and leaves x
        // for the next step, which refuses it as not an object.
        skipSpace();
        if (static_cast<std::size_t>(m_end - m_at) >= w.size() &&
            std::memcmp(m_at, w.data(), w.size()) == 0) {
            m_at += w.size();
            return true;
        }
        return false;
    }
    // A number's text: an optional minus and digits (the export writes integers only).
    bool integer(std::string_view& digits) {
        // digits keeps the sign, but the call succeeds only when a digit follows it: "-" alone
        // fails, "-12" gives "-12". A dot or exponent is not taken, so "1.5" stops at the dot, and
        // the object check fails there.
        skipSpace();
        const char* const start = m_at;
        if (m_at < m_end && *m_at == '-') {
            ++m_at;
        }
        const char* const first = m_at;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9') {
            ++m_at;
        }
        digits = std::string_view(start, static_cast<std::size_t>(m_at - start));
        return m_at > first;
    }
    // A string: text is a view of the line when it holds no escape, else of decoded.
    bool string(std::string_view& text, std::string& decoded) {
        if (!take('"')) {
            return false;
        }
        const char* const start = m_at;
        // The word scan needs eight readable bytes; the byte loop after it finds the exact
        // stopper.
        while (m_end - m_at >= 8 && !endsPlainRun(byte_scan::Load(m_at))) {
            m_at += 8;
        }
        while (m_at < m_end && !endsPlainRun(*m_at)) {
            ++m_at;
        }
        // With no backslash the string stays a view of the line, and it counts only if the stopper
        // is the closing quote, so a control character or the line's end fails.
        if (m_at == m_end || *m_at != '\\') {
            const bool closed = m_at < m_end && *m_at == '"';
            text = std::string_view(start, static_cast<std::size_t>(m_at - start));
            m_at += closed ? 1 : 0;
            return closed;
        }
        // From the first backslash on, the text is copied: the plain part read so far goes into
        // decoded, then escaped() appends the rest.
        decoded.assign(start, m_at);
        if (!escaped(decoded)) {
            return false;
        }
        text = decoded;
        return true;
    }

private:
    // The rest of a string from its first backslash on, decoded onto out.
    bool escaped(std::string& out) {
        // Returns true only at an unescaped quote; a raw control byte, a bad escape or the line's
        // end before the quote fails.
        while (m_at < m_end) {
            const char c = *m_at++;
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
    bool escape(std::string& out) {
        if (m_at >= m_end) {
            return false;
        }
        const char c = *m_at++;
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
        if (m_end - m_at < 4) {
            return false;
        }
        unsigned v = 0;
        // Base 16 takes upper- or lower-case digits, and all four must be consumed, so "12G4"
        // fails.
        const auto result = std::from_chars(m_at, m_at + 4, v, 16);
        if (result.ptr != m_at + 4) {
            return false;
        }
        m_at += 4;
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
            if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u') {
                return false;
            }
            m_at += 2;
            if (!hex4(second) || second < 0xDC00 || second > 0xDFFF) {
                return false;
            }
            first = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
        }
        AppendUtf8(out, first);
        return true;
    }

    const char* m_at;
    const char* m_end;
};

bool decodeBase64(std::string_view text, std::string& out) {
    out.clear();
    if (text.size() % 4 != 0) {
        return false;
    }
    std::uint32_t group = 0;
    int bits = 0;
    std::size_t padding = 0;
    // Each character adds six bits to group, and whenever eight or more are pending the top eight
    // become a byte. Example: "TWE=" gives T=19, W=22, E=4, which is 18 bits, so two bytes are
    // written, 'M' and 'a', and the remaining two bits are dropped.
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
        // A character outside the alphabet, or any data after a '=', refuses the text; the length
        // must be a multiple of four and there may be at most two '='.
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
    // At most 18 digits are left for the seconds, which always fits an int64.
    if (digits.empty() || digits.size() > 27) {
        return false;
    }
    // The last nine digits are the fraction and the rest are the seconds. Example:
    // "1700000000123456789" gives 1700000000 s and 123456789 ns, and "5" gives 0 s and 5 ns.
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
        // Negative counts are floored, so the fraction stays below one second: "-1500000000"
        // splits into high 1 and low 500000000, giving -2 s and 500000000 ns.
        seconds = low > 0 ? -high - 1 : -high;
        fraction = low > 0 ? 1000000000 - low : 0;
    }
    return true;
}

std::optional<FileType> typeNamed(std::string_view name) {
    for (FileType type : {FileType::File, FileType::Folder, FileType::Symlink, FileType::Fifo,
                          FileType::Socket, FileType::CharDevice, FileType::BlockDevice}) {
        // Matches the writer's own name for each type, so a type name is read back exactly as it
        // was written.
        if (DataRecordWriter::TypeName(type) == name) {
            return type;
        }
    }
    return std::nullopt;
}

std::size_t fieldNamed(std::string_view key) {
    std::size_t index = 0;
    while (index < kFieldCount && kFieldNames[index] != key) {
        ++index;
    }
    return index;
}

std::string field(std::string_view name, std::string_view what) {
    std::string text = "\"";
    text.append(name).append("\" ").append(what);
    return text;
}

} // namespace

std::optional<std::string> JsonLinesRecordParser::parse(std::string_view line, DataRecord& record,
                                                        bool& hasMedia) {
    LineCursor reader(line);
    std::array<bool, kFieldCount> seen{};
    // Views are needed only for the slots the record keeps; the key and value slots are scratch.
    std::array<std::string_view, kNameBase64Slot + 1> texts{};
    if (!reader.take('{')) {
        return "not a JSON object";
    }
    std::string_view key;
    std::string_view value;
    // The first pair needs no comma and every later one does. An empty object leaves the loop at
    // once and is then refused for its missing fields.
    for (bool first = true; !reader.take('}'); first = false) {
        if ((!first && !reader.take(',')) || !reader.string(key, m_decoded[kKeySlot]) ||
            !reader.take(':')) {
            return "not a JSON object";
        }
        const std::size_t index = fieldNamed(key);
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
        case kMedia: {
            // Plain path, name and media each have their own slot, so a decoded one is not
            // overwritten by a later field of the same line.
            const Slot slot = index == kPath ? kPathSlot : index == kName ? kNameSlot : kMediaSlot;
            if (!reader.string(texts[slot], m_decoded[slot])) {
                return field(key, "is not a string");
            }
            break;
        }
        case kPathBase64:
        case kNameBase64: {
            const Slot slot = index == kPathBase64 ? kPathBase64Slot : kNameBase64Slot;
            // The base64 text itself passes through the shared value slot; only its decoded bytes
            // stay in the field's own slot.
            if (!reader.string(value, m_decoded[kValueSlot])) {
                return field(key, "is not a string");
            }
            if (!decodeBase64(value, m_decoded[slot])) {
                return field(key, "is not base64");
            }
            texts[slot] = m_decoded[slot];
            break;
        }
        case kType: {
            if (!reader.string(value, m_decoded[kValueSlot])) {
                return field(key, "is not a string");
            }
            const auto type = typeNamed(value);
            if (!type) {
                return field(key, "is not a type of entry");
            }
            record.fileType = *type;
            break;
        }
        case kSize: {
            std::string_view digits;
            // A minus sign is refused, so "-1" is not a size, and from_chars must consume every
            // digit.
            if (!reader.integer(digits) || digits.starts_with('-') ||
                std::from_chars(digits.data(), digits.data() + digits.size(), record.size).ptr !=
                    digits.data() + digits.size()) {
                return field(key, "is not a size");
            }
            break;
        }
        case kMtime:
            // Written from mtime_ns, which is read instead: a string or null.
            if (!reader.word("null") && !reader.string(value, m_decoded[kValueSlot])) {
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
    // Only spaces, tabs and carriage returns may follow the closing brace.
    if (!reader.atEnd()) {
        return "text after the record";
    }
    // Media and the base64 forms are optional here; whether media must be present is left to the
    // caller, through hasMedia.
    for (Field required : {kPath, kName, kType, kSize, kMtimeNs, kHidden, kSystem}) {
        if (!seen[required]) {
            return field(kFieldNames[required], "is missing");
        }
    }
    // When both forms are present the base64 one wins; the plain one must still be there, because
    // path and name are required.
    record.path = seen[kPathBase64] ? texts[kPathBase64Slot] : texts[kPathSlot];
    record.name = seen[kNameBase64] ? texts[kNameBase64Slot] : texts[kNameSlot];
    hasMedia = seen[kMedia];
    // Without media this is the empty view the texts array started with.
    record.media = texts[kMediaSlot];
    return std::nullopt;
}

} // namespace zuzozav
