// Exact values and special points of the projection formulas, and what a
// conversion answers for input it cannot convert.
#include "coords/Grid.h"
#include "foundation/Point.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr double DegToRad = 0.017453292519943295;
constexpr double Pi = 3.14159265358979323846;

Grid MakeGrid(double a, double invF, int type, double lon0, double lat0, double lat1, double lat2, double k0,
    double fe, double fn)
{
    Grid g;
    g.SetEllipsoid(a, invF, 0, 0, 0, 0, 0, 0, 0);
    g.SetProjection(type, lon0, lat0, lat1, lat2, k0, fe, fn, 1, 1);
    return g;
}

Point Deg(double lon, double lat, double z = 0)
{
    return Point{lon * DegToRad, lat * DegToRad, z};
}

} // namespace

TEST(Projection, GeographicConvertsDegrees)
{
    Grid g;
    Point p{Pi / 4, Pi / 6, 12};
    ASSERT_EQ(g.Tran(p, false), 1);
    EXPECT_EQ(p.x, 45);
    EXPECT_EQ(p.y, 29.999999999999996);
    EXPECT_EQ(p.z, 12);
    ASSERT_EQ(g.Tran(p, true), 1);
    EXPECT_EQ(p.x, 45 * DegToRad);
    EXPECT_EQ(p.y, 29.999999999999996 * DegToRad);
}

TEST(Projection, LatitudeFromIsometric)
{
    Grid g;
    EXPECT_EQ(g.LatitudeFromIsometric(1), 0);
    // Mercator forward then back on WGS84 keeps the latitude to the last bits.
    g.SetProjection(300, 0, 0, 0, 0, 1, 0, 0, 1, 1);
    for (double lat : {10.0, 45.0, 80.0, 85.0, -60.0}) {
        Point p = Deg(3, lat);
        ASSERT_EQ(g.Tran(p, false), 1);
        ASSERT_EQ(g.Tran(p, true), 1);
        EXPECT_NEAR(p.y, lat * DegToRad, 3e-16) << lat;
    }
}

TEST(Projection, WebMercatorOnTheSphereOfA)
{
    Grid g = MakeGrid(6378137, 298.257223563, 304, 0, 0, 0, 0, 1, 0, 0);
    Point p{Pi, 0, 0};
    ASSERT_EQ(g.Tran(p, false), 1);
    EXPECT_DOUBLE_EQ(p.x, Pi * 6378137);
    EXPECT_EQ(p.y, 0);
    Point q{0, 2500000, 0};
    ASSERT_EQ(g.Tran(q, true), 1);
    EXPECT_DOUBLE_EQ(q.y, 2 * std::atan(std::exp(2500000 / 6378137.0)) - Pi / 2);
}

TEST(Projection, UnitAndVerticalScales)
{
    Grid g = MakeGrid(6378137, 298.257223563, 301, 15, 0, 0, 0, 0.9996, 500000, 0);
    Point metres = Deg(16, 47, 100);
    ASSERT_EQ(g.Tran(metres, false), 1);
    EXPECT_EQ(metres.z, 100);

    g.SetProjection(301, 15, 0, 0, 0, 0.9996, 1640416.667, 0, 3.280833333, 0.5);
    Point feet = Deg(16, 47, 100);
    ASSERT_EQ(g.Tran(feet, false), 1);
    EXPECT_NEAR(feet.x, (metres.x - 500000) * 3.280833333 + 1640416.667, 1e-6);
    EXPECT_NEAR(feet.y, metres.y * 3.280833333, 1e-6);
    EXPECT_EQ(feet.z, 50);
    ASSERT_EQ(g.Tran(feet, true), 1);
    EXPECT_NEAR(feet.x, 16 * DegToRad, 1e-11);
    EXPECT_EQ(feet.z, 100);
}

TEST(Projection, LambertScaleFactorScalesTheCone)
{
    Grid g = MakeGrid(6378137, 298.257223563, 400, 19.5, 44, 48, 46, 1, 0, 0);
    Point p = Deg(16.5, 47.5);
    ASSERT_EQ(g.Tran(p, false), 1);
    g.SetProjection(400, 19.5, 44, 48, 46, 2, 0, 0, 1, 1);
    Point q = Deg(16.5, 47.5);
    ASSERT_EQ(g.Tran(q, false), 1);
    EXPECT_NEAR(q.x, 2 * p.x, 1e-6);
    EXPECT_NEAR(q.y, 2 * p.y, 1e-6);
    ASSERT_EQ(g.Tran(q, true), 1);
    EXPECT_NEAR(q.x, 16.5 * DegToRad, 1e-14);
    EXPECT_NEAR(q.y, 47.5 * DegToRad, 1e-14);
}

TEST(Projection, MollweidePoles)
{
    Grid g = MakeGrid(6378137, 298.257223563, 102, 10, 0, 0, 0, 0.5, 0, 0);
    for (double sign : {1.0, -1.0}) {
        Point p{0.7, sign * Pi / 2, 0};
        ASSERT_EQ(g.Tran(p, false), 1);
        EXPECT_NEAR(p.x, 0, 1e-9);
        EXPECT_EQ(p.y, sign * 1.4142135623730951 * 6378137 * 0.5);
    }
}

// Projection centres land on the false origin.
TEST(Projection, CentresMapToTheFalseOrigin)
{
    struct Case {
        const char* name;
        Grid grid;
        double lon, lat;
    } cases[] = {
        {"stereographic", MakeGrid(6378245, 298.3, 200, 25, 46, 0, 0, 0.99975, 500000, 500000), 25, 46},
        {"hotine B", MakeGrid(6378206.4, 294.9786, 302, -133.66666667, 57, -36.86989765, 0, 0.9999, 818585.567,
                         575219.245),
            -133.66666667, 57},
        {"transverse Mercator", MakeGrid(6377563.396, 299.3249646, 301, -2, 49, 0, 0, 0.9996012717, 400000,
                                    -100000),
            -2, 49},
    };
    for (Case& c : cases) {
        Point p = Deg(c.lon, c.lat);
        ASSERT_EQ(c.grid.Tran(p, false), 1) << c.name;
        EXPECT_NEAR(p.x, c.grid.falseEasting, 1e-6) << c.name;
        EXPECT_NEAR(p.y, c.grid.falseNorthing, 1e-6) << c.name;
    }
}

// The Hungarian grids take the centre latitude on their Gauss sphere: the
// grid origin goes back to the central meridian (for EOV to the ellipsoid
// latitude 47 08 39.8174 of the national definition) and forward again.
TEST(Projection, HungarianCentres)
{
    const double centreLat = 47 + 8 / 60.0 + 39.8174 / 3600;
    for (int type : {500, 501, 502}) {
        Grid g = MakeGrid(6378160, 298.247167427, type, 19.04857177777778, 47.1, 0, 0, 0.99993, 650000, 200000);
        Point p{650000, 200000, 5};
        ASSERT_EQ(g.Tran(p, true), 1) << type;
        EXPECT_NEAR(p.x / DegToRad, 19.04857177777778, 1e-12) << type;
        if (type == 502) {
            EXPECT_NEAR(p.y / DegToRad, centreLat, 2e-8);
        }
        EXPECT_EQ(p.z, 5);
        ASSERT_EQ(g.Tran(p, false), 1) << type;
        EXPECT_NEAR(p.x, 650000, 1e-6) << type;
        EXPECT_NEAR(p.y, 200000, 1e-6) << type;
    }
}

// The older Hungarian grids have no outside reference here; they must at
// least invert themselves over the country, and the cylinder runs its axes
// the other way round from EOV.
TEST(Projection, HungarianStereoAndCylinderRoundTrip)
{
    Grid eov = MakeGrid(6378160, 298.247167427, 502, 19.04857177777778, 47.1, 0, 0, 0.99993, 650000, 200000);
    Grid cyl = MakeGrid(6378160, 298.247167427, 501, 19.04857177777778, 47.1, 0, 0, 0.99993, 650000, 200000);
    Grid stereo = MakeGrid(6378160, 298.247167427, 500, 19.04857177777778, 47.1, 0, 0, 1, 0, 0);
    for (double lon = 16.2; lon < 23; lon += 1.3) {
        for (double lat = 45.8; lat < 48.6; lat += 0.7) {
            Point e = Deg(lon, lat);
            Point c = Deg(lon, lat);
            ASSERT_EQ(eov.Tran(e, false), 1);
            ASSERT_EQ(cyl.Tran(c, false), 1);
            EXPECT_EQ((e.x > 650000), (c.x < 650000));
            for (Grid* g : {&cyl, &stereo}) {
                Point p = Deg(lon, lat);
                ASSERT_EQ(g->Tran(p, false), 1);
                ASSERT_EQ(g->Tran(p, true), 1);
                EXPECT_NEAR(p.x / DegToRad, lon, 1e-9);
                EXPECT_NEAR(p.y / DegToRad, lat, 1e-9);
            }
        }
    }
}

TEST(Projection, KrovakGivesNegativeEastNorth)
{
    Grid g = MakeGrid(6377397.155, 299.15281, 401, 24.83333333, 49.5, 30.28813975, 78.5, 0.9999, 0, 0);
    Point p = Deg(16.8497719444, 50.2090115556, 100);
    ASSERT_EQ(g.Tran(p, false), 1);
    EXPECT_LT(p.x, 0);
    EXPECT_LT(p.y, 0);
    EXPECT_EQ(p.z, 100);
    // Without a correction grid the corrected types convert as the plain conic.
    Grid corrected = g;
    corrected.SetProjection(402, 24.83333333, 49.5, 30.28813975, 78.5, 0.9999, 0, 0, 1, 1);
    Point q = Deg(16.8497719444, 50.2090115556, 100);
    ASSERT_EQ(corrected.Tran(q, false), 1);
    EXPECT_EQ(q.x, p.x);
    EXPECT_EQ(q.y, p.y);
}

TEST(Projection, EovPolynomialOrigins)
{
    Grid g;
    g.SetProjection(600, 0, 0, 0, 0, 1, 0, 0, 1, 1);
    Point p = Deg(19.2838053253, 47.1098600091, 7);
    ASSERT_EQ(g.Tran(p, false), 1);
    EXPECT_NEAR(p.x, 667937.835923, 1e-9);
    EXPECT_NEAR(p.y, 196217.758114, 1e-9);
    EXPECT_EQ(p.z, 7);
    Point q{667330.777776, 197421.113959, 0};
    ASSERT_EQ(g.Tran(q, true), 1);
    EXPECT_NEAR(q.x / DegToRad, 19.2758528258, 1e-12);
    EXPECT_NEAR(q.y / DegToRad, 47.1207010103, 1e-12);
}

// The start-up check of the application: an EOV position through the
// polynomial to Web Mercator and back.
TEST(Projection, EovPolynomialToWebMercatorAndBack)
{
    Grid po1;
    po1.SetProjection(600, 0, 0, 0, 0, 1, 0, 0, 1, 1);
    Grid web = MakeGrid(6378137, 298.257223563, 304, 0, 0, 0, 0, 1, 0, 0);
    Point p{588024.847, 199516.352, 0};
    ASSERT_EQ(po1.Tran(p, true), 1);
    ASSERT_EQ(web.Tran(p, false), 1);
    EXPECT_NEAR(p.x, 2029402.646, 0.01);
    EXPECT_NEAR(p.y, 5964440.972, 0.01);
    ASSERT_EQ(web.Tran(p, true), 1);
    ASSERT_EQ(po1.Tran(p, false), 1);
    EXPECT_NEAR(p.x, 588024.847, 0.01);
    EXPECT_NEAR(p.y, 199516.352, 0.01);
}

// Input that has no answer fails the conversion and leaves the point as it
// was: no NaN or infinity ever comes back as a success.
TEST(Projection, UnconvertibleInputFails)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Grid grid;
        Point p;
        bool inverse;
    } cases[] = {
        {"geographic NaN longitude", Grid(), {nan, 0.5, 0}, false},
        {"geographic beyond the pole", Grid(), {0.5, 1.6, 0}, false},
        {"geographic degrees beyond the pole", Grid(), {10, 90.5, 0}, true},
        {"transverse Mercator NaN latitude",
            MakeGrid(6378137, 298.257223563, 301, 15, 0, 0, 0, 0.9996, 500000, 0), {0.2, nan, 0}, false},
        {"transverse Mercator infinite easting",
            MakeGrid(6378137, 298.257223563, 301, 15, 0, 0, 0, 0.9996, 500000, 0), {inf, 0, 0}, true},
        {"transverse Mercator NaN height", MakeGrid(6378137, 298.257223563, 301, 15, 0, 0, 0, 0.9996, 500000, 0),
            {0.2, 0.3, nan}, false},
        {"Mercator at the pole", MakeGrid(6378137, 298.257223563, 300, 0, 0, 0, 0, 1, 0, 0), {0.1, Pi / 2, 0},
            false},
        {"Web Mercator at the pole", MakeGrid(6378137, 298.257223563, 304, 0, 0, 0, 0, 1, 0, 0), {0.1, -Pi / 2, 0},
            false},
        {"Lambert beyond the pole", MakeGrid(6378137, 298.257223563, 400, 3, 46.5, 49, 44, 1, 0, 0), {0, 2, 0},
            false},
        {"stereographic antipode", MakeGrid(6378245, 0, 200, 25, 46, 0, 0, 0.99975, 0, 0),
            {-155 * DegToRad, -46 * DegToRad, 0}, false},
        {"Hotine at the pole",
            MakeGrid(6378206.4, 294.9786, 303, -133.66666667, 57, -36.86989765, 0, 0.9999, 0, 0), {0, Pi / 2, 0},
            false},
        {"Krovak NaN northing", MakeGrid(6377397.155, 299.15281, 401, 24.8333, 49.5, 30.288, 78.5, 0.9999, 0, 0),
            {-500000, nan, 0}, true},
        {"Mollweide outside the ellipse", MakeGrid(6378137, 298.257223563, 102, 0, 0, 0, 0, 1, 0, 0),
            {0, 1e8, 0}, true},
        {"EOV polynomial NaN", [] {
             Grid g;
             g.SetProjection(600, 0, 0, 0, 0, 1, 0, 0, 1, 1);
             return g;
         }(),
            {nan, 200000, 0}, true},
    };
    for (Case& c : cases) {
        Point before = c.p;
        EXPECT_EQ(c.grid.Tran(c.p, c.inverse), 0) << c.name;
        EXPECT_TRUE(std::memcmp(&before, &c.p, sizeof before) == 0) << c.name;
    }
}

TEST(Projection, SystemsWithoutFormulasFail)
{
    Grid empty;
    empty.Reset();
    Grid robinson;
    robinson.SetProjection(103, 0, 0, 0, 0, 1, 0, 0, 1, 1);
    Grid osgbShift;
    osgbShift.SetProjection(512, -2, 49, 0, 0, 0.9996012717, 400000, -100000, 1, 1);
    for (Grid* g : {&empty, &robinson, &osgbShift}) {
        Point p{0.1, 0.9, 3};
        EXPECT_EQ(g->Tran(p, false), 0) << g->projectionType;
        EXPECT_EQ(g->Tran(p, true), 0) << g->projectionType;
        EXPECT_EQ(p.x, 0.1);
        EXPECT_EQ(p.y, 0.9);
    }
}

// The stereographic inverse iterates its latitude until the step is below
// 1e-8 rad; with a true Newton step the result is then exact to rounding.
TEST(Projection, StereographicInverseIsTight)
{
    Grid g = MakeGrid(6377397.155, 299.1528128, 200, 5.38763888888889, 52.15616055555555, 0, 0, 0.9999079, 155000,
        463000);
    for (double lon = -4; lon <= 15; lon += 0.5) {
        for (double lat = 40; lat <= 64; lat += 0.5) {
            Point p = Deg(lon, lat);
            ASSERT_EQ(g.Tran(p, false), 1);
            ASSERT_EQ(g.Tran(p, true), 1);
            EXPECT_NEAR(p.x, lon * DegToRad, 1e-14);
            EXPECT_NEAR(p.y, lat * DegToRad, 1e-14) << lon << " " << lat;
        }
    }
}

// Forward then inverse closes below 0.01 mm over a wide national grid
// (5.2 degrees either side of its meridian) and a UTM zone widened to 4 degrees.
TEST(Projection, TransverseMercatorRoundTripCloses)
{
    struct Case {
        double lon0, k0, fe, fn, west, east, south, north;
    } cases[] = {
        { 19, 0.9993, 500000, -5300000, 13.8, 24.2, 49, 55 },
        { 21, 0.9996, 500000, 0, 17, 25, 0, 84 },
    };
    for (const Case& c : cases) {
        Grid g = MakeGrid(6378137, 298.257222101, 301, c.lon0, 0, 0, 0, c.k0, c.fe, c.fn);
        double worst = 0;
        for (double lon = c.west; lon <= c.east + 1e-9; lon += 0.2) {
            for (double lat = c.south; lat <= c.north + 1e-9; lat += 0.5) {
                Point p = Deg(lon, lat);
                ASSERT_EQ(g.Tran(p, false), 1);
                ASSERT_EQ(g.Tran(p, true), 1);
                const double metres = 6378137 * std::hypot(p.y - lat * DegToRad, (p.x - lon * DegToRad) * std::cos(lat * DegToRad));
                worst = std::max(worst, metres);
                EXPECT_LT(metres, 1e-5) << lon << " " << lat;
            }
        }
        EXPECT_LT(worst, 1e-5);
    }
}

// Many points in one call come out bit for bit as one at a time: near and
// far from the meridian (one Newton round or several), points that fail, a
// unit scale, and a count that leaves a tail after the blocks.
TEST(Projection, TranPointsMatchesOneAtATime)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Grid utm = MakeGrid(6378137, 298.257223563, 301, 15, 0, 0, 0, 0.9996, 500000, 0);
    Grid feet = MakeGrid(6377563.396, 299.3249646, 301, -2, 49, 0, 0, 0.9996012717, 400000, -100000);
    feet.SetProjection(301, -2, 49, 0, 0, 0.9996012717, 1312336, -328084, 3.280839895, 1);
    Grid lambert = MakeGrid(6378137, 298.257223563, 400, 19.5, 44, 48, 46, 1, 0, 0);
    for (Grid* g : { &utm, &feet, &lambert }) {
        for (bool inverse : { true, false }) {
            std::vector<Point> points;
            for (int i = 0; i < 47; ++i) {
                if (inverse)
                    points.push_back({ g->falseEasting + (i - 23) * 55000.0 * g->unitScale,
                        g->falseNorthing + (i * 190000.0 - 3000000) * g->unitScale, double(i) });
                else
                    points.push_back(Deg(g->lon0 / DegToRad + (i - 23) * 0.6, i * 1.9 - 40, i));
            }
            points[5].x = nan;
            points[9].y = inf;
            points[14].z = nan;
            points[22].y = inverse ? 3e7 : 2; // beyond the pole
            std::vector<Point> one = points;
            size_t expected = 0;
            for (Point& p : one)
                expected += g->Tran(p, inverse) == 1 ? 1 : 0;
            EXPECT_EQ(g->TranPoints(points.data(), points.size(), inverse), expected);
            EXPECT_GT(expected, 30u);
            for (size_t i = 0; i < points.size(); ++i) {
                EXPECT_EQ(std::memcmp(&points[i], &one[i], sizeof(Point)), 0)
                    << g->projectionType << " " << inverse << " " << i << ": " << points[i].x << " "
                    << one[i].x;
            }
        }
    }
}

// The auxiliary angle converges near the poles too: the closed-form inverse
// gives the latitude back.
TEST(Projection, MollweideConvergesNearThePoles)
{
    Grid g = MakeGrid(6378137, 298.257223563, 102, 10, 0, 0, 0, 1, 0, 0);
    for (double lat : { 0.0, 30.0, 60.0, 85.0, 89.0, 89.9, 89.91, 89.99, 89.9999, -89.91 }) {
        Point p = Deg(25, lat);
        ASSERT_EQ(g.Tran(p, false), 1);
        ASSERT_EQ(g.Tran(p, true), 1);
        EXPECT_NEAR(p.y / DegToRad, lat, 1e-9) << lat;
        if (std::fabs(lat) < 89.99) {
            EXPECT_NEAR(p.x / DegToRad, 25, 1e-7) << lat;
        }
    }
}
