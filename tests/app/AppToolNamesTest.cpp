// The name tables of tool sets, tools, commands and coordinate items.
#include "app/AppToolFixture.h"
#include "editing/ToolNames.h"
#include "foundation/CoreCodes.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace {

struct Table {
    int first;
    int count;
    const char* (*name)(int);
    int (*find)(const char*);
    int notFound;
};
const Table kTables[] = {
    {0, kToolSetCount, ToolSetName, FindToolSetByName, 0},
    {0, kToolCount, ToolName, FindToolByName, 0},
    {kCommandBase, kCommandCount, CommandName, FindCommandByName, kCommandBase},
    {kCoordItemBase, kCoordItemCount, CoordItemName, FindCoordItemByName, kCoordItemBase},
};

TEST(ToolNames, CaseVariantsFromPythonFindTheSameNumber)
{
    // python3's upper, lower and swapcase of every name: each finds the
    // number of the name itself (the first entry of that name).
    TestSupport::TempDir dir;
    std::ofstream names(dir.Path() + "names.txt");
    for (const Table& t : kTables)
        for (int n = t.first; n < t.first + t.count; ++n)
            names << t.name(n) << "\n";
    names.close();
    const std::string out = CommandOutput(Python() + " -c \"import sys\n"
                                          "for w in open(sys.argv[1]).read().split('\\n')[:-1]:\n"
                                          " print(w.upper(), w.lower(), w.swapcase(), sep='\\t')\" '"
        + dir.Path() + "names.txt'");
    std::istringstream lines(out);
    int checked = 0;
    for (const Table& t : kTables) {
        for (int n = t.first; n < t.first + t.count; ++n) {
            std::string line;
            ASSERT_TRUE(std::getline(lines, line)) << n;
            const int expected = *t.name(n) ? t.find(t.name(n)) : t.notFound;
            std::istringstream variants(line);
            for (std::string v; std::getline(variants, v, '\t');) {
                EXPECT_EQ(t.find(v.c_str()), expected) << v;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 400);
}

TEST(ToolNames, FoldAgreesWithPythonUpperWhereTheByteFoldReaches)
{
    // For every letter of the folded ranges python3's str.upper gives the
    // capital; the lookup's byte-wise fold (one continuation byte changed)
    // makes the two equal exactly when the capital differs in that byte
    // alone, as in "\xC3\xA1" / "\xC3\x81"; pairs such as pi / Pi, whose
    // lead bytes differ, stay apart. Prints: letter, capital, 1 when the
    // fold joins them.
    const std::string out = CommandOutput(Python()
        + " -c \"\n"
        "def fold(s):\n"
        " b = bytearray(s.encode())\n"
        " for i in range(len(b)):\n"
        "  if 97 <= b[i] <= 122: b[i] &= 0xDF\n"
        "  elif i and 0xC0 <= b[i-1] < 0xE0 and b[i] & 0xC0 == 0x80:\n"
        "   cp = ((b[i-1] & 0x1F) << 6) | (b[i] & 0x3F)\n"
        "   if 224 <= cp <= 255 or 945 <= cp <= 969 or 1072 <= cp <= 1103: b[i] &= 0xDF\n"
        "   elif 256 <= cp <= 539: b[i] &= 0xFE\n"
        " return bytes(b)\n"
        "for lo, hi in ((224, 255), (945, 969), (1072, 1103), (256, 539)):\n"
        " for c in range(lo, hi + 1):\n"
        "  u = chr(c).upper()\n"
        "  if u != chr(c): print(chr(c), u, int(fold('Pan' + chr(c)) == fold('PAN' + u)), sep='\\t')\n\"");
    std::istringstream lines(out);
    int joined = 0;
    int apart = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string lower, upper, same;
        ASSERT_TRUE(std::getline(fields, lower, '\t') && std::getline(fields, upper, '\t') && std::getline(fields, same));
        const bool equal = CompareText(("Pan" + lower).c_str(), ("PAN" + upper).c_str(), false) == 0;
        EXPECT_EQ(equal, same == "1") << line;
        (equal ? joined : apart)++;
    }
    // Most of Latin-1, Greek and Cyrillic lower case join their capitals.
    EXPECT_GT(joined, 100);
    EXPECT_GT(apart, 0);
}

TEST(ToolNames, LookupEdgeCases)
{
    struct Case {
        const char* text;
        int set, tool, command, coord;
    } cases[] = {
        {"ZoomIn", 0, 0, 101, 200},
        {"zoomin", 0, 0, 101, 200},
        {"ZoomIn ", 0, 0, 100, 200},
        {"Gis", 7, 0, 100, 200},
        {"Info", 2, 8, 100, 200},
        {"", 0, 0, 100, 200},
        {nullptr, 0, 0, 100, 200},
        {"none", 0, 0, 100, 200},
        {"CoordZ", 0, 0, 100, 203},
        {"LoadLastRvpProject", 0, 0, 177, 200},
        {"raster_end", 0, 63, 100, 200},
    };
    for (const Case& c : cases) {
        const std::string label = c.text ? c.text : "(null)";
        EXPECT_EQ(FindToolSetByName(c.text), c.set) << label;
        EXPECT_EQ(FindToolByName(c.text), c.tool) << label;
        EXPECT_EQ(FindCommandByName(c.text), c.command) << label;
        EXPECT_EQ(FindCoordItemByName(c.text), c.coord) << label;
    }
    // Numbers without a name write as an empty text.
    EXPECT_STREQ(ToolName(64), "");
    EXPECT_STREQ(ToolName(-1), "");
    EXPECT_STREQ(CommandName(178), "");
    EXPECT_STREQ(CommandName(179), "");
    EXPECT_STREQ(CoordItemName(204), "");
    EXPECT_STREQ(ToolSetName(9), "");
    EXPECT_STREQ(CommandName(161), "OpenMediaRefresh");
}

// Each named code is the number the definition file's name reads as.
TEST(ToolNames, NamedCommandCodesMatchTheirNames)
{
    const std::pair<int, const char*> cases[] = {
        {CommandZoomIn, "ZoomIn"},
        {CommandInfoTableView, "InfoTableView"},
        {CommandInfoDeleteSelected, "InfoDeleteSelected"},
        {CommandInfoOpenExportSelected, "InfoOpenExportSelected"},
        {CommandInfoOpenExportSelectedRecOnly, "InfoOpenExportSelectedRecOnly"},
        {CommandSurveyCreateGeom, "SurveyCreateGeom"},
        {CommandCloudRefresh, "CloudRefresh"},
        {CommandOpenFieldCalculator, "OpenFieldCalculator"},
        {CommandOpenMediaRefresh, "OpenMediaRefresh"},
        {CommandLoadLastRvpProject, "LoadLastRvpProject"},
    };
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(FindCommandByName(name), code) << name;
        EXPECT_STREQ(CommandName(code), name);
    }
}

} // namespace
