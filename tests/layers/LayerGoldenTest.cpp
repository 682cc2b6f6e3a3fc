#include "layers/LayerVector.h"

#include "foundation/AppGlobals.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/ViewTransform.h"

#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string CompareGolden(const Canvas& canvas, const std::string& name)
{
    return CompareGoldenImage(canvas, std::string(RAVOLIN_TEST_DATA) + "/layers/" + name + ".img");
}

} // namespace

// Point symbols with their field labels, and the legend of an area layer.
TEST(LayerGolden, SymbolsLabelsAndLegend)
{
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(320, 200));
    canvas.FillRect(0, 0, 320, 200, 0xFFFFFFFFu);
    canvas.labelMask.Reset(320, 200);
    SetAppFolder(GetDefaultAppFolder().GetText());
    ASSERT_TRUE(canvas.SetFont(0));
    ViewTransform view;
    view.pixelSizeMm = 0.2;
    view.SetScreenSize(160, 200);
    view.mapCentreX = 100;
    view.mapCentreY = 100;
    view.SetScale(1000, false);
    double extent[4];
    view.GetViewExtent(extent);
    canvas.SetView(&view);

    LayerVector points;
    points.geomType = 1;
    points.table.AddField("Name", ValueString, 20, 0, 0, nullptr, false);
    points.Label1.SetInt(2);
    const char* names[] = { "Oak", "Pine", "Ash" };
    const int symbols[] = { 1006, 1010, 1020 };
    for (int k = 0; k < 3; ++k) {
        LayerClass* c = points.AddClass(0xFF000000u | (0x40u << (8 * k)), 0, 0, names[k], ValueString);
        c->Symbol.SetInt(symbols[k]);
        c->SymbolSize.SetReal(14);
        Record record;
        ASSERT_TRUE(points.table.Populate(record));
        record.geometry.Init(GeometryPoint);
        record.geometry.AddPoint(Point { 90.0 + 10 * k, 85.0 + 12 * k, 0 });
        record.values[0].SetText(names[k]);
        ASSERT_TRUE(points.table.AddRecord(record, WriteLoad));
    }
    points.ClassField.SetInt(2);
    points.Style.SetInt(2);
    EXPECT_EQ(points.Draw(&canvas), 3);
    canvas.DrawLabels();

    LayerVector areas;
    areas.geomType = 3;
    areas.Name.SetText("Forest parcels");
    areas.AddClass(0xFF30A030u, 0, 0, "Deciduous", 0)->LineSize.SetReal(1);
    areas.AddClass(0xFF2060C0u, 0, 0, "Coniferous stands of the north", 0);
    int y = 8 * 256;
    EXPECT_TRUE(areas.DrawLegend(&canvas, 170 * 256, &y, 190 * 256, 16 * 256, 140 * 256));
    EXPECT_EQ(CompareGolden(canvas, "symbols_labels_legend"), "");
}
