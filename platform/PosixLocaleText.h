#pragma once

#include "platform/CharacterTables.h"
#include "platform/LocaleTextPort.h"
#include "platform/TimeTextFormat.h"

namespace zuzozav {

/// Locale texts from the C library's current locale (set with setlocale before
/// construction; what the locale says is taken at construction).
///
/// Date and time texts are those of strftime with the locale's D_FMT and T_FMT on the
/// local time of localtime_r, made without a strftime call per text where the formats
/// allow it (see TimeTextFormat); the date text of the last calendar day met is kept, and
/// both texts of the last moment formatted. They follow the time zone in force when they
/// are made: after changing TZ (and calling tzset), make a new PosixLocaleText.
class PosixLocaleText final : public LocaleTextPort {
public:
    PosixLocaleText();

    void formatDateTime(std::int64_t seconds, std::string& date, std::string& time) override;
    std::string formatThousands(std::uint64_t n) override;
    void upperCase(std::string& text) override;
    std::size_t displayWidth(std::string_view text) override;
    std::optional<long> lastUtcOffset() const override { return m_lastUtcOffset; }

private:
    void formatNewDateTime(std::int64_t seconds, std::string& date, std::string& time);

    TimeTextFormat m_dateFormat;
    TimeTextFormat m_timeFormat;
    CharacterTables m_characters;
    std::string m_thousandsSeparator;
    std::string m_grouping;
    std::string m_midnightText;
    // The date text of the last day formatted, when the date form uses the date alone.
    long m_lastDateKey = -1;
    std::string m_lastDateText;
    // Both texts of the last moment formatted.
    bool m_haveLast = false;
    std::int64_t m_lastSeconds = 0;
    std::string m_lastDate;
    std::string m_lastTime;
    std::optional<long> m_lastUtcOffset;
};

} // namespace zuzozav
