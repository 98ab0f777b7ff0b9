/*
 * Tests UpperCaseText under the C and C.UTF-8 character-type locales. Each test sets LC_CTYPE
 * through a scoped CTypeLocale, so the process setting comes back when the test ends.
 */
#include "TextCase.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace tolvex {
namespace {

// Sets LC_CTYPE for one test and restores the old setting.
class CTypeLocale {
public:
    // The old setting is copied into a string before the change, because the text that setlocale
    // returns may be overwritten by its next call.
    explicit CTypeLocale(const char* name) : m_old(std::setlocale(LC_CTYPE, nullptr)) {
        m_available = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~CTypeLocale() { std::setlocale(LC_CTYPE, m_old.c_str()); }
    bool Available() const { return m_available; }

private:
    std::string m_old;
    bool m_available = false;
};

TEST(TextCaseTest, UpperCasesAsciiAndKeepsOtherCharacters) {
    CTypeLocale locale("C");
    EXPECT_EQ(UpperCaseText(".chm"), ".CHM");
    EXPECT_EQ(UpperCaseText("Tar.Gz-1_x"), "TAR.GZ-1_X");
    EXPECT_EQ(UpperCaseText(""), "");
}

TEST(TextCaseTest, UpperCasesMultiByteCharactersInUtf8) {
    CTypeLocale locale("C.UTF-8");
    if (!locale.Available()) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    EXPECT_EQ(UpperCaseText(".\xC3\xA9t\xC3\xA9"), ".\xC3\x89T\xC3\x89"); // .été
}

TEST(TextCaseTest, PassesInvalidBytesUnchanged) {
    CTypeLocale locale("C.UTF-8");
    if (!locale.Available()) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    EXPECT_EQ(UpperCaseText("a\xFF"
                            "b\xC3"),
              "A\xFF"
              "B\xC3");
    // Both strings are built with an explicit length of 3, so the zero byte stays inside the text
    // instead of ending it.
    EXPECT_EQ(UpperCaseText(std::string("a\0b", 3)), std::string("A\0B", 3));
}

} // namespace
} // namespace tolvex
