#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuzozav {

/// Texts that depend on the user's locale.
class LocaleTextPort {
public:
    virtual ~LocaleTextPort() = default;

    /// The locale's short date text and time text of a last-write time (seconds since
    /// 1970 UTC, shown in local time). When the time cannot be converted (before 1601,
    /// after the year 9999, or the conversion fails) the date text is empty and the time
    /// text is the locale's form of midnight.
    virtual void formatDateTime(std::int64_t seconds, std::string& date, std::string& time) = 0;
    /// The local offset, in seconds east of UTC, of the time the last formatDateTime
    /// converted; empty when it could not be converted or the port does not tell. It
    /// spares a data export a second look-up of the same time's offset.
    virtual std::optional<long> lastUtcOffset() const { return std::nullopt; }

    /// n with the locale's digit grouping; plain digits where the locale has no separator.
    virtual std::string formatThousands(std::uint64_t n) = 0;

    /// Upper-cases text in place by the locale's case mapping.
    virtual void upperCase(std::string& text) = 0;

    /// The number of display columns text takes in a terminal or editor.
    virtual std::size_t displayWidth(std::string_view text) = 0;
};

} // namespace zuzozav
