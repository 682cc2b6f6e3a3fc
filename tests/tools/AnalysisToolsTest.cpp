// The sampling and area-division tools on shapefile layers: panels, previews
// and stores, with the stored features read back by ogrinfo.
#include "tools/AreaDivide.h"
#include "tools/Sampling.h"
#include "tools/SamplingPatterns.h"

#include "features/Record.h"
#include "features/Table.h"
#include "formats/vector/VectorShpDbf.h"
#include "layers/EditLayers.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "ui/controls/Panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TestFiles::RunCommand;
using TestFiles::TempFolder;

class AnalysisTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TempFolder("tools", "analysis");
        map = std::make_unique<Map>();
        view = std::make_unique<MapView>(map.get(), nullptr);
        map->projection.grid.projectionType = 0; // a projected map
        view->SetViewSize(400, 300);
        parcels = AddLayer("parcels", GeometryArea);
        Record r;
        ASSERT_TRUE(parcels->table.Populate(r));
        ASSERT_TRUE(r.geometry.FromText("area:[1000,2000 1000,2100 1100,2100 1100,2000]"));
        r.values[0].SetText("P1");
        ASSERT_TRUE(parcels->table.AddRecord(r, WriteLoad));
        parcel = r.geometry;
    }
    void TearDown() override
    {
        ClearEditLayers();
        view.reset();
        map.reset();
        std::filesystem::remove_all(folder);
    }
    VectorShpDbf* AddLayer(const char* name, int geomType)
    {
        auto* layer = new VectorShpDbf();
        map->Append(layer);
        layer->geomType = geomType;
        layer->Coordinates3d.SetInt(0);
        layer->table.AddField("Name", ValueString, 20, 0, 0, nullptr, false);
        layer->Source.SetText((folder + name + ".shp").c_str());
        layer->Name.SetText(name);
        layer->Edit.SetInt(1);
        return layer;
    }
    // The tap of the sampling tool on the parcel.
    void Tap(double x, double y)
    {
        view->SetActiveTool(ToolGisSampling);
        view->SetEditGeometry(parcel);
        view->SetSnapHit(parcels, view->Snap().recordIndex);
        view->SetSnapCursor(Point { x, y, 0 });
    }
    // One number per feature of the layer file: its area, or its point count.
    std::vector<double> Read(const std::string& layer, const char* what)
    {
        std::string out = RunCommand("ogrinfo -q -sql 'SELECT " + std::string(what) + " AS v FROM " + layer + "' '"
            + folder + layer + ".shp' | sed -n 's/^  v (Real) = //p; s/^  v (Integer) = //p'");
        std::vector<double> values;
        std::istringstream in(out);
        double v;
        while (in >> v)
            values.push_back(v);
        return values;
    }

    RecordingCore core;
    std::string folder;
    std::unique_ptr<Map> map;
    std::unique_ptr<MapView> view;
    VectorShpDbf* parcels = nullptr;
    Geometry parcel;
};

TEST_F(AnalysisTools, SamplingMethodsFollowTheTargetLayer)
{
    struct Case {
        int geomType;
        int first;
        int items;
    } cases[] = {{GeometryPoint, 1, 3}, {GeometryLine, 4, 1}, {GeometryArea, 5, 4}};
    for (const Case& c : cases) {
        VectorShpDbf* target = AddLayer(("t" + std::to_string(c.geomType)).c_str(), c.geomType);
        SetGisLayer(target);
        Tap(1031.5, 2047.5);
        Sampling tool(view.get(), map.get());
        Panel panel;
        ASSERT_TRUE(tool.Build(&panel));
        EXPECT_EQ(tool.PropMethod.GetInt(), c.first);
        EXPECT_EQ(tool.PropMethod.items.GetCount(), c.items);
        EXPECT_DOUBLE_EQ(tool.PropPosX.GetReal(), 1031.5);
        EXPECT_NE(panel.FindByName("SamplingSubPanel"), nullptr);
        // 1:1000 on a 0.2 mm pixel: about 7 units.
        EXPECT_EQ(tool.ViewSize(),
            static_cast<int>(
                1806.2222222222222 / (view->Transform().pixelSizeMm * view->Transform().unitsPerMapUnit)));
        EXPECT_GT(view->Sampling().plots.GetCount(), 0);
    }
    // Without a tapped layer nothing is built.
    view->SetSnapHit(nullptr, -1);
    Sampling tool(view.get(), map.get());
    Panel panel;
    EXPECT_FALSE(tool.Build(&panel));
}

TEST_F(AnalysisTools, SamplingStoresThePreviewAndCountFittingReachesTheCount)
{
    VectorShpDbf* points = AddLayer("plots", GeometryPoint);
    SetGisLayer(points);
    Tap(1000.5, 2000.5);
    Sampling tool(view.get(), map.get());
    Panel panel;
    ASSERT_TRUE(tool.Build(&panel));
    // A drawn-the-other-way ring fits as well as the usual one.
    for (bool reversed : {false, true}) {
        if (reversed) {
            Geometry turned = view->Editing().geometry;
            turned.Reverse();
            view->SetEditGeometry(turned);
        }
        tool.PropCount.SetInt(100);
        ASSERT_TRUE(tool.Generate(true));
        EXPECT_EQ(tool.PropCount.GetInt(), 100);
        EXPECT_NEAR(tool.PropSizeX.GetReal(), 10, 1.5);
        EXPECT_EQ(view->Sampling().plots.GetCount(), 100);
    }
    tool.PropCount.SetInt(0);
    EXPECT_FALSE(tool.Generate(true));

    // The prefix input completes a label without a number.
    Sampling::PrefixInput prefix;
    prefix.owner = &tool;
    prefix.property = &tool.PropPrefix;
    tool.PropPrefix.SetText("P-");
    prefix.Change();
    EXPECT_STREQ(tool.PropPrefix.GetText(), "P-1");
    EXPECT_STREQ(view->Sampling().label.GetText(), "P-1");

    tool.PropSizeX.SetReal(20);
    tool.PropSizeY.SetReal(25);
    ASSERT_TRUE(tool.Generate(false));
    ASSERT_EQ(view->Sampling().plots.GetCount(), 20);
    ASSERT_TRUE(tool.Save());
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Saving succeeded"), std::string("20 elements generated")));
    EXPECT_EQ(view->Sampling().plots.GetCount(), 0);
    EXPECT_EQ(core.Count("ShowToolPanel 1"), 1);
    EXPECT_EQ(Read("plots", "OGR_GEOM_AREA").size(), 20u);
    EXPECT_EQ(points->table.GetRecordCount(), 20);
    // Nothing left to store.
    EXPECT_FALSE(tool.Save());
}

TEST_F(AnalysisTools, SamplingRefusesLockedLayersAndMismatches)
{
    VectorShpDbf* points = AddLayer("plots", GeometryPoint);
    SetGisLayer(points);
    Tap(1000.5, 2000.5);
    Sampling tool(view.get(), map.get());
    Panel panel;
    ASSERT_TRUE(tool.Build(&panel));
    ASSERT_GT(view->Sampling().plots.GetCount(), 0);
    const int shown = view->Sampling().plots.GetCount();
    tool.PropMethod.SetInt(SampleLineNet);
    EXPECT_FALSE(tool.Generate(false));
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Geometry type mismatch!"), std::string("Only same type features can be stored!")));
    EXPECT_EQ(view->Sampling().plots.GetCount(), shown);
    points->Edit.SetInt(0);
    EXPECT_FALSE(tool.Save());
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Layer is not editable!"), std::string("Please modify layer settings!")));
    EXPECT_EQ(points->table.GetRecordCount(), 0);
}

class AreaDivideTool : public AnalysisTools {
protected:
    void Pick(double ax, double ay, double bx, double by)
    {
        view->SetActiveTool(ToolGisAreaDivide);
        view->SetEditGeometry(parcel);
        view->SetDivisionLine(Point { ax, ay, 0 }, Point { bx, by, 0 });
    }
};

TEST_F(AreaDivideTool, DividesIntoStripsAndStoresThem)
{
    VectorShpDbf* target = AddLayer("parts", GeometryArea);
    SetGisLayer(target);
    Pick(990, 2030, 1120, 2030);
    AreaDivide tool(view.get(), map.get(), nullptr);
    tool.PropCount.SetText("4");
    Panel panel;
    ASSERT_TRUE(tool.Build(&panel));
    ASSERT_EQ(view->Sampling().divisionParts.GetCount(), 4);
    // Only the method's own parameter is shown.
    auto* sub = dynamic_cast<Panel*>(panel.FindByName("AreaDivideSubPanel"));
    ASSERT_NE(sub, nullptr);
    int shown = 0;
    for (Control* c = sub->firstChild; c; c = c->next)
        shown += !(c->flags & ControlFlag::Hidden);
    EXPECT_EQ(shown, 2);
    ASSERT_TRUE(tool.Save());
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Saving succeeded"), std::string("4 elements generated")));
    std::vector<double> areas = Read("parts", "OGR_GEOM_AREA");
    ASSERT_EQ(areas.size(), 4u);
    for (double a : areas)
        EXPECT_NEAR(a, 2500, 1e-3);
    EXPECT_EQ(view->Sampling().divisionParts.GetCount(), 0);
}

TEST_F(AreaDivideTool, RefusesBadParametersWithTheirMessages)
{
    VectorShpDbf* target = AddLayer("parts", GeometryArea);
    SetGisLayer(target);
    Pick(990, 2030, 1120, 2030);
    AreaDivide tool(view.get(), map.get(), nullptr);
    struct Case {
        int method;
        const char* text;
        const char* title;
        const char* detail;
    } cases[] = {
        {0, "101", "Too many areas!", "Please, decrease the parameter value!"},
        {1, "0", "Too many areas!", "Please, increase the parameter value!"},
        {1, "20000", "Can not create any area!", "Please, decrease the parameter value!"},
        {2, "2 x 3", "Can not create any area!", "Please, decrease the parameter value!"},
        {3, "0 0", "Can not create any area!", "Please, decrease the parameter value!"},
    };
    Property* params[] = {&tool.PropCount, &tool.PropSameSize, &tool.PropAreas, &tool.PropRatio};
    for (const Case& c : cases) {
        tool.PropMethod.SetInt(c.method);
        params[c.method]->SetText(c.text);
        EXPECT_FALSE(tool.Divide()) << c.text;
        EXPECT_EQ(NewestLog(), std::make_pair(std::string(c.title), std::string(c.detail))) << c.text;
        EXPECT_EQ(view->Sampling().divisionParts.GetCount(), 0);
    }
    // On a geographic map the size methods have no meaning; the ratios stay.
    map->projection.grid.projectionType = 100;
    tool.PropMethod.SetInt(1);
    tool.PropSameSize.SetText("2500");
    EXPECT_FALSE(tool.Divide());
    EXPECT_EQ(NewestLog().first, "Geographic projection!");
    tool.PropMethod.SetInt(3);
    tool.PropRatio.SetText("1 1");
    EXPECT_TRUE(tool.Divide());
    EXPECT_EQ(view->Sampling().divisionParts.GetCount(), 2);
    map->projection.grid.projectionType = 0;
    // An unset or repeated end: no parts and no message.
    const int messages = LogCount();
    const Point a = view->Sampling().divisionA;
    view->SetDivisionLine(a, a);
    EXPECT_FALSE(tool.Divide());
    view->SetDivisionLine(a, Point());
    EXPECT_FALSE(tool.Divide());
    EXPECT_EQ(LogCount(), messages);
    EXPECT_EQ(view->Sampling().divisionParts.GetCount(), 0);
    target->Edit.SetInt(0);
    EXPECT_FALSE(tool.Save());
}

TEST_F(AreaDivideTool, DefaultsFollowTheAreaUnit)
{
    AreaDivide tool(view.get(), map.get(), nullptr);
    EXPECT_EQ(tool.PropCount.GetInt(), 5);
    EXPECT_STREQ(tool.PropRatio.GetText(), "1 3 1");
    EXPECT_EQ(tool.PropMethod.items.GetCount(), 4);
    tool.SetUnitLabels();
    EXPECT_EQ(std::string(tool.PropSameSize.label.GetText()).rfind("Same size (", 0), 0u);
}

} // namespace
