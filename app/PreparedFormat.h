#pragma once

#include "app/TextFormat.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zuzozav {

/// A format of AppendFormatted parsed once, for formatting many times with exactly
/// AppendFormatted's text. Formats whose conversions are all %s, %d, %i or %u (with
/// their flags, widths and length prefixes) are turned into steps; any other format is
/// handed to AppendFormatted at every call.
class PreparedFormat {
public:
    explicit PreparedFormat(std::string_view format);

    /// Appends the formatted text to out, as AppendFormatted(out, format, args, width).
    void append(std::string& out, std::initializer_list<FormatArg> args,
                const DisplayWidthFunction& width = {}) const;

    /// True when the format was turned into steps.
    bool prepared() const { return m_prepared; }

private:
    /// A literal piece (conversion 0: m_format[literalBegin, literalEnd)) or one
    /// conversion ('s', 'd', 'i' or 'u').
    struct Step {
        FormatSpec spec;
        std::uint32_t literalBegin = 0;
        std::uint32_t literalEnd = 0;
    };

    void appendConversion(std::string& out, const Step& step, const FormatArg& arg,
                          const DisplayWidthFunction& width) const;

    std::string m_format;
    bool m_prepared = false;
    std::vector<Step> m_steps;
};

} // namespace zuzozav
