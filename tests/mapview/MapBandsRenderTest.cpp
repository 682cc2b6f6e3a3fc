// The map image drawn with its paths in bands of rows against the same map
// drawn path by path: the same pixels for every band count.
#include "mapview/MapView.h"

#include "foundation/AppGlobals.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kBandMapWidth = 400;
constexpr int kBandMapHeight = 300;

struct BandLayerPlan {
    int geomType;
    int count;
    uint32_t colour;
    int line;        // class Line
    double lineSize; // points
    int fill;        // class Fill
    bool labels;
    bool vertices;
    bool classed; // by the name's text: one class per a few names, one a number
};

// Parcels with pattern and solid fills under outlines (cased, too), thin
// dashed and thick arrowed lines (their vertices drawn, which draws what is
// recorded before each) with some points among them, and symbols; records
// spill over the image's edges, and the parcels are labelled. The large
// point layers (one classed by the name's text, whose rows are all read;
// one whose hidden rows are skipped by their boxes) have enough rows in
// view to be read ahead on helper threads at the automatic band count,
// their symbols overlapping so that which one stands hangs on row order.
const BandLayerPlan kBandLayers[] = {
    {GeometryPoint, 300, 0xFFC02020u, 2001, 1, 3001, false, false, false},
    {GeometryLine, 60, 0xFF208040u, 2022, 12, 3000, false, true, false},
    {GeometryLine, 150, 0xFF2080E0u, 2003, 2, 3000, false, false, true},
    {GeometryArea, 200, 0xFF60C060u, 2020, 1.5, 3001, false, false, true},
    {GeometryArea, 200, 0xFF806040u, 2001, 0.5, 3007, true, false, false},
    {GeometryPoint, 9000, 0xFF4020C0u, 2001, 1, 3001, false, false, true},
    {GeometryPoint, 9000, 0xFF20A0A0u, 2001, 1, 3000, false, false, false},
};

LayerVector* MakeBandLayer(const BandLayerPlan& plan, unsigned seed)
{
    auto* layer = new LayerVector;
    layer->geomType = plan.geomType;
    layer->table.AddField("Name", ValueString, 20, 0, 0, nullptr, false);
    const char* const names[] = {"P3", "P17", "P40", nullptr};
    for (int k = 0; k < (plan.classed ? 4 : 1); ++k) {
        const uint32_t colour = plan.colour ^ (uint32_t(k) * 0x00302010u);
        const int valueType = !plan.classed ? 0 : (names[k] ? ValueString : ValueInt);
        LayerClass* c = layer->AddClass(colour, 0, 0, plan.classed ? names[k] : nullptr, valueType);
        if (valueType == ValueInt)
            c->Value.SetInt(12);
        c->Symbol.SetInt(1006);
        c->SymbolSize.SetReal(9);
        c->Line.SetInt(plan.line);
        c->LineSize.SetReal(plan.lineSize + k);
        c->LineColor.SetInt(int(colour ^ 0x00FFFFFFu));
        c->Fill.SetInt(plan.fill);
    }
    if (plan.classed) {
        layer->Style.SetInt(2);
        layer->ClassField.SetInt(2);
    }
    layer->OutlineScale.SetReal(1e9);
    if (plan.vertices)
        layer->VertexScale.SetReal(1e9);
    if (plan.labels) {
        layer->Label1.SetInt(2);
        layer->LabelSize.SetReal(8);
    }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Record record;
    layer->table.Populate(record);
    for (int k = 0; k < plan.count; ++k) {
        double x = -100 + u(rng) * 1000, y = -100 + u(rng) * 800;
        // A few points among the lines: their symbols keep the row order.
        const int type = plan.geomType == GeometryLine && k % 10 == 3 ? GeometryPoint : plan.geomType;
        record.geometry.Init(type);
        if (type == GeometryPoint) {
            record.geometry.AddPoint(Point{x, y, 0});
        } else if (type == GeometryArea) {
            const double w = 5 + u(rng) * 120, h = 5 + u(rng) * 160;
            for (const Point& p : {Point{x, y, 0}, Point{x + w, y, 0}, Point{x + w, y + h, 0},
                     Point{x + w / 2, y + h * 1.3, 0}, Point{x, y + h, 0}})
                record.geometry.AddPoint(p);
        } else {
            for (int i = 0; i < 12; ++i) {
                record.geometry.AddPoint(Point{x, y, 0});
                x += (u(rng) - 0.5) * 160;
                y += (u(rng) - 0.3) * 120;
            }
        }
        char name[16];
        std::snprintf(name, sizeof name, "P%d", k);
        record.SetText(0, name);
        layer->table.AddRecord(record, WriteLoad);
    }
    return layer;
}

struct MapBandsRender : ::testing::Test {
    RecordingCore core;
    Map map;
    std::unique_ptr<MapView> view;

    void SetUp() override
    {
        SetAppFolder(GetDefaultAppFolder().GetText());
        map.projection.grid.projectionType = ProjNone;
        unsigned seed = 7;
        for (const BandLayerPlan& plan : kBandLayers)
            map.Append(MakeBandLayer(plan, seed++));
        view = std::make_unique<MapView>(&map, nullptr);
        view->SetViewSize(kBandMapWidth, kBandMapHeight);
        double box[4] = {0, 0, 800, 600};
        view->ZoomToWindow(box, false);
    }
    void TearDown() override { Canvas::SetBandCount(0); }

    static std::vector<uint32_t> Pixels(const Canvas& c)
    {
        std::vector<uint32_t> out(size_t(c.width) * size_t(c.height));
        std::memcpy(out.data(), c.pixels, out.size() * 4);
        return out;
    }
    // The map image as the view renders it.
    std::vector<uint32_t> Rendered(int bands)
    {
        Canvas::SetBandCount(bands);
        EXPECT_TRUE(view->RenderImage(false));
        return Pixels(view->OwnCanvas());
    }
    // The layers alone through a clip whose origin is moved.
    std::vector<uint32_t> Clipped(int bands)
    {
        Canvas::SetBandCount(bands);
        Canvas c;
        EXPECT_TRUE(c.SetSize(kBandMapWidth, kBandMapHeight));
        c.SetView(&view->Transform());
        c.FillRect(0, 0, kBandMapWidth, kBandMapHeight, 0xFFFFFFFF);
        EXPECT_TRUE(c.PushClip(37, 51, 250, 170));
        map.Draw(&c);
        c.PopClip();
        return Pixels(c);
    }
    static int FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            if (a[i] != b[i])
                return int(i);
        }
        return a.size() == b.size() ? -1 : int(std::min(a.size(), b.size()));
    }
};

TEST_F(MapBandsRender, BandedImageEqualsSerialImage)
{
    const std::vector<uint32_t> serial = Rendered(-1);
    const std::vector<uint32_t> serialClipped = Clipped(-1);
    int white = 0;
    for (uint32_t p : serial)
        white += p == 0xFFFFFFFFu;
    ASSERT_LT(white, int(serial.size()) / 2); // the scene covers the image
    ASSERT_NE(FirstDifference(serial, serialClipped), -1);
    for (int bands : {1, 2, 3, 7}) {
        SCOPED_TRACE("bands " + std::to_string(bands));
        EXPECT_EQ(FirstDifference(Rendered(bands), serial), -1);
        EXPECT_EQ(FirstDifference(Clipped(bands), serialClipped), -1);
    }
    // As many bands as the CPUs allow.
    EXPECT_EQ(FirstDifference(Rendered(0), serial), -1);
}

} // namespace
