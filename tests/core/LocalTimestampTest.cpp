#include "export/LocalTimestamp.h"
#include "platform/PosixLocaleText.h"
#include "support/LocaleScope.h"
#include "support/TimeZones.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zuzozav::test {
namespace {

constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

struct TimestampCase {
    const char* zone;
    std::int64_t seconds;
    std::uint32_t nanoseconds;
    const char* text; // null: no text (the local year is out of range)
};

const TimestampCase kTimestampCases[] = {
    {kCentralEurope, 1740834309, 123456789, "2025-03-01T14:05:09.123456789+01:00"},
    {kCentralEurope, 1751371200, 0, "2025-07-01T14:00:00.000000000+02:00"},
    {kCentralEurope, -631152000, 1, "1950-01-01T01:00:00.000000001+01:00"},         // before 1970
    {kCentralEurope, 4102444800, 999999999, "2100-01-01T01:00:00.999999999+01:00"}, // after 2038
    {kCentralEurope, -1, 999999999, "1970-01-01T00:59:59.999999999+01:00"},
    {"UTC0", 253402300799, 5, "9999-12-31T23:59:59.000000005+00:00"},
    {kCentralEurope, 253402300799, 5, nullptr}, // 10000-01-01 in local time
    {"UTC0", -62135596800, 0, "0001-01-01T00:00:00.000000000+00:00"},
    {"EST5", -62135596800, 0, nullptr}, // the year 0 in local time
    {"EST5EDT,M3.2.0,M11.1.0", 1751371200, 0, "2025-07-01T08:00:00.000000000-04:00"},
    {"IST-5:30", 0, 0, "1970-01-01T05:30:00.000000000+05:30"},
    // An offset of seconds is rounded to whole minutes, the clock time with it.
    {"LMT-0:19:32", 0, 0, "1970-01-01T00:20:00.000000000+00:20"},
    {"LMT0:19:29", 0, 0, "1969-12-31T23:41:00.000000000-00:19"},
    {"UTC0", std::numeric_limits<std::int64_t>::max(), 0, nullptr},
    {"UTC0", std::numeric_limits<std::int64_t>::min(), 0, nullptr},
};

TEST(LocalTimestampTest, TextsInLocalTimeWithNanosecondsAndOffset) {
    for (const TimestampCase& c : kTimestampCases) {
        LocaleScope scope("C.UTF-8", c.zone);
        LocalTimestamp timestamp;
        std::string out = "x";
        const bool converted = timestamp.append(c.seconds, c.nanoseconds, out);
        EXPECT_EQ(converted, c.text != nullptr) << c.zone << " " << c.seconds;
        EXPECT_EQ(out, c.text != nullptr ? std::string("x") + c.text : "x")
            << c.zone << " " << c.seconds;
    }
}

TEST(LocalTimestampTest, TheSameSecondAgainKeepsItsOwnFraction) {
    LocaleScope scope("C.UTF-8", kCentralEurope);
    LocalTimestamp timestamp;
    std::string first;
    std::string second;
    ASSERT_TRUE(timestamp.append(1740834309, 1, first));
    ASSERT_TRUE(timestamp.append(1740834309, 2, second));
    EXPECT_EQ(first, "2025-03-01T14:05:09.000000001+01:00");
    EXPECT_EQ(second, "2025-03-01T14:05:09.000000002+01:00");
}

// Summer time from 01:00 to 23:00 local time on 10 April: both changes fall on the same
// UTC day, whose first and last seconds are in standard time.
constexpr char kShortSummer[] = "XST0XDT,J100/1,J100/23";
// Summer time of one second, 01:00:00 UTC on 10 April.
constexpr char kOneSecondSummer[] = "XST0XDT,J100/1,J100/2:00:01";
constexpr std::int64_t kTenthOfApril2025 = 1744243200; // 2025-04-10T00:00:00Z
constexpr std::int64_t kHour = 3600;

// The offset text of what localtime_r says of seconds: +HH:MM.
std::string CLibraryOffset(std::int64_t seconds) {
    const auto t = static_cast<time_t>(seconds);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) {
        return "none";
    }
    const long minutes = (tm.tm_gmtoff < 0 ? -tm.tm_gmtoff : tm.tm_gmtoff) / 60;
    char text[32];
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", tm.tm_gmtoff < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return text;
}

struct ZoneSequence {
    const char* zone;
    std::vector<TimestampCase> instants; // converted in this order by one object
};

// The offset was remembered per UTC day when the day's two ends agreed, so summer time that
// began and ended within one UTC day came out as +00:00.
TEST(LocalTimestampTest, OffsetsAreThoseOfTheInstantWhenADayHoldsTwoChanges) {
    constexpr std::int64_t day = kTenthOfApril2025;
    const ZoneSequence sequences[] = {
        {kShortSummer,
         {
             {kShortSummer, day, 0, "2025-04-10T00:00:00.000000000+00:00"},
             {kShortSummer, day + 86399, 0, "2025-04-10T23:59:59.000000000+00:00"},
             {kShortSummer, day - 43200, 0, "2025-04-09T12:00:00.000000000+00:00"},
             {kShortSummer, day + kHour - 1, 0, "2025-04-10T00:59:59.000000000+00:00"},
             {kShortSummer, day + kHour, 0, "2025-04-10T02:00:00.000000000+01:00"},
             {kShortSummer, day + 12 * kHour, 5, "2025-04-10T13:00:00.000000005+01:00"},
             {kShortSummer, day + 22 * kHour - 1, 0, "2025-04-10T22:59:59.000000000+01:00"},
             {kShortSummer, day + 22 * kHour, 0, "2025-04-10T22:00:00.000000000+00:00"},
             {kShortSummer, day + 36 * kHour, 0, "2025-04-11T12:00:00.000000000+00:00"},
             {kShortSummer, 1719835200, 0, "2024-07-01T12:00:00.000000000+00:00"},
             {kShortSummer, 1712710800, 0, "2024-04-10T02:00:00.000000000+01:00"}, // leap year
         }},
        {kOneSecondSummer,
         {
             {kOneSecondSummer, day, 0, "2025-04-10T00:00:00.000000000+00:00"},
             {kOneSecondSummer, day + kHour - 1, 0, "2025-04-10T00:59:59.000000000+00:00"},
             {kOneSecondSummer, day + kHour, 0, "2025-04-10T02:00:00.000000000+01:00"},
             {kOneSecondSummer, day + kHour + 1, 0, "2025-04-10T01:00:01.000000000+00:00"},
         }},
        {kZoneBerlin,
         {
             {kZoneBerlin, 1743289200, 0, "2025-03-30T00:00:00.000000000+01:00"}, // 23:00Z
             {kZoneBerlin, 1743296399, 0, "2025-03-30T01:59:59.000000000+01:00"},
             {kZoneBerlin, 1743296400, 0, "2025-03-30T03:00:00.000000000+02:00"},
             {kZoneBerlin, 1751371200, 0, "2025-07-01T14:00:00.000000000+02:00"},
             {kZoneBerlin, 1735732800, 0, "2025-01-01T13:00:00.000000000+01:00"},
         }},
    };
    for (const ZoneSequence& sequence : sequences) {
        LocaleScope scope("C.UTF-8", sequence.zone);
        LocalTimestamp timestamp;
        for (const TimestampCase& c : sequence.instants) {
            std::string out;
            ASSERT_TRUE(timestamp.append(c.seconds, c.nanoseconds, out))
                << c.zone << " " << c.seconds;
            EXPECT_EQ(out, c.text) << c.zone << " " << c.seconds;
            EXPECT_EQ(out.substr(out.size() - 6), CLibraryOffset(c.seconds))
                << c.zone << " " << c.seconds;
        }
    }
}

// Every 7 minutes 13 seconds over three days around the changes, and each second next to
// them: the offset is always the one the C library gives for that instant.
TEST(LocalTimestampTest, OffsetsFollowTheCLibraryAroundChanges) {
    const struct {
        const char* zone;
        std::int64_t change; // an instant next to which the offset changes
    } zones[] = {
        {kShortSummer, kTenthOfApril2025 + kHour},
        {kShortSummer, kTenthOfApril2025 + 22 * kHour},
        {kOneSecondSummer, kTenthOfApril2025 + kHour},
        {kZoneBerlin, 1743296400},
        {kZoneLordHowe, 1743865200},
    };
    for (const auto& z : zones) {
        LocaleScope scope("C.UTF-8", z.zone);
        LocalTimestamp timestamp;
        std::vector<std::int64_t> instants;
        for (std::int64_t t = z.change - 86400; t < z.change + 2 * 86400; t += 433) {
            instants.push_back(t);
        }
        for (std::int64_t t = z.change - 2; t <= z.change + 2; ++t) {
            instants.push_back(t);
        }
        for (const std::int64_t t : instants) {
            std::string out;
            ASSERT_TRUE(timestamp.append(t, 0, out)) << z.zone << " " << t;
            EXPECT_EQ(out.substr(out.size() - 6), CLibraryOffset(t)) << z.zone << " " << t;
        }
    }
}

// The data export takes the offset the listing's date was made with, not a second look-up:
// the texts must be those of the look-up, next to every change, and where the listing has
// no date (before 1601) the export still looks the offset up itself.
TEST(LocalTimestampTest, TheOffsetOfTheListingsDateGivesTheSameText) {
    const struct {
        const char* zone;
        std::int64_t change;
    } zones[] = {
        {kOneSecondSummer, kTenthOfApril2025 + kHour},
        {kZoneBerlin, 1743296400},
        {kZoneLordHowe, 1743865200},
        {kZoneNewYork, -11644473600LL}, // 1601-01-01 UTC: no listing date before it
    };
    for (const auto& z : zones) {
        LocaleScope scope("C.UTF-8", z.zone);
        PosixLocaleText locale;
        LocalTimestamp lookedUp;
        LocalTimestamp handedOver;
        for (std::int64_t t = z.change - 3; t <= z.change + 3; ++t) {
            std::string date;
            std::string time;
            locale.formatDateTime(t, date, time);
            const std::optional<long> offset = locale.lastUtcOffset();
            EXPECT_EQ(offset.has_value(), !date.empty()) << z.zone << " " << t;
            std::string expected;
            ASSERT_TRUE(lookedUp.append(t, 5, expected)) << z.zone << " " << t;
            char text[LocalTimestamp::kMaxText];
            const std::optional<std::int32_t> known =
                offset ? std::optional<std::int32_t>(static_cast<std::int32_t>(*offset))
                       : std::nullopt;
            char* const end = handedOver.put(t, 5, text, known);
            ASSERT_NE(end, nullptr) << z.zone << " " << t;
            EXPECT_EQ(std::string(text, static_cast<std::size_t>(end - text)), expected)
                << z.zone << " " << t;
        }
    }
}

TEST(LocalTimestampTest, NanosecondCountsAreExactBeyondSixtyFourBits) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const struct {
        std::int64_t seconds;
        std::uint32_t nanoseconds;
        const char* text;
    } cases[] = {
        {0, 0, "0"},
        {0, 7, "7"},
        {1, 5, "1000000005"},
        {-1, 0, "-1000000000"},
        {-1, 500000000, "-500000000"},
        {-2, 1, "-1999999999"},
        {-616464000, 1, "-616463999999999999"},
        {4102444800, 999999999, "4102444800999999999"},
        {kMax, 999999999, "9223372036854775807999999999"},
        {kMin, 0, "-9223372036854775808000000000"},
        {kMin, 1, "-9223372036854775807999999999"},
    };
    for (const auto& c : cases) {
        std::string out;
        LocalTimestamp::appendNanosecondCount(c.seconds, c.nanoseconds, out);
        EXPECT_EQ(out, c.text) << c.seconds << " " << c.nanoseconds;
    }
}

} // namespace
} // namespace zuzozav::test
