#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zuzozav {

/// Upper-casing and display widths by the current LC_CTYPE locale, exactly as towupper
/// and wcwidth give them (toupper per byte in a single-byte locale). The answers for the
/// characters of one and two UTF-8 bytes are taken into tables at construction; other
/// characters are asked of the C library at each use.
class CharacterTables {
public:
    CharacterTables();

    /// Every valid UTF-8 character mapped with towupper and re-encoded; bytes that are
    /// not valid UTF-8 pass unchanged. In a single-byte locale, toupper per byte.
    void upperCase(std::string& text) const;

    /// Display columns: wcwidth of each character, 1 where it is negative and for bytes
    /// that are not valid UTF-8. In a single-byte locale, one column per byte.
    std::size_t displayWidth(std::string_view text) const;

    bool utf8() const { return m_utf8; }

private:
    /// Code points below this have table entries (all of one and two UTF-8 bytes).
    static constexpr char32_t kTableSize = 0x800;

    void upperCaseFrom(std::string& text, std::size_t from) const;
    /// Upper-cases the leading words of eight ASCII bytes in place; returns how many
    /// bytes it did. Only for a locale whose ASCII upper case is A to Z for a to z alone.
    std::size_t upperCaseAsciiWords(std::string& text) const;

    bool m_utf8 = false;
    bool m_asciiLettersOnly = false; ///< ASCII upper-cases as a to z to A to Z, nothing else
    std::array<unsigned char, 256> m_byteUpper{}; ///< single-byte locales
    std::array<char32_t, kTableSize> m_upper{};
    std::array<std::uint8_t, kTableSize> m_width{};
};

} // namespace zuzozav
