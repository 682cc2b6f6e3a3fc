#include "settings/SettingsData.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace SettingsTest;

namespace {

// GNU units' conversion of one "from" into "to"; NaN when units is missing
// or does not know the unit.
double UnitsConvert(const std::string& from, const std::string& to)
{
    std::string command = "units -d 15 -t '" + from + "' '" + to + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return NAN;
    char buffer[128] = {};
    bool read = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
    int status = pclose(pipe);
    if (!read || status != 0)
        return NAN;
    char* end = nullptr;
    double v = std::strtod(buffer, &end);
    return end == buffer ? NAN : v;
}

} // namespace

TEST(Units, TableIsInCodeOrderAndFactorsMatchGnuUnits)
{
    for (int c = 0; c < kUnitCount; ++c)
        EXPECT_EQ(UnitTable[c].code, c);
    EXPECT_EQ(FindUnit(-1), nullptr);
    EXPECT_EQ(FindUnit(kUnitCount), nullptr);

    if (std::system("command -v units >/dev/null 2>&1") != 0)
        GTEST_FAIL() << "GNU units cannot run (install units)";
    // Lengths and areas: one unit in metres or square metres; speeds: one
    // metre per second in the unit.
    const struct {
        int code;
        const char* from;
        const char* to;
    } cases[] = {
        {0, "m", "m"}, {1, "hectometer", "m"}, {2, "km", "m"}, {3, "mm", "m"}, {4, "cm", "m"},
        {5, "dm", "m"}, {6, "inch", "m"}, {7, "ft", "m"}, {11, "surveyfoot", "m"},
        {12, "yard", "m"}, {16, "fathom", "m"}, {18, "mile", "m"}, {19, "nauticalmile", "m"},
        {20, "m^2", "m^2"}, {21, "acre", "m^2"}, {22, "are", "m^2"}, {24, "hectare", "m^2"},
        {25, "mm^2", "m^2"}, {26, "cm^2", "m^2"}, {27, "dm^2", "m^2"}, {28, "inch^2", "m^2"},
        {29, "km^2", "m^2"}, {30, "ft^2", "m^2"}, {31, "yd^2", "m^2"}, {32, "fathom^2", "m^2"},
        {34, "mile^2", "m^2"}, {35, "nauticalmile^2", "m^2"},
        {36, "m/s", "m/s"}, {37, "m/s", "km/hr"}, {38, "m/s", "ft/s"}, {39, "m/s", "mile/hr"},
        {40, "m/s", "knot"},
    };
    for (const auto& c : cases) {
        double expected = UnitsConvert(c.from, c.to);
        ASSERT_FALSE(std::isnan(expected)) << c.from;
        EXPECT_NEAR(UnitTable[c.code].factor / expected, 1.0, 1e-9)
            << UnitTable[c.code].name << " against " << c.from;
    }
}

TEST(Units, AreasOfTheOldLengthsAreTheirSquares)
{
    // Units GNU units lacks: the Viennese fathom and the hold of 1600 square
    // fathoms built on it.
    EXPECT_NEAR(UnitTable[33].factor / (UnitTable[17].factor * UnitTable[17].factor), 1.0, 1e-8);
    EXPECT_NEAR(UnitTable[23].factor / (1600 * UnitTable[33].factor), 1.0, 1e-8);
}

TEST(Units, UnitSettingsOfferTheTableRowsInOrder)
{
    SettingsData::SettingsAttributes block;
    const struct {
        const Property& p;
        int first, last, fresh;
    } settings[] = {
        {block.LengthUnit, 0, 19, 0}, {block.AreaUnit, 20, 35, 20}, {block.SpeedUnit, 36, 40, 36}};
    for (const auto& s : settings) {
        std::vector<Item> expected;
        for (int c = s.first; c <= s.last; ++c)
            expected.push_back({c, UnitTable[c].symbol, UnitTable[c].name});
        EXPECT_EQ(ItemsOf(s.p), expected) << s.p.name.GetText();
        EXPECT_EQ(s.p.GetInt(), s.fresh);
    }
    EXPECT_EQ(ItemsOf(block.MetricImperial),
        (std::vector<Item>{{1, "Metric", "1 Metric"}, {2, "Imperial", "2 Imperial"}}));
    EXPECT_EQ(ItemValues(block.CodePage),
        (std::vector<int>{850, 852, 855, 1200, 1209, 1250, 1251, 1252, 1257}));
    String label;
    EXPECT_STREQ(block.CodePage.GetEnumLabelByValue(1250, label).GetText(), "CodePage 1250");
    EXPECT_EQ(block.CodePage.GetInt(), 1250);
    EXPECT_STREQ(block.CodePage.GetEnumNameByValue(1209, label).GetText(), "UTF-8");
    EXPECT_EQ(ChainNames(&block.HeaderUnit),
        (std::vector<std::string>{"HeaderUnit", "MetricImperial", "LengthUnit", "AreaUnit",
            "SpeedUnit", "HeaderFormat", "DateFormat"}));
    EXPECT_EQ(ChainNames(&block.CodePage),
        (std::vector<std::string>{"CodePage", "MediaHeader", "MediaFolder", "MediaFileName"}));
    EXPECT_EQ(ItemsOf(block.MediaFileName)[3],
        (Item{4, "Expression", "Can be specified at Layermanager / Data tab"}));
}

TEST(Units, FormatLengthPicksDecimalsAndTheBigUnit)
{
    const struct {
        int unit;
        double metres;
        const char* expected;
    } cases[] = {
        {0, 9.5, "9.500 m"},
        {0, 99.5, "99.50 m"},
        {0, 999.94, "999.9 m"},
        {0, 1000, "1.00 km"},
        {0, 123456, "123.5 km"},
        {0, 1500000, "1500 km"},
        {0, -9.5, "-9.500 m"},
        {0, -2500, "-2.50 km"},
        {0, 0, "0.000 m"},
        {7, 1609.344, "1.00 mi"},
        {7, 1000, "3280.8 ft"},
        {6, 5, "196.850 in"},
        {6, 100000, "3937007.9 in"}, // no big unit for inches
        {2, 50, "0.05 km"}, // decimals follow the metres
        {11, 1700, "1.06 mi"}, // US feet turn into miles too
        {11, 1609.344, "5280.0 ft(US)"},
        {17, 1.89648384, "1.000 fathom(Wien)"},
    };
    for (const auto& c : cases) {
        SettingsData::SettingsAttributes block;
        block.LengthUnit.SetInt(c.unit);
        String number, unit;
        ASSERT_TRUE(block.FormatLength(c.metres, number, unit));
        EXPECT_EQ(std::string(number.GetText()) + " " + unit.GetText(), c.expected)
            << c.metres << " m in unit " << c.unit;
    }
}

TEST(Units, CodesOutsideTheirPartOfTheTableFallBackToTheBaseUnits)
{
    const struct {
        int length, area, speed;
        UnitCodes expected;
    } cases[] = {
        {7, 33, 40, {7, 33, 40}},
        {-1, 19, 35, {0, 20, 36}},
        {20, 36, 41, {0, 20, 36}},
        {100000, -9999, 2147483647, {0, 20, 36}},
    };
    for (const auto& c : cases) {
        SettingsData::SettingsAttributes block;
        block.LengthUnit.SetInt(c.length);
        block.AreaUnit.SetInt(c.area);
        block.SpeedUnit.SetInt(c.speed);
        UnitCodes codes;
        block.GetUnits(codes);
        EXPECT_EQ(codes.length, c.expected.length);
        EXPECT_EQ(codes.area, c.expected.area);
        EXPECT_EQ(codes.speed, c.expected.speed);
    }
    // A length unit from an edited file: shown in metres, never read past
    // the table.
    SettingsData::SettingsAttributes block;
    block.LengthUnit.SetText("250");
    String number, unit;
    EXPECT_TRUE(block.FormatLength(12.5, number, unit));
    EXPECT_STREQ(number.GetText(), "12.50");
    EXPECT_STREQ(unit.GetText(), "m");
}

TEST(Units, UnitTypePresets)
{
    SettingsData::SettingsAttributes block;
    block.MetricImperial.SetInt(2);
    block.ApplyUnitType();
    UnitCodes codes;
    block.GetUnits(codes);
    EXPECT_EQ(codes.length, 7);
    EXPECT_EQ(codes.area, 30);
    EXPECT_EQ(codes.speed, 38);
    String number, unit;
    block.FormatLength(10, number, unit);
    EXPECT_STREQ(unit.GetText(), "ft");

    // Units changed one by one stay until a preset is chosen again.
    block.AreaUnit.SetInt(33);
    block.MetricImperial.SetInt(3);
    block.ApplyUnitType();
    block.GetUnits(codes);
    EXPECT_EQ(codes.area, 33);
    block.MetricImperial.SetInt(1);
    block.ApplyUnitType();
    block.GetUnits(codes);
    EXPECT_EQ(codes.length, 0);
    EXPECT_EQ(codes.area, 20);
    EXPECT_EQ(codes.speed, 36);
}

TEST(Units, StoreHelpersUseTheGlobalBlock)
{
    SettingsData& store = SettingsData::Get();
    store.attributes.LengthUnit.SetInt(7);
    String number, unit;
    EXPECT_TRUE(SettingsData::FormatLength(1000, number, unit));
    EXPECT_STREQ(unit.GetText(), "ft");
    UnitCodes codes;
    SettingsData::GetUnits(codes);
    EXPECT_EQ(codes.length, 7);
    store.attributes.LengthUnit.SetInt(0);
}
