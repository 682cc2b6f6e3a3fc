// The raster and CoGo pickers over a map view, with a recording application.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "layers/RasterGeoreference.h"
#include "mapview/LayerPickers.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "support/RecordingCore.h"

namespace {

// A raster of a given bound and pixel size that records the world it gets.
class FakeRaster final : public Layer, public RasterGeoreference {
public:
    FakeRaster(const double box[4], int columns, int rows) : w(columns), h(rows)
    {
        type = TypeRasterTif;
        for (int i = 0; i < 4; ++i)
            bound[i] = box[i];
    }
    void TransformPoint(double*, bool) const override { }
    RasterControlPoint* GetControlPoints() override { return points; }
    bool IsCheckPointMode() const override { return false; }
    void SetCheckPointMode(bool) override { }
    RasterControlPoint& GetCheckPoint() override { return points[0]; }
    void SetWorld(double a, double b, double c, double d, double e, double f) override
    {
        const double terms[6] = {a, b, c, d, e, f};
        world.assign(terms, terms + 6);
    }
    void FitWorldToPoints() override { }
    bool SaveWorldFile(const char*, bool) override { return true; }
    float GetPixelValue(int, int) override { return 0; }
    bool GetPixelSize(int& columns, int& rows) const override
    {
        columns = w;
        rows = h;
        return w > 0 && h > 0;
    }
    RasterControlPoint points[3];
    int w, h;
    std::vector<double> world;
};

// Counts the renders and resets the pickers ask for.
class CountingView final : public MapView {
public:
    CountingView(Map* shown) : MapView(shown, nullptr) { }
    bool Render(bool) override { return calls.push_back("render"), true; }
    void Reset(bool, int) override { calls.push_back("reset"); }
    std::vector<std::string> calls;
};

class LayerPickers : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.SetViewSize(400, 300);
        view.SetView(1000, 2000, 1000, false);
        view.Transform().VisibleExtent(extent);
    }
    void TearDown() override { ClearEditLayers(); }
    RecordingCore core;
    Map map;
    CountingView view {&map};
    double extent[4] = {};
};

TEST_F(LayerPickers, RasterOutsideTheViewIsStretchedOverItWhileOrienting)
{
    struct Case {
        const char* what;
        int tool;
        double shift; // the raster's bound moved east by view widths
        int w, h;
        bool placed;
    } cases[] = {
        {"far east while orienting", ToolRasterOrient, 50, 50, 20, true},
        {"overlapping while orienting", ToolRasterOrient, 0.5, 50, 20, false},
        {"far but another tool", ToolPan, 50, 50, 20, false},
        {"far without pixels", ToolRasterOrient, 50, 0, 20, false},
    };
    for (const Case& c : cases) {
        const double dx = (extent[2] - extent[0]) * c.shift;
        const double box[4] = {extent[0] + dx, extent[1], extent[2] + dx, extent[3]};
        FakeRaster raster(box, c.w, c.h);
        core.activeTool = c.tool;
        core.Clear();
        view.calls.clear();
        SelectRasterLayerButton picker(&view);
        EXPECT_TRUE(picker.Choose(&raster)) << c.what;
        EXPECT_EQ(EditLayers().rasterLayer, &raster) << c.what;
        EXPECT_EQ(!raster.world.empty(), c.placed) << c.what;
        if (c.placed) {
            const double expected[6] = {(extent[2] - extent[0]) / c.w, 0, extent[0], 0,
                (extent[1] - extent[3]) / c.h, extent[3]};
            for (int i = 0; i < 6; ++i)
                EXPECT_DOUBLE_EQ(raster.world[i], expected[i]) << c.what << " term " << i;
            EXPECT_EQ(view.calls, (std::vector<std::string> {"render", "reset"})) << c.what;
        } else {
            EXPECT_EQ(view.calls, std::vector<std::string> {"reset"}) << c.what;
        }
        EXPECT_EQ(core.FirstArguments("ShowToolPanel"), std::vector<int> {1}) << c.what;
        EXPECT_EQ(core.FirstArguments("Invoke"), std::vector<int> {16}) << c.what;
        SetRasterLayer(nullptr);
    }
    // A layer that is not a raster clears the current raster.
    LayerVector vector;
    const double box[4] = {0, 0, 1, 1};
    FakeRaster raster(box, 1, 1);
    SetRasterLayer(&raster);
    SelectRasterLayerButton picker(&view);
    EXPECT_TRUE(picker.Choose(&vector));
    EXPECT_EQ(EditLayers().rasterLayer, nullptr);
    // Drawing shows the document's current raster.
    SetRasterLayer(&raster);
    picker.Draw(nullptr);
    EXPECT_EQ(picker.CurrentLayer(), &raster);
}

TEST_F(LayerPickers, CoGoTakesOnlyVectorLayersAndShowsThem)
{
    LayerVector hidden;
    hidden.Visible.SetInt(0);
    const double box[4] = {0, 0, 1, 1};
    FakeRaster raster(box, 10, 10);
    SelectCoGoLayerButton picker;
    EXPECT_STREQ(picker.Title().GetText(), "CoGo");
    EXPECT_FALSE(picker.Choose(&raster));
    EXPECT_EQ(EditLayers().cogoLayer, nullptr);
    EXPECT_EQ(core.Count("Invoke"), 0);
    EXPECT_TRUE(picker.Choose(&hidden));
    EXPECT_EQ(EditLayers().cogoLayer, &hidden);
    EXPECT_EQ(hidden.Visible.GetInt(), 1);
    EXPECT_EQ(core.FirstArguments("Invoke"), (std::vector<int> {29, 16}));
    // Drawing shows the document's current layer, whatever was picked last.
    SetCogoLayer(nullptr);
    picker.Draw(nullptr);
    EXPECT_EQ(picker.CurrentLayer(), nullptr);
}

} // namespace
