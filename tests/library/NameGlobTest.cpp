// Shell patterns are matched as fnmatch matches them, on folded names: for names that
// folding leaves as they are, exactly fnmatch's answers in the C locale, escapes, brackets
// and their corner cases included; and in every case for the rest.
#include "library/NameGlob.h"
#include "library/NameFolding.h"
#include "support/LocaleScope.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

namespace zuzozav::test {
namespace {

const std::vector<std::string> kPatterns = {
    "*",
    "?",
    "a*",
    "*b",
    "a?c",
    "a*b*c",
    "\\[:abc:]x",
    "[:abc:]x",
    "[[:lower:]]*",
    "[[:alpha:]]",
    "[[:digit:]]*",
    "[[:bogus:]]",
    "[[:alpha:]",
    "[!a]*",
    "[^a]*",
    "[]]x",
    "[!]]*",
    "[a-c]*",
    "[c-a]",
    "[\\]]",
    "[a\\-c]",
    "[a-]",
    "[-a]",
    "*\\*",
    "\\*",
    "[",
    "[abc",
    "a\\",
    "\\a\\b",
    "[[.a.]]*",
    "[[=a=]]*",
    "[[:space:]]*",
    "*[[:punct:]]*",
    "[[]",
    "[*]",
    "*.txt",
    ".*",
    "*/*",
    "[[:alpha:]-]*",
    "[[:xdigit:]]*",
    "[a-c-e]*",
    "**a",
};

const std::vector<std::string> kNames = {
    "a",   "b",  "x",     "abc",      "aXc", "[:abc:]x", ":x", "]x",   "*",
    "[",   "\\", "a\\",   "ab",       "-",   "ba",       "c",  "1abc", " lead",
    "a.b", ".x", "f.txt", "dir/name", "e",   "abbbc",    "",   "[abc", "a-",
};

TEST(NameGlobTest, MatchesAsFnmatchDoes) {
    LocaleScope locale("C");
    for (const std::string& pattern : kPatterns) {
        const NameGlob glob(pattern);
        for (const std::string& name : kNames) {
            const bool expected = fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
            EXPECT_EQ(glob.matchesFolded(name), expected)
                << "pattern \"" << pattern << "\", name \"" << name << "\"";
        }
    }
}

struct FoldedCase {
    std::string pattern;
    std::string name;
    bool matches;
};

const std::vector<FoldedCase> kFoldedCases = {
    {"*.JPG", "Photo.jpg", true},
    {"[[:upper:]]*", "photo", true}, // a class takes letters in either case
    {"[[:lower:]]*", "PHOTO", true},
    {"[[:upper:]]*", "1photo", false},
    {"[A-C]*", "bravo", true}, // ranges are folded as well
    {"[[:alpha:]]*", "Été", true},
    {"?t?", "été", true},        // one character, not one byte
    {"STRASSE", "Straße", true}, // ß folds to ss
    {"σοφος", "ΣΟΦΟΣ", true},
    {"[ς]", "σ", true},
    {"*\xFF*",
     "a\xFF"
     "b",
     true}, // a byte that is no UTF-8 is a character of its own
    {"?b",
     "\xFF"
     "b",
     true},
    {"[\xFF]b",
     "\xFF"
     "b",
     true},
    {"[[:alpha:]]b",
     "\xFF"
     "b",
     false},
    {"\\[:abc:]x", "[:ABC:]X", true},
};

TEST(NameGlobTest, MatchesFoldedNamesInEveryCase) {
    for (const FoldedCase& c : kFoldedCases) {
        EXPECT_EQ(NameGlob(c.pattern).matchesFolded(NameFolding::Folded(c.name)), c.matches)
            << "pattern \"" << c.pattern << "\", name \"" << c.name << "\"";
    }
}

} // namespace
} // namespace zuzozav::test
