// Bilinear corners, control-point refits and the map view's view of them.
#include "raster/LayerRaster.h"

#include "../support/RecordingCore.h"
#include "coords/Grid.h"
#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "layers/RasterGeoreference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace {

void SetPoint(RasterControlPoint& p, double col, double row, double x, double y)
{
    p.valid = true;
    p.pixel = Point{col, row, 0};
    p.map = Point{x, y, 0};
}

void ExpectMaps(const LayerRaster& layer, const RasterControlPoint& p)
{
    double at[2] = {p.pixel.x, p.pixel.y};
    layer.TransformPoint(at, false);
    EXPECT_NEAR(at[0], p.map.x, 1e-7);
    EXPECT_NEAR(at[1], p.map.y, 1e-7);
}

} // namespace

TEST(Georeference, CornerPointsGiveTheBilinearForm)
{
    LayerRaster tile;
    tile.width = 256;
    tile.height = 256;
    const double bl[2] = {0, 0}, br[2] = {256, 0}, tr[2] = {256, 256}, tl[2] = {0, 256};
    ASSERT_TRUE(tile.SetCornerPoints(bl, br, tr, tl));
    EXPECT_TRUE(tile.bilinear);
    const double geoX[4] = {1, 0, 0, 0}, geoY[4] = {0, -1, 0, 256};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(tile.geoX[k], geoX[k], 1e-12) << k;
        EXPECT_NEAR(tile.geoY[k], geoY[k], 1e-12) << k;
    }

    // A skewed quadrilateral: forward then inverse returns every corner.
    LayerRaster image;
    image.width = 300;
    image.height = 200;
    const double q[4][2] = {{1000, 2000}, {1310, 2015}, {1290, 2230}, {995, 2190}};
    ASSERT_TRUE(image.SetCornerPoints(q[0], q[1], q[2], q[3]));
    const double pixels[4][2] = {{0, 200}, {300, 200}, {300, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
        double p[2] = {pixels[k][0], pixels[k][1]};
        image.TransformPoint(p, false);
        EXPECT_NEAR(p[0], q[k][0], 1e-6);
        EXPECT_NEAR(p[1], q[k][1], 1e-6);
        image.TransformPoint(p, true);
        EXPECT_NEAR(p[0], pixels[k][0], 1e-6);
        EXPECT_NEAR(p[1], pixels[k][1], 1e-6);
    }
    EXPECT_DOUBLE_EQ(image.bound[0], 995);
    EXPECT_DOUBLE_EQ(image.bound[1], 2000);
    EXPECT_DOUBLE_EQ(image.bound[2], 1310);
    EXPECT_DOUBLE_EQ(image.bound[3], 2230);

    // Coinciding corners make the systems singular; a later SetWorld makes
    // the form affine again.
    EXPECT_FALSE(image.SetCornerPoints(q[0], q[0], q[2], q[3]));
    const double nan[2] = {std::nan(""), 0};
    EXPECT_FALSE(image.SetCornerPoints(nan, q[1], q[2], q[3]));
    image.SetWorld(2, 0, 0, 0, -2, 0);
    EXPECT_FALSE(image.bilinear);
    // The relief gain saturates for pixels far below one unit and above 128.
    image.SetWorld(1e-300, 0, 0, 0, -1e-300, 0);
    EXPECT_EQ(image.reliefGain, 128);
    image.SetWorld(500, 0, 0, 0, -500, 0);
    EXPECT_EQ(image.reliefGain, 1);
}

TEST(Georeference, ControlPointsRefitTheWorld)
{
    RecordingCore core;
    LayerRaster layer;
    layer.width = 400;
    layer.height = 300;
    layer.SetWorld(2, 0.5, 100, 0.25, -2, 900);

    // None valid: nothing, not even a redraw.
    layer.FitWorldToPoints();
    EXPECT_EQ(layer.geoX[2], 100);
    EXPECT_EQ(core.Count("ScheduleRedraw"), 0);

    // One point shifts: scale and rotation stay.
    SetPoint(layer.controlPoints[1], 10, 20, 1000, 2000);
    layer.FitWorldToPoints();
    ExpectMaps(layer, layer.controlPoints[1]);
    EXPECT_EQ(layer.geoX[0], 2);
    EXPECT_EQ(layer.geoX[1], 0.5);
    EXPECT_EQ(layer.geoY[0], 0.25);
    EXPECT_EQ(layer.geoY[1], -2);
    EXPECT_EQ(core.Count("ScheduleRedraw"), 1);

    // Two points: a similarity through both, with rows running down.
    SetPoint(layer.controlPoints[0], 0, 0, 5000, 6000);
    SetPoint(layer.controlPoints[1], 100, 0, 5000 + 300 * 0.8, 6000 + 300 * 0.6);
    layer.FitWorldToPoints();
    ExpectMaps(layer, layer.controlPoints[0]);
    ExpectMaps(layer, layer.controlPoints[1]);
    EXPECT_NEAR(layer.geoX[0], 2.4, 1e-12);
    EXPECT_NEAR(layer.geoY[0], 1.8, 1e-12);
    EXPECT_NEAR(layer.geoX[1], 1.8, 1e-12);
    EXPECT_NEAR(layer.geoY[1], -2.4, 1e-12);
    EXPECT_NEAR(layer.pixelWidth, 3, 1e-12);

    // Three points: an affine fit through all of them.
    SetPoint(layer.controlPoints[2], 50, 80, 5100, 5700);
    layer.FitWorldToPoints();
    for (const RasterControlPoint& p : layer.controlPoints)
        ExpectMaps(layer, p);
    EXPECT_EQ(core.Count("ScheduleRedraw"), 3);

    // Degenerate pixels change nothing and do not redraw.
    const double before[3] = {layer.geoX[0], layer.geoX[1], layer.geoX[2]};
    SetPoint(layer.controlPoints[2], 200, 0, 0, 0); // on the line of the first two
    layer.FitWorldToPoints();
    layer.controlPoints[2].valid = false;
    SetPoint(layer.controlPoints[1], 0, 0, 1, 1); // same pixel as the first
    layer.FitWorldToPoints();
    EXPECT_EQ(layer.geoX[0], before[0]);
    EXPECT_EQ(layer.geoX[1], before[1]);
    EXPECT_EQ(layer.geoX[2], before[2]);
    EXPECT_EQ(core.Count("ScheduleRedraw"), 3);
}

TEST(Georeference, MapViewReachesTheRasterThroughItsInterface)
{
    LayerRaster raster;
    Layer plain;
    EXPECT_EQ(AsRasterGeoreference(&plain), nullptr);
    RasterGeoreference* georef = AsRasterGeoreference(&raster);
    ASSERT_NE(georef, nullptr);
    int width = -1, height = -1;
    EXPECT_FALSE(georef->GetPixelSize(width, height)); // no image yet
    raster.width = 10;
    raster.height = 10;
    EXPECT_TRUE(georef->GetPixelSize(width, height));
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 10);
    raster.SetWorld(1, 0, 0, 0, -1, 10);
    double p[2] = {3, 4};
    georef->TransformPoint(p, true);
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(p[1], 6);
    EXPECT_EQ(georef->GetControlPoints(), raster.controlPoints);
    georef->SetCheckPointMode(true);
    EXPECT_TRUE(raster.checkPointMode);
    EXPECT_EQ(&georef->GetCheckPoint(), &raster.checkPoint);
    EXPECT_EQ(georef->GetPixelValue(0, 0), 0); // nothing opened
}

TEST(Georeference, OnlineLayersCutTheChain)
{
    LayerRaster tiles;
    Property own;
    own.DefineInt(ValueInt, 0, "Server", "Server", "Server", nullptr);
    tiles.ChainAfterPalette(&own);
    LayerRaster wms;
    Property other;
    other.DefineInt(ValueInt, 0, "Layers", "Layers", "Layers", nullptr);
    wms.ChainAfterTranColor(&other);
    auto has = [](Layer& layer, const char* key) {
        for (Property* p = layer.GetProperties(); p; p = p->next) {
            if (p->name == key)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(has(tiles, "PseudoPalette"));
    EXPECT_TRUE(has(tiles, "Server"));
    EXPECT_FALSE(has(tiles, "World_A"));
    EXPECT_FALSE(has(tiles, "StretchMode"));
    EXPECT_TRUE(has(wms, "TranColor"));
    EXPECT_TRUE(has(wms, "Layers"));
    EXPECT_FALSE(has(wms, "NoDataValue"));
    EXPECT_FALSE(has(wms, "PseudoPalette"));
}

namespace {

// The map: answers the grid its layers ask for.
class MapWithGrid final : public Layer {
public:
    Grid* GetGrid() override { return &grid; }
    Grid grid;
};

class ReprojectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = ProjectionFolder();
        SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
    }
    void TearDown() override { SetProjectionFolder(saved); }
    String saved;
};

} // namespace

TEST_F(ReprojectTest, WorldFollowsTheMapGridAsCs2csPlacesIt)
{
    MapWithGrid map;
    GridItem utm33;
    ASSERT_TRUE(Grid::FindById(132633, utm33));
    ASSERT_TRUE(map.grid.SetGridItem(utm33));
    LayerRaster layer;
    layer.parent = &map;
    layer.width = 1000;
    layer.height = 800;
    layer.SetWorld(30, 0, 500000, 0, -30, 5300000);
    layer.WorldOrig.SetText("30;0;0;-30;500015;5299985");

    // No source grid, or one the catalogue lacks: nothing moves.
    for (int id : {0, 987654}) {
        layer.GridOrig.SetInt(id);
        layer.ReprojectWorld();
        EXPECT_EQ(layer.geoX[2], 500000);
        EXPECT_EQ(layer.World_C.GetReal(), 0);
    }

    layer.GridOrig.SetInt(132634);
    layer.ReprojectWorld();
    std::ifstream corners(RAVOLIN_TEST_DATA "/raster/reproject/corners.txt");
    double col, row, east, north;
    int checked = 0;
    while (corners >> col >> row >> east >> north) {
        double p[2] = {col, row};
        layer.TransformPoint(p, false);
        // The affine form is fitted at the first pixel; across 30 km the
        // two zones' curvature parts from it by some metres.
        const double tolerance = col == 0 && row == 0 ? 0.01 : 10.0;
        EXPECT_NEAR(p[0], east, tolerance) << col << " " << row;
        EXPECT_NEAR(p[1], north, tolerance) << col << " " << row;
        ++checked;
    }
    EXPECT_EQ(checked, 4);
    EXPECT_NEAR(layer.pixelWidth, 30, 0.3); // the two zones scale within 1 %
    EXPECT_DOUBLE_EQ(layer.World_C.GetReal(), layer.geoX[2] + (layer.geoX[0] + layer.geoX[1]) / 2);
    EXPECT_DOUBLE_EQ(layer.World_F.GetReal(), layer.geoY[2] + (layer.geoY[0] + layer.geoY[1]) / 2);
    // WorldOrig stays the image's own georeference.
    EXPECT_STREQ(layer.WorldOrig.GetText(), "30;0;0;-30;500015;5299985");
}
