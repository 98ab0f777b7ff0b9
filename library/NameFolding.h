#pragma once

#include <cstdint>
#include <optional>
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

    /// The POSIX character classes as Unicode defines them. "upper" and "lower" are both
    /// Cased, every letter that has case, whichever its case, as names are matched folded.
    enum class CharacterClass {
        Alpha,
        Digit,
        Alnum,
        Cased,
        Space,
        Blank,
        Cntrl,
        Graph,
        Print,
        Punct,
        XDigit
    };
    /// The class a name ("alpha", "digit", ...) names; none for an unknown name.
    static std::optional<CharacterClass> ClassNamed(std::string_view className);
    /// Whether codePoint is of the class.
    static bool InClass(CharacterClass characterClass, char32_t codePoint);
};

} // namespace zuzozav
