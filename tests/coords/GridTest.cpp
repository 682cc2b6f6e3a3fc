// The coordinate system object: construction, ellipsoid and shift rules,
// projection parameters, type texts, catalogue records and built-in systems.
#include "coords/Grid.h"
#include "coords/GridItem.h"
#include "foundation/Point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr double DegToRad = 0.017453292519943295;

std::string Text(const String& s)
{
    return s.GetText();
}

} // namespace

TEST(Grid, NewGridIsWgs84Geographic)
{
    Grid g;
    EXPECT_EQ(g.projectionType, 100);
    EXPECT_FALSE(g.IsEmpty());
    EXPECT_EQ(g.a, 6378137);
    EXPECT_DOUBLE_EQ(g.f, 1 / 298.257223563);
    EXPECT_DOUBLE_EQ(g.b, 6378137 - 6378137 / 298.257223563);
    EXPECT_DOUBLE_EQ(g.e2, 2 * g.f - g.f * g.f);
    EXPECT_DOUBLE_EQ(g.e, std::sqrt(g.e2));
    EXPECT_DOUBLE_EQ(g.e8, g.e2 * g.e2 * g.e2 * g.e2);
    EXPECT_DOUBLE_EQ(g.ep2, (g.a * g.a - g.b * g.b) / (g.b * g.b));
    EXPECT_EQ(g.shiftKind, 0);
    EXPECT_EQ(g.k0, 1);
    EXPECT_EQ(g.unitScale, 1);
    EXPECT_EQ(g.vertScale, 1);
    EXPECT_TRUE(g.stale);
    EXPECT_EQ(g.gridId, 0);
    EXPECT_EQ(g.westBound, 0);
}

TEST(Grid, BrokenEllipsoidBecomesWgs84WithoutShift)
{
    struct Case {
        double a, invF;
    } cases[] = {{0, 300}, {-5, 300}, {6378137, -1}, {NAN, 298}, {6378000, NAN}};
    for (const Case& c : cases) {
        Grid g;
        g.SetEllipsoid(c.a, c.invF, 1, 2, 3, 4, 5, 6, 7);
        EXPECT_EQ(g.a, 6378137) << c.a << " " << c.invF;
        EXPECT_DOUBLE_EQ(g.f, 1 / 298.257223563);
        EXPECT_EQ(g.shiftKind, 0);
        EXPECT_EQ(g.dx, 0);
        EXPECT_EQ(g.rz, 0);
        EXPECT_EQ(g.ds, 0);
    }
}

TEST(Grid, ZeroInverseFlatteningIsASphere)
{
    Grid g;
    g.SetEllipsoid(6371000, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(g.f, 0);
    EXPECT_EQ(g.b, g.a);
    EXPECT_EQ(g.e, 0);
    EXPECT_EQ(g.ep, 0);
}

TEST(Grid, ShiftKindFollowsTheParameters)
{
    struct Case {
        double dx, rz, ppm;
        int kind;
    } cases[] = {
        {0, 0, 1, 2},   // HARN selector
        {0, 0, 2, 3},   // NADCON selector
        {0, 0, 3, 0},   // a lone scale is no shift
        {0, 0, 0, 0},
        {0.5, 0, 1, 1}, // any translation makes it seven parameters
        {0, -0.1, 2, 1},
    };
    for (const Case& c : cases) {
        Grid g;
        g.SetEllipsoid(6377397.155, 299.1528128, c.dx, 0, 0, 0, 0, c.rz, c.ppm);
        EXPECT_EQ(g.shiftKind, c.kind) << c.dx << " " << c.rz << " " << c.ppm;
    }
    Grid g;
    g.SetEllipsoid(6377397.155, 299.1528128, 1, 2, 3, 4.908, 4.488, -12.423, 17.113);
    EXPECT_DOUBLE_EQ(g.rx, 4.908 * 4.84813681109536e-6);
    EXPECT_DOUBLE_EQ(g.rz, -12.423 * 4.84813681109536e-6);
    EXPECT_DOUBLE_EQ(g.ds, 17.113e-6);
}

TEST(Grid, SetProjectionStoresRadiansAndGuardsScales)
{
    Grid g;
    g.SetProjection(400, 19.5, 44, 48, 46, 0.9999, 1000, 2000, 0.3048, 2);
    g.stale = false;
    g.SetProjection(301, 15, 0, 0, 0, 0, 500000, 0, 0, -1);
    EXPECT_TRUE(g.stale);
    EXPECT_EQ(g.projectionType, 301);
    EXPECT_EQ(g.k0, 1);
    EXPECT_EQ(g.unitScale, 0.3048);
    EXPECT_EQ(g.vertScale, 2);
    EXPECT_EQ(g.lon0, 15 * DegToRad);
    EXPECT_EQ(g.lat1, 0);
    EXPECT_EQ(g.falseEasting, 500000);
}

TEST(Grid, TypeTexts)
{
    EXPECT_EQ(Grid::TypeFromText("tm"), 301);
    EXPECT_EQ(Grid::TypeFromText("GA"), 301);
    EXPECT_EQ(Grid::TypeFromText("kcrt_cz"), 403);
    EXPECT_EQ(Grid::TypeFromText("XY"), 0);
    EXPECT_EQ(Grid::TypeFromText(""), 0);
    EXPECT_EQ(Grid::TypeFromText(nullptr), 0);
    EXPECT_EQ(Text(Grid::TypeToText(301)), "TM");
    EXPECT_EQ(Text(Grid::TypeToText(102)), "");
    EXPECT_EQ(Text(Grid::TypeToText(0)), "");
    EXPECT_EQ(Text(Grid::TypeToText(203)), "");
    for (int code : {100, 200, 300, 301, 302, 303, 304, 400, 401, 402, 403, 500, 501, 502, 503, 510, 511, 512, 513,
             514, 600, 601, 602, 603, 604}) {
        String text = Grid::TypeToText(code);
        EXPECT_FALSE(text.IsEmpty()) << code;
        EXPECT_EQ(Grid::TypeFromText(text.GetText()), code) << text.GetText();
    }
}

TEST(Grid, CatalogueRecordRoundTrip)
{
    GridItem in;
    in.gridId = 3816;
    in.epsgCode = 23700;
    in.epsgCode2 = 7;
    in.region.Set("Europe - Central");
    in.country.Set("Hungary");
    in.gridName.Set("EOV");
    in.type.Set("ga");
    in.lon0 = 19.04857178;
    in.lat0 = 47.1;
    in.lat1 = 1.5;
    in.lat2 = -2.5;
    in.gridScale = 0;
    in.falseEasting = 650000;
    in.falseNorthing = 200000;
    in.datumName.Set("HD72");
    in.semiMajorAxis = 6378160;
    in.invFlattening = 298.247167427;
    in.deltaX = 52.684;
    in.deltaY = -71.194;
    in.deltaZ = -13.975;
    in.rotX = -0.312;
    in.rotY = -0.1063;
    in.rotZ = -0.3729;
    in.datumScale = 1.0191;
    in.southBoundLat = 45.74;
    in.northBoundLat = 48.58;
    in.westBoundLon = 16.11;
    in.eastBoundLon = 22.9;
    in.ellipsoidName.Set("GRS 67");
    in.typeOld.Set("HE");
    in.unitScale = -1;
    in.vertScale = 0;
    in.ddx = 1;
    in.dds = 2;
    in.proj4.Set("+proj=somerc");

    Grid g;
    ASSERT_TRUE(g.SetGridItem(in));
    EXPECT_EQ(g.projectionType, 301);
    EXPECT_EQ(g.shiftKind, 1);
    EXPECT_TRUE(g.stale);

    GridItem out;
    out.ellipsoidName.Set("left over");
    out.ddz = 9;
    ASSERT_TRUE(g.GetGridItem(out));
    EXPECT_EQ(out.gridId, 3816);
    EXPECT_EQ(out.epsgCode, 23700);
    EXPECT_EQ(out.epsgCode2, 7);
    EXPECT_EQ(Text(out.region), "Europe - Central");
    EXPECT_EQ(Text(out.country), "Hungary");
    EXPECT_EQ(Text(out.gridName), "EOV");
    EXPECT_EQ(Text(out.datumName), "HD72");
    EXPECT_EQ(Text(out.proj4), "+proj=somerc");
    EXPECT_EQ(Text(out.type), "TM");
    EXPECT_EQ(Text(out.ellipsoidName), "");
    EXPECT_EQ(Text(out.typeOld), "");
    EXPECT_EQ(out.ddx, 0);
    EXPECT_EQ(out.ddz, 0);
    EXPECT_EQ(out.dds, 0);
    EXPECT_EQ(out.gridScale, 1);
    EXPECT_EQ(out.unitScale, 1);
    EXPECT_EQ(out.vertScale, 1);
    const double same[][2] = {{out.lon0, in.lon0}, {out.lat0, in.lat0}, {out.lat1, in.lat1}, {out.lat2, in.lat2},
        {out.falseEasting, in.falseEasting}, {out.falseNorthing, in.falseNorthing},
        {out.semiMajorAxis, in.semiMajorAxis}, {out.invFlattening, in.invFlattening}, {out.deltaX, in.deltaX},
        {out.deltaY, in.deltaY}, {out.deltaZ, in.deltaZ}, {out.rotX, in.rotX}, {out.rotY, in.rotY},
        {out.rotZ, in.rotZ}, {out.datumScale, in.datumScale}, {out.southBoundLat, in.southBoundLat},
        {out.northBoundLat, in.northBoundLat}, {out.westBoundLon, in.westBoundLon},
        {out.eastBoundLon, in.eastBoundLon}};
    for (const auto& pair : same)
        EXPECT_NEAR(pair[0], pair[1], 1e-12 * std::fabs(pair[1]) + 1e-15);
}

TEST(Grid, CatalogueRecordWithBadValues)
{
    GridItem in;
    in.type.Set("nonsense");
    in.semiMajorAxis = 0;
    in.invFlattening = 300;
    in.deltaX = 100;
    Grid g;
    g.SetGridItem(in);
    EXPECT_TRUE(g.IsEmpty());
    EXPECT_EQ(g.a, 6378137);
    EXPECT_EQ(g.shiftKind, 0);
    Point p{0.3, 0.8, 0};
    EXPECT_EQ(g.Tran(p, false), 0);
    EXPECT_EQ(p.x, 0.3);

    GridItem sphere;
    sphere.type.Set("WM");
    sphere.semiMajorAxis = 6371000;
    sphere.invFlattening = 0;
    g.SetGridItem(sphere);
    GridItem out;
    g.GetGridItem(out);
    EXPECT_EQ(out.invFlattening, 0);
    EXPECT_EQ(Text(out.type), "WM");
}

TEST(Grid, Name)
{
    Grid g;
    String name;
    g.GetName(name);
    EXPECT_EQ(Text(name), " - ");
    g.gridName.Set("EOV");
    g.datumName.Set("HD72");
    g.GetName(name);
    EXPECT_EQ(Text(name), "EOV - HD72");
}

TEST(Grid, ResetEmptiesNumbersAndKeepsTexts)
{
    Grid g;
    g.gridId = 12;
    g.gridName.Set("UTM 33N");
    g.correctionFile.Set("grid.grd");
    g.northBound = 84;
    g.SetProjection(301, 15, 0, 0, 0, 0.9996, 500000, 0, 0.3048, 2);
    g.stale = false;
    g.Reset();
    EXPECT_TRUE(g.IsEmpty());
    EXPECT_TRUE(g.stale);
    EXPECT_EQ(g.gridId, 0);
    EXPECT_EQ(g.a, 0);
    EXPECT_EQ(g.k0, 0);
    EXPECT_EQ(g.lon0, 0);
    EXPECT_EQ(g.falseEasting, 0);
    EXPECT_EQ(g.northBound, 0);
    EXPECT_EQ(g.unitScale, 1);
    EXPECT_EQ(g.vertScale, 1);
    EXPECT_EQ(Text(g.gridName), "UTM 33N");
    EXPECT_EQ(Text(g.correctionFile), "");
}

TEST(Grid, BuiltInSystems)
{
    Grid g;
    g.gridId = 5;
    g.gridName.Set("kept");
    g.westBound = 3;
    g.SetProjection(100, 1, 2, 3, 4, 5, 6, 7, 0.5, 0.25);
    g.SetBuiltIn(601);
    EXPECT_EQ(g.projectionType, 200);
    EXPECT_EQ(g.a, 6378245);
    EXPECT_DOUBLE_EQ(g.f, 1 / 298.3);
    EXPECT_EQ(g.shiftKind, 1);
    EXPECT_EQ(g.dy, -121);
    EXPECT_EQ(g.lat1, 0);
    EXPECT_EQ(g.k0, 0.99975);
    EXPECT_EQ(g.unitScale, 1);
    EXPECT_EQ(g.vertScale, 1);
    EXPECT_EQ(g.gridId, 5);
    EXPECT_EQ(Text(g.gridName), "kept");
    EXPECT_EQ(g.westBound, 3);

    g.SetBuiltIn(600);
    EXPECT_EQ(g.projectionType, 302);
    EXPECT_EQ(g.lat1, 90 * DegToRad);
    EXPECT_EQ(g.lat2, 90 * DegToRad);
    EXPECT_DOUBLE_EQ(g.ds, 1.0191e-6);
    EXPECT_EQ(g.falseEasting, 650000);

    g.SetBuiltIn(604);
    EXPECT_EQ(g.projectionType, 301);
    EXPECT_EQ(g.k0, 1.000035);
    EXPECT_EQ(g.lat0, 53.5 * DegToRad);

    g.stale = false;
    g.SetBuiltIn(605);
    EXPECT_EQ(g.projectionType, 301);
    EXPECT_FALSE(g.stale);
}

// The cached constants must follow every change of the projection.
TEST(Grid, ChangingTheProjectionRefreshesTheConstants)
{
    Grid g;
    g.SetProjection(301, 15, 0, 0, 0, 0.9996, 500000, 0, 1, 1);
    Point p{15 * DegToRad, 0, 0};
    ASSERT_EQ(g.Tran(p, false), 1);
    EXPECT_NEAR(p.x, 500000, 1e-9);
    EXPECT_FALSE(g.stale);

    g.SetProjection(301, 21, 40, 0, 0, 0.9996, 500000, 0, 1, 1);
    Point q{21 * DegToRad, 40 * DegToRad, 0};
    ASSERT_EQ(g.Tran(q, false), 1);
    EXPECT_NEAR(q.x, 500000, 1e-9);
    EXPECT_NEAR(q.y, 0, 1e-9);

    g.SetBuiltIn(601);
    Point r{25 * DegToRad, 46 * DegToRad, 0};
    ASSERT_EQ(g.Tran(r, false), 1);
    EXPECT_NEAR(r.x, 500000, 1e-6);
    EXPECT_NEAR(r.y, 500000, 1e-6);
}
