// The raster and CoGo pickers against a recording map document, map view
// and application.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RecordingCore.h"
#include "ui/widgets/LayerPickers.h"

namespace {

struct FakeLayer {
    bool raster;
    double bound[4];
    int w, h;
    int visible = 0;
    double world[6] = {};
    bool placed = false;
};

Layer* AsLayer(FakeLayer& f)
{
    return reinterpret_cast<Layer*>(&f);
}
FakeLayer& Fake(const Layer* l)
{
    return *reinterpret_cast<FakeLayer*>(const_cast<Layer*>(l));
}

class FakeDocument final : public MapDocumentAccess {
public:
    Layer* GetCurrentLayer(Current which) override { return current[which]; }
    void SetCurrentLayer(Current which, Layer* layer) override { current[which] = layer; }
    bool IsRaster(const Layer* l) override { return Fake(l).raster; }
    bool IsVector(const Layer* l) override { return !Fake(l).raster; }
    bool GetBound(const Layer* l, double box[4]) override
    {
        for (int i = 0; i < 4; ++i)
            box[i] = Fake(l).bound[i];
        return true;
    }
    bool GetRasterSize(const Layer* l, int& w, int& h) override
    {
        w = Fake(l).w;
        h = Fake(l).h;
        return true;
    }
    bool SetRasterWorld(Layer* l, const double world[6]) override
    {
        for (int i = 0; i < 6; ++i)
            Fake(l).world[i] = world[i];
        Fake(l).placed = true;
        return true;
    }
    Layer* current[2] = {};
};

class FakeTree final : public LayerTree {
public:
    void SetFlag(Layer* l, Flag flag, int v) override
    {
        if (flag == Visible)
            Fake(l).visible = v;
    }
};

class FakeView final : public PickerMapView {
public:
    bool GetViewExtent(double box[4]) override
    {
        const double v[4] = {100, 200, 300, 400};
        for (int i = 0; i < 4; ++i)
            box[i] = v[i];
        return true;
    }
    void Render() override { calls.push_back("render"); }
    void Reset() override { calls.push_back("reset"); }
    std::vector<std::string> calls;
};

class LayerPickers : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMapDocumentAccess(&doc);
        SetLayerTree(&tree);
    }
    void TearDown() override
    {
        SetMapDocumentAccess(nullptr);
        SetLayerTree(nullptr);
    }
    RecordingCore core;
    FakeDocument doc;
    FakeTree tree;
    FakeView view;
};

TEST_F(LayerPickers, RasterOutsideTheViewIsStretchedOverItWhileOrienting)
{
    struct Case {
        const char* what;
        int tool;
        double bound[4];
        int w, h;
        bool placed;
    } cases[] = {
        {"far east while orienting", 61, {1000, 200, 1100, 300}, 50, 20, true},
        {"overlapping while orienting", 61, {250, 350, 500, 600}, 50, 20, false},
        {"far but another tool", 5, {1000, 200, 1100, 300}, 50, 20, false},
        {"far without pixels", 61, {1000, 200, 1100, 300}, 0, 20, false},
    };
    for (const Case& c : cases) {
        FakeLayer raster {true, {c.bound[0], c.bound[1], c.bound[2], c.bound[3]}, c.w, c.h};
        core.activeTool = c.tool;
        core.Clear();
        view.calls.clear();
        SelectRasterLayerButton picker(&view);
        picker.currentLayer = AsLayer(raster);
        EXPECT_TRUE(picker.Change()) << c.what;
        EXPECT_EQ(doc.current[MapDocumentAccess::RasterLayer], AsLayer(raster)) << c.what;
        EXPECT_EQ(raster.placed, c.placed) << c.what;
        if (c.placed) {
            const double expected[6] = {200.0 / 50, 0, 100, 0, -200.0 / 20, 400};
            for (int i = 0; i < 6; ++i)
                EXPECT_DOUBLE_EQ(raster.world[i], expected[i]) << c.what << " term " << i;
            EXPECT_EQ(view.calls, (std::vector<std::string> {"render", "reset"})) << c.what;
        } else {
            EXPECT_EQ(view.calls, std::vector<std::string> {"reset"}) << c.what;
        }
        EXPECT_EQ(core.FirstArguments("ShowToolPanel"), std::vector<int> {1}) << c.what;
        EXPECT_EQ(core.FirstArguments("Invoke"), std::vector<int> {16}) << c.what;
    }
    // A layer that is not a raster clears the current raster.
    FakeLayer vector {false, {0, 0, 1, 1}, 0, 0};
    SelectRasterLayerButton picker(&view);
    picker.currentLayer = AsLayer(vector);
    EXPECT_TRUE(picker.Change());
    EXPECT_EQ(doc.current[MapDocumentAccess::RasterLayer], nullptr);
}

TEST_F(LayerPickers, CoGoTakesOnlyVectorLayersAndShowsThem)
{
    FakeLayer hidden {false, {0, 0, 1, 1}, 0, 0};
    FakeLayer raster {true, {0, 0, 1, 1}, 10, 10};
    SelectCoGoLayerButton picker;
    EXPECT_STREQ(picker.title.GetText(), "CoGo");
    picker.currentLayer = AsLayer(raster);
    EXPECT_FALSE(picker.Change());
    EXPECT_EQ(doc.current[MapDocumentAccess::CoGoLayer], nullptr);
    EXPECT_EQ(core.Count("Invoke"), 0);
    picker.currentLayer = AsLayer(hidden);
    EXPECT_TRUE(picker.Change());
    EXPECT_EQ(doc.current[MapDocumentAccess::CoGoLayer], AsLayer(hidden));
    EXPECT_EQ(hidden.visible, 1);
    EXPECT_EQ(core.FirstArguments("Invoke"), (std::vector<int> {29, 16}));
    // Drawing shows the document's current layer, whatever was picked last.
    doc.current[MapDocumentAccess::CoGoLayer] = nullptr;
    picker.Draw(nullptr);
    EXPECT_EQ(picker.currentLayer, nullptr);
}

} // namespace
