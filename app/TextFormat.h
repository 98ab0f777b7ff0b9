#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zuzozav {

/// One argument of FormatText: a text, a signed or unsigned whole number, or a real.
class FormatArg {
public:
    enum class Kind { Text, Signed, Unsigned, Real };

    FormatArg(std::string_view text) : m_kind(Kind::Text), m_text(text) {}
    FormatArg(const std::string& text) : m_kind(Kind::Text), m_text(text) {}
    FormatArg(const char* text) : m_kind(Kind::Text), m_text(text) {}
    FormatArg(int n) : m_kind(Kind::Signed), m_signed(n) {}
    FormatArg(long n) : m_kind(Kind::Signed), m_signed(n) {}
    FormatArg(long long n) : m_kind(Kind::Signed), m_signed(n) {}
    FormatArg(std::uint64_t n) : m_kind(Kind::Unsigned), m_unsigned(n) {}
    FormatArg(double x) : m_kind(Kind::Real), m_real(x) {}

    Kind kind() const { return m_kind; }
    std::string_view text() const { return m_text; }
    long long asSigned() const;
    std::uint64_t asUnsigned() const;
    double asReal() const;

private:
    Kind m_kind;
    std::string_view m_text;
    long long m_signed = 0;
    std::uint64_t m_unsigned = 0;
    double m_real = 0;
};

/// One conversion of a format: flags, width, precision and conversion letter.
struct FormatSpec {
    bool leftAlign = false;
    bool zeroPad = false;
    std::size_t width = 0;
    int precision = -1;
    char conversion = 0;
};

/// Parses the conversion that starts after the '%' at format[pos] into spec; returns the
/// position after it.
std::size_t ParseFormatSpec(std::string_view format, std::size_t pos, FormatSpec& spec);

/// Appends text, textWidth columns wide, padded to spec's width as spec says.
void AppendPadded(std::string& out, const FormatSpec& spec, std::string_view text,
                  std::size_t textWidth);

/// Measures a text's width in display columns, for the field widths of %s.
using DisplayWidthFunction = std::function<std::size_t(std::string_view)>;

/// printf-style formatting of the string table's formats: %s, %d, %u, %Ld (and the l,
/// ll, I64 length prefixes), %f, %%, with the flags "-" and "0", a width and a precision.
/// Widths of %s count display columns as measured by width (bytes when it is empty).
/// %.0f rounds a half away from zero.
void AppendFormatted(std::string& out, std::string_view format,
                     std::initializer_list<FormatArg> args, const DisplayWidthFunction& width = {});

/// The formatted text as a new string.
std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args,
                       const DisplayWidthFunction& width = {});

} // namespace zuzozav
