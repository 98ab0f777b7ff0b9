/*
 * Case-folds UTF-8 text and classifies code points for name matching, using ICU functions found at
 * run time rather than linked. The functions are looked up once, the first time a non-ASCII
 * character needs folding or a class is tested, from the ICU common library of the version the
 * program was built with, and cached for the process. AppendFolded walks the text, folds ASCII
 * itself, hands each other valid code point to AppendFoldedCodePoint and copies bytes that do not
 * decode. ClassNamed maps POSIX class names to CharacterClass values, and InClass answers them
 * with the ICU predicates.
 */
#include "library/NameFolding.h"

#include "library/LibraryError.h"
#include "platform/Utf8.h"

#include <array>
#include <dlfcn.h>
#include <mutex>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/uvernum.h>
#include <utility>

namespace zuzozav {
namespace {

// Two levels are needed: the outer macro's argument is macro-expanded before the inner one
// stringizes it, so ICU's renaming macro turns the plain name into its versioned symbol name
// first.
#define ZUZOZAV_SYMBOL_TEXT(name) #name
// The name ICU exports a function under, version suffix included (urename.h).
#define ZUZOZAV_ICU_SYMBOL(name) ZUZOZAV_SYMBOL_TEXT(name)

// The functions of ICU's common library that folding and the character classes use, taken
// from the library this program was built against when first needed.
struct IcuFunctions {
    // decltype only takes the function's type, so no reference to the linked ICU symbol is made
    // here; every pointer is filled by load().
    decltype(&u_strFoldCase) foldCase = nullptr;
    decltype(&u_isUAlphabetic) alphabetic = nullptr;
    decltype(&u_isdigit) digit = nullptr;
    decltype(&u_isUWhiteSpace) whiteSpace = nullptr;
    decltype(&u_isblank) blank = nullptr;
    decltype(&u_iscntrl) control = nullptr;
    decltype(&u_isgraph) graph = nullptr;
    decltype(&u_isprint) print = nullptr;
    decltype(&u_ispunct) punct = nullptr;
    decltype(&u_isxdigit) hexDigit = nullptr;
    decltype(&u_isULowercase) lowercase = nullptr;
    decltype(&u_isUUppercase) uppercase = nullptr;
};

template <class Function>
void resolve(void* library, const char* symbol, Function& function) {
    // A missing symbol throws with its name, so a library of the wrong version fails at once
    // rather than at a later call.
    function = reinterpret_cast<Function>(dlsym(library, symbol));
    if (function == nullptr) {
        throw LibraryError(LibraryError::Kind::Other,
                           std::string("the Unicode library lacks ") + symbol);
    }
}

IcuFunctions load() {
    // String literal concatenation gives the soname of the ICU major version the headers belong
    // to.
    const char* soname = "libicuuc.so." U_ICU_VERSION_SHORT;
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        throw LibraryError(LibraryError::Kind::Other,
                           std::string("the Unicode library could not be loaded: ") + dlerror());
    }
    IcuFunctions f;
    resolve(library, ZUZOZAV_ICU_SYMBOL(u_strFoldCase), f.foldCase);
    resolve(library, ZUZOZAV_ICU_SYMBOL(u_isUAlphabetic), f.alphabetic);
    resolve(library, ZUZOZAV_ICU_SYMBOL(u_isdigit), f.digit);
    resolve(library, ZUZOZAV_ICU_SYMBOL(u_isUWhiteSpace), f.whiteSpace);
    resolve(library, ZUZOZAV_ICU_SYMBOL(u_isblank), f.blank);
    resolve(library, ZUZOZAV_ICU_SYMBOL(u_iscntrl), f.control);
    resolve(library, ZUZOZAV_ICU_SYMBOL(u_isgraph), f.graph);
    resolve(library, ZUZOZAV_ICU_SYMBOL(u_isprint), f.print);
    resolve(library, ZUZOZAV_ICU_SYMBOL(u_ispunct), f.punct);
    resolve(library, ZUZOZAV_ICU_SYMBOL(u_isxdigit), f.hexDigit);
    resolve(library, ZUZOZAV_ICU_SYMBOL(u_isULowercase), f.lowercase);
    resolve(library, ZUZOZAV_ICU_SYMBOL(u_isUUppercase), f.uppercase);
    return f; // the library stays loaded for the life of the process
}

const IcuFunctions& icu() {
    // A function-local static is initialised once, even across threads; if load() throws, the
    // initialisation is not complete and the next call tries again.
    static const IcuFunctions functions = load();
    return functions;
}

bool isCased(const IcuFunctions& f, char32_t c) {
    return f.lowercase(static_cast<UChar32>(c)) != 0 || f.uppercase(static_cast<UChar32>(c)) != 0;
}

} // namespace

std::string_view NameFolding::Name() {
    return "unicode-" U_UNICODE_VERSION "-full-case-folding";
}

void NameFolding::AppendFoldedCodePoint(char32_t codePoint, std::string& out) {
    // In ASCII Unicode folding only maps A to Z, so these code points never need ICU.
    if (codePoint < 0x80) {
        const char c = static_cast<char>(codePoint);
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return;
    }
    std::array<UChar, 2> source{};
    int32_t length = 0;
    UBool error = false;
    // The code point is encoded as one or two UTF-16 units; error is set when it cannot be encoded
    // in that room.
    U16_APPEND(source.data(), length, 2, static_cast<UChar32>(codePoint), error);
    // A full folding is at most three characters (U+0390 to three code points).
    std::array<UChar, 8> folded{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t foldedLength = icu().foldCase(folded.data(), folded.size(), source.data(), length,
                                                U_FOLD_CASE_DEFAULT, &status);
    // If encoding or folding fails, the code point is appended unchanged, so folding itself never
    // throws once ICU is loaded.
    if (U_FAILURE(status) || error) {
        AppendUtf8(out, codePoint);
        return;
    }
    // The UTF-16 result is decoded back into code points and each is written as UTF-8: U+00DF
    // folds to "ss" and appends two bytes.
    for (int32_t i = 0; i < foldedLength;) {
        UChar32 c = 0;
        U16_NEXT(folded.data(), i, foldedLength, c);
        AppendUtf8(out, static_cast<char32_t>(c));
    }
}

void NameFolding::AppendFolded(std::string_view text, std::string& out) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out += byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : text[i];
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        // A length of 0 means no valid character starts here; only that one byte is copied and the
        // scan resumes at the next byte.
        const std::size_t length = DecodeUtf8(text, i, codePoint);
        if (length == 0) {
            out += text[i];
            ++i;
            continue;
        }
        AppendFoldedCodePoint(codePoint, out);
        i += length;
    }
}

std::string NameFolding::Folded(std::string_view text) {
    std::string out;
    // The size of the input is only a starting guess: full folding can make the output longer.
    out.reserve(text.size());
    AppendFolded(text, out);
    return out;
}

std::optional<NameFolding::CharacterClass> NameFolding::ClassNamed(std::string_view name) {
    // A linear scan of twelve names; the match is exact and case-sensitive, so "Alpha" is unknown.
    static constexpr std::pair<std::string_view, CharacterClass> kNames[] = {
        {"alpha", CharacterClass::Alpha}, {"digit", CharacterClass::Digit},
        {"alnum", CharacterClass::Alnum}, {"upper", CharacterClass::Cased},
        {"lower", CharacterClass::Cased}, {"space", CharacterClass::Space},
        {"blank", CharacterClass::Blank}, {"cntrl", CharacterClass::Cntrl},
        {"graph", CharacterClass::Graph}, {"print", CharacterClass::Print},
        {"punct", CharacterClass::Punct}, {"xdigit", CharacterClass::XDigit}};
    for (const auto& [known, characterClass] : kNames) {
        if (name == known) {
            return characterClass;
        }
    }
    return std::nullopt;
}

bool NameFolding::InClass(CharacterClass characterClass, char32_t codePoint) {
    const IcuFunctions& f = icu();
    const auto c = static_cast<UChar32>(codePoint);
    switch (characterClass) {
    case CharacterClass::Alpha:
        return f.alphabetic(c) != 0;
    case CharacterClass::Digit:
        return f.digit(c) != 0;
    case CharacterClass::Alnum:
        return f.alphabetic(c) != 0 || f.digit(c) != 0;
    case CharacterClass::Cased:
        return isCased(f, codePoint);
    case CharacterClass::Space:
        return f.whiteSpace(c) != 0;
    case CharacterClass::Blank:
        return f.blank(c) != 0;
    case CharacterClass::Cntrl:
        return f.control(c) != 0;
    case CharacterClass::Graph:
        return f.graph(c) != 0;
    case CharacterClass::Print:
        return f.print(c) != 0;
    case CharacterClass::Punct:
        return f.punct(c) != 0;
    case CharacterClass::XDigit:
        return f.hexDigit(c) != 0;
    }
    // Reached only for a value outside the enumerators.
    return false;
}

} // namespace zuzozav
