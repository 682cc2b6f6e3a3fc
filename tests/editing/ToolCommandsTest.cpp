#include "editing/RecordEditor.h"
#include "editing/ToolCommands.h"

#include "features/Record.h"
#include "formats/vector/VectorShpDbf.h"
#include "foundation/Core.h"
#include "foundation/HttpClient.h"
#include "foundation/ToolCommands.h"
#include "layers/EditLayers.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "support/RecordingCore.h"
#include "support/ShapeOf.h"
#include "support/TestFiles.h"
#include "tables/LastMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using TestFiles::RunCommand;

// A point shapefile with two records inside a map, the main view on it and
// the editing commands registered.
class ToolCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestFiles::TempFolder("toolcommands", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        map = std::make_unique<Map>();
        layer = new VectorShpDbf();
        map->Append(layer);
        layer->geomType = GeometryPoint;
        layer->Coordinates3d.SetInt(0);
        layer->table.AddField("Name", ValueString, 40, 0, 0, nullptr, false);
        layer->Source.SetText((folder + "trees.shp").c_str());
        layer->Name.SetText("trees");
        layer->Edit.SetInt(1);
        for (int i = 0; i < 2; ++i) {
            Record record;
            ASSERT_TRUE(layer->table.Populate(record));
            ASSERT_TRUE(record.geometry.FromText(("point:[" + std::to_string(10 + i) + ",20]").c_str()));
            record.values[0].SetText(i ? "Ash" : "Oak");
            ASSERT_TRUE(layer->table.AddRecord(record, WriteLoad));
        }
        ASSERT_TRUE(layer->Save(nullptr));
        view = std::make_unique<MapView>(map.get(), nullptr);
        Editing::Shell().mapView = view.get();
        ASSERT_TRUE(Editing::RegisterEditingCommands());
        ClearEditLayers();
        SetDrawLayer(layer);
        SetGisLayer(layer);
    }
    void TearDown() override
    {
        Editing::UnregisterEditingCommands();
        Editing::Shell() = ShellContext();
        Editing::Shell() = ShellContext();
        Editing::GetOpenList() = Editing::OpenList();
        ClearEditLayers();
        view.reset();
        map.reset();
        std::filesystem::remove_all(folder);
    }
    std::string Info() { return RunCommand("ogrinfo -al -q '" + folder + "trees.shp' 2>&1"); }

    RecordingCore core;
    std::string folder;
    std::unique_ptr<Map> map;
    VectorShpDbf* layer = nullptr; // owned by map
    std::unique_ptr<MapView> view;
};

TEST_F(ToolCommandsTest, CodesWithoutHandlerRefreshAndAnswerTrueAndUnbuiltCommandsSaySo)
{
    for (int code : {100, 108, 150, 177, 37, 178, 0, -5, 1000})
        EXPECT_EQ(Editing::ExecToolCommand(code, 0, nullptr), 1) << code;
    // 147 belongs to a subsystem not built here: no success.
    EXPECT_EQ(Editing::ExecToolCommand(147, 0, nullptr), 0);
    // A long press on a command that ignores it does nothing and answers true.
    EXPECT_EQ(Editing::ExecToolCommand(147, 1, nullptr), 1);
    view->SetActiveTool(ToolDrawLine);
    view->StartDrawing(GeometryLine);
    EXPECT_EQ(Editing::ExecToolCommand(124, 1, nullptr), 1);
    EXPECT_EQ(Editing::ExecToolCommand(123, 0, nullptr), 1);
    EXPECT_EQ(view->Drawing().geometry.parts.GetCount(), 1);
    EXPECT_EQ(Editing::ExecToolCommand(124, 0, nullptr), 1);
    EXPECT_EQ(view->Drawing().geometry.parts.GetCount(), 0);
}

TEST_F(ToolCommandsTest, ZoomKeepsTheScaleWithinItsLimits)
{
    struct Case {
        int code;
        double from, to;
    } cases[] = {{101, 15, 10}, {101, 1000, 500}, {102, 8e8, 1e9}, {102, 1000, 2000}};
    for (const Case& c : cases) {
        view->SetScale(c.from, false);
        EXPECT_EQ(Editing::ExecToolCommand(c.code, 0, nullptr), 1);
        EXPECT_DOUBLE_EQ(view->Transform().scale, c.to) << c.code << " " << c.from;
    }
}

TEST_F(ToolCommandsTest, DrawnPointBecomesTheEditRecordAndAuxPointAddsNoPart)
{
    view->SetActiveTool(ToolDrawPoint);
    view->StartDrawing(GeometryPoint);
    view->AddDrawnVertex(Point { 30.5, 40.25, 0 });
    EXPECT_EQ(Editing::ExecToolCommand(126, 0, nullptr), 1) << LastMessage() << LastMessage(true);
    EXPECT_EQ(layer->editMode, 1);
    ASSERT_EQ(layer->activeRecord.geometry.parts.GetCount(), 1);
    EXPECT_DOUBLE_EQ(layer->activeRecord.geometry.parts[0][0].x, 30.5);
    core.activeTool = ToolAuxPoint;
    view->SetActiveTool(ToolAuxPoint);
    const int parts = view->Drawing().auxPoints.parts.GetCount();
    EXPECT_EQ(Editing::ExecToolCommand(123, 0, nullptr), 0);
    EXPECT_EQ(view->Drawing().auxPoints.parts.GetCount(), parts);
}

TEST_F(ToolCommandsTest, CreateGeometryRefusesMissingAndLockedLayers)
{
    view->SetActiveTool(ToolDrawPoint);
    view->StartDrawing(GeometryPoint);
    view->AddDrawnVertex(Point { 30, 40, 0 });
    layer->Edit.SetInt(0);
    EXPECT_EQ(Editing::ExecToolCommand(126, 0, nullptr), 0);
    EXPECT_EQ(LastMessage(), "Layer is not editable!");
    EXPECT_EQ(layer->editMode, 0);
    SetDrawLayer(nullptr);
    EXPECT_EQ(Editing::ExecToolCommand(126, 0, nullptr), 0);
    EXPECT_EQ(LastMessage(), "Layer does not exist!");
}

TEST_F(ToolCommandsTest, VertexEditSavesTheMovedPointAndRefusesLockedLayerOrOtherOwner)
{
    view->SetActiveTool(ToolGisVertexEdit);
    view->HoldEditedObject(view->Editing().layer, 1, ShapeOf(GeometryPoint, { { 55.5, 66.25, 0 } }));
    layer->Edit.SetInt(0);
    EXPECT_EQ(Editing::ExecToolCommand(141, 0, nullptr), 0);
    EXPECT_EQ(LastMessage(), "Layer is not editable!");
    layer->Edit.SetInt(1);
    // A worker holds the busy flag past the wait: nothing written, a warning.
    core.answer = false;
    TakeBusyFlag();
    EXPECT_EQ(Editing::ExecToolCommand(141, 0, nullptr), 1);
    ReleaseBusyFlag();
    EXPECT_EQ(LastMessage(), "Layer not saved!");
    EXPECT_EQ(Info().find("POINT (55.5 66.25)"), std::string::npos);
    core.answer = true;
    EXPECT_EQ(Editing::ExecToolCommand(141, 0, nullptr), 1);
    const std::string info = Info();
    EXPECT_NE(info.find("POINT (55.5 66.25)"), std::string::npos) << info;
    EXPECT_NE(info.find("POINT (10 20)"), std::string::npos) << info;
    EXPECT_EQ(info.find("POINT (11 20)"), std::string::npos) << info;
}

TEST_F(ToolCommandsTest, SplitAndMergeEndsClearTheirGeometry)
{
    view->SetCut(ShapeOf(GeometryLine, { { 0, 0, 0 } }));
    EXPECT_EQ(Editing::ExecToolCommand(144, 0, nullptr), 1);
    EXPECT_EQ(view->Editing().merge.type, GeometryPoint);
    EXPECT_EQ(view->Editing().merge.parts.GetCount(), 0);
}

} // namespace

namespace {

// A line across a square splits it in two areas with the source's values;
// a line that misses it leaves the table and the file as they were.
TEST_F(ToolCommandsTest, SplitCutsAnAreaInTwoPiecesKeepingItsValues)
{
    auto* parcels = new VectorShpDbf();
    map->Append(parcels);
    parcels->geomType = GeometryArea;
    parcels->Coordinates3d.SetInt(0);
    parcels->table.AddField("Name", ValueString, 40, 0, 0, nullptr, false);
    parcels->Source.SetText((folder + "parcels.shp").c_str());
    parcels->Edit.SetInt(1);
    Record record;
    ASSERT_TRUE(parcels->table.Populate(record));
    ASSERT_TRUE(record.geometry.FromText("area:[0,0 10,0 10,10 0,10]"));
    record.geometry.UpdateBox();
    record.values[0].SetText("Plot");
    ASSERT_TRUE(parcels->table.AddRecord(record, WriteLoad));
    ASSERT_TRUE(parcels->Save(nullptr));
    SetGisLayer(parcels);
    const auto read = [&] { return RunCommand("ogrinfo -al -q '" + folder + "parcels.shp' 2>&1"); };

    view->SetCut(ShapeOf(GeometryLine, { { 20, -5, 0 }, { 20, 15, 0 } }));
    EXPECT_EQ(Editing::ExecToolCommand(143, 0, nullptr), 1);
    EXPECT_EQ(LastMessage(), "There are no objects nearby");
    EXPECT_EQ(parcels->table.GetRecordCount(), 1);

    view->SetCut(ShapeOf(GeometryLine, { { 4, -5, 0 }, { 4, 15, 0 } }));
    EXPECT_EQ(Editing::ExecToolCommand(143, 0, nullptr), 1);
    EXPECT_EQ(LastMessage(), "Area building is successful!");
    EXPECT_EQ(view->Editing().merge.parts.GetCount(), 0);
    const std::string info = read();
    size_t polygons = 0, plots = 0;
    for (size_t at = info.find("POLYGON"); at != std::string::npos; at = info.find("POLYGON", at + 1))
        ++polygons;
    for (size_t at = info.find("Name (String) = Plot"); at != std::string::npos;
        at = info.find("Name (String) = Plot", at + 1))
        ++plots;
    EXPECT_EQ(polygons, 2u) << info;
    EXPECT_EQ(plots, 2u) << info;
    // The pieces are 40 and 60 square units.
    const std::string areas = RunCommand("ogrinfo -q -dialect SQLite -sql 'SELECT ST_Area(geometry) AS a FROM parcels ORDER BY a' '"
        + folder + "parcels.shp' 2>&1");
    EXPECT_NE(areas.find("a (Real) = 40"), std::string::npos) << areas;
    EXPECT_NE(areas.find("a (Real) = 60"), std::string::npos) << areas;
}

} // namespace

namespace {

// Two adjacent squares tapped (one twice) become one area without the shared
// edge, with the first tapped square's values; a third stays.
TEST_F(ToolCommandsTest, MergeJoinsTheTappedAreasOnTheFirstTappedRecord)
{
    auto* parcels = new VectorShpDbf();
    map->Append(parcels);
    parcels->geomType = GeometryArea;
    parcels->Coordinates3d.SetInt(0);
    parcels->table.AddField("Name", ValueString, 40, 0, 0, nullptr, false);
    parcels->Source.SetText((folder + "parcels.shp").c_str());
    parcels->Edit.SetInt(1);
    const char* shapes[] = {"area:[0,0 10,0 10,10 0,10]", "area:[10,0 20,0 20,10 10,10]", "area:[30,0 40,0 40,10 30,10]"};
    const char* names[] = {"West", "East", "Far"};
    for (int i = 0; i < 3; ++i) {
        Record record;
        ASSERT_TRUE(parcels->table.Populate(record));
        ASSERT_TRUE(record.geometry.FromText(shapes[i]));
        record.geometry.UpdateBox();
        record.values[0].SetText(names[i]);
        ASSERT_TRUE(parcels->table.AddRecord(record, WriteLoad));
    }
    ASSERT_TRUE(parcels->Save(nullptr));
    SetGisLayer(parcels);

    view->SetCut(ShapeOf(GeometryPoint, { { 15, 5, 0 }, { 5, 5, 0 }, { 16, 4, 0 }, { NAN, 1, 0 } }));
    EXPECT_EQ(Editing::ExecToolCommand(145, 0, nullptr), 1);
    EXPECT_EQ(LastMessage(), "Area building is successful!");
    const std::string areas = RunCommand("ogrinfo -q -dialect SQLite -sql \"SELECT Name, ST_Area(geometry) AS a, "
                                         "AsText(geometry) AS w FROM parcels ORDER BY a\" '"
        + folder + "parcels.shp' 2>&1");
    const size_t far = areas.find("Name (String) = Far");
    const size_t east = areas.find("Name (String) = East");
    EXPECT_NE(far, std::string::npos) << areas;
    EXPECT_NE(east, std::string::npos) << areas;
    EXPECT_EQ(areas.find("Name (String) = West"), std::string::npos) << areas;
    EXPECT_NE(areas.find("a (Real) = 200"), std::string::npos) << areas;
    EXPECT_EQ(areas.find("OGRFeature(SELECT):2"), std::string::npos) << areas;
    // One ring: the shared edge is gone.
    EXPECT_EQ(areas.find("),("), std::string::npos) << areas;
}

} // namespace

namespace {

// Odd split lines never lose area or values: each leaves the square whole or
// cut into pieces that add up to it, every piece named as the square.
TEST_F(ToolCommandsTest, OddSplitLinesKeepTheAreaAndValues)
{
    struct Case {
        const char* line;
        int records; // after the split; -1 any, as long as the area holds
    } cases[] = {
        {"line:[4,5]", 1},
        {"line:[4,5 4,5]", 1},
        {"line:[0,-5 0,15]", 1}, // along an edge
        {"line:[-5,-5 15,15]", 2}, // through two corners
        {"line:[-1,2 11,8 -1,8 11,2]", -1}, // crossing itself
        {"line:[1e300,0 -1e300,1]", -1},
        {"line:[nan,0 4,15]", 1},
    };
    for (const Case& c : cases) {
        auto parcels = std::make_unique<VectorShpDbf>();
        parcels->geomType = GeometryArea;
        parcels->Coordinates3d.SetInt(0);
        parcels->table.AddField("Name", ValueString, 40, 0, 0, nullptr, false);
        parcels->Source.SetText((folder + "odd.shp").c_str());
        parcels->Edit.SetInt(1);
        Record record;
        ASSERT_TRUE(parcels->table.Populate(record));
        ASSERT_TRUE(record.geometry.FromText("area:[0,0 10,0 10,10 0,10]"));
        record.geometry.UpdateBox();
        record.values[0].SetText("Plot");
        ASSERT_TRUE(parcels->table.AddRecord(record, WriteLoad));
        map->Append(parcels.get());
        LayerVector* layer = parcels.release();
        SetGisLayer(layer);
        Geometry cut;
        cut.Init(GeometryLine);
        if (!cut.FromText(c.line))
            cut.Init(GeometryLine);
        view->SetCut(cut);
        EXPECT_EQ(Editing::ExecToolCommand(143, 0, nullptr), 1) << c.line;
        double area = 0;
        int shown = 0;
        Record read;
        ASSERT_TRUE(layer->table.Populate(read));
        for (int i = 0; i < layer->table.GetRecordCount(); ++i) {
            if (!layer->table.GetRecord(i, read, false, nullptr))
                continue;
            ++shown;
            area += std::fabs(read.geometry.GetArea(false));
            EXPECT_STREQ(read.GetText(0), "Plot") << c.line;
        }
        EXPECT_NEAR(area, 100.0, 1e-6) << c.line;
        if (c.records >= 0) {
            EXPECT_EQ(shown, c.records) << c.line;
        }
    }
}

} // namespace

namespace {

// A local project's refresh only closes the side panel; a cloud project's
// waits for a worker's busy flag and starts nothing while it stays held.
TEST_F(ToolCommandsTest, CloudRefreshStartsNothingForALocalProjectOrWhileBusy)
{
    EXPECT_EQ(Editing::ExecToolCommand(156, 0, nullptr), 1);
    EXPECT_EQ(core.Count("ShowToolPanel"), 1);
    EXPECT_EQ(core.Count("StartSyncProgress"), 0);
    EXPECT_EQ(Editing::ExecToolCommand(156, 1, nullptr), 1); // a long press does nothing
    EXPECT_EQ(core.Count("ShowToolPanel"), 1);
    map->LastRefreshTime.SetReal(1.0);
    if (IsNetworkAvailable()) {
        core.answer = false;
        TakeBusyFlag();
        EXPECT_EQ(Editing::ExecToolCommand(156, 0, nullptr), 0);
        ReleaseBusyFlag();
        EXPECT_EQ(core.Count("StartSyncProgress"), 0);
    } else {
        EXPECT_EQ(Editing::ExecToolCommand(156, 0, nullptr), 1);
        EXPECT_EQ(LastMessage(), "Please check your internet connection!");
    }
}

} // namespace

namespace {

// The survey part switch goes out to a new part and back; the CoGo restart
// clears the points' places (not their heights) and refuses them cleared.
TEST_F(ToolCommandsTest, SurveyPartSwitchUndoAndCoGoRestart)
{
    view->SetActiveTool(ToolGnssSurveyStart);
    SetSurveyLayer(layer);
    layer->surveyGeometry.Init(GeometryLine);
    layer->surveyGeometry.AddPoint(Point {1, 1, 0});
    layer->surveyPart = 0;
    EXPECT_EQ(Editing::ExecToolCommand(132, 0, nullptr), 1);
    EXPECT_EQ(layer->surveyPart, 1);
    EXPECT_EQ(layer->surveyGeometry.parts.GetCount(), 2);
    EXPECT_EQ(Editing::ExecToolCommand(132, 0, nullptr), 1);
    EXPECT_EQ(layer->surveyPart, 0);
    EXPECT_EQ(Editing::ExecToolCommand(132, 1, nullptr), 1); // long press: nothing
    EXPECT_EQ(layer->surveyPart, 0);
    layer->surveyPart = -1;
    EXPECT_EQ(Editing::ExecToolCommand(132, 0, nullptr), 0);

    view->SetActiveTool(ToolCoGoIntersect);
    Array<Point> points;
    for (int i = 0; i < 5; ++i)
        points.Add(Point { double(i + 1), 2, 7 });
    view->SetSurveyPoints(points);
    EXPECT_EQ(Editing::ExecToolCommand(ToolCommandCoGoRestart, 0, nullptr), 1);
    EXPECT_EQ(view->Drawing().cogoPoints[4].x, 0);
    EXPECT_EQ(view->Drawing().cogoPoints[4].z, 7);
    EXPECT_EQ(Editing::ExecToolCommand(ToolCommandCoGoRestart, 0, nullptr), 0);

    view->SetAuxLines(ShapeOf(GeometryLine, { { 1, 1, 0 } }));
    EXPECT_EQ(Editing::ExecToolCommand(131, 0, nullptr), 1);
    EXPECT_EQ(view->Drawing().auxLines.parts.GetCount(), 0);
}

} // namespace

namespace {

// Finishing a survey: nothing while none runs or an average is still being
// collected; a point layer measuring continuously is saved at once.
TEST_F(ToolCommandsTest, SurveyFinishWaitsForTheAverageAndSavesContinuousPoints)
{
    view->SetActiveTool(ToolGnssSurveyStart);
    core.activeTool = ToolGnssSurveyStart;
    SetSurveyLayer(layer);
    layer->surveyGeometry.Init(GeometryPoint);
    layer->surveyGeometry.AddPoint(Point {3, 4, 0});
    core.surveyState = 0;
    EXPECT_EQ(Editing::ExecToolCommand(135, 0, nullptr), 0);
    core.surveyState = 1;
    layer->MeasureMode.SetInt(2);
    layer->sampleCount = 3;
    EXPECT_EQ(Editing::ExecToolCommand(135, 0, nullptr), 0);
    layer->sampleCount = 0;
    layer->MeasureMode.SetInt(3);
    Record record;
    ASSERT_TRUE(layer->table.Populate(record));
    ASSERT_TRUE(record.geometry.FromText("point:[30,40]"));
    record.values[0].SetText("Surveyed");
    ASSERT_TRUE(layer->table.AddRecord(record, WriteUser));
    EXPECT_EQ(Editing::ExecToolCommand(135, 0, nullptr), 1);
    EXPECT_EQ(LastMessage(), "Survey has been saved successfully!");
    EXPECT_NE(Info().find("Surveyed"), std::string::npos);
    EXPECT_EQ(layer->surveyGeometry.parts.GetCount(), 0);
    // Any other tool: only the tool buttons.
    core.activeTool = ToolPan;
    EXPECT_EQ(Editing::ExecToolCommand(135, 0, nullptr), 1);
}

} // namespace
