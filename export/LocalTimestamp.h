#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zuzozav {

/// RFC 3339 texts of last-write times in local time (as TZ says), with nanoseconds and
/// the local offset: 2025-03-01T14:05:09.123456789+01:00.
class LocalTimestamp {
public:
    /// Appends the text of the time seconds + nanoseconds (since 1970-01-01 UTC) to out.
    /// Returns false and appends nothing when its local year is outside 0001 to 9999 or
    /// the time cannot be converted. An offset that is not a whole number of minutes
    /// (local mean time, before standard time zones) is rounded to the nearest minute and
    /// the clock time given for that offset, so the text still names the same moment.
    bool append(std::int64_t seconds, std::uint32_t nanoseconds, std::string& out);
    /// The same text written at out, which has room for kMaxText bytes; returns its end,
    /// or null (nothing written) where append returns false.
    /// knownOffset: the local offset at seconds where the caller has it already (as
    /// localtime_r gives it), which spares looking it up.
    char* put(std::int64_t seconds, std::uint32_t nanoseconds, char* out,
              std::optional<std::int32_t> knownOffset = std::nullopt);
    /// The length of the longest text: "YYYY-MM-DDTHH:MM:SS.nnnnnnnnn+HH:MM".
    static constexpr std::size_t kMaxText = 35;

    /// Appends seconds * 10^9 + nanoseconds as a decimal integer, exact over the whole
    /// range of seconds (which a 64-bit count of nanoseconds is not).
    static void appendNanosecondCount(std::int64_t seconds, std::uint32_t nanoseconds,
                                      std::string& out);
    /// The same count written at out, which has room for kMaxNanosecondCount bytes;
    /// returns its end.
    static char* putNanosecondCount(std::int64_t seconds, std::uint32_t nanoseconds, char* out);
    /// The length of the longest count: a sign, 20 digits of seconds and 9 of the fraction.
    static constexpr std::size_t kMaxNanosecondCount = 30;

private:
    /// Converts seconds into m_secondText; false when out of range.
    bool convert(std::int64_t seconds, std::optional<std::int32_t> knownOffset);
    /// The local offset at seconds, in seconds east of UTC, as localtime_r gives it; false
    /// when unknown.
    static bool offsetAt(std::int64_t seconds, long& offset);

    // The last second converted: entries written together often share it.
    bool m_haveLast = false;
    bool m_lastValid = false;
    std::int64_t m_lastSeconds = 0;
    char m_secondText[19] = {}; ///< "YYYY-MM-DDTHH:MM:SS"
    char m_offsetText[6] = {};  ///< "+HH:MM"
};

} // namespace zuzozav
