/*
 * Checks FormatText with formats from the string table and with literal printf-style formats:
 * numbers wider than 32 bits, zero padding, percentages rounded half up, and string padding
 * counted in display columns when a width function is passed.
 */
#include "app/TextFormat.h"
#include "app/StringTable.h"
#include "platform/PosixLocaleText.h"
#include "support/LocaleScope.h"

#include <gtest/gtest.h>

namespace zuzozav::test {
namespace {

TEST(TextFormatTest, StringTableFormats) {
    EXPECT_EQ(FormatText(LoadString(IDS_REPORT_LINE), {"Letter.txt", std::uint64_t{5368709120ULL},
                                                       "05/03/24", "14:07:09", "CD", 2, 7}),
              "Letter.txt\t5368709120\t05/03/24\t14:07:09\tCD02-07");
    EXPECT_EQ(FormatText(LoadString(IDS_LOG_LINE), {"CD", 123, 1, "/data/A"}), "CD123-01\t/data/A");
    EXPECT_EQ(FormatText(LoadString(IDS_PROCESSING), {42}), "Processing file: 42");
    EXPECT_EQ(FormatText(LoadString(IDS_LISTING_PADDED),
                         {"A.TXT", "1,234", "03/05/24", "14:07:09", "A.TXT"}),
              "A.TXT                           1,234  03/05/24     14:07:09  A.TXT");
    EXPECT_EQ(FormatText("%s%d", {"Export", 1}), "Export1");
    // Zero padding only fills to two characters: -3 already takes two and 123 takes three, so
    // neither is padded nor cut.
    EXPECT_EQ(FormatText("%02d|%02d|%02d", {-3, 5, 123}), "-3|05|123");
}

TEST(TextFormatTest, PercentagesRoundHalfUp) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{12.5, " 13% Exported"},
                 {100.0, "100% Exported"},
                 {3.0 * static_cast<double>(100.0f / 24.0f), " 12% Exported"},
                 {0.4, "  0% Exported"},
                 {62.5, " 63% Exported"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatText(LoadString(IDS_EXPORTED), {c.value}), c.text) << c.value;
    }
}

TEST(TextFormatTest, StringWidthsCountDisplayColumns) {
    // displayWidth reads characters by the locale, so a UTF-8 locale is set for this scope.
    LocaleScope scope("C.UTF-8");
    PosixLocaleText locale;
    const DisplayWidthFunction width = [&](std::string_view t) { return locale.displayWidth(t); };
    // "日本" takes four columns, "ü" one, an invalid byte one.
    EXPECT_EQ(FormatText("[%-6s]", {"\xe6\x97\xa5\xe6\x9c\xac"}, width),
              "[\xe6\x97\xa5\xe6\x9c\xac  ]");
    // Two bytes but one column, so two spaces pad it to three.
    EXPECT_EQ(FormatText("[%3s]", {"\xc3\xbc"}, width), "[  \xc3\xbc]");
    EXPECT_EQ(FormatText("[%3s]", {"\xff"}, width), "[  \xff]");
    // The width is a minimum: longer text is left whole.
    EXPECT_EQ(FormatText("[%3s]", {"toolong"}, width), "[toolong]");
}

} // namespace
} // namespace zuzozav::test
