#include "foundation/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Values checked against Python's datetime: Unix seconds + 62167046400.
constexpr double k2000 = 63113731200.0;
constexpr double k20240229Noon = 63876254400.0;
constexpr double k19600101 = 61851427200.0;
constexpr double k20240415_093354 = 63880220034.0;
constexpr double k20240501 = 63881568000.0;
constexpr double k20160521_123242 = 63630880362.0;

// A fixed local clock: 2025-07-09 14:05:07.250.
Platform::LocalClockTime FixedClock()
{
    Platform::LocalClockTime c;
    c.year = 2025;
    c.month = 7;
    c.day = 9;
    c.hour = 14;
    c.minute = 5;
    c.second = 7;
    c.millisecond = 250;
    return c;
}

class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLocalClockSource(FixedClock);
        SetDateOrder(0);
        SetDateSeparator('/');
    }
    void TearDown() override
    {
        SetLocalClockSource(nullptr);
        SetDateOrder(0);
        SetDateSeparator('/');
    }
};

std::string Format(double t, int layout, int order, char sep)
{
    String s;
    s.Set("untouched");
    FormatDateTime(t, s, layout, order, sep);
    return s.GetText();
}

} // namespace

TEST_F(DateTimeTest, MakeTimeBuildsAndClamps)
{
    struct Case {
        int y, mo, d, h, mi;
        double s;
        double expected;
    } cases[] = {
        { 2000, 1, 1, 0, 0, 0, k2000 },
        { 24, 2, 29, 12, 0, 0, k20240229Noon }, // two-digit year below 50
        { 60, 1, 1, 0, 0, 0, k19600101 }, // 50..99 are 19xx
        { 2024, 4, 15, 9, 33, 54.25, k20240415_093354 + 0.25 },
        { 2024, 4, 31, 0, 0, 0, k20240501 }, // runs into May
        { 2024, 13, 1, 0, 0, 0, k20240501 + 214 * 86400.0 }, // month 12
        { 2000, 0, 0, 0, 0, 0, k2000 }, // month and day at least 1
        { 2000, 1, 1, 30, 75, 0, k2000 + 23 * 3600 + 59 * 60 }, // hour 23, minute 59
        { 2000, 1, 1, 0, 5, 60.0, k2000 + 5 * 60 }, // seconds of 60 are 0
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(MakeTime(c.y, c.mo, c.d, c.h, c.mi, c.s), c.expected) << c.y << "-" << c.mo << "-" << c.d;
    double out = 0;
    MakeTime(out, 2000, 1, 1, 0, 0, 0);
    EXPECT_DOUBLE_EQ(out, k2000);
}

TEST_F(DateTimeTest, MakeAndSplitAgreeWithTheCivilCalendarFrom1600To2500)
{
    using namespace std::chrono;
    const sys_days first = year { 1600 } / January / 1;
    const sys_days last = year { 2500 } / December / 31;
    int checked = 0;
    for (sys_days day = first; day <= last; day += days { 1 }) {
        year_month_day ymd { day };
        int y = int(ymd.year());
        int mo = int(unsigned(ymd.month()));
        int d = int(unsigned(ymd.day()));
        // Spread the time of day over the sweep.
        int h = checked % 24;
        int mi = (checked * 7) % 60;
        double s = (checked % 600) / 10.0;
        double expected = double(day.time_since_epoch().count()) * 86400.0 + 62167046400.0 + h * 3600 + mi * 60 + s;
        double t = MakeTime(y, mo, d, h, mi, s);
        ASSERT_DOUBLE_EQ(t, expected) << y << "-" << mo << "-" << d;
        int y2, mo2, d2, h2, mi2;
        double s2;
        SplitTime(t, y2, mo2, d2, h2, mi2, s2);
        ASSERT_EQ(y2, y);
        ASSERT_EQ(mo2, mo);
        ASSERT_EQ(d2, d) << y << "-" << mo;
        ASSERT_EQ(h2, h);
        ASSERT_EQ(mi2, mi);
        ASSERT_NEAR(s2, s, 1e-4);
        ++checked;
    }
    EXPECT_GT(checked, 328000);
}

TEST_F(DateTimeTest, SplitTimeGivesFieldsWithFraction)
{
    struct Case {
        double t;
        int y, mo, d, h, mi;
        double s;
    } cases[] = {
        { k2000, 2000, 1, 1, 0, 0, 0.0 },
        { 63663290793.0, 2017, 5, 31, 15, 26, 33.0 },
        { MakeTime(2024, 12, 31, 23, 59, 59.5), 2024, 12, 31, 23, 59, 59.5 },
        { MakeTime(2024, 2, 29, 0, 0, 0), 2024, 2, 29, 0, 0, 0.0 },
        { MakeTime(2100, 3, 1, 0, 0, 0), 2100, 3, 1, 0, 0, 0.0 }, // not a leap year
    };
    for (const Case& c : cases) {
        int y, mo, d, h, mi;
        double s;
        SplitTime(c.t, y, mo, d, h, mi, s);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(mo, c.mo);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(mi, c.mi);
        EXPECT_NEAR(s, c.s, 1e-6);
    }
}

TEST_F(DateTimeTest, SplitTimeSurvivesValuesThatAreNoDate)
{
    for (double t : { -9999.0, 0.0, -1e300, 1e300, std::nan("") }) {
        int y, mo, d, h, mi;
        double s;
        SplitTime(t, y, mo, d, h, mi, s);
        EXPECT_GE(mo, 1);
        EXPECT_LE(mo, 12);
        EXPECT_GE(d, 1);
        EXPECT_LE(d, 31);
        EXPECT_GE(h, 0);
        EXPECT_LE(h, 23);
    }
    EXPECT_EQ(Format(1e300, 3, 0, '/').empty(), false);
}

TEST_F(DateTimeTest, FormatDateTimeLayoutsAndOrders)
{
    const double t = k20240415_093354 + 0.25;
    struct Case {
        int layout, order;
        char sep;
        const char* expected;
    } cases[] = {
        { 1, 0, '/', "24/04/15" },
        { 1, 1, '/', "04/15/24" },
        { 1, 2, '.', "15.04.24" },
        { 2, 0, '-', "2024-04-15" },
        { 2, 1, '/', "04/15/2024" },
        { 3, 0, '-', "2024-04-15 09:33:54" },
        { 3, 2, '/', "15/04/2024 09:33:54" },
        { 4, 2, '/', "15/04/2024 09:33:54.250" },
        { 4, 0, '/', "2024/04/15 09:33:54.250" },
        { 5, 0, '/', "20240415 093354.250" },
        { 5, 1, '/', "04152024 093354.250" },
        { 5, 2, '/', "15042024 093354.250" },
        { 0, 0, '/', "untouched" },
        { 6, 0, '/', "untouched" },
        { 3, 3, '/', "untouched" },
        { 3, -1, '/', "untouched" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(t, c.layout, c.order, c.sep), c.expected) << c.layout << "/" << c.order;
    // Whole seconds of layout 3 are truncated, not rounded.
    EXPECT_EQ(Format(MakeTime(2016, 5, 21, 12, 32, 42.9), 3, 0, '-'), "2016-05-21 12:32:42");
}

TEST_F(DateTimeTest, SetDateTimeAndMasks)
{
    String s;
    s.Set("x");
    EXPECT_TRUE(s.SetDateTime(NoTime, 3, 0, '/'));
    EXPECT_STREQ(s.GetText(), "");
    s.SetDateTime(k2000, 2, 0, '/');
    EXPECT_STREQ(s.GetText(), "2000/01/01");

    struct Case {
        int layout, order;
        char sep;
        const char* expected;
    } cases[] = {
        { 1, 0, '/', "##/##/##" },
        { 2, 0, '/', "####/##/##" },
        { 2, 2, '.', "##.##.####" },
        { 3, 1, '/', "##/##/#### ##:##:##" },
        { 4, 0, '-', "####-##-## ##:##:##.###" },
        { 5, 1, '/', "######## ######.###" },
    };
    for (const Case& c : cases) {
        SetDateOrder(c.order);
        SetDateSeparator(c.sep);
        EXPECT_TRUE(s.SetDateTimeMask(c.layout));
        EXPECT_STREQ(s.GetText(), c.expected) << c.layout;
    }
    s.Set("kept");
    EXPECT_FALSE(s.SetDateTimeMask(6));
    EXPECT_STREQ(s.GetText(), "kept");
}

TEST_F(DateTimeTest, ParseDateTimeReadsTypedAndStoredTexts)
{
    const double today = MakeTime(2025, 7, 9, 0, 0, 0);
    const double now = MakeTime(2025, 7, 9, 14, 5, 7.25);
    struct Case {
        const char* text;
        int order;
        char sep;
        double expected;
    } cases[] = {
        { "20240415", 0, '/', MakeTime(2024, 4, 15, 0, 0, 0) },
        { "240415", 2, '/', MakeTime(2024, 4, 15, 0, 0, 0) },
        { "2016.5.21. 12:32:42", 0, '/', k20160521_123242 },
        { "15/04/2024", 2, '/', MakeTime(2024, 4, 15, 0, 0, 0) },
        { "04/15/2024", 1, '/', MakeTime(2024, 4, 15, 0, 0, 0) },
        { "2024/04/15 09:33:54.25", 0, '/', k20240415_093354 + 0.25 },
        { "15-04-2024 09:33", 2, '/', MakeTime(2024, 4, 15, 9, 33, 0) },
        { "10:30", 0, '/', today + 10 * 3600 + 30 * 60 + 7.25 }, // current seconds
        { "10:30:15", 0, '/', today + 10 * 3600 + 30 * 60 + 15 },
        { "15.4", 2, '/', MakeTime(2025, 4, 15, 14, 5, 7.25) }, // day first
        { "4.15", 1, '/', MakeTime(2025, 4, 15, 14, 5, 7.25) }, // month first
        { "1.2.3", 0, '/', MakeTime(2001, 2, 3, 0, 0, 0) }, // no separator, no colon
        { "2024/04/15 09:33:54", 7, '/', MakeTime(2000, 1, 1, 9, 33, 54) }, // unknown order
        { "no date", 0, '/', k2000 },
        { "", 0, '/', now },
        { nullptr, 0, '/', now },
    };
    for (const Case& c : cases) {
        SetDateSeparator(c.sep);
        double out = -1;
        EXPECT_TRUE(ParseDateTime(out, c.text, c.order));
        EXPECT_DOUBLE_EQ(out, c.expected) << (c.text ? c.text : "(null)");
    }
    // Numbers far out of range are clamped, never overflowed.
    double out = 0;
    ParseDateTime(out, "99999999999999/-5/77 99:99:99", 0);
    EXPECT_TRUE(std::isfinite(out));
    ParseDateTime(out, "-99999999999/1/1", 0);
    EXPECT_TRUE(std::isfinite(out));
}

// A text that must be a date: what ParseDateTime reads from the whole text,
// or nothing where it would fill in a default or move a part into range.
TEST_F(DateTimeTest, ReadDateTimeTextTakesOnlyWholeDatesAndTimes)
{
    constexpr double k20261230 = 63965635200.0; // python, as above
    constexpr double k20261230_102030 = 63965672430.0;
    constexpr double k20240229 = 63876211200.0;
    constexpr double kRefused = -1;
    const double today = MakeTime(2025, 7, 9, 0, 0, 0);
    struct Case {
        const char* text;
        int order;
        double expected;
    } cases[] = {
        { "2026-12-30", 0, k20261230 },
        { " 2026-12-30 10:20:30 ", 0, k20261230_102030 },
        { "2026-12-30T10:20:30", 0, k20261230_102030 },
        { "30.12.2026 10:20:30.25", 2, k20261230_102030 + 0.25 },
        { "12/30/2026", 1, k20261230 },
        { "2016.5.21. 12:32:42", 0, k20160521_123242 },
        { "20261230", 0, k20261230 },
        { "2024-02-29", 0, k20240229 },
        { "10:30:15", 0, today + 10 * 3600 + 30 * 60 + 15 },
        { "abc", 0, kRefused },
        { "", 0, kRefused },
        { nullptr, 0, kRefused },
        { "2026-12-30abc", 0, kRefused },
        { "2026x12x30", 0, kRefused },
        { "2026T12-30", 0, kRefused },
        { "2026-12-30T10:20:30Z", 0, kRefused },
        { "2026-12-30 10:20:xx", 0, kRefused },
        { "12abc", 0, kRefused },
        { "2026", 0, kRefused },
        { "-2026-12-30", 0, kRefused },
        { "2026-13-01", 0, kRefused },
        { "2025-02-29", 0, kRefused },
        { "2026-04-31", 0, kRefused },
        { "2026-12-30 24:00", 0, kRefused },
        { "2026-12-30 10:60", 0, kRefused },
        { "30.12.2026", 0, kRefused }, // day first read in year-first order
    };
    for (const Case& c : cases) {
        double out = kRefused;
        EXPECT_EQ(ReadDateTimeText(out, c.text, c.order), c.expected != kRefused) << (c.text ? c.text : "(null)");
        EXPECT_DOUBLE_EQ(out, c.expected) << (c.text ? c.text : "(null)");
    }
}

TEST_F(DateTimeTest, NowTextUsesTheConfiguredOrderAndSeparator)
{
    EXPECT_STREQ(GetNowText(), "2025/07/09 14:05:07.250");
    SetDateOrder(2);
    SetDateSeparator('.');
    EXPECT_STREQ(GetNowText(), "09.07.2025 14:05:07.250");
    SetDateOrder(9);
    EXPECT_STREQ(GetNowText(), "09.07.2025 14:05:07.250"); // the buffer unchanged
    EXPECT_DOUBLE_EQ(GetNowTime(), MakeTime(2025, 7, 9, 14, 5, 7.25));
}

TEST(LocalClock, ReadsAPlausibleLocalTime)
{
    Platform::LocalClockTime c = Platform::ReadLocalClock();
    EXPECT_GE(c.year, 2020);
    EXPECT_GE(c.month, 1);
    EXPECT_LE(c.month, 12);
    EXPECT_GE(c.day, 1);
    EXPECT_LE(c.day, 31);
    EXPECT_LE(c.hour, 23);
    EXPECT_LE(c.second, 59);
    EXPECT_LT(c.millisecond, 1000);
}
