// The fixed values of the date and palette checks against python3's own
// arithmetic, so that a wrong expected value cannot hide in the checks.
#include "foundation/DateTime.h"
#include "foundation/String.h"
#include "ui/symbols/Palette.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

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

} // namespace
