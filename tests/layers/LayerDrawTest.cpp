#include "layers/LayerVector.h"

#include "foundation/AppGlobals.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/ViewTransform.h"

#include "AddRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1340;
constexpr int kHeight = 860;

// A white canvas looking at (cx, cy) at 1:scale with 0.2 mm pixels.
struct MapCanvas {
    MapCanvas(double scale, double cx = 5000, double cy = 5000)
    {
        EXPECT_TRUE(canvas.SetSize(kWidth, kHeight));
        canvas.FillRect(0, 0, kWidth, kHeight, 0xFFFFFFFFu);
        canvas.labelMask.Reset(kWidth, kHeight);
        view.pixelSizeMm = 0.2;
        view.SetScreenSize(kWidth, kHeight);
        view.mapCentreX = cx;
        view.mapCentreY = cy;
        view.SetScale(scale, false);
        double extent[4];
        view.GetViewExtent(extent);
        canvas.SetView(&view);
    }
    uint32_t At(int x, int y) const { return canvas.RowPixels(y)[x]; }
    // The screen pixel of a map point.
    uint32_t AtMap(double x, double y) const
    {
        double sx, sy;
        view.MapToScreen(x, y, sx, sy);
        return At(int(sx), int(sy));
    }

    Canvas canvas;
    ViewTransform view;
};

// One opaque black class without outlines or vertices.
void MakeBlackLayer(LayerVector& layer, int geomType)
{
    layer.geomType = geomType;
    layer.OutlineScale.SetReal(0);
    layer.VertexScale.SetReal(0);
    LayerClass* c = layer.AddClass();
    c->FillColor.SetInt(static_cast<int>(0xFF000000u));
    c->Fill.SetInt(3001);
    c->LineColor.SetInt(static_cast<int>(0xFF000000u));
    c->LineSize.SetReal(3);
    c->Line.SetInt(2001);
}

// The build puts the shipped fonts beside the test program.
bool UseShippedFont(Canvas& canvas)
{
    SetAppFolder(GetDefaultAppFolder().GetText());
    return canvas.SetFont(0);
}

int Channel(uint32_t pixel, int shift)
{
    return int((pixel >> shift) & 0xFF);
}

} // namespace

// Masks burnt by gdal_rasterize from the same shapes (make_draw_masks.py).
TEST(LayerDraw, AgreesWithGdalReferenceMasks)
{
    const std::string folder = std::string(RAVOLIN_TEST_DATA) + "/layers/";
    std::ifstream shapes(folder + "draw_shapes.txt");
    ASSERT_TRUE(shapes.good());
    LayerVector areas, lines;
    MakeBlackLayer(areas, 3);
    MakeBlackLayer(lines, 2);
    std::string text;
    while (std::getline(shapes, text))
        AddRecord(text[0] == 'a' ? areas : lines, text.c_str());

    for (int scale : { 1000, 25000, 200000 }) {
        SCOPED_TRACE(scale);
        MapCanvas map(scale);
        const int drawn = areas.Draw(&map.canvas) + lines.Draw(&map.canvas);
        EXPECT_GT(drawn, 0);
        std::ifstream mask(folder + "draw_mask_" + std::to_string(scale) + ".txt");
        ASSERT_TRUE(mask.good());
        std::vector<uint8_t> reference(size_t(kWidth) * kHeight, 0);
        for (int row = 0; row < kHeight && std::getline(mask, text); ++row) {
            std::stringstream runs(text);
            std::string run;
            while (runs >> run) {
                const int start = std::stoi(run.substr(0, run.find('+')));
                const int length = std::stoi(run.substr(run.find('+') + 1));
                for (int x = start; x < start + length && x < kWidth; ++x)
                    reference[size_t(row) * kWidth + x] = 1;
            }
        }
        int64_t both = 0, either = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool ours = Channel(map.At(x, y), 16) < 128;
                const bool theirs = reference[size_t(y) * kWidth + x] != 0;
                both += ours && theirs;
                either += ours || theirs;
            }
        }
        ASSERT_GT(either, 1000);
        EXPECT_GE(double(both) / double(either), 0.99) << both << " of " << either;
    }
}

TEST(LayerDraw, ClassOfEachRecord)
{
    // Three squares side by side; their colours show the class each took.
    auto square = [](double x) {
        return "area:[" + std::to_string(x) + ",4990 " + std::to_string(x + 20) + ",4990 "
            + std::to_string(x + 20) + ",5010 " + std::to_string(x) + ",5010]";
    };
    const uint32_t colours[] = { 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u }; // red, green, blue as stored
    const struct {
        int style;
        const char* values[3];
        int expected[3]; // class per square
    } cases[] = {
        { 7, { "-4", "3", "5" }, { 1, 0, 2 } }, // Modulo: |v mod 3|
        { 4, { "5", "15", "99" }, { 0, 1, 2 } }, // ranges; a value in none takes the last class
        { 1, { "5", "15", "99" }, { 2, 2, 2 } }, // Single: the last class
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        LayerVector layer;
        layer.geomType = 3;
        layer.table.AddField("V", ValueReal, 10, 2, 0, nullptr, false);
        layer.ClassField.SetInt(2);
        layer.Style.SetInt(c.style);
        for (int k = 0; k < 3; ++k) {
            LayerClass* added = layer.AddClass();
            added->FillColor.SetInt(static_cast<int>(colours[k]));
            added->lowerValue = k * 10;
            added->upperValue = k * 10 + 10;
            AddRecord(layer, square(4940 + 40 * k).c_str(), { c.values[k] });
        }
        MapCanvas map(1000);
        EXPECT_EQ(layer.Draw(&map.canvas), 3);
        for (int k = 0; k < 3; ++k) {
            const uint32_t pixel = map.AtMap(4950 + 40 * k, 5000);
            const uint32_t want = colours[c.expected[k]];
            // Stored with red lowest, drawn with red third.
            EXPECT_NEAR(Channel(pixel, 16), int(want & 0xFF), 2) << k;
            EXPECT_NEAR(Channel(pixel, 0), int((want >> 16) & 0xFF), 2) << k;
        }
    }
}

TEST(LayerDraw, SelectionTransparencyAndDeclutter)
{
    LayerVector layer;
    layer.geomType = 1;
    layer.table.AddField("V", ValueInt, 10, 0, 0, nullptr, false);
    layer.ClassField.SetInt(2);
    layer.Style.SetInt(2);
    LayerClass* hidden = layer.AddClass(0xFF0000FFu, 1, 1, nullptr, ValueInt);
    hidden->Visible.SetInt(0);
    LayerClass* red = layer.AddClass(0xFFFF0000u, 2, 2, nullptr, ValueInt);
    LayerClass* blue = layer.AddClass(0xFF0000FFu, 3, 3, nullptr, ValueInt);
    for (LayerClass* c : { hidden, red, blue })
        c->SymbolSize.SetReal(12);
    AddRecord(layer, "point:[4950,5000]", { "1" }); // hidden class, but selected below
    AddRecord(layer, "point:[5000,5000]", { "2" });
    AddRecord(layer, "point:[5000.4,5000]", { "3" }); // under the first symbol: dropped
    AddRecord(layer, "point:[4950,4950]", { "1" }); // hidden class
    layer.table.slots[0].flags |= RecordSelected;

    MapCanvas map(1000);
    EXPECT_EQ(layer.Draw(&map.canvas), 3);
    const uint32_t selected = map.AtMap(4950, 5000);
    EXPECT_NEAR(Channel(selected, 16), 0xFF, 2);
    EXPECT_NEAR(Channel(selected, 8), 0xFF, 2);
    EXPECT_NEAR(Channel(selected, 0), 0x80, 2);
    const uint32_t first = map.AtMap(5000, 5000);
    EXPECT_GT(Channel(first, 16), 200);
    EXPECT_LT(Channel(first, 0), 60);
    EXPECT_EQ(map.AtMap(4950, 4950), 0xFFFFFFFFu);

    // Half transparent black over white: alpha (255 * 127) >> 8 = 126.
    LayerVector area;
    MakeBlackLayer(area, 3);
    area.Transparency.SetReal(50);
    AddRecord(area, "area:[4990,4990 5010,4990 5010,5010 4990,5010]");
    MapCanvas faded(1000);
    EXPECT_EQ(area.Draw(&faded.canvas), 1);
    EXPECT_NEAR(Channel(faded.AtMap(5000, 5000), 8), 255 - 126, 1);

    LayerVector empty;
    MapCanvas blank(1000);
    EXPECT_EQ(empty.Draw(&blank.canvas), 0);
    empty.available = false;
    empty.AddClass();
    EXPECT_EQ(empty.Draw(&blank.canvas), 0);
}

TEST(LayerDraw, LabelsAndSideLengths)
{
    LayerVector layer;
    layer.geomType = 2;
    layer.table.AddField("A", ValueString, 20, 0, 0, nullptr, false);
    layer.table.AddField("B", ValueString, 20, 0, 0, nullptr, false);
    layer.AddClass();
    AddRecord(layer, "line:[4990,5000 5010,5000]", { "first", "second" });
    const struct {
        double scale;
        int label1, label2, label3;
        bool sections;
        std::vector<std::string> texts;
    } cases[] = {
        { 1000, 2, 1, 1, false, { "first" } },
        { 1000, 1, 3, 1, false, { "second" } }, // a set field labels whatever the others hold
        { 1000, 2, 3, 1, false, { "first", "second" } }, // line break: two lines
        { 1000, 1, 1, 1, true, { "20.00" } },
        { 200000, 2, 1, 1, true, {} }, // the label scale limit is strict
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts.size());
        layer.Label1.SetInt(c.label1);
        layer.Label2.SetInt(c.label2);
        layer.Label3.SetInt(c.label3);
        layer.DisplaySectionLength.SetInt(c.sections ? 1 : 0);
        MapCanvas map(c.scale);
        ASSERT_TRUE(UseShippedFont(map.canvas));
        EXPECT_EQ(layer.Draw(&map.canvas), 1);
        std::vector<std::string> texts;
        for (const TextLabel& label : map.canvas.labels)
            texts.push_back(label.text.GetText());
        EXPECT_EQ(texts, c.texts);
        if (texts.size() == 2) {
            EXPECT_EQ(map.canvas.labels[1].y - map.canvas.labels[0].y, map.canvas.labels[0].h + 256);
        }
    }
}

TEST(LayerDraw, LegendAndHostileRecords)
{
    LayerVector layer;
    layer.geomType = 3;
    layer.Name.SetText("Parcels");
    layer.AddClass()->Label.SetText("Forest");
    layer.AddClass()->Label.SetText("Meadow");
    MapCanvas map(1000);
    ASSERT_TRUE(UseShippedFont(map.canvas));
    int y = 100 * 256;
    EXPECT_FALSE(layer.DrawLegend(&map.canvas, 0, &y, 100 * 256 + 10 * 256, 16 * 256, 200 * 256));
    EXPECT_EQ(y, 100 * 256);
    EXPECT_TRUE(layer.DrawLegend(&map.canvas, 0, &y, 400 * 256, 16 * 256, 200 * 256));
    EXPECT_EQ(y, 100 * 256 + 8 * 256 + 3 * 16 * 256);

    LayerVector hostile;
    hostile.geomType = kLayerGeomMulti;
    hostile.table.AddField("T", ValueString, 200000, 0, 0, nullptr, false);
    hostile.AddClass();
    hostile.Label1.SetInt(2);
    hostile.DisplaySectionLength.SetInt(1);
    hostile.VertexScale.SetReal(1e9);
    const std::string big(100000, 'x');
    for (const char* g : { "line:[4990,5000 1e300,5000]", "area:[4990,4990 1e300,-1e300 5010,5010]",
             "point:[5000,5000]", "line:[4990,5000 5010,5000],[]" })
        AddRecord(hostile, g, { big.c_str() });
    AddRecord(hostile, "point:[5001,5001]", { "\xC3\x28\xFF broken" });
    Record record;
    ASSERT_TRUE(hostile.table.Populate(record));
    record.geometry.Init(GeometryLine);
    record.geometry.AddPoint(Point { NAN, 5000, 0 });
    record.geometry.AddPoint(Point { INFINITY, 5000, 0 });
    record.geometry.AddPoint(Point { 5000, 5000, 0 });
    hostile.table.AddRecord(record, WriteLoad);
    for (double scale : { 1000.0, 1e9 }) {
        MapCanvas view(scale);
        ASSERT_TRUE(UseShippedFont(view.canvas));
        hostile.Draw(&view.canvas); // any count, no crash
    }
}

TEST(LayerDraw, LabelAnchorsOfCutLinesAndLongSides)
{
    LayerVector layer;
    layer.geomType = 2;
    layer.table.AddField("A", ValueString, 20, 0, 0, nullptr, false);
    layer.AddClass();
    layer.Label1.SetInt(2);
    // Crosses the right edge of the view (x up to 5134 at 1:1000).
    AddRecord(layer, "line:[4990,5000 5500,5000]", { "cut" });
    MapCanvas map(1000);
    ASSERT_TRUE(UseShippedFont(map.canvas));
    EXPECT_EQ(layer.Draw(&map.canvas), 1);
    ASSERT_EQ(map.canvas.labels.GetCount(), 1);
    const TextLabel& label = map.canvas.labels[0];
    // The visible stretch runs from pixel 620 to the clip margin at 1356.
    EXPECT_NEAR(label.x + label.w / 2, (620 + 1356) / 2 * 256, 256);

    LayerVector sides;
    sides.geomType = 2;
    sides.AddClass();
    sides.DisplaySectionLength.SetInt(1);
    AddRecord(sides, "line:[5000,5000 6234.567,5000]");
    MapCanvas wide(25000);
    ASSERT_TRUE(UseShippedFont(wide.canvas));
    EXPECT_EQ(sides.Draw(&wide.canvas), 1);
    ASSERT_EQ(wide.canvas.labels.GetCount(), 1);
    EXPECT_STREQ(wide.canvas.labels[0].text.GetText(), "1234.57");
}

// A crowded point layer large enough for the index: the rows it skips
// because every pixel they could take is under a symbol must give the same
// count and pixels as reading every row (a class by value reads each one),
// also after rows are moved, deleted, selected and added.
TEST(LayerDraw, CrowdedPointsMatchReadingEveryRow)
{
    LayerVector quick, read;
    for (LayerVector* layer : { &quick, &read }) {
        layer->geomType = 1;
        layer->table.AddField("V", ValueInt, 10, 0, 0, nullptr, false);
        LayerClass* c = layer->AddClass(0xFF2050A0u, 0, 0, nullptr, ValueInt);
        c->Symbol.SetInt(1006);
    }
    read.ClassField.SetInt(2);
    read.Style.SetInt(7); // the class from the value modulo the class count
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) & 0xFFFF) / 65536.0;
    };
    // 6000 points over about 200 x 120 pixels at 1:25000, and a few along
    // the edges of the view.
    for (int k = 0; k < 6000; ++k) {
        char text[96];
        const double x = k % 500 == 0 ? 5000 - 3350 + next() * 3 : 4000 + next() * 1000.0;
        const double y = 4700 + next() * 600.0;
        std::snprintf(text, sizeof text, "point:[%.4f,%.4f]", x, y);
        AddRecord(quick, text, { "0" });
        AddRecord(read, text, { "0" });
    }
    auto same = [&](const char* step) {
        SCOPED_TRACE(step);
        MapCanvas a(25000), b(25000);
        const int drawn = quick.Draw(&a.canvas);
        EXPECT_EQ(drawn, read.Draw(&b.canvas));
        EXPECT_GT(drawn, 5900);
        int differ = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                differ += a.At(x, y) != b.At(x, y);
        EXPECT_EQ(differ, 0);
    };
    same("first draw");
    for (LayerVector* layer : { &quick, &read }) {
        Record record;
        ASSERT_TRUE(layer->table.Populate(record));
        ASSERT_TRUE(layer->table.GetRecord(10, record, false, nullptr));
        record.geometry.Init(GeometryPoint);
        record.geometry.AddPoint(Point { 5200, 5100, 0 });
        ASSERT_TRUE(layer->table.UpdateRecord(10, record, WriteLoad, false));
        ASSERT_TRUE(layer->table.DeleteRecord(0, WriteLoad));
        layer->table.slots[3].flags |= RecordSelected;
        AddRecord(*layer, "point:[4100,4800]", { "0" });
    }
    same("after changes");
}

// Lines and areas whose drawing reads no cell are read without their
// heights and cells: the count and every pixel must be those of reading
// every row whole (a class by value does), for rows inside the view and
// across its edges, of two parts, with an empty part, selected and
// deleted, with outlines and with vertices shown.
TEST(LayerDraw, LinesAndAreasReadWithoutCellsMatchReadingEveryRow)
{
    uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) & 0xFFFF) / 65536.0;
    };
    for (const int kind : { GeometryLine, GeometryArea }) {
        LayerVector plain, read;
        for (LayerVector* layer : { &plain, &read }) {
            layer->geomType = kind;
            layer->table.AddField("V", ValueInt, 10, 0, 0, nullptr, false);
            LayerClass* c = layer->AddClass(0xFF2050A0u, 0, 0, nullptr, ValueInt);
            c->FillColor.SetInt(static_cast<int>(0x8030C060u));
            c->LineColor.SetInt(static_cast<int>(0xFF102040u));
        }
        read.ClassField.SetInt(2);
        read.Style.SetInt(7); // the class from the value modulo the class count
        for (int k = 0; k < 400; ++k) {
            Record record;
            ASSERT_TRUE(plain.table.Populate(record));
            record.geometry.Init(kind);
            // Most rows a few pixels across at 1:25,000, every tenth reaching
            // past the view's edge (the view is 6,700 m wide).
            double x = k % 10 == 0 ? 5000 - 3350 + (next() - 0.5) * 200 : 3000 + next() * 4000;
            double y = 4000 + next() * 2000;
            const int parts = k % 7 == 0 ? 2 : 1;
            for (int p = 0; p < parts; ++p) {
                GeometryPart* part = record.geometry.parts.AddEmpty();
                ASSERT_NE(part, nullptr);
                const int count = k % 13 == 0 && p == 1 ? 0 : 3 + int(next() * 30);
                const double step = k % 3 == 0 ? 2 : 40;
                for (int i = 0; i < count; ++i) {
                    part->Add(Point { x, y, 100 + next() });
                    x += (next() - 0.5) * step;
                    y += (next() - 0.5) * step;
                }
            }
            record.geometry.UpdateBox();
            record.values[0].SetInt(0);
            ASSERT_TRUE(plain.table.AddRecord(record, WriteLoad));
            ASSERT_TRUE(read.table.AddRecord(record, WriteLoad));
        }
        for (LayerVector* layer : { &plain, &read }) {
            ASSERT_TRUE(layer->table.DeleteRecord(5, WriteLoad));
            layer->table.slots[8].flags |= RecordSelected;
        }
        const struct {
            double scale, outlines, vertices;
        } views[] = { { 25000, 50000, 0 }, { 25000, 0, 0 }, { 5000, 50000, 10000 } };
        for (const auto& v : views) {
            SCOPED_TRACE(std::to_string(kind) + " at 1:" + std::to_string(int(v.scale)) + " outlines "
                + std::to_string(int(v.outlines)) + " vertices " + std::to_string(int(v.vertices)));
            for (LayerVector* layer : { &plain, &read }) {
                layer->OutlineScale.SetReal(v.outlines);
                layer->VertexScale.SetReal(v.vertices);
            }
            MapCanvas a(v.scale), b(v.scale);
            const int drawn = plain.Draw(&a.canvas);
            EXPECT_EQ(drawn, read.Draw(&b.canvas));
            EXPECT_GT(drawn, v.scale > 10000 ? 370 : 40);
            int differ = 0, ink = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    differ += a.At(x, y) != b.At(x, y);
                    ink += a.At(x, y) != 0xFFFFFFFFu;
                }
            EXPECT_EQ(differ, 0);
            EXPECT_GT(ink, 1000);
        }
    }
}
