#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zuzozav {

/// Decodes one UTF-8 character at text[pos]. Returns its byte length and stores the code
/// point, or returns 0 when the bytes there are not valid UTF-8 (overlong forms and
/// surrogates included).
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& codePoint);

/// Appends the UTF-8 form of codePoint to out.
void AppendUtf8(std::string& out, char32_t codePoint);

/// True for the control characters 0x01 to 0x1F and 0x7F.
inline bool IsControlCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x01 && byte <= 0x1F) || byte == 0x7F;
}

/// Replaces every control character (0x01 to 0x1F and 0x7F) by "?", so a name stays
/// on one line with its fields.
void ReplaceControlCharacters(std::string& text);

} // namespace zuzozav
