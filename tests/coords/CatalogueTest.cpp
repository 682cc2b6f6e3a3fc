// The catalogue "Grid.txt": line reading, the searches and their paging,
// sorting, and the exchange of records with property lists.
#include "coords/Grid.h"
#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "foundation/Property.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A line of 40 columns; only the first few vary between the test lines.
std::string Line(int id, int epsg, const std::string& region, const std::string& country, const std::string& name,
    const std::string& type = "TM", const std::string& datum = "ETRS89", const std::string& proj4 = "+proj=tmerc")
{
    return std::to_string(id) + "\t" + std::to_string(epsg) + "\t0\t" + region + "\t" + country + "\t" + name + "\t"
        + type + "\t15\t0\t0\t0\t0.9996\t500000\t0\t" + datum
        + "\t6378137\t298.257222101\t1.5\t-2\t3\t0.1\t0.2\t0.3\t0.5\t46\t49\t16\t23\tGRS 1980\tTM\t1\t1\t0\t0\t0\t0\t0"
          "\t0\t0\t"
        + proj4;
}

class Catalogue : public ProjectionFolderTest {
protected:
    Catalogue() : ProjectionFolderTest("rv-catalogue-") {}

    void Write(const std::vector<std::string>& lines, const char* header = "GridId\tEpsgCode\t...")
    {
        std::ofstream out(m_dir / "Grid.txt", std::ios::binary);
        out << "\xEF\xBB\xBF" << header << "\r\n";
        for (const std::string& line : lines)
            out << line << "\r\n";
    }
};

std::vector<std::string> SampleLines()
{
    return {
        Line(3816, 23700, "Europe - Eastern", "Hungary", "HD72 / EOV", "HE", "Hungarian Datum 1972", "proj=somerc"),
        Line(3812, 4326, "World", "World", "WGS84", "GEO", "WGS84", "  +proj=longlat"),
        Line(3623, 3857, "World", "World", "WGS84 / Web Mercator", "WM", "WGS84", ""),
        Line(4000, 32634, "Europe", "Hungary", "UTM zone 34N", "TM", "WGS84"),
        Line(4001, 2370, "World wide", "Borduria", "Grid 23700 copy", "TM", "Datum"),
        Line(4002, 25833, "WORLD", "Germany", "ETRS89 / UTM zone 33N", "TM", "ETRS89"),
    };
}

std::vector<int> Ids(const Array<GridItem>& results)
{
    std::vector<int> ids;
    for (const GridItem& r : results)
        ids.push_back(r.gridId);
    return ids;
}

} // namespace

TEST_F(Catalogue, FindByIdReadsTheWholeLine)
{
    Write(SampleLines());
    GridItem rec;
    ASSERT_TRUE(Grid::FindById(3816, rec));
    EXPECT_EQ(rec.epsgCode, 23700);
    EXPECT_STREQ(rec.region.GetText(), "Europe - Eastern"); // blanks belong to the text
    EXPECT_STREQ(rec.gridName.GetText(), "HD72 / EOV");
    EXPECT_STREQ(rec.type.GetText(), "HE");
    EXPECT_EQ(rec.lon0, 15);
    EXPECT_DOUBLE_EQ(rec.gridScale, 0.9996);
    EXPECT_EQ(rec.falseEasting, 500000);
    EXPECT_STREQ(rec.datumName.GetText(), "Hungarian Datum 1972");
    EXPECT_EQ(rec.invFlattening, 298.257222101);
    EXPECT_EQ(rec.deltaY, -2);
    EXPECT_DOUBLE_EQ(rec.rotZ, 0.3);
    EXPECT_EQ(rec.datumScale, 0.5);
    EXPECT_EQ(rec.southBoundLat, 46);
    EXPECT_EQ(rec.eastBoundLon, 23);
    EXPECT_STREQ(rec.ellipsoidName.GetText(), "GRS 1980");
    EXPECT_STREQ(rec.typeOld.GetText(), "TM");
    EXPECT_EQ(rec.unitScale, 1);
    EXPECT_STREQ(rec.proj4.GetText(), "+proj=somerc"); // the plus is put in front

    // Unknown id: false, only the last line's id is left.
    ASSERT_FALSE(Grid::FindById(9999, rec));
    EXPECT_EQ(rec.gridId, 4002);
    EXPECT_EQ(rec.epsgCode, 0);
    EXPECT_TRUE(rec.gridName.IsEmpty());
    EXPECT_FALSE(Grid::FindById(0, rec));
}

TEST_F(Catalogue, Proj4Rule)
{
    Write(SampleLines());
    struct Case {
        int id;
        const char* proj4;
    } cases[] = {
        {3816, "+proj=somerc"},
        {3812, "+proj=longlat"}, // blanks before the plus: no second plus (the reader skips them)
        {3623, "+"},
        {4000, "+proj=tmerc"},
    };
    for (const Case& c : cases) {
        GridItem rec;
        ASSERT_TRUE(Grid::FindById(c.id, rec));
        EXPECT_STREQ(rec.proj4.GetText(), c.proj4) << c.id;
    }
}

TEST_F(Catalogue, FindByEpsgTellsAHitByTheCode)
{
    Write(SampleLines());
    GridItem rec;
    ASSERT_TRUE(Grid::FindByEpsg(3857, rec));
    EXPECT_EQ(rec.epsgCode, 3857);
    EXPECT_EQ(rec.gridId, 3623);
    EXPECT_STREQ(rec.type.GetText(), "WM");
    EXPECT_TRUE(Grid::FindByEpsg(1234, rec));
    EXPECT_NE(rec.epsgCode, 1234);
    EXPECT_FALSE(Grid::FindByEpsg(0, rec));
}

TEST_F(Catalogue, FreeTextSearch)
{
    Write(SampleLines());
    struct Case {
        const char* query;
        std::vector<int> ids;
    } cases[] = {
        {"hungary eov", {3816}},
        {"HUNGARY", {3816, 4000}},
        {"23700", {3816, 4001}},  // the EPSG code, and the digits in a grid name
        {"2370", {3816, 4001}},   // a part of a code matches too
        {"Eastern", {}},          // the region is not searched
        {"3623", {}},             // nor the catalogue id
        {"wgs84 \"web mercator\"", {3623}},
        {"   ", {3816, 3812, 3623, 4000, 4001, 4002}},
    };
    for (const Case& c : cases) {
        Array<GridItem> results;
        int total = -1;
        ASSERT_TRUE(Grid::Find(String(c.query), results, total, 0)) << c.query;
        EXPECT_EQ(Ids(results), c.ids) << c.query;
        EXPECT_EQ(total, int(c.ids.size())) << c.query;
    }
    Array<GridItem> results;
    int total = -1;
    EXPECT_TRUE(Grid::Find(String(""), results, total, 0));
    EXPECT_EQ(total, 0);
    EXPECT_EQ(results.GetCount(), 0);

    // Returned records are read in full, the numbers before the datum too.
    Grid::Find(String("eov"), results, total, 0);
    ASSERT_EQ(results.GetCount(), 1);
    EXPECT_EQ(results[0].lon0, 15);
    EXPECT_NEAR(results[0].gridScale, 0.9996, 1e-12);
    EXPECT_EQ(results[0].falseEasting, 500000);
    EXPECT_STREQ(results[0].datumName.GetText(), "Hungarian Datum 1972");
    EXPECT_NEAR(results[0].invFlattening, 298.257222101, 1e-9);
    EXPECT_STREQ(results[0].ellipsoidName.GetText(), "GRS 1980");
    EXPECT_STREQ(results[0].proj4.GetText(), "+proj=somerc");
}

TEST_F(Catalogue, FindPagesByFifteen)
{
    std::vector<std::string> lines;
    for (int k = 0; k < 40; ++k)
        lines.push_back(Line(100 + k, 32600 + k, "World", "World", "UTM zone " + std::to_string(k)));
    lines.push_back(Line(500, 4326, "World", "World", "Geographic", "GEO"));
    Write(lines);
    struct Case {
        int first, count, firstId;
    } cases[] = {{0, 15, 100}, {15, 15, 115}, {30, 10, 130}, {45, 0, 0}};
    for (const Case& c : cases) {
        Array<GridItem> results;
        int total = 0;
        ASSERT_TRUE(Grid::Find(String("utm"), results, total, c.first));
        EXPECT_EQ(total, 40);
        ASSERT_EQ(results.GetCount(), c.count) << c.first;
        if (c.count > 0) {
            EXPECT_EQ(results[0].gridId, c.firstId);
            EXPECT_EQ(results[c.count - 1].gridId, c.firstId + c.count - 1);
            EXPECT_EQ(results[c.count - 1].falseEasting, 500000);
        }
    }
}

TEST_F(Catalogue, FindByRegionAndCountryMatchWholeFields)
{
    Write(SampleLines());
    Array<GridItem> results;
    ASSERT_TRUE(Grid::FindByRegion("world", results));
    EXPECT_EQ(Ids(results), (std::vector<int>{3812, 3623, 4002}));
    EXPECT_STREQ(results[2].gridName.GetText(), "ETRS89 / UTM zone 33N");
    EXPECT_STREQ(results[1].proj4.GetText(), "+");

    ASSERT_TRUE(Grid::FindByCountry("HUNGARY", results));
    EXPECT_EQ(Ids(results), (std::vector<int>{3816, 4000}));
    EXPECT_EQ(results[1].semiMajorAxis, 6378137);

    ASSERT_TRUE(Grid::FindByCountry("", results));
    EXPECT_EQ(results.GetCount(), 0);
    ASSERT_TRUE(Grid::FindByRegion(nullptr, results));
}

TEST_F(Catalogue, MissingFileFailsEverySearch)
{
    Array<GridItem> results;
    results.Add(GridItem());
    int total = 7;
    EXPECT_FALSE(Grid::Find(String("utm"), results, total, 0));
    EXPECT_EQ(total, 0);
    EXPECT_EQ(results.GetCount(), 0);
    GridItem rec;
    EXPECT_FALSE(Grid::FindById(3816, rec));
    EXPECT_FALSE(Grid::FindByEpsg(23700, rec));
    EXPECT_FALSE(Grid::FindByRegion("World", results));
    EXPECT_FALSE(Grid::FindByCountry("World", results));
}

TEST_F(Catalogue, BrokenLinesGiveZerosAndTheSearchGoesOn)
{
    Write({
        "7\tnot-a-number\t0\tEurope\tShortland",
        "",
        "garbage without tabs",
        Line(8, 4326, "World", "World", "After the broken ones", "GEO"),
        "9\t25834",
    });
    GridItem rec;
    ASSERT_TRUE(Grid::FindById(7, rec));
    // Text in a number column reads as 0 and shifts the texts after it.
    EXPECT_EQ(rec.epsgCode, 0);
    EXPECT_EQ(rec.epsgCode2, 0);
    EXPECT_STREQ(rec.region.GetText(), "not-a-number");
    EXPECT_STREQ(rec.gridName.GetText(), "Europe");
    EXPECT_STREQ(rec.type.GetText(), "Shortland");
    EXPECT_EQ(rec.semiMajorAxis, 0);
    EXPECT_STREQ(rec.proj4.GetText(), "+");

    ASSERT_TRUE(Grid::FindById(8, rec));
    EXPECT_STREQ(rec.gridName.GetText(), "After the broken ones");

    // A short line after a full one keeps nothing of it.
    ASSERT_TRUE(Grid::FindById(9, rec));
    EXPECT_EQ(rec.epsgCode, 25834);
    EXPECT_TRUE(rec.country.IsEmpty());
    EXPECT_EQ(rec.falseEasting, 0);

    Array<GridItem> results;
    int total = 0;
    ASSERT_TRUE(Grid::Find(String("4326"), results, total, 0));
    EXPECT_EQ(Ids(results), (std::vector<int>{8}));
    // A record read from a broken line still builds a system without harm.
    Grid g;
    g.SetGridItem(rec);
    EXPECT_TRUE(g.IsEmpty());
}

TEST(GridItem, CompareSortsByRegionCountryDatumAndName)
{
    GridItem items[4];
    items[0].region.Set("Europe");
    items[0].country.Set("Hungary");
    // items[1] has no region at all
    items[1].country.Set("Austria");
    items[2].region.Set("europe");
    items[2].country.Set("Austria");
    items[3].region.Set("Europe");
    items[3].country.Set("Hungary");
    items[3].datumName.Set("HD72");
    Array<GridItem> list;
    for (const GridItem& item : items)
        list.Add(item);
    list.Sort(0, list.GetCount() - 1, GridItem::Compare);
    EXPECT_STREQ(list[0].country.GetText(), "Austria");
    EXPECT_STREQ(list[0].region.GetText(), "europe");
    EXPECT_STREQ(list[1].datumName.GetText(), "HD72"); // a set text sorts before an unset one
    EXPECT_TRUE(list[2].datumName.IsAbsent());
    EXPECT_TRUE(list[3].region.IsAbsent());
    EXPECT_EQ(GridItem::Compare(&items[0], &items[0]), 0);
    EXPECT_LT(GridItem::Compare(&items[0], &items[1]), 0);
}

TEST(GridItem, PropertyExchange)
{
    // One property of each kind for an int, a real and a text field, one
    // unrelated, and Type in three kinds.
    Property props[8];
    props[0].DefineInt(ValueInt, 0, "gridid", "", "", &props[1]);
    props[1].DefineText(ValueString, "", "EpsgCode", "", "", &props[2]);
    props[2].DefineInt(ValueInt, 0, "FalseEasting", "", "", &props[3]);
    props[3].DefineText(ValueString, "", "Lat0", "", "", &props[4]);
    props[4].DefineReal(ValueReal, 0, "GridName", "", "", &props[5]);
    props[5].DefineText(ValueString, "", "Region", "", "", &props[6]);
    props[6].DefineText(ValueString, "untouched", "Other", "", "", &props[7]);
    props[7].DefineReal(ValueReal, 0, "RotX", "", "", nullptr);

    GridItem rec;
    rec.gridId = 3816;
    rec.epsgCode = 23700;
    rec.falseEasting = 650000.75;
    rec.lat0 = 47.1000000118508;
    rec.gridName.Set("12.5");
    rec.region.Set("Europe - Eastern");
    rec.rotX = -0.312;
    rec.ToProperties(&props[0]);
    EXPECT_EQ(props[0].GetInt(), 3816);
    EXPECT_STREQ(props[1].GetText(), "23700");
    EXPECT_EQ(props[2].GetInt(), 650000); // truncated into an integer
    EXPECT_STREQ(props[3].GetText(), "47.1000000119"); // 12 significant digits
    EXPECT_EQ(props[4].GetReal(), 12.5);
    EXPECT_STREQ(props[5].GetText(), "Europe - Eastern");
    EXPECT_STREQ(props[6].GetText(), "untouched");
    EXPECT_EQ(props[7].GetReal(), -0.312);

    GridItem back;
    back.FromProperties(&props[0]);
    EXPECT_EQ(back.gridId, 3816);
    EXPECT_EQ(back.epsgCode, 23700);
    EXPECT_EQ(back.falseEasting, 650000);
    EXPECT_EQ(back.lat0, 47.1000000119);
    EXPECT_STREQ(back.gridName.GetText(), "12.5");
    EXPECT_EQ(back.rotX, -0.312);

    struct TypeCase {
        int valueType;
        const char* text;
        int number;
        const char* expected;
    } types[] = {
        {ValueInt, nullptr, 514, "TMDS"},
        {ValueInt, nullptr, 101, "101"}, // a code without a text keeps its digits
        {ValueString, "301", 0, "TM"},
        {ValueString, "ho", 0, "ho"},
    };
    for (const TypeCase& c : types) {
        Property type;
        if (c.text)
            type.DefineText(c.valueType, c.text, "Type", "", "", nullptr);
        else
            type.DefineInt(c.valueType, c.number, "Type", "", "", nullptr);
        GridItem r;
        r.FromProperties(&type);
        EXPECT_STREQ(r.type.GetText(), c.expected);
    }
}
