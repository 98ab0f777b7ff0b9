#include "platform/PosixLocaleText.h"

#include "platform/DirectoryEntry.h"
#include "platform/Utf8.h"

#include <array>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <wchar.h>
#include <wctype.h>

namespace zuzozav {
namespace {

constexpr int kLastYear = 9999;

std::string formatTm(const std::string& format, const std::tm& tm) {
    char buffer[256];
    // The format is the locale's own date or time form.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const std::size_t length = std::strftime(buffer, sizeof buffer, format.c_str(), &tm);
#pragma GCC diagnostic pop
    return std::string(buffer, length);
}

} // namespace

PosixLocaleText::PosixLocaleText()
    : m_dateFormat(nl_langinfo(D_FMT)), m_timeFormat(nl_langinfo(T_FMT)) {
    const lconv* conv = std::localeconv();
    m_thousandsSeparator = conv->thousands_sep != nullptr ? conv->thousands_sep : "";
    m_grouping = conv->grouping != nullptr ? conv->grouping : "";
    m_utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    // The time text of the zero date, 30 December 1899 00:00:00.
    std::tm zero{};
    zero.tm_year = -1;
    zero.tm_mon = 11;
    zero.tm_mday = 30;
    zero.tm_wday = 6;
    zero.tm_yday = 363;
    m_midnightText = formatTm(m_timeFormat, zero);
}

void PosixLocaleText::formatDateTime(std::int64_t seconds, std::string& date, std::string& time) {
    std::tm tm{};
    const auto t = static_cast<time_t>(seconds);
    if (seconds < -kSecondsFrom1601To1970 || localtime_r(&t, &tm) == nullptr ||
        tm.tm_year + 1900 > kLastYear) {
        date.clear();
        time = m_midnightText;
        return;
    }
    date = formatTm(m_dateFormat, tm);
    time = formatTm(m_timeFormat, tm);
    if (time.empty()) {
        time = m_midnightText;
    }
}

std::string PosixLocaleText::formatThousands(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    if (m_thousandsSeparator.empty() || m_grouping.empty()) {
        return digits;
    }
    // Walk the digits from the right, cutting groups by the locale's grouping rule:
    // each entry is a group size, the last one repeats, CHAR_MAX ends the grouping.
    std::string reversed;
    std::size_t groupIndex = 0;
    int groupSize = m_grouping[0];
    int inGroup = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (groupSize > 0 && groupSize != CHAR_MAX && inGroup == groupSize) {
            reversed.append(m_thousandsSeparator.rbegin(), m_thousandsSeparator.rend());
            inGroup = 0;
            if (groupIndex + 1 < m_grouping.size()) {
                groupSize = m_grouping[++groupIndex];
            }
        }
        reversed += digits[i];
        ++inGroup;
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

void PosixLocaleText::upperCase(std::string& text) {
    if (!m_utf8) {
        for (char& c : text) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c;
        const std::size_t length = DecodeUtf8(text, pos, c);
        if (length == 0) {
            out += text[pos++];
            continue;
        }
        AppendUtf8(out, static_cast<char32_t>(towupper(static_cast<wint_t>(c))));
        pos += length;
    }
    text.swap(out);
}

std::size_t PosixLocaleText::displayWidth(std::string_view text) {
    if (!m_utf8) {
        return text.size();
    }
    std::size_t width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c;
        const std::size_t length = DecodeUtf8(text, pos, c);
        if (length == 0) {
            ++width;
            ++pos;
            continue;
        }
        const int w = wcwidth(static_cast<wchar_t>(c));
        width += w < 0 ? 1 : static_cast<std::size_t>(w);
        pos += length;
    }
    return width;
}

} // namespace zuzozav
