#pragma once

#include "platform/LocaleTextPort.h"

namespace zuzozav {

/// Locale texts from the C library's current locale (set with setlocale before construction).
class PosixLocaleText final : public LocaleTextPort {
public:
    PosixLocaleText();

    void formatDateTime(std::int64_t seconds, std::string& date, std::string& time) override;
    std::string formatThousands(std::uint64_t n) override;
    void upperCase(std::string& text) override;
    std::size_t displayWidth(std::string_view text) override;

private:
    std::string m_dateFormat;
    std::string m_timeFormat;
    std::string m_thousandsSeparator;
    std::string m_grouping;
    std::string m_midnightText;
    bool m_utf8 = false;
};

} // namespace zuzozav
