/*
 * Upper-cases text one multibyte character at a time with the C library's locale-aware
 * conversions, falling back to the original bytes wherever a conversion fails.
 */
#include "TextCase.h"

#include <climits>
#include <cwchar>
#include <cwctype>

namespace tolvex {

std::string UpperCaseText(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    std::mbstate_t state{};
    std::size_t pos = 0;
    while (pos < text.size()) {
        wchar_t wide = 0;
        const std::size_t length =
            std::mbrtowc(&wide, text.data() + pos, text.size() - pos, &state);
        // Each such byte is copied alone and the shift state is reset, so decoding resumes at the
        // next byte.
        if (length == 0 || length == static_cast<std::size_t>(-1) ||
            length == static_cast<std::size_t>(-2)) {
            // A NUL, an invalid or a cut-off sequence: keep the byte as it is.
            result.push_back(text[pos]);
            state = std::mbstate_t{};
            ++pos;
            continue;
        }
        char encoded[MB_LEN_MAX];
        std::mbstate_t outState{};
        const std::size_t encodedLength =
            std::wcrtomb(encoded, static_cast<wchar_t>(std::towupper(wide)), &outState);
        // A capital that the locale cannot encode keeps the original character's bytes.
        if (encodedLength == static_cast<std::size_t>(-1)) {
            result.append(text, pos, length);
        } else {
            result.append(encoded, encodedLength);
        }
        pos += length;
    }
    return result;
}

} // namespace tolvex
