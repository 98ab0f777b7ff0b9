#include "platform/CharacterTables.h"

#include "platform/Utf8.h"

#include <cctype>
#include <cstring>
#include <langinfo.h>
#include <wchar.h>
#include <wctype.h>

namespace zuzozav {
namespace {

char32_t upperOf(char32_t c) {
    return static_cast<char32_t>(towupper(static_cast<wint_t>(c)));
}

std::uint8_t columnsOf(char32_t c) {
    const int w = wcwidth(static_cast<wchar_t>(c));
    return static_cast<std::uint8_t>(w < 0 ? 1 : w);
}

} // namespace

CharacterTables::CharacterTables() : m_utf8(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
    for (int b = 0; b < 256; ++b) {
        m_byteUpper[static_cast<std::size_t>(b)] = static_cast<unsigned char>(std::toupper(b));
    }
    for (char32_t c = 0; c < kTableSize; ++c) {
        m_upper[c] = upperOf(c);
        m_width[c] = columnsOf(c);
    }
    m_asciiLettersOnly = true;
    for (char32_t c = 0; c < 0x80; ++c) {
        if (m_upper[c] != (c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c)) {
            m_asciiLettersOnly = false; // as in a Turkish locale, where i becomes İ
        }
    }
}

std::size_t CharacterTables::upperCaseAsciiWords(std::string& text) const {
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    char* data = text.data();
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        if ((word & kHighs) != 0) {
            break; // not ASCII
        }
        // The high bit of each byte: set from 'a' on, and from '{' on; both ASCII, so no
        // byte carries into the next.
        const std::uint64_t fromA = word + kOnes * (0x80 - 'a');
        const std::uint64_t pastZ = word + kOnes * (0x80 - 'z' - 1);
        const std::uint64_t letters = fromA & ~pastZ & kHighs;
        word -= letters >> 2; // 0x80 >> 2 is the case bit 0x20
        std::memcpy(data + i, &word, 8);
    }
    return i;
}

void CharacterTables::upperCase(std::string& text) const {
    if (!m_utf8) {
        for (char& c : text) {
            c = static_cast<char>(m_byteUpper[static_cast<unsigned char>(c)]);
        }
        return;
    }
    // ASCII letters whose upper case is ASCII again change in place, eight at a time
    // where the locale maps just a to z; the first other character sends the rest of the
    // text the long way.
    const std::size_t size = text.size();
    for (std::size_t i = m_asciiLettersOnly ? upperCaseAsciiWords(text) : 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80 || m_upper[byte] >= 0x80) {
            upperCaseFrom(text, i);
            return;
        }
        text[i] = static_cast<char>(m_upper[byte]);
    }
}

void CharacterTables::upperCaseFrom(std::string& text, std::size_t from) const {
    std::string out;
    out.reserve(text.size() + 8);
    out.append(text, 0, from);
    for (std::size_t pos = from; pos < text.size();) {
        char32_t c;
        const std::size_t length = DecodeUtf8(text, pos, c);
        if (length == 0) {
            out += text[pos++];
            continue;
        }
        AppendUtf8(out, c < kTableSize ? m_upper[c] : upperOf(c));
        pos += length;
    }
    text.swap(out);
}

std::size_t CharacterTables::displayWidth(std::string_view text) const {
    if (!m_utf8) {
        return text.size();
    }
    std::size_t width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            width += m_width[byte];
            ++pos;
            continue;
        }
        char32_t c;
        const std::size_t length = DecodeUtf8(text, pos, c);
        if (length == 0) {
            ++width;
            ++pos;
            continue;
        }
        width += c < kTableSize ? m_width[c] : columnsOf(c);
        pos += length;
    }
    return width;
}

} // namespace zuzozav
