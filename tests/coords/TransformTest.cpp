// Conversions between two systems: the datum steps against cs2cs, the
// start-up round trips and comparisons of systems.
#include "coords/Grid.h"
#include "foundation/Point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double DegToRad = 0.017453292519943295;

struct System {
    int type;
    double a, invF, dx, dy, dz, rx, ry, rz, ds, lon0, lat0, lat1, lat2, k0, fe, fn;
};

Grid Make(const System& s)
{
    Grid g;
    g.SetEllipsoid(s.a, s.invF, s.dx, s.dy, s.dz, s.rx, s.ry, s.rz, s.ds);
    g.SetProjection(s.type, s.lon0, s.lat0, s.lat1, s.lat2, s.k0, s.fe, s.fn, 1, 1);
    return g;
}

struct RefPoint {
    double lon, lat, h, east, north, height;
};

struct RefCase {
    std::string name;
    double tolerance = 0;
    System system{};
    std::vector<RefPoint> points;
};

std::vector<RefCase> LoadCases()
{
    std::vector<RefCase> cases;
    std::ifstream in(RAVOLIN_TEST_DATA "/coords/transform-reference.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        if (line.rfind("case ", 0) == 0) {
            RefCase c;
            System& s = c.system;
            std::string word;
            fields >> word >> c.name >> c.tolerance >> s.type >> s.a >> s.invF >> s.dx >> s.dy >> s.dz >> s.rx >> s.ry
                >> s.rz >> s.ds >> s.lon0 >> s.lat0 >> s.lat1 >> s.lat2 >> s.k0 >> s.fe >> s.fn;
            cases.push_back(c);
            continue;
        }
        RefPoint p;
        fields >> p.lon >> p.lat >> p.h >> p.east >> p.north >> p.height;
        if (!cases.empty() && fields)
            cases.back().points.push_back(p);
    }
    return cases;
}

} // namespace

// WGS84 into each system takes the first-order inverse Helmert step, so it
// is held to the case's tolerance; the way back is the exact forward step and
// must meet cs2cs within about two millimetres.
TEST(Transform, DatumStepsAgreeWithCs2cs)
{
    std::vector<RefCase> cases = LoadCases();
    ASSERT_GE(cases.size(), 8u);
    Grid wgs;
    for (const RefCase& c : cases) {
        Grid g = Make(c.system);
        ASSERT_EQ(c.points.size(), 16u) << c.name;
        for (const RefPoint& r : c.points) {
            SCOPED_TRACE(c.name + " at " + std::to_string(r.lon) + " " + std::to_string(r.lat));
            Point p{r.lon, r.lat, r.h};
            ASSERT_EQ(Grid::Tran(wgs, g, p, false), 1);
            EXPECT_NEAR(p.x, r.east, c.tolerance);
            EXPECT_NEAR(p.y, r.north, c.tolerance);
            EXPECT_NEAR(p.z, r.height, c.tolerance);

            Point q{r.east, r.north, r.height};
            ASSERT_EQ(Grid::Tran(wgs, g, q, true), 1);
            EXPECT_NEAR(q.x, r.lon, 3e-8);
            EXPECT_NEAR(q.y, r.lat, 3e-8);
            EXPECT_NEAR(q.z, r.h, 2e-3);
        }
    }
}

// The round trips of the application's start-up check: WGS84 degrees into the
// system and back with the same pair of systems. The first system's large
// rotations and scale leave the first-order inverse about 5 cm off.
TEST(Transform, StartUpRoundTrips)
{
    struct Case {
        System system;
        double lon, lat, h;
    } cases[] = {
        {{301, 6377397.155, 299.1528, 426.947, 142.584, 460.089, 4.908, 4.488, -12.423, 17.113, 15, 0, 0, 0, 0.9999,
             500000, -5000000},
            15.4870971, 46.4944569, 100},
        {{301, 6377563.396, 299.3249, 375, -111, 431, 0, 0, 0, 0, -2, 49, 0, 0, 0.999601272, 400000, -100000}, 1, 52,
            0},
        {{302, 6377397.155, 299.1528, 674.374, 15.056, 405.346, 0, 0, 0, 0, 7.43958333, 46.95240556, 90, 90, 1, 600000,
             200000},
            8, 47, 100},
        {{510, 6377397.155, 299.1528, 674.374, 15.056, 405.346, 0, 0, 0, 0, 7.43958333, 46.95240556, 0, 0, 1, 600000,
             200000},
            8.48641977778, 47.0580435, 100},
        {{302, 6378206.4, 294.9786, 0, 0, 0, 0, 0, 0, 0, -133.66666667, 57, -36.86989765, 0, 0.9999, 818585.567,
             575219.245},
            -135, 58.5, 100},
        {{200, 6378245, 298.3, 28, -121, -77, 0, 0, 0, 0, 25, 46, 0, 0, 0.99975, 500000, 500000}, 22.0698440833,
            46.4962601667, 100},
        {{400, 6378206.4, 294.9789, 0, 0, 0, 0, 0, 0, 0, -77, 18, 18, 0, 1, 250000, 150000}, -76.9436833333,
            17.9321666667, 100},
        {{400, 6378137, 298.25722, 0, 0, 0, 0, 0, 0, 0, 19.5, 44, 48, 46, 1, 0, 0}, 16.5, 47.5, 100},
        {{401, 6377397.155, 299.15281, 0, 0, 0, 0, 0, 0, 0, 24.83333333, 49.5, 30.28813975, 78.5, 0.9999, 0, 0},
            16.8497719444, 50.2090115556, 100},
    };
    Grid wgs;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.system.type) + " at " + std::to_string(c.lon));
        Grid g = Make(c.system);
        Point p{c.lon, c.lat, c.h};
        ASSERT_EQ(Grid::Tran(wgs, g, p, false), 1);
        EXPECT_GT(std::fabs(p.x - c.lon), 1000); // really on the grid
        ASSERT_EQ(Grid::Tran(wgs, g, p, true), 1);
        EXPECT_NEAR(p.x, c.lon, 1e-6);
        EXPECT_NEAR(p.y, c.lat, 1e-6);
        EXPECT_NEAR(p.z, c.h, 0.015);
    }
}

TEST(Transform, HungarianPolynomialToWebMercator)
{
    Grid po1;
    po1.SetProjection(600, 0, 0, 0, 0, 1, 0, 0, 1, 1);
    Grid web;
    web.SetProjection(304, 0, 0, 0, 0, 1, 0, 0, 1, 1);
    Point p{588024.847, 199516.352, 0};
    ASSERT_EQ(Grid::Tran(po1, web, p, false), 1);
    EXPECT_NEAR(p.x, 2029402.646, 0.01);
    EXPECT_NEAR(p.y, 5964440.972, 0.01);
    ASSERT_EQ(Grid::Tran(po1, web, p, true), 1);
    EXPECT_NEAR(p.x, 588024.847, 0.01);
    EXPECT_NEAR(p.y, 199516.352, 0.01);
}

TEST(Transform, SameSystemsCostNothing)
{
    // Identical parameters, even of a type without formulas, pass unchanged.
    Grid a;
    a.SetProjection(103, 10, 0, 0, 0, 1, 0, 0, 1, 1);
    Grid b = a;
    Point p{1e300, -5, 7};
    EXPECT_EQ(Grid::Tran(a, b, p, false), 1);
    EXPECT_EQ(p.x, 1e300);
    EXPECT_EQ(Grid::Tran(a, a, p, true), 1);
    EXPECT_EQ(p.y, -5);

    Grid empty1;
    empty1.Reset();
    Grid empty2;
    empty2.Reset();
    EXPECT_EQ(Grid::Tran(empty1, empty2, p, false), 1);
    Grid wgs;
    EXPECT_EQ(Grid::Tran(empty1, wgs, p, false), 0);
    EXPECT_EQ(p.x, 1e300);
    EXPECT_EQ(Grid::Tran(wgs, empty1, p, false), 0);
}

TEST(Transform, ComparisonsUseRelativeTolerance)
{
    Grid g;
    g.SetEllipsoid(6377397.155, 299.1528128, 570, 85, 462, 4.9, 1.5, 5.2, 3.5);
    g.SetProjection(301, 15, 0, 0, 0, 0.9999, 500000, 0, 1, 1);

    Grid near = g;
    near.falseEasting = 500000 * (1 + 1e-9);
    near.dx = 570 * (1 + 1e-9);
    EXPECT_TRUE(g.CompareDatum(near));
    EXPECT_TRUE(g.CompareGrid(near));

    struct Change {
        const char* what;
        void (*apply)(Grid&);
        bool datum;
    } changes[] = {
        {"a", [](Grid& h) { h.a += 1; }, true},
        {"rz", [](Grid& h) { h.rz *= 1.001; }, true},
        {"ds", [](Grid& h) { h.ds = 0; }, true},
        {"type", [](Grid& h) { h.projectionType = 300; }, false},
        {"false northing", [](Grid& h) { h.falseNorthing = 1; }, false},
        {"vertical scale", [](Grid& h) { h.vertScale = 0.3048; }, false},
        {"lat2", [](Grid& h) { h.lat2 = 0.1; }, false},
    };
    for (const Change& c : changes) {
        Grid other = g;
        c.apply(other);
        EXPECT_EQ(g.CompareDatum(other), !c.datum) << c.what;
        EXPECT_EQ(g.CompareGrid(other), c.datum) << c.what;
    }

    Grid empty;
    empty.Reset();
    EXPECT_FALSE(g.CompareDatum(empty));
    EXPECT_FALSE(empty.CompareGrid(g));
    EXPECT_TRUE(empty.CompareGrid(empty));
}

TEST(Transform, UnusedFieldStillRunsBothSteps)
{
    Grid a;
    Grid b;
    b.falseEasting = 5; // geographic systems do not use it
    EXPECT_FALSE(a.CompareGrid(b));
    Point p{17.123456789, -33.987654321, 12};
    ASSERT_EQ(Grid::Tran(a, b, p, false), 1);
    EXPECT_NEAR(p.x, 17.123456789, 1e-13);
    EXPECT_NEAR(p.y, -33.987654321, 1e-13);
    EXPECT_EQ(p.z, 12);
}

TEST(Transform, HelmertHeightRoundTrip)
{
    Grid g;
    g.SetEllipsoid(6377397.155, 299.1528128, 572.213, 85.334, 461.94, 4.9732, 1.529, 5.2484, 3.5378);
    g.SetProjection(401, 24.83333333333333, 49.5, 30.28813975277778, 78.5, 0.9999, 0, 0, 1, 1);
    Point p{15 * DegToRad, 50 * DegToRad, 321.5};
    ASSERT_EQ(g.Tran(p, false), 1);
    Point start = p;
    Grid wgs;
    ASSERT_EQ(Grid::Tran(g, wgs, p, false), 1);
    EXPECT_GT(std::fabs(p.z - 321.5), 1); // the datum moved the height
    ASSERT_EQ(Grid::Tran(g, wgs, p, true), 1);
    EXPECT_NEAR(p.x, start.x, 0.05);
    EXPECT_NEAR(p.y, start.y, 0.05);
    EXPECT_NEAR(p.z, start.z, 0.005);
}

TEST(Transform, GeocentricStepsAtThePoleAndEquator)
{
    Grid g;
    struct Case {
        double lon, lat, h;
    } cases[] = {{0, 90, 100}, {45, -90, 0}, {-179.9, 0, 2500}, {10, 45, -80}};
    for (const Case& c : cases) {
        Point p{c.lon * DegToRad, c.lat * DegToRad, c.h};
        g.ToGeocentric(p);
        g.FromGeocentric(p);
        EXPECT_NEAR(p.y / DegToRad, c.lat, 1e-10) << c.lat;
        EXPECT_NEAR(p.z, c.h, 1e-6) << c.lat;
        if (std::fabs(c.lat) < 90) {
            EXPECT_NEAR(p.x / DegToRad, c.lon, 1e-10);
        }
    }
}

// A grid-shift system (type 514) is on WGS84 once its grid is applied: its
// own ellipsoid and shift are left out of the geocentric step.
TEST(Transform, GridShiftSystemUsesWgs84InTheGeocentricStep)
{
    Grid g;
    g.SetEllipsoid(6377397.155, 299.1528128, 598.1, 73.7, 418.2, 0.202, 0.045, -2.455, 6.7);
    g.SetProjection(514, 9, 0, 0, 0, 1, 3500000, 0, 1, 1);
    Point p{9 * DegToRad, 50 * DegToRad, 10};
    Point q = p;
    g.ToGeocentric(p);
    Grid wgs;
    wgs.ToGeocentric(q);
    EXPECT_EQ(p.x, q.x);
    EXPECT_EQ(p.y, q.y);
    EXPECT_EQ(p.z, q.z);
    EXPECT_EQ(g.a, 6377397.155); // its own parameters stay
    EXPECT_EQ(g.shiftKind, 1);
}
