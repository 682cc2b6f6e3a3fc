// The conversions that lean on grid files: the national correction grids
// around Krovak, EOV, the British grid and Transdat, the NTv2 datum shift
// (against cs2cs with proj-data's BETA2007.gsb) and the HARN/NADCON step.
#include "coords/Grid.h"
#include "foundation/AppGlobals.h"
#include "foundation/Point.h"
#include "GridFileWriters.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace gridfiles;

namespace {

constexpr double Deg = 0.017453292519943295;

class GridStep : public ProjectionFolderTest {
protected:
    GridStep() : ProjectionFolderTest("rv_gridstep_") {}
};

// A grid of constant components over the given projected or geographic area.
Synth Constant(double west, double south, double east, double north, std::initializer_list<float> values)
{
    Synth g;
    g.dim = int(values.size());
    g.west = west;
    g.south = south;
    g.cols = g.rows = 5;
    g.dx = (east - west) / 4;
    g.dy = (north - south) / 4;
    for (int n = 0; n < g.cols * g.rows; ++n)
        g.v.insert(g.v.end(), values.begin(), values.end());
    return g;
}

Grid Krovak(int type, double ds)
{
    Grid g;
    g.SetEllipsoid(6377397.155, 299.1528128, 572.213, 85.334, 461.94, 4.9732, 1.529, 5.2484, ds);
    g.SetProjection(type, 24.83333333333333, 49.5, 30.28813975277778, 78.5, 0.9999, 0, 0, 1, 1);
    return g;
}

Grid Eov(int type)
{
    Grid g;
    g.SetEllipsoid(6378160, 298.247167427, 52.684, -71.194, -13.975, -0.312, -0.1063, -0.3729, 1.0191);
    g.SetProjection(type, 19.04857177777778, 47.1000000118508, 0, 0, 0.99993, 650000, 200000, 1, 1);
    return g;
}

} // namespace

// The Slovak grid goes with a shift without scale, the Czech one with a
// scale; an unloaded grid leaves plain Krovak.
TEST_F(GridStep, KrovakCorrectionGridFollowsTheDatumScale)
{
    WriteHeader48(Path("JTSK03_RTS.grd"), Constant(-950000, -1300000, -350000, -900000, {0.5f, -0.25f}));
    Point start{17 * Deg, 48.8 * Deg, 200};
    Point plain = start;
    Grid reference = Krovak(401, 3.5378);
    ASSERT_EQ(reference.Tran(plain, false), 1);

    for (int type : {402, 403}) {
        Grid slovak = Krovak(type, 0);
        Point p = start;
        ASSERT_EQ(slovak.Tran(p, false), 1);
        EXPECT_NEAR(p.x, plain.x + 0.5, 1e-6) << type;
        EXPECT_NEAR(p.y, plain.y - 0.25, 1e-6);
        EXPECT_EQ(p.z, 200);
        ASSERT_EQ(slovak.Tran(p, true), 1);
        EXPECT_NEAR(p.x, start.x, 1e-12);
        EXPECT_NEAR(p.y, start.y, 1e-12);

        Grid czech = Krovak(type, 3.5378); // reads "S-JTSK05v2.grd", which is missing
        Point q = start;
        ASSERT_EQ(czech.Tran(q, false), 1);
        EXPECT_NEAR(q.x, plain.x, 1e-9);
        EXPECT_NEAR(q.y, plain.y, 1e-9);
    }
}

TEST_F(GridStep, EovCorrectionGridAndItsAbsence)
{
    Grid plain = Eov(502);
    Point start{19.5 * Deg, 47.3 * Deg, 100};
    Point expected = start;
    ASSERT_EQ(plain.Tran(expected, false), 1);

    // Missing: plain EOV, and the grid is not looked for again until the
    // projection changes.
    Grid g = Eov(503);
    Point p = start;
    ASSERT_EQ(g.Tran(p, false), 1);
    EXPECT_NEAR(p.x, expected.x, 1e-9);
    WriteHeader24(Path("HunEovTresk.grd"), Constant(400000, 0, 950000, 400000, {0.125f, -0.5f, 0.75f}));
    p = start;
    ASSERT_EQ(g.Tran(p, false), 1);
    EXPECT_NEAR(p.x, expected.x, 1e-9);

    g.SetProjection(503, 19.04857177777778, 47.1000000118508, 0, 0, 0.99993, 650000, 200000, 1, 1);
    p = start;
    ASSERT_EQ(g.Tran(p, false), 1);
    EXPECT_NEAR(p.x, expected.x + 0.125, 1e-6);
    EXPECT_NEAR(p.y, expected.y - 0.5, 1e-6);
    EXPECT_NEAR(p.z, 100 - 0.75, 1e-6);
    ASSERT_EQ(g.Tran(p, true), 1);
    EXPECT_NEAR(p.x, start.x, 1e-12);
    EXPECT_NEAR(p.y, start.y, 1e-12);
    EXPECT_NEAR(p.z, 100, 1e-9);

    // Outside the grid: no correction.
    Point far{650000, 600000, 0};
    Point farPlain = far;
    ASSERT_EQ(g.Tran(far, true), 1);
    ASSERT_EQ(plain.Tran(farPlain, true), 1);
    EXPECT_EQ(far.y, farPlain.y);
}

TEST_F(GridStep, BritishGridNeedsItsGrid)
{
    Grid g;
    g.SetEllipsoid(6378137, 298.257222101, 0, 0, 0, 0, 0, 0, 0);
    g.SetProjection(512, -2, 49, 0, 0, 0.9996012717, 400000, -100000, 1, 1);
    Point start{-1.5 * Deg, 52 * Deg, 60};
    Point p = start;
    EXPECT_EQ(g.Tran(p, false), 0);
    EXPECT_EQ(p.x, start.x); // unchanged on failure

    WriteHeader48(Path("OSTN02_OSGM02_GB.grd"), Constant(0, 0, 700000, 1250000, {-95.5f, 80.25f, 47.5f}));
    Grid tm;
    tm.SetEllipsoid(6378137, 298.257222101, 0, 0, 0, 0, 0, 0, 0);
    tm.SetProjection(301, -2, 49, 0, 0, 0.9996012717, 400000, -100000, 1, 1);
    Point plain = start;
    ASSERT_EQ(tm.Tran(plain, false), 1);
    ASSERT_EQ(g.Tran(p, false), 1); // looked for again
    EXPECT_NEAR(p.x, plain.x - 95.5, 1e-6);
    EXPECT_NEAR(p.y, plain.y + 80.25, 1e-6);
    EXPECT_NEAR(p.z, 60 - 47.5, 1e-6);
    ASSERT_EQ(g.Tran(p, true), 1);
    EXPECT_NEAR(p.x, start.x, 1e-9); // the round trip of the series
    EXPECT_NEAR(p.y, start.y, 1e-9);
    EXPECT_NEAR(p.z, 60, 1e-9);
}

// BETA2007 as "DatumShift.gsb" of a DHDN zone: WGS84 straight into the grid
// as cs2cs does it with +nadgrids.
TEST_F(GridStep, DatumShiftGridAgreesWithCs2cs)
{
    const char* beta = "/usr/share/proj/BETA2007.gsb";
    if (!fs::exists(beta))
        GTEST_FAIL() << "proj-data is not installed (no " << beta << ")";
    Grid g;
    g.SetEllipsoid(6377397.155, 299.1528128, 598.1, 73.7, 418.2, 0.202, 0.045, -2.455, 6.7);
    g.SetProjection(514, 9, 0, 0, 0, 1, 3500000, 0, 1, 1);
    g.gridId = 3821;
    Grid wgs;
    Point probe{9, 50, 0};
    EXPECT_EQ(Grid::Tran(wgs, g, probe, false), 0); // no grid yet
    fs::copy_file(beta, Path("DatumShift.gsb"));

    std::ifstream in(RAVOLIN_TEST_DATA "/coords/shiftgrid-reference.txt");
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        double lon, lat, h, east, north, height;
        fields >> lon >> lat >> h >> east >> north >> height;
        SCOPED_TRACE(line);
        Point p{lon, lat, h};
        ASSERT_EQ(Grid::Tran(wgs, g, p, false), 1);
        EXPECT_NEAR(p.x, east, 2e-3);
        EXPECT_NEAR(p.y, north, 2e-3);
        EXPECT_NEAR(p.z, height, 1e-6);
        ASSERT_EQ(Grid::Tran(wgs, g, p, true), 1);
        EXPECT_NEAR(p.x, lon, 1e-8);
        EXPECT_NEAR(p.y, lat, 1e-8);
        ++count;
    }
    EXPECT_EQ(count, 25);

    // Only the catalogue's systems that name a grid convert.
    g.gridId = 3830;
    g.stale = true;
    Point q{9, 50, 0};
    EXPECT_EQ(Grid::Tran(wgs, g, q, false), 0);
}

TEST_F(GridStep, TransdatWithAndWithoutItsGrid)
{
    Grid g;
    g.SetEllipsoid(6378137, 298.257222101, 0, 0, 0, 0, 0, 0, 0);
    g.SetProjection(511, 25, 46, 0, 0, 0.99975, 500000, 500000, 1, 1);
    Grid st;
    st.SetEllipsoid(6378137, 298.257222101, 0, 0, 0, 0, 0, 0, 0);
    st.SetProjection(200, 25, 46, 0, 0, 0.99975, 500000, 500000, 1, 1);
    Point start{24 * Deg, 45.5 * Deg, 10};
    Point plain = start;
    ASSERT_EQ(st.Tran(plain, false), 1);
    double theta = -1.1024520573208604e-6;
    double scale = 1.00000011559991;
    double e = (plain.x * std::cos(theta) - plain.y * std::sin(theta)) * scale + 119.7358;
    double n = (plain.x * std::sin(theta) + plain.y * std::cos(theta)) * scale + 31.8051;

    // Missing file: converted without correction, answer 0.
    Point p = start;
    EXPECT_EQ(g.Tran(p, false), 0);
    EXPECT_NEAR(p.x, e, 1e-6);
    EXPECT_NEAR(p.y, n, 1e-6);
    EXPECT_STREQ(g.correctionFile.GetText(), "ETRS89_KRASOVSCHI42_2DJ.GRD");
    Point back = p;
    EXPECT_EQ(g.Tran(back, true), 0);
    EXPECT_NEAR(back.x, start.x, 1e-10); // the published constants are rounded
    EXPECT_NEAR(back.y, start.y, 1e-10);

    // A two-value grid of constant corrections around the point.
    std::vector<double> nodes;
    for (int k = 0; k < 11 * 11; ++k) {
        nodes.push_back(0.75);
        nodes.push_back(-1.5);
    }
    WriteGrd(Path("ETRS89_KRASOVSCHI42_2DJ.GRD"), e - 50000, e + 50000, n - 50000, n + 50000, 10000, 10000, nodes);
    p = start;
    ASSERT_EQ(g.Tran(p, false), 1);
    EXPECT_NEAR(p.x, e + 0.75, 1e-6);
    EXPECT_NEAR(p.y, n - 1.5, 1e-6);
    ASSERT_EQ(g.Tran(p, true), 1);
    EXPECT_NEAR(p.x, start.x, 1e-10);
    EXPECT_NEAR(p.y, start.y, 1e-10);

    // Outside the grid: answer 2, converted without correction; passed on
    // by the two-system form.
    Point far{20 * Deg, 44 * Deg, 0};
    EXPECT_EQ(g.Tran(far, false), 2);
    Grid wgs;
    Point two{24, 45.5, 10};
    EXPECT_EQ(Grid::Tran(wgs, g, two, false), 1);
    Point twoFar{20, 44, 0};
    EXPECT_EQ(Grid::Tran(wgs, g, twoFar, false), 2);
    EXPECT_NEAR(twoFar.x, far.x, 1e-6);
}

// HARN: the grid shift is applied on the way from WGS84 and removed on the
// way back; outside every grid nothing is shifted.
TEST_F(GridStep, HarnShiftRoundTrip)
{
    // An AL state-region pair of constant shifts: 1.5" north, 2" (positive
    // west) in longitude.
    auto writeHalf = [&](const std::string& path, float value) {
        Bytes b;
        b.Text("NADCON EXTRACTED REGION", 56);
        b.Text("NADGRD", 8);
        // 24 columns: a stored row (columns + 1 words) must hold the header.
        b.Put<int32_t>(24);
        b.Put<int32_t>(9);
        b.Put<int32_t>(1);
        b.Put(float(-89));
        b.Put(float(0.25));
        b.Put(float(31));
        b.Put(float(0.5));
        b.Put(0.0f);
        b.data.resize(size_t(25) * 4, 0);
        for (int r = 0; r < 9; ++r) {
            b.Put<int32_t>(0);
            for (int c = 0; c < 24; ++c)
                b.Put(value);
        }
        b.Save(path);
    };
    fs::create_directories(m_dir / "HARN");
    writeHalf(Path("HARN/ALhpgn.las"), 1.5f);
    writeHalf(Path("HARN/ALhpgn.los"), 2.0f);

    Grid harn;
    harn.SetEllipsoid(6378137, 298.257223563, 0, 0, 0, 0, 0, 0, 1);
    harn.SetProjection(100, 0, 0, 0, 0, 1, 0, 0, 1, 1);
    ASSERT_EQ(harn.shiftKind, 2);
    Grid wgs;
    struct Case {
        double lon, lat;
        bool inside;
    } cases[] = {{-87.3, 32.6, true}, {-100, 40, false}};
    for (const Case& c : cases) {
        Point p{c.lon, c.lat, 25};
        ASSERT_EQ(Grid::Tran(wgs, harn, p, false), 1);
        double moved = std::hypot(p.x - c.lon, p.y - c.lat);
        if (c.inside) {
            EXPECT_NEAR(p.y - c.lat, 1.5 / 3600, 1e-9);
            EXPECT_GT(moved, 1e-4);
        } else {
            EXPECT_LT(moved, 1e-12);
        }
        ASSERT_EQ(Grid::Tran(wgs, harn, p, true), 1);
        EXPECT_NEAR(p.x, c.lon, 1e-8); // a millimetre
        EXPECT_NEAR(p.y, c.lat, 1e-8);
        EXPECT_NEAR(p.z, 25, 1e-6);
    }
}
