#include "layers/Map.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "support/RecordingCore.h"
#include "support/ShapeOf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MeasureTest : ::testing::Test {
    RecordingCore core;
    Map map;
    MapView mapView { &map, nullptr };
    String out;

    void SetUp() override
    {
        map.projection.grid.projectionType = ProjNone;
        SettingsData::Get().attributes.LengthUnit.SetInt(0);
        SettingsData::Get().attributes.AreaUnit.SetInt(20);
    }
    void TearDown() override { SettingsData::Get().attributes.AreaUnit.SetInt(20); }
    std::string Text(const Geometry& g)
    {
        mapView.GetMeasureText(out, g);
        return out.GetText();
    }
    std::string Rows(const Geometry& g)
    {
        mapView.GetMeasureRows(out, g);
        return out.GetText();
    }
};

TEST_F(MeasureTest, MeasureTextGrowsWithThePoints)
{
    Geometry g = ShapeOf(GeometryArea, { { 0, 0, 0 }, { 0, 100, 0 } });
    EXPECT_EQ(Text(g), "Length: 100.00 m\nAzimuth: 0.0000 \xC2\xB0");
    g.AddPoint(Point { 100, 100, 0 });
    EXPECT_EQ(
        Text(g), "Length: 200.00 m\nPerim: 341.42 m\nArea: 5 000.00 m\xC2\xB2\nAzimuth: 90.0000 \xC2\xB0");
    EXPECT_EQ(Rows(g), "Area: 5 000.00 m\xC2\xB2 Perim: 341.42 m");
    SettingsData::Get().attributes.AreaUnit.SetInt(24);
    Geometry square = ShapeOf(GeometryArea, { { 0, 0, 0 }, { 0, 100, 0 }, { 100, 100, 0 }, { 100, 0, 0 } });
    EXPECT_EQ(Rows(square), "Area: 1.00 ha Perim: 400.00 m");
}

TEST_F(MeasureTest, PointsShowCoordinates)
{
    Geometry one = ShapeOf(GeometryPoint, { { 19.5, 47.25, 0 } });
    map.projection.grid.projectionType = ProjGeographic;
    EXPECT_EQ(Text(one), "Lon: 19.50000000\nLat: 47.25000000");
    EXPECT_EQ(Rows(one), "Lon: 19.500000 Lat: 47.250000");
    // Projected: east, north and the position on WGS84.
    map.projection.SetDefault();
    Geometry east = ShapeOf(GeometryPoint, { { 0, 0, 0 } });
    EXPECT_EQ(Text(east), "East: 0.00\nNorth: 0.00\nLon: 0.00000000\nLat: 0.00000000");
    // One degree of longitude on the sphere of radius 6378137 m.
    Geometry degree = ShapeOf(GeometryPoint, { { 111319.49079327357, 0, 0 } });
    EXPECT_EQ(Text(degree), "East: 111 319.49\nNorth: 0.00\nLon: 1.00000000\nLat: 0.00000000");
}

TEST_F(MeasureTest, TooFewPointsGiveNothing)
{
    out.Set("old");
    EXPECT_EQ(Rows(ShapeOf(GeometryLine, { { 1, 1, 0 } })), "");
    EXPECT_EQ(Text(ShapeOf(GeometryLine, {})), "");
    EXPECT_EQ(Rows(ShapeOf(GeometryLine, { { 0, 0, 0 }, { 3, 4, 0 } })), "Length: 5.00 m");
}

} // namespace
