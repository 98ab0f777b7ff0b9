#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zuzozav {

/// The one case folding the library matches names with: Unicode full case folding (the
/// C and F mappings of CaseFolding.txt, no Turkic special case), as ICU gives it, applied
/// to each valid UTF-8 character; bytes that are not valid UTF-8 stay as they are. It does
/// not depend on the locale of the process. ASCII is folded here; ICU's common library is
/// loaded at the first other character, so a search of ASCII names does not pay for
/// loading it.
class NameFolding {
public:
    /// The folding's name as the library records it: a library whose index was built with
    /// another is searched without its index until it is re-indexed.
    static std::string_view Name();

    /// text folded, appended to out.
    static void AppendFolded(std::string_view text, std::string& out);
    /// text folded.
    static std::string Folded(std::string_view text);
    /// The full folding of one code point, appended to out as UTF-8.
    static void AppendFoldedCodePoint(char32_t codePoint, std::string& out);

    /// The POSIX character classes ("alpha", "digit", ...) as Unicode defines them, for a
    /// code point. Upper and lower both hold for every cased letter, whichever its case, as
    /// names are matched folded. False for an unknown class name.
    static bool InClass(std::string_view className, char32_t codePoint);
    /// Whether className names one of the classes InClass knows.
    static bool KnownClass(std::string_view className);
};

} // namespace zuzozav
