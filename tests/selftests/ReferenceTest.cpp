// The fixed values of the date and palette checks against python3's own
// arithmetic, and the Basic grid check's systems against cs2cs, so that a
// wrong expected value or a transform that only agrees with itself cannot
// hide in the checks.
#include "selftests/UnitTest.h"

#include "foundation/DateTime.h"
#include "foundation/String.h"
#include "gfx/symbols/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace {

// Metres between our transform and cs2cs's. A datum shift rotating by
// several arc seconds may differ by centimetres: implementations keep
// different second-order terms of the rotation.
constexpr double kTolerance = 0.01;
constexpr double kRotatedTolerance = 0.05;
constexpr double kEovTolerance = 0.2;

std::string Python(const char* program)
{
    std::string command = "python3 -c '";
    command += program;
    command += "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, pipe))
        out += buf;
    pclose(pipe);
    return out;
}

TEST(References, DateAndPaletteAgreeWithPython)
{
    // The day count is Unix seconds plus 62167046400 for the same reading.
    const std::string python = Python(
        "import datetime as d\n"
        "t = d.datetime(1970, 1, 1) + d.timedelta(seconds=63663290793 - 62167046400)\n"
        "print(t.strftime(\"%Y %m %d %H %M %S\"))\n"
        "print(d.datetime.strptime(\"2016.5.21. 12:32:42\", \"%Y.%m.%d. %H:%M:%S\").strftime(\"%Y-%m-%d %H:%M:%S\"))\n"
        "stops, cols = [0, 50, 100], [(0x40, 0xC0, 0x40), (0xFF, 0xFF, 0xFF), (0xC0, 0x40, 0x40)]\n"
        "for j in (64, 192):\n"
        "    p = j * 1000 // 255\n"
        "    k = max(i for i in range(2) if 10 * stops[i] <= p)\n"
        "    w = (p - 10 * stops[k]) * 256 // (10 * (stops[k + 1] - stops[k]))\n"
        "    print(*[(a * (256 - w) + b * w) >> 8 for a, b in zip(cols[k], cols[k + 1])])\n");
    ASSERT_FALSE(python.empty()) << "python3 did not answer";

    int year, month, day, hour, minute;
    double seconds;
    SplitTime(63663290793.0, year, month, day, hour, minute, seconds);
    char split[64];
    std::snprintf(split, sizeof split, "%04d %02d %02d %02d %02d %02d\n", year, month, day, hour, minute, int(seconds));
    EXPECT_EQ(split, std::string("2017 05 31 15 26 33\n"));

    double t = 0;
    ASSERT_TRUE(ParseDateTime(t, "2016.5.21. 12:32:42", 0));
    String formatted;
    ASSERT_TRUE(FormatDateTime(t, formatted, 3, 0, '-'));

    uint32_t colours[256];
    ASSERT_TRUE(Palette::GetColors(400, 256, colours, false));
    std::string ours = split + std::string(formatted.GetText()) + "\n";
    for (int j : {64, 192})
        ours += std::to_string((colours[j] >> 16) & 0xFF) + " " + std::to_string((colours[j] >> 8) & 0xFF) + " "
            + std::to_string(colours[j] & 0xFF) + "\n";
    EXPECT_EQ(ours, python);
    EXPECT_EQ(python, "2017 05 31 15 26 33\n2016-05-21 12:32:42\n159 223 159\n223 158 158\n");
}

// The round trips of the check only prove that forward and inverse agree;
// cs2cs, given the same parameters as PROJ strings, says where the point
// really lies in each system.
TEST(References, BasicGridSystemsAgreeWithCs2cs)
{
    std::string out;
    FILE* pipe = popen(RAVOLIN_SOURCE_DIR "/tests/selftests/grid-references.sh 2>&1", "r");
    ASSERT_NE(pipe, nullptr);
    char buf[256];
    while (fgets(buf, sizeof buf, pipe))
        out += buf;
    ASSERT_EQ(pclose(pipe), 0) << out;
    std::map<std::string, std::pair<double, double>> reference;
    std::istringstream lines(out);
    std::string name;
    double e, n, h;
    while (lines >> name >> e >> n >> h)
        reference[name] = {e, n};
    ASSERT_EQ(reference.size(), 11u) << out;

    int count = 0;
    const UnitTest::GridCase* cases = UnitTest::BasicGridCases(&count);
    int compared = 0;
    for (int i = 0; i < count; ++i) {
        auto it = reference.find(std::to_string(i));
        if (it == reference.end())
            continue;
        SCOPED_TRACE("case " + std::to_string(i));
        Point p {};
        ASSERT_TRUE(UnitTest::ProjectGridCase(cases[i], p));
        const double* shift = cases[i].shift;
        const bool rotated = std::fabs(shift[3]) + std::fabs(shift[4]) + std::fabs(shift[5]) > 1;
        EXPECT_NEAR(p.x, it->second.first, rotated ? kRotatedTolerance : kTolerance);
        EXPECT_NEAR(p.y, it->second.second, rotated ? kRotatedTolerance : kTolerance);
        ++compared;
    }
    EXPECT_EQ(compared, 10);
    // The fixed pair the check holds its EOV to web Mercator result to; the
    // built-in EOV system is a polynomial fit of that datum shift, good to a
    // few decimetres.
    EXPECT_NEAR(2029402.646, reference["eov"].first, kEovTolerance);
    EXPECT_NEAR(5964440.972, reference["eov"].second, kEovTolerance);
}

} // namespace
