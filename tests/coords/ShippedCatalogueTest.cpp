// The catalogue the program ships (Userdir/Projection/Grid.txt): the ids
// other parts rely on, every line a usable system, and the systems against
// cs2cs reading the same lines' Proj4 texts
// (tests/data/coords/catalogue-reference.txt).
#include "coords/Grid.h"
#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "foundation/Point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

class ShippedCatalogue : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        String saved = ProjectionFolder();
        SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
        const char* regions[] = {"World", "Europe", "Europe - Eastern", "Europe - Western", "Europe - Southern",
            "Europe - Northern", "North America"};
        s_lines = 0;
        for (const char* region : regions) {
            Array<GridItem> results;
            EXPECT_TRUE(Grid::FindByRegion(region, results));
            for (const GridItem& r : results) {
                s_byId[r.gridId] = r;
                ++s_lines;
            }
        }
        SetProjectionFolder(saved);
    }
    void SetUp() override
    {
        m_saved = ProjectionFolder();
        SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
    }
    void TearDown() override { SetProjectionFolder(m_saved); }

    static std::map<int, GridItem> s_byId;
    static int s_lines;
    String m_saved;
};

std::map<int, GridItem> ShippedCatalogue::s_byId;
int ShippedCatalogue::s_lines = 0;

int CountLines()
{
    std::ifstream in(RAVOLIN_SOURCE_DIR "/Userdir/Projection/Grid.txt");
    std::string line;
    int n = -1; // the header
    while (std::getline(in, line))
        ++n;
    return n;
}

} // namespace

TEST_F(ShippedCatalogue, IdsThatOtherPartsUse)
{
    struct Case {
        int id, epsg;
        const char* type;
    } cases[] = {
        {3812, 4326, "GEO"}, {3623, 3857, "WM"}, {3816, 23700, "HE"},
        {3820, 31466, "TMDS"}, {3821, 31467, "TMDS"}, {3822, 31468, "TMDS"}, {3823, 31469, "TMDS"},
        {3958, 31254, "TMDS"}, {3959, 31255, "TMDS"}, {3960, 31256, "TMDS"},
    };
    for (const Case& c : cases) {
        GridItem rec;
        ASSERT_TRUE(Grid::FindById(c.id, rec)) << c.id;
        EXPECT_EQ(rec.epsgCode, c.epsg) << c.id;
        EXPECT_STREQ(rec.type.GetText(), c.type) << c.id;
    }
    GridItem eov;
    ASSERT_TRUE(Grid::FindByEpsg(23700, eov));
    EXPECT_EQ(eov.gridId, 3816); // the first of the EOV lines
    EXPECT_EQ(eov.lat0, 47.1000000118508);
    EXPECT_EQ(eov.falseEasting, 650000);

    GridItem web;
    ASSERT_TRUE(Grid::FindById(3623, web));
    EXPECT_STREQ(web.gridName.GetText(), "WGS84 / Web Mercator");
}

TEST_F(ShippedCatalogue, EveryLineIsAUsableSystem)
{
    EXPECT_EQ(s_lines, CountLines()); // every line has one of the regions
    EXPECT_EQ(int(s_byId.size()), s_lines); // and its own id
    std::map<int, int> epsgSeen;
    for (const auto& [id, rec] : s_byId) {
        SCOPED_TRACE(std::to_string(id) + " " + rec.gridName.GetText());
        Grid g;
        g.SetGridItem(rec);
        EXPECT_FALSE(g.IsEmpty());
        EXPECT_GT(rec.semiMajorAxis, 6e6);
        EXPECT_GT(rec.northBoundLat, rec.southBoundLat);
        EXPECT_GT(rec.unitScale, 0);
        EXPECT_EQ(rec.proj4.GetText()[0], '+');
        ++epsgSeen[rec.epsgCode];
    }
    for (int zone = 1; zone <= 60; ++zone) {
        EXPECT_EQ(epsgSeen[32600 + zone], 1) << zone;
        EXPECT_EQ(epsgSeen[32700 + zone], 1) << zone;
    }
    for (int code : {25832, 25833, 27700, 5514, 2180, 3844, 21781, 2056, 2154, 28992, 31370, 26910, 26717, 2263})
        EXPECT_GE(epsgSeen[code], 1) << code;
}

// WGS84 into each system, against cs2cs reading the line's Proj4 text. The
// first-order inverse Helmert step bounds how close the two can be.
TEST_F(ShippedCatalogue, SystemsAgreeWithCs2cs)
{
    std::ifstream in(RAVOLIN_TEST_DATA "/coords/catalogue-reference.txt");
    std::string line;
    int checked = 0;
    Grid wgs;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        int id;
        double lon, lat, east, north;
        fields >> id >> lon >> lat >> east >> north;
        auto it = s_byId.find(id);
        ASSERT_NE(it, s_byId.end()) << id;
        const GridItem& rec = it->second;
        SCOPED_TRACE(std::to_string(id) + " " + rec.gridName.GetText());
        Grid g;
        g.SetGridItem(rec);
        double t = std::sqrt(rec.deltaX * rec.deltaX + rec.deltaY * rec.deltaY + rec.deltaZ * rec.deltaZ);
        double rot = std::fmax(std::fabs(rec.rotX), std::fmax(std::fabs(rec.rotY), std::fabs(rec.rotZ)))
            * 4.84813681109536e-6;
        double ds = std::fabs(rec.datumScale) * 1e-6;
        double tolerance = 0.002 + 1.2 * (ds * t + 3 * rot * rot * 6.4e6 + ds * ds * 6.4e6);
        if (g.projectionType == ProjGeographic)
            tolerance /= 111000; // degrees
        else
            tolerance *= g.unitScale;
        Point p{lon, lat, 0};
        ASSERT_EQ(Grid::Tran(wgs, g, p, false), 1);
        EXPECT_NEAR(p.x, east, tolerance);
        EXPECT_NEAR(p.y, north, tolerance);
        ++checked;
    }
    EXPECT_GT(checked, 250);
}

TEST_F(ShippedCatalogue, FreeTextSearch)
{
    Array<GridItem> results;
    int total = 0;
    ASSERT_TRUE(Grid::Find(String("hungary eov"), results, total, 0));
    EXPECT_EQ(total, 3);
    ASSERT_GE(results.GetCount(), 1);
    EXPECT_EQ(results[0].gridId, 3816);
    ASSERT_TRUE(Grid::Find(String("utm"), results, total, 0));
    EXPECT_GT(total, 150);
    EXPECT_EQ(results.GetCount(), 15);
}
