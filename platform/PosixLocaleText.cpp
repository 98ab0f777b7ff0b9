#include "platform/PosixLocaleText.h"

#include "platform/DirectoryEntry.h"

#include <climits>
#include <clocale>
#include <ctime>
#include <langinfo.h>

namespace zuzozav {
namespace {

constexpr int kLastYear = 9999;

// Room for a grouped 64-bit number whose separator has up to 8 bytes.
constexpr std::size_t kMaxGroupedLength = 20 + 19 * 8;

} // namespace

PosixLocaleText::PosixLocaleText()
    : m_dateFormat(nl_langinfo(D_FMT)), m_timeFormat(nl_langinfo(T_FMT)) {
    const lconv* conv = std::localeconv();
    m_thousandsSeparator = conv->thousands_sep != nullptr ? conv->thousands_sep : "";
    m_grouping = conv->grouping != nullptr ? conv->grouping : "";

    // The time text of the zero date, 30 December 1899 00:00:00.
    std::tm zero{};
    zero.tm_year = -1;
    zero.tm_mon = 11;
    zero.tm_mday = 30;
    zero.tm_wday = 6;
    zero.tm_yday = 363;
    m_timeFormat.format(zero, m_midnightText);
}

void PosixLocaleText::formatDateTime(std::int64_t seconds, std::string& date, std::string& time) {
    // Entries made together often share their second.
    if (m_haveLast && seconds == m_lastSeconds) {
        date = m_lastDate;
        time = m_lastTime;
        return;
    }
    formatNewDateTime(seconds, date, time);
    m_haveLast = true;
    m_lastSeconds = seconds;
    m_lastDate = date;
    m_lastTime = time;
}

void PosixLocaleText::formatNewDateTime(std::int64_t seconds, std::string& date,
                                        std::string& time) {
    std::tm tm{};
    const auto t = static_cast<time_t>(seconds);
    if (seconds < -kSecondsFrom1601To1970 || localtime_r(&t, &tm) == nullptr ||
        tm.tm_year + 1900 > kLastYear) {
        m_lastUtcOffset.reset();
        date.clear();
        time = m_midnightText;
        return;
    }
    m_lastUtcOffset = tm.tm_gmtoff;
    if (m_dateFormat.dateOnly()) {
        const long key = static_cast<long>(tm.tm_year) * 400 + tm.tm_yday;
        if (key != m_lastDateKey) {
            m_dateFormat.format(tm, m_lastDateText);
            m_lastDateKey = key;
        }
        date = m_lastDateText;
    } else {
        m_dateFormat.format(tm, date);
    }
    m_timeFormat.format(tm, time);
    if (time.empty()) {
        time = m_midnightText;
    }
}

std::string PosixLocaleText::formatThousands(std::uint64_t n) {
    if (m_thousandsSeparator.empty() || m_grouping.empty()) {
        return std::to_string(n);
    }
    // Written from the right into a buffer large enough for 20 digits and 19 separators.
    char stackBuffer[kMaxGroupedLength];
    std::string heapBuffer;
    const std::size_t size = 20 + 19 * m_thousandsSeparator.size();
    if (size > sizeof stackBuffer) {
        heapBuffer.resize(size);
    }
    char* const end = (heapBuffer.empty() ? stackBuffer : heapBuffer.data()) + size;
    char* out = end;
    // Cut the digits into groups by the locale's grouping rule: each entry is a group
    // size, the last one repeats, CHAR_MAX ends the grouping.
    std::size_t groupIndex = 0;
    int groupSize = m_grouping[0];
    int inGroup = 0;
    do {
        if (groupSize > 0 && groupSize != CHAR_MAX && inGroup == groupSize) {
            out -= m_thousandsSeparator.size();
            m_thousandsSeparator.copy(out, m_thousandsSeparator.size());
            inGroup = 0;
            if (groupIndex + 1 < m_grouping.size()) {
                groupSize = m_grouping[++groupIndex];
            }
        }
        *--out = static_cast<char>('0' + n % 10);
        n /= 10;
        ++inGroup;
    } while (n != 0);
    return std::string(out, end);
}

void PosixLocaleText::upperCase(std::string& text) {
    m_characters.upperCase(text);
}

std::size_t PosixLocaleText::displayWidth(std::string_view text) {
    return m_characters.displayWidth(text);
}

} // namespace zuzozav
