#include "export/LocalTimestamp.h"

#include <array>
#include <charconv>
#include <cstring>
#include <ctime>

namespace zuzozav {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// Outside these the local year is outside 0001 to 9999 whatever the offset (less than a
// day either way): 0001-01-01 and 10000-01-01 UTC, a day further out.
constexpr std::int64_t kFirstPossible = -62135596800 - kSecondsPerDay;
constexpr std::int64_t kLastPossible = 253402300800 + kSecondsPerDay;
constexpr std::uint32_t kNanosecondsPerSecond = 1000000000;

// "00" to "99", so that digits are written two at a time (half the divisions).
constexpr std::array<char, 200> makeDigitPairs() {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}

constexpr std::array<char, 200> kDigitPairs = makeDigitPairs();

// Writes the last width decimal digits of value, zeros in front.
void putDigits(char* out, unsigned value, int width) {
    int end = width;
    for (; end >= 2; end -= 2) {
        std::memcpy(out + end - 2, kDigitPairs.data() + 2 * (value % 100), 2);
        value /= 100;
    }
    if (end == 1) {
        out[0] = static_cast<char>('0' + value % 10);
    }
}

// The proleptic Gregorian date of a day count since 1970-01-01.
void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

} // namespace

// Asked of the C library for every second converted, never remembered for a span of time:
// an offset can hold for as little as a second (a rule such as J100/1,J100/1:00:01), and
// nothing but a look-up at the instant itself can rule out a change between two instants
// that show the same offset.
bool LocalTimestamp::offsetAt(std::int64_t seconds, long& offset) {
    const auto t = static_cast<time_t>(seconds);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) {
        return false;
    }
    offset = tm.tm_gmtoff;
    return true;
}

bool LocalTimestamp::convert(std::int64_t seconds, std::optional<std::int32_t> knownOffset) {
    long offset = knownOffset.value_or(0);
    if (seconds < kFirstPossible || seconds > kLastPossible ||
        (!knownOffset && !offsetAt(seconds, offset))) {
        return false;
    }
    offset = (offset >= 0 ? offset + 30 : offset - 30) / 60 * 60; // whole minutes
    const std::int64_t local = seconds + offset;
    std::int64_t days = local / kSecondsPerDay;
    std::int64_t secondOfDay = local % kSecondsPerDay;
    if (secondOfDay < 0) {
        secondOfDay += kSecondsPerDay;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    if (year < 1 || year > 9999) {
        return false;
    }
    char* out = m_secondText;
    putDigits(out, static_cast<unsigned>(year), 4);
    out[4] = '-';
    putDigits(out + 5, month, 2);
    out[7] = '-';
    putDigits(out + 8, day, 2);
    out[10] = 'T';
    putDigits(out + 11, static_cast<unsigned>(secondOfDay / 3600), 2);
    out[13] = ':';
    putDigits(out + 14, static_cast<unsigned>(secondOfDay / 60 % 60), 2);
    out[16] = ':';
    putDigits(out + 17, static_cast<unsigned>(secondOfDay % 60), 2);
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    m_offsetText[0] = offset < 0 ? '-' : '+';
    putDigits(m_offsetText + 1, static_cast<unsigned>(minutes / 60), 2);
    m_offsetText[3] = ':';
    putDigits(m_offsetText + 4, static_cast<unsigned>(minutes % 60), 2);
    return true;
}

char* LocalTimestamp::put(std::int64_t seconds, std::uint32_t nanoseconds, char* out,
                          std::optional<std::int32_t> knownOffset) {
    if (!m_haveLast || seconds != m_lastSeconds) {
        m_lastValid = convert(seconds, knownOffset);
        m_lastSeconds = seconds;
        m_haveLast = true;
    }
    if (!m_lastValid) {
        return nullptr;
    }
    std::memcpy(out, m_secondText, sizeof m_secondText);
    out += sizeof m_secondText;
    *out++ = '.';
    putDigits(out, nanoseconds % kNanosecondsPerSecond, 9);
    out += 9;
    std::memcpy(out, m_offsetText, sizeof m_offsetText);
    return out + sizeof m_offsetText;
}

bool LocalTimestamp::append(std::int64_t seconds, std::uint32_t nanoseconds, std::string& out) {
    char text[kMaxText];
    char* const end = put(seconds, nanoseconds, text);
    if (end == nullptr) {
        return false;
    }
    out.append(text, end);
    return true;
}

char* LocalTimestamp::putNanosecondCount(std::int64_t seconds, std::uint32_t nanoseconds,
                                         char* out) {
    nanoseconds %= kNanosecondsPerSecond;
    // The count is whole * 10^9 + fraction in magnitude, with its sign in front.
    std::uint64_t whole = 0;
    std::uint32_t fraction = nanoseconds;
    if (seconds < 0) {
        *out++ = '-';
        // -(seconds * 10^9 + ns) = (-seconds - 1) * 10^9 + (10^9 - ns) when ns > 0.
        const std::uint64_t magnitude = 0 - static_cast<std::uint64_t>(seconds);
        if (nanoseconds == 0) {
            whole = magnitude;
        } else {
            whole = magnitude - 1;
            fraction = kNanosecondsPerSecond - nanoseconds;
        }
    } else {
        whole = static_cast<std::uint64_t>(seconds);
    }
    if (whole == 0) {
        return std::to_chars(out, out + 10, fraction).ptr;
    }
    out = std::to_chars(out, out + 20, whole).ptr;
    putDigits(out, fraction, 9);
    return out + 9;
}

void LocalTimestamp::appendNanosecondCount(std::int64_t seconds, std::uint32_t nanoseconds,
                                           std::string& out) {
    char text[kMaxNanosecondCount];
    out.append(text, putNanosecondCount(seconds, nanoseconds, text));
}

} // namespace zuzozav
