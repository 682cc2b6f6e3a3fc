// The projection record of the project file: loading its block into the
// properties and the grid, the default system, and saving the block.
#include "coords/GridItem.h"
#include "coords/Projection.h"
#include "foundation/AppGlobals.h"
#include "foundation/File.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr double DegToRad = 0.017453292519943295;

class ProjectionRecord : public ProjectionFolderTest {
protected:
    ProjectionRecord() : ProjectionFolderTest("rv-projection-") {}

    void SetUp() override
    {
        ProjectionFolderTest::SetUp();
        // Two catalogue lines: one with an area of use, one without.
        std::ofstream grid(m_dir / "Grid.txt", std::ios::binary);
        grid << "header\n"
             << "3816\t23700\t0\tEurope\tHungary\tHD72 / EOV\tHE\t19.0485717777778\t47.1\t0\t0\t0.99993\t650000"
                "\t200000\tHD72\t6378160\t298.247167427\t52.17\t-71.82\t-14.9\t0\t0\t0\t0\t45.74\t48.58\t16.11"
                "\t22.9\tGRS 1967\tHE\t1\t1\t0\t0\t0\t0\t0\t0\t0\t+proj=somerc\n"
             << "5000\t0\t0\tWorld\tWorld\tNo area\tTM\t15\t0\t0\t0\t0.9996\t500000\t0\tWGS84\t6378137"
                "\t298.257223563\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\tWGS 84\tTM\t1\t1\t0\t0\t0\t0\t0\t0\t0\t+\n";
    }
    // Loads block (the lines after "Begin Projection") into proj; returns
    // LoadProject's answer and leaves the last line read in line.
    bool Load(Projection& proj, const std::string& block, String& line)
    {
        std::string path = (m_dir / "block.rvp").string();
        {
            std::ofstream out(path, std::ios::binary);
            out << block;
        }
        File file;
        EXPECT_TRUE(file.Open(path.c_str(), File::kRead | File::kText, 1209));
        bool result = proj.LoadProject(file, line);
        file.Close();
        return result;
    }

    std::string Save(Projection& proj)
    {
        std::string path = (m_dir / "saved.rvp").string();
        File file;
        EXPECT_TRUE(file.Open(path.c_str(), File::kWrite | File::kText, 1209));
        EXPECT_TRUE(proj.SaveProject(file));
        EXPECT_TRUE(file.Close());
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        return s.rfind("\xEF\xBB\xBF", 0) == 0 ? s.substr(3) : s;
    }
};

bool IsWebMercatorDefault(const Grid& g)
{
    return g.gridId == 3623 && g.epsgCode == 3857 && g.projectionType == 304 && g.a == 6378137
        && g.shiftKind == 0 && std::string(g.gridName.GetText()) == "WGS84 / Web Mercator"
        && std::string(g.region.GetText()) == "World" && std::string(g.datumName.GetText()) == "WGS84";
}

} // namespace

TEST_F(ProjectionRecord, PropertiesAreChainedInBlockOrder)
{
    Projection proj;
    const char* names[] = {"GridId", "EpsgCode", "Type", "Lon0", "DatumName", "EllipsoidName", "UnitScale", "DDs",
        "Proj4"};
    int count = 0;
    int found = 0;
    for (const Property* p = proj.GetFirst(); p; p = p->next) {
        ++count;
        EXPECT_STREQ(p->label.GetText(), p->description.GetText());
        if (found < 9 && p->name == names[found])
            ++found;
    }
    EXPECT_EQ(count, 39);
    EXPECT_EQ(found, 9);
    EXPECT_EQ(proj.properties[0].GetKind(), ValueKind::Integer);
    EXPECT_EQ(proj.properties[7].GetKind(), ValueKind::Real);
    EXPECT_EQ(proj.properties[38].GetKind(), ValueKind::Text);
    EXPECT_STREQ(proj.properties[2].label.GetText(), "2. EPSG code");
    EXPECT_EQ(proj.grid.projectionType, 100); // a fresh record holds a new grid
}

TEST_F(ProjectionRecord, LoadBuildsTheGrid)
{
    Projection proj;
    String line;
    ASSERT_TRUE(Load(proj,
        "\t\tGridId=4100\r\n\t\tepsgcode=31256\r\n\t\tGridName=MGI / Austria GK East\r\n\t\tType=TM\r\n"
        "\t\tLon0=16.3333333333333\r\n\t\tGridScale=1\r\n\t\tFalseEasting=0\r\n\t\tFalseNorthing=-5000000\r\n"
        "\t\tSemiMajorAxis=6377397.155\r\n\t\tInvFlattening=299.1528128\r\n\t\tDeltaX=577.326\r\n"
        "\t\tRotZ=5.297\r\n\t\tDatumScale=2.4232\r\n\t\tSouthBoundLat=46.4\r\n\t\tNorthBoundLat=49\r\n"
        "\t\tWestBoundLon=15.9\r\n\t\tEastBoundLon=17.2\r\n\t\tUnknownKey=5\r\n\r\n\tEnd Projection\r\n"
        "\tBegin Layer\r\n",
        line));
    EXPECT_STREQ(line.GetText(), "\tEnd Projection");
    const Grid& g = proj.grid;
    EXPECT_EQ(g.gridId, 4100);
    EXPECT_EQ(g.epsgCode, 31256); // key matched without regard to case
    EXPECT_STREQ(g.gridName.GetText(), "MGI / Austria GK East");
    EXPECT_EQ(g.projectionType, 301);
    EXPECT_DOUBLE_EQ(g.lon0, 16.3333333333333 * DegToRad);
    EXPECT_EQ(g.falseNorthing, -5000000);
    EXPECT_EQ(g.a, 6377397.155);
    EXPECT_EQ(g.shiftKind, 1);
    EXPECT_DOUBLE_EQ(g.rz, 5.297 * 4.84813681109536e-6);
    EXPECT_EQ(g.westBound, 15.9);
    EXPECT_EQ(g.northBound, 49);
}

TEST_F(ProjectionRecord, LoadEdgeCases)
{
    {
        // No Type line: the default, whatever the other lines say.
        Projection proj;
        String line;
        EXPECT_TRUE(Load(proj, "\t\tGridId=3816\r\n\t\tSemiMajorAxis=6378160\r\nEnd Projection\r\n", line));
        EXPECT_TRUE(IsWebMercatorDefault(proj.grid));
    }
    {
        // An empty Type line likewise; blanks around "=" spoil the number.
        Projection proj;
        String line;
        EXPECT_TRUE(Load(proj, "GridId = 77\nType=\nEnd\n", line));
        EXPECT_TRUE(IsWebMercatorDefault(proj.grid));
        EXPECT_EQ(proj.properties[0].GetInt(), 0);
    }
    {
        // "Begin" closes the block like "End"; the line stays for the caller.
        Projection proj;
        String line;
        EXPECT_TRUE(Load(proj, "Type=GEO\nBEGIN Layer\nType=TM\n", line));
        EXPECT_STREQ(line.GetText(), "BEGIN Layer");
        EXPECT_EQ(proj.grid.projectionType, 100);
    }
    {
        // The file ends before a closing line: false, the grid built anyway.
        Projection proj;
        String line;
        EXPECT_FALSE(Load(proj, "Type=HE\nLon0=19.0485717777778\nLat0=abc\nGridScale=\n", line));
        EXPECT_EQ(proj.grid.projectionType, 502);
        EXPECT_EQ(proj.grid.lat0, 0); // garbage reads as 0
        EXPECT_EQ(proj.properties[11].GetText(), nullptr);
        EXPECT_EQ(proj.grid.k0, 1); // a null number builds the grid as a missing key
        EXPECT_EQ(proj.grid.southBound, 0);
    }
    {
        Projection proj;
        String line;
        EXPECT_FALSE(Load(proj, "", line));
        EXPECT_TRUE(IsWebMercatorDefault(proj.grid));
    }
}

TEST_F(ProjectionRecord, OldProjectsTakeTheCatalogueArea)
{
    {
        Projection proj;
        String line;
        ASSERT_TRUE(Load(proj, "GridId=3816\nType=HE\nLon0=19\nEnd\n", line));
        // The catalogue line replaces what the block said.
        EXPECT_EQ(proj.grid.westBound, 16.11);
        EXPECT_EQ(proj.grid.northBound, 48.58);
        EXPECT_EQ(proj.grid.epsgCode, 23700);
        EXPECT_DOUBLE_EQ(proj.grid.lon0, 19.0485717777778 * DegToRad);
    }
    {
        Projection proj;
        String line;
        ASSERT_TRUE(Load(proj, "GridId=5000\nType=TM\nEnd\n", line));
        EXPECT_EQ(proj.grid.southBound, -90);
        EXPECT_EQ(proj.grid.northBound, 90);
        EXPECT_EQ(proj.grid.westBound, -180);
        EXPECT_EQ(proj.grid.eastBound, 180);
        EXPECT_EQ(proj.grid.falseEasting, 500000);
    }
    {
        // An id that is not in the catalogue keeps the block's system.
        Projection proj;
        String line;
        ASSERT_TRUE(Load(proj, "GridId=6000\nType=TM\nFalseEasting=7\nEnd\n", line));
        EXPECT_EQ(proj.grid.falseEasting, 7);
        EXPECT_EQ(proj.grid.westBound, 0);
    }
}

TEST_F(ProjectionRecord, SaveWritesEveryKeyOnItsOwnLine)
{
    Projection proj;
    proj.SetDefault();
    std::string text = Save(proj);
    std::istringstream lines(text);
    std::string first;
    std::getline(lines, first);
    EXPECT_EQ(first, "\t\tGridId=3623\r");
    EXPECT_NE(text.find("\t\tEpsgCode=3857\r\n\t\tEpsgCode2=0\r\n\t\tRegion=World\r\n"), std::string::npos);
    EXPECT_NE(text.find("\t\tType=WM\r\n"), std::string::npos);
    EXPECT_NE(text.find("\t\tSemiMajorAxis=6378137\r\n\t\tInvFlattening=298.257223563\r\n"), std::string::npos);
    // Empty texts still end their line.
    EXPECT_NE(text.find("\t\tEllipsoidName=\r\n\t\tUnitScale=1\r\n"), std::string::npos);
    EXPECT_NE(text.find("\t\tProj4=+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0.0 +x_0=0.0 +y_0=0 +k=1.0 "
                        "+units=m +nadgrids=@null +wktext  +no_defs\r\n"),
        std::string::npos);
    int count = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++count;
    EXPECT_EQ(count, 39);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(ProjectionRecord, SaveAndLoadRoundTrip)
{
    Projection proj;
    GridItem rec;
    ASSERT_TRUE(Grid::FindById(3816, rec));
    proj.grid.SetGridItem(rec);
    proj.grid.SetEllipsoid(6378160, 298.247167427, 52.684, -71.194, -13.975, -0.312, -0.1063, -0.3729, 1.0191);
    std::string text = Save(proj);
    EXPECT_STREQ(proj.properties[6].GetText(), "HE"); // properties follow the grid after a save

    Projection back;
    String line;
    ASSERT_TRUE(Load(back, text + "\tEnd Projection\r\n", line));
    const Grid& a = proj.grid;
    const Grid& b = back.grid;
    EXPECT_TRUE(a.CompareDatum(b));
    EXPECT_TRUE(a.CompareGrid(b));
    EXPECT_EQ(b.gridId, 3816);
    EXPECT_EQ(b.epsgCode, 23700);
    EXPECT_STREQ(b.proj4.GetText(), "+proj=somerc");
    EXPECT_STREQ(b.datumName.GetText(), "HD72");
    EXPECT_EQ(b.westBound, 16.11);
}
