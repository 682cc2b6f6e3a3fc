// The generalisation and buffer of a picked feature: previews beside shapely,
// stores into shapefile layers read back with ogrinfo, refusals that store
// nothing.
#include "tools/PickedFeatureTools.h"

#include "features/Record.h"
#include "features/Table.h"
#include "formats/vector/VectorShpDbf.h"
#include "layers/EditLayers.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"
#include "support/ShapeOf.h"
#include "support/TestFiles.h"
#include "ui/controls/Panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TestFiles::RunCommand;
using TestFiles::TempFolder;

class PickedFeatureTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TempFolder("tools", "picked");
        map = std::make_unique<Map>();
        view = std::make_unique<MapView>(map.get(), nullptr);
        map->projection.grid.projectionType = 0;
        view->SetViewSize(400, 300);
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
    // One record in the layer, picked as the map tool picks it.
    void Pick(VectorShpDbf* layer, const char* text)
    {
        Record r;
        ASSERT_TRUE(layer->table.Populate(r));
        ASSERT_TRUE(r.geometry.FromText(text));
        r.values[0].SetText("F1");
        ASSERT_TRUE(layer->table.AddRecord(r, WriteLoad));
        view->SetEditGeometry(r.geometry);
        view->SetSnapHit(layer, layer->table.GetRecordCount() - 1);
        view->SetActiveTool(generalizing ? ToolGisGeneralize : ToolGisBuffer);
    }
    bool generalizing = false; // which map tool picked
    // One value per feature of the stored layer file; sqlite for its functions.
    std::vector<double> Read(const std::string& layer, const char* what, bool sqlite = false)
    {
        std::string out = RunCommand(std::string("ogrinfo -q ") + (sqlite ? "-dialect sqlite " : "") + "-sql 'SELECT " + std::string(what) + " AS v FROM " + layer + "' '"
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
};

double ZoneArea(const Geometry& g)
{
    double sum = 0;
    for (const GeometryPart& part : g.parts)
        sum += part.GetSignedArea(false);
    return std::fabs(sum);
}

TEST_F(PickedFeatureTools, GeneralizeThinsByTheEnteredDistance)
{
    // The middle vertex is 0.5 off the line through its neighbours.
    struct Case {
        int projection;
        double distance;
        bool made;
        int points;
    } cases[] = {
        {0, 0.0, false, 0}, // zero: the preview stays
        {0, 0.3, true, 3},
        {0, 1.0, true, 2},
        {0, -1.0, true, 2}, // the sign does not matter
        {0, NAN, false, 0},
        {100, 1.0, true, 3}, // a metre is far below half a degree
        {100, 111319.49, true, 2}, // one degree
    };
    generalizing = true;
    VectorShpDbf* lines = AddLayer("lines", GeometryLine);
    Pick(lines, "line:[0,0 5,0.5 10,0]");
    for (const Case& c : cases) {
        map->projection.grid.projectionType = c.projection;
        view->ShowGeneralized(ShapeOf(GeometryPoint, {}));
        Generalize tool(view.get(), map.get(), &core);
        tool.PropDist.SetReal(c.distance);
        EXPECT_EQ(tool.GeneralizeGeom(), c.made) << c.distance;
        EXPECT_EQ(view->Editing().generalize.GetPointCount(), c.points) << c.distance;
    }
    // The panel holds the one distance input; the first build (distance 0)
    // leaves the preview empty.
    map->projection.grid.projectionType = 0;
    view->ShowGeneralized(ShapeOf(GeometryPoint, {}));
    Generalize tool(view.get(), map.get(), &core);
    Panel panel;
    ASSERT_TRUE(tool.Build(&panel));
    Control* sub = panel.FindByName("GeneralizeSubPanel");
    ASSERT_NE(sub, nullptr);
    EXPECT_NE(sub->FindByName("Distance"), nullptr);
    EXPECT_TRUE(view->Editing().generalize.IsEmpty());
    view->SetSnapHit(nullptr, -1);
    Panel none;
    EXPECT_FALSE(tool.Build(&none));
}

TEST_F(PickedFeatureTools, GeneralizeSaveReplacesThePickedRecordOnly)
{
    generalizing = true;
    VectorShpDbf* areas = AddLayer("areas", GeometryArea);
    Pick(areas, "area:[500,500 500,600 600,600 600,500]");
    Pick(areas, "area:[0,0 0,50 0,100 50,100.2 100,100 100,0]");
    Generalize tool(view.get(), map.get(), &core);
    Panel panel;
    ASSERT_TRUE(tool.Build(&panel));
    tool.PropDist.SetReal(1.0);
    ASSERT_TRUE(tool.GeneralizeGeom());

    // Not editable: a warning, the record and the file untouched.
    areas->Edit.SetInt(0);
    EXPECT_FALSE(tool.Save());
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Layer is not editable!"), std::string("Please modify layer settings!")));
    EXPECT_FALSE(std::filesystem::exists(folder + "areas.shp"));
    areas->Edit.SetInt(1);

    ASSERT_TRUE(tool.Save());
    EXPECT_EQ(core.Count("ShowToolPanel"), 1);
    EXPECT_TRUE(view->Editing().generalize.IsEmpty()); // the tool state is reset
    // ogrinfo counts the closing vertex of each ring.
    EXPECT_EQ(Read("areas", "ST_NPoints(geometry)", true), (std::vector<double> {5, 5}));
    EXPECT_EQ(Read("areas", "OGR_GEOM_AREA"), (std::vector<double> {10000, 10000}));

    // A layer taken out of the map after the pick is not written.
    Pick(areas, "area:[0,0 0,50 0,100 50,100.2 100,100 100,0]");
    ASSERT_TRUE(tool.Build(&panel));
    ASSERT_TRUE(tool.GeneralizeGeom());
    map->Detach(areas);
    EXPECT_FALSE(tool.Save());
    delete areas;
}

TEST_F(PickedFeatureTools, BufferZonesMatchShapely)
{
    struct Case {
        const char* geometry;
        const char* wkt;
        double distance;
        bool band;
        bool main;
        const char* expression; // of g and d in shapely
    } cases[] = {
        {"point:[0,0]", "POINT (0 0)", 10, false, false, "g.buffer(abs(d), 64)"},
        {"point:[0,0]", "POINT (0 0)", -10, true, true, "g.buffer(abs(d), 64)"}, // options ignored, |d|
        {"line:[0,0 100,0 100,100]", "LINESTRING (0 0, 100 0, 100 100)", -5, false, false, "g.buffer(abs(d), 64)"},
        {"area:[0,0 0,100 100,100 100,0],[300,0 300,50 350,50 350,0]",
            "MULTIPOLYGON (((0 0, 0 100, 100 100, 100 0, 0 0)), ((300 0, 300 50, 350 50, 350 0, 300 0)))", 10, false,
            false, "g.buffer(d, 64)"},
        {"area:[0,0 0,100 100,100 100,0],[300,0 300,50 350,50 350,0]",
            "MULTIPOLYGON (((0 0, 0 100, 100 100, 100 0, 0 0)), ((300 0, 300 50, 350 50, 350 0, 300 0)))", 10, true,
            false, "g.buffer(d, 64).difference(g)"},
        {"area:[0,0 0,100 100,100 100,0],[300,0 300,50 350,50 350,0]",
            "MULTIPOLYGON (((0 0, 0 100, 100 100, 100 0, 0 0)), ((300 0, 300 50, 350 50, 350 0, 300 0)))", -10, false,
            false, "g.buffer(d, 64)"},
        {"area:[0,0 0,100 100,100 100,0],[300,0 300,50 350,50 350,0]",
            "MULTIPOLYGON (((0 0, 0 100, 100 100, 100 0, 0 0)), ((300 0, 300 50, 350 50, 350 0, 300 0)))", -10, true,
            false, "g.difference(g.buffer(d, 64))"},
        {"area:[0,0 0,100 100,100 100,0],[300,0 300,50 350,50 350,0]",
            "MULTIPOLYGON (((0 0, 0 100, 100 100, 100 0, 0 0)), ((300 0, 300 50, 350 50, 350 0, 300 0)))", 10, false,
            true, "g.geoms[0].buffer(d, 64)"},
    };
    std::string script = "from shapely import wkt\n";
    for (const Case& c : cases)
        script += "g = wkt.loads('" + std::string(c.wkt) + "'); d = " + std::to_string(c.distance) + "; print(("
            + c.expression + ").area)\n";
    TestFiles::WriteAll(folder + "oracle.py", script);
    std::istringstream out(RunCommand("/usr/bin/python3 '" + folder + "oracle.py'"));
    VectorShpDbf* source = AddLayer("source", GeometryArea);
    for (const Case& c : cases) {
        double expected = 0;
        ASSERT_TRUE(out >> expected) << "shapely gave no area for " << c.expression;
        source->table.FreeRecords();
        Pick(source, c.geometry);
        Buffer tool(view.get(), map.get(), &core);
        tool.PropDist.SetReal(c.distance);
        tool.BandOnly.SetInt(c.band);
        tool.MainOnly.SetInt(c.main);
        view->ShowBuffer(ShapeOf(GeometryArea, {}));
        EXPECT_TRUE(tool.BufferGeom());
        EXPECT_NEAR(ZoneArea(view->Editing().buffer), expected, expected * 0.005)
            << c.geometry << " " << c.expression;
    }
}

TEST_F(PickedFeatureTools, BufferDistanceIsInMetresOnGeographicMaps)
{
    map->projection.grid.projectionType = 100;
    VectorShpDbf* source = AddLayer("source", GeometryPoint);
    Pick(source, "point:[19,47]");
    Buffer tool(view.get(), map.get(), &core);
    tool.PropDist.SetReal(111319.49);
    ASSERT_TRUE(tool.BufferGeom());
    EXPECT_NEAR(ZoneArea(view->Editing().buffer), M_PI, M_PI * 0.005);
    // A distance that is no number keeps the previous zone.
    tool.PropDist.SetReal(NAN);
    EXPECT_TRUE(tool.BufferGeom());
    EXPECT_NEAR(ZoneArea(view->Editing().buffer), M_PI, M_PI * 0.005);
}

TEST_F(PickedFeatureTools, BufferPanelShowsTheOptionsForAreasOnly)
{
    struct Case {
        int geomType;
        const char* geometry;
        bool options;
    } cases[] = {{GeometryPoint, "point:[5,5]", false}, {GeometryLine, "line:[0,0 10,0]", false},
        {GeometryArea, "area:[0,0 0,10 10,10 10,0]", true}};
    for (const Case& c : cases) {
        VectorShpDbf* layer = AddLayer(("l" + std::to_string(c.geomType)).c_str(), c.geomType);
        Pick(layer, c.geometry);
        Buffer tool(view.get(), map.get(), &core);
        Panel panel;
        ASSERT_TRUE(tool.Build(&panel));
        Control* sub = panel.FindByName("BufferSubPanel");
        ASSERT_NE(sub, nullptr);
        EXPECT_NE(sub->FindByName("Distance"), nullptr);
        EXPECT_EQ(sub->FindByName("Only bands") != nullptr, c.options) << c.geometry;
        EXPECT_EQ(sub->FindByName("Only main part") != nullptr, c.options) << c.geometry;
        EXPECT_FALSE(view->Editing().buffer.IsEmpty()); // the default 50 gives a zone at once
    }
}

TEST_F(PickedFeatureTools, BufferSaveAddsTheZoneToTheEditLayerOnce)
{
    VectorShpDbf* roads = AddLayer("roads", GeometryLine);
    Pick(roads, "line:[0,0 100,0]");
    VectorShpDbf* zones = AddLayer("zones", GeometryArea);
    Buffer tool(view.get(), map.get(), &core);
    Panel panel;
    ASSERT_TRUE(tool.Build(&panel));
    tool.PropDist.SetReal(10);
    ASSERT_TRUE(tool.BufferGeom());
    const double area = ZoneArea(view->Editing().buffer);

    // No edit layer: nothing and no message.
    EXPECT_FALSE(tool.Save());
    SetGisLayer(zones);
    zones->Edit.SetInt(0);
    EXPECT_FALSE(tool.Save());
    EXPECT_EQ(NewestLog().first, "Layer is not editable!");
    EXPECT_EQ(zones->table.GetRecordCount(), 0);
    zones->Edit.SetInt(1);

    // A save that cannot write takes the record back, so the retry stores once.
    zones->Source.SetText((folder + "missing/zones.shp").c_str());
    EXPECT_FALSE(tool.Save());
    zones->Source.SetText((folder + "zones.shp").c_str());
    ASSERT_TRUE(tool.Save());
    std::vector<double> stored = Read("zones", "OGR_GEOM_AREA");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NEAR(stored[0], area, 1e-6 * area);
    EXPECT_NEAR(area, 100 * 20 + M_PI * 100, 0.01 * area);
    EXPECT_TRUE(view->Editing().buffer.IsEmpty());
}

} // namespace
