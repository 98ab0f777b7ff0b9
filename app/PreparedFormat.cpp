#include "app/PreparedFormat.h"

#include <charconv>

namespace zuzozav {

PreparedFormat::PreparedFormat(std::string_view format) : m_format(format) {
    // The same reading of the format as AppendFormatted's.
    std::size_t literalBegin = 0;
    std::size_t pos = 0;
    const auto addLiteral = [this](std::size_t begin, std::size_t end) {
        if (end > begin) {
            m_steps.push_back({0, false, false, 0, static_cast<std::uint32_t>(begin),
                               static_cast<std::uint32_t>(end)});
        }
    };
    while (pos < format.size()) {
        if (format[pos] != '%') {
            ++pos;
            continue;
        }
        if (pos + 1 < format.size() && format[pos + 1] == '%') {
            addLiteral(literalBegin, pos + 1); // up to and with one "%"
            pos += 2;
            literalBegin = pos;
            continue;
        }
        addLiteral(literalBegin, pos);
        Step step;
        for (++pos; pos < format.size() && (format[pos] == '-' || format[pos] == '0'); ++pos) {
            (format[pos] == '-' ? step.leftAlign : step.zeroPad) = true;
        }
        for (; pos < format.size() && format[pos] >= '0' && format[pos] <= '9'; ++pos) {
            step.width = step.width * 10 + static_cast<std::uint32_t>(format[pos] - '0');
        }
        if (pos < format.size() && format[pos] == '.') {
            // A precision changes nothing but %f, which is not prepared.
            for (++pos; pos < format.size() && format[pos] >= '0' && format[pos] <= '9'; ++pos) {
            }
        }
        if (format.substr(pos, 3) == "I64") {
            pos += 3;
        }
        while (pos < format.size() &&
               (format[pos] == 'l' || format[pos] == 'L' || format[pos] == 'h')) {
            ++pos;
        }
        step.conversion = pos < format.size() ? format[pos++] : 0;
        if (step.conversion != 's' && step.conversion != 'd' && step.conversion != 'i' &&
            step.conversion != 'u') {
            m_steps.clear();
            return; // left to AppendFormatted
        }
        m_steps.push_back(step);
        literalBegin = pos;
    }
    addLiteral(literalBegin, format.size());
    m_prepared = true;
}

void PreparedFormat::append(std::string& out, std::initializer_list<FormatArg> args,
                            const DisplayWidthFunction& width) const {
    if (!m_prepared) {
        AppendFormatted(out, m_format, args, width);
        return;
    }
    const FormatArg* next = args.begin();
    for (const Step& step : m_steps) {
        if (step.conversion == 0) {
            out.append(m_format, step.literalBegin, step.literalEnd - step.literalBegin);
        } else if (next != args.end()) {
            appendConversion(out, step, *next++, width);
        } // a conversion without an argument prints nothing
    }
}

void PreparedFormat::appendConversion(std::string& out, const Step& step, const FormatArg& arg,
                                      const DisplayWidthFunction& width) const {
    char digits[24];
    std::string_view text;
    if (step.conversion == 's') {
        text = arg.text();
    } else {
        const bool asUnsigned = step.conversion == 'u' || arg.kind() == FormatArg::Kind::Unsigned;
        const auto result = asUnsigned
                                ? std::to_chars(digits, digits + sizeof digits, arg.asUnsigned())
                                : std::to_chars(digits, digits + sizeof digits, arg.asSigned());
        text = std::string_view(digits, static_cast<std::size_t>(result.ptr - digits));
    }
    if (step.width == 0) {
        out += text;
        return;
    }
    const std::size_t textWidth = step.conversion == 's' && width ? width(text) : text.size();
    const std::size_t pad = step.width > textWidth ? step.width - textWidth : 0;
    const bool zeroPad = step.zeroPad && step.conversion != 's';
    if (step.leftAlign) {
        out += text;
        out.append(pad, ' ');
    } else if (zeroPad && !text.empty() && text[0] == '-') {
        out += '-';
        out.append(pad, '0');
        out += text.substr(1);
    } else {
        out.append(pad, zeroPad ? '0' : ' ');
        out += text;
    }
}

} // namespace zuzozav
