#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace zuzozav {

/// A strftime format of the current LC_TIME locale, prepared once for formatting many
/// times. Its text is exactly strftime's into a buffer of 256 bytes (a text that does not
/// fit is empty). The conversions that locales' date and time forms use are turned into
/// steps at construction; the names of days and months and the AM/PM texts are taken
/// from strftime itself then. A format holding any other conversion, flag or width is
/// handed to strftime at every call.
class TimeTextFormat {
public:
    /// Prepares format for the locale current now.
    explicit TimeTextFormat(std::string_view format);

    /// Sets out to the text of tm.
    void format(const std::tm& tm, std::string& out) const;

    /// True when the format was turned into steps (no strftime call per text).
    bool compiled() const { return m_compiled; }
    /// True when the text depends on the calendar date alone (year, month, day).
    bool dateOnly() const { return m_compiled && m_dateOnly; }

private:
    enum class Field : std::uint8_t {
        Literal, ///< m_literals[index]
        Day,     ///< day of the month
        Month,   ///< 1 to 12
        Year,    ///< four digits
        YearOfCentury,
        Century,
        DayOfYear, ///< 1 to 366
        Hour,      ///< 0 to 23
        Hour12,    ///< 1 to 12
        Minute,
        Second,
        WeekdayFromMonday, ///< 1 to 7
        WeekdayFromSunday, ///< 0 to 6
        NameTable,         ///< m_names[index + the tm field's value]
        Zone,              ///< tm_zone
    };
    /// One piece of the text.
    struct Step {
        Field field;
        std::uint8_t width = 0; ///< digits of a number (0: as many as it has)
        char pad = '0';         ///< '0' or ' '
        std::uint16_t index = 0;
        enum class NameKind : std::uint8_t { Weekday, Month, Meridiem } names{};
    };

    bool compile(std::string_view format, int depth);
    bool compileConversion(char flag, char conversion, int depth);
    void addLiteral(std::string_view text);
    void addNumber(Field field, std::uint8_t width, char defaultPad, char flag);
    void addNames(const char* conversion, Step::NameKind kind);
    static void appendNumber(std::string& out, unsigned value, std::uint8_t width, char pad);
    void formatWithStrftime(const std::tm& tm, std::string& out) const;

    std::string m_format;
    bool m_compiled = false;
    bool m_dateOnly = true;
    std::vector<Step> m_steps;
    std::vector<std::string> m_literals;
    std::vector<std::string> m_names;
};

} // namespace zuzozav
