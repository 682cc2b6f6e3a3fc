#include "foundation/AppGlobals.h"

#include "foundation/DateTime.h"
#include "foundation/Point.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

Platform::LocalClockTime FixedClock()
{
    Platform::LocalClockTime t;
    t.year = 2024;
    t.month = 4;
    t.day = 15;
    t.hour = 9;
    t.minute = 33;
    t.second = 54;
    t.millisecond = 250;
    return t;
}

struct FixedClockScope {
    FixedClockScope() { SetLocalClockSource(FixedClock); }
    ~FixedClockScope() { SetLocalClockSource(nullptr); }
};

std::string Hex8(uint32_t v)
{
    char buf[12];
    std::snprintf(buf, sizeof(buf), "%08X", v);
    return buf;
}

uint32_t Group(const String& id, int index)
{
    return static_cast<uint32_t>(std::stoul(std::string(id.GetText() + 9 * index, 8), nullptr, 16));
}

} // namespace

TEST(AppGlobals, InitStoresTheGlobalsAndTheirDefaults)
{
    SetDefaultCodePage(1252);
    SetUiScale(2.0);
    ASSERT_TRUE(InitAppGlobals("/opt/ravolin", "/home/u/Documents/Ravolin/", "WD-123", "C:;D:;", "Debian, x86_64"));
    EXPECT_STREQ(AppFolder().GetText(), "/opt/ravolin/");
    EXPECT_STREQ(DataRoot().GetText(), "/home/u/Documents/Ravolin/");
    EXPECT_STREQ(ProjectionFolder().GetText(), "/home/u/Documents/Ravolin/Projection/");
    EXPECT_STREQ(DeviceIdentity().GetText(), "WD-123");
    EXPECT_STREQ(DriveList().GetText(), "C:;D:;");
    EXPECT_STREQ(OsName().GetText(), "Debian, x86_64");
    EXPECT_EQ(DefaultCodePage(), 1250);
    EXPECT_EQ(UiScale(), 1.0);
    EXPECT_TRUE(AppGlobalsInitialised());
    EXPECT_GT(StartTime(), 63113731200.0);
    EXPECT_LE(StartTime(), GetNowTime());

    ASSERT_TRUE(InitAppGlobals(nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ(AppFolder().GetText(), "");
    EXPECT_STREQ(DataRoot().GetText(), "");
    EXPECT_STREQ(DeviceIdentity().GetText(), "");
    EXPECT_FALSE(DeviceIdentity().IsAbsent());
}

TEST(AppGlobals, DefaultFolders)
{
    String app = GetDefaultAppFolder();
    EXPECT_EQ(app.GetText()[0], '/');
    EXPECT_EQ(app.GetText()[app.GetLength() - 1], '/');
    String root = GetDefaultDataRoot();
    std::string r = root.GetText();
    EXPECT_EQ(r.substr(r.size() - 9), "/Ravolin/");
}

TEST(AppGlobals, BuildDate)
{
    char out[16];
    ASSERT_TRUE(FormatBuildDate("Apr 15 2024", "09:33:54", false, out));
    EXPECT_STREQ(out, "24.04.15");
    ASSERT_TRUE(FormatBuildDate("Apr 15 2024", "09:33:54", true, out));
    EXPECT_STREQ(out, "24.04.15.0933");
    ASSERT_TRUE(FormatBuildDate("Jan  5 2031", "23:07:00", true, out));
    EXPECT_STREQ(out, "31.01.05.2307");
    EXPECT_FALSE(FormatBuildDate("Foo 15 2024", "09:33:54", false, out));
    EXPECT_FALSE(FormatBuildDate("Apr", "09:33:54", false, out));
    EXPECT_FALSE(FormatBuildDate(nullptr, nullptr, false, out));
    EXPECT_FALSE(FormatBuildDate("Apr 15 2024", "late", true, out));

    // The program's own: yy.mm.dd and the same with .hhmm.
    std::string date = GetBuildDate(false);
    std::string dateTime = GetBuildDate(true);
    ASSERT_EQ(date.size(), 8u);
    EXPECT_EQ(date[2], '.');
    EXPECT_EQ(date[5], '.');
    ASSERT_EQ(dateTime.size(), 13u);
    EXPECT_EQ(dateTime.substr(0, 9), date + ".");
    for (char c : dateTime.substr(9))
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)));
}

TEST(AppGlobals, DriveNames)
{
    struct Case {
        const char* list;
        std::vector<std::string> drives;
    } cases[] = {
        {"C:;D:;", {"C:", "D:"}},
        {"C:;ignored", {"C:"}},
        {"", {}},
        {";;", {"", ""}},
    };
    for (const Case& c : cases) {
        InitAppGlobals(nullptr, nullptr, nullptr, c.list, nullptr);
        Array<String> out;
        out.Add(String("stale"));
        ASSERT_TRUE(GetDriveNames(out));
        std::vector<std::string> got;
        for (const String& s : out)
            got.push_back(s.GetText());
        EXPECT_EQ(got, c.drives) << c.list;
    }
}

TEST(AppGlobals, RandomStaysInRangeOnEveryThread)
{
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(Random(1), 0);
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-5), 0);

    auto draw = [] {
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            int r = Random(10);
            EXPECT_GE(r, 0);
            EXPECT_LT(r, 10);
            seen.insert(r);
        }
        return seen.size();
    };
    std::vector<std::future<size_t>> workers;
    for (int t = 0; t < 4; ++t)
        workers.push_back(std::async(std::launch::async, draw));
    for (auto& w : workers)
        EXPECT_EQ(w.get(), 10u);
    int big = Random(1000000000);
    EXPECT_GE(big, 0);
    EXPECT_LT(big, 1000000000);
}

TEST(AppGlobals, NewIdentifiersFromTheDeviceAndTheClock)
{
    FixedClockScope clock;
    InitAppGlobals(nullptr, nullptr, "AB", nullptr, nullptr);
    uint32_t h = (0u * 7 + 'A' - 32) * 7 + 'B' - 32;
    double t = MakeTime(2024, 4, 15, 9, 33, 54.25);
    uint64_t bits;
    std::memcpy(&bits, &t, 8);

    String first;
    String second;
    NewGuid(first);
    NewGuid(second);
    ASSERT_EQ(first.GetLength(), 35);
    std::string expectedHead = Hex8(h) + "-" + Hex8(static_cast<uint32_t>(bits)) + "-" + Hex8(bits >> 32) + "-";
    EXPECT_EQ(std::string(first.GetText()).substr(0, 27), expectedHead);
    EXPECT_EQ(std::string(second.GetText()).substr(0, 27), expectedHead);
    EXPECT_EQ(Group(second, 3), Group(first, 3) + 1);

    // Within one second short identifiers count on, and never repeat.
    String a, b, c;
    NewShortId(a);
    NewShortId(b);
    NewShortId(c);
    ASSERT_EQ(a.GetLength(), 17);
    EXPECT_EQ(Group(a, 0), h);
    uint32_t s = static_cast<uint32_t>(t - 63113731200.0);
    EXPECT_GE(Group(a, 1), s);
    EXPECT_EQ(Group(b, 1), Group(a, 1) + 1);
    EXPECT_EQ(Group(c, 1), Group(b, 1) + 1);
}

TEST(AppGlobals, StartThreadRunsTheRoutineDetached)
{
    std::promise<int> done;
    auto routine = [](void* argument) {
        static_cast<std::promise<int>*>(argument)->set_value(42);
    };
    ASSERT_TRUE(StartThread(routine, &done));
    EXPECT_EQ(done.get_future().get(), 42);
    EXPECT_FALSE(StartThread(nullptr, nullptr));
    EXPECT_TRUE(IsWindows8OrLater());
}

TEST(AppGlobals, Comparisons)
{
    Array<double> reals;
    for (double v : {3.5, -1.0, 2.0, 2.0, 10.0})
        reals.Add(v);
    reals.Sort(0, reals.GetCount() - 1, CompareReal);
    EXPECT_EQ(reals[0], -1.0);
    EXPECT_EQ(reals[4], 10.0);

    RealPair a {2, 3};
    RealPair b {1, 10};
    EXPECT_LT(CompareProduct(&a, &b), 0);
    EXPECT_GT(CompareProduct(&b, &a), 0);
    EXPECT_EQ(CompareProduct(&a, &a), 0);
}

TEST(AppGlobals, DistanceAndAzimuth)
{
    Point a {19, 47, 0};
    Point b {20, 47, 5};
    EXPECT_NEAR(Distance(a, b, true), 111319.49 * std::cos(47 * 0.017453292519943295), 1e-6);
    EXPECT_NEAR(Distance(a, b, true), 75919.7, 0.1);
    EXPECT_DOUBLE_EQ(Distance(a, b, false), 1.0);

    Point o;
    EXPECT_DOUBLE_EQ(o.AzimuthTo({1, 0, 0}), 90);
    EXPECT_DOUBLE_EQ(o.AzimuthTo({0, -1, 0}), 180);
    EXPECT_DOUBLE_EQ(o.AzimuthTo({-1, 0, 0}), 270);
    EXPECT_DOUBLE_EQ(o.AzimuthTo({0, 1, 0}), 0);
    double tiny = o.AzimuthTo({-1e-300, 1, 0});
    EXPECT_GE(tiny, 0);
    EXPECT_LT(tiny, 360);
}
