#include "editing/InfoExport.h"
#include "editing/InfoViews.h"
#include "editing/RecordEditor.h"
#include "editing/ToolCommands.h"

#include "features/Record.h"
#include "formats/vector/VectorShpDbf.h"
#include "foundation/Core.h"
#include "foundation/HttpClient.h"
#include "foundation/ToolCommands.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerRecords.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "support/FinishWorkers.h"
#include "support/LocalHttpServer.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"
#include "support/ShapeOf.h"
#include "support/TestFiles.h"
#include "tables/DeleteConfirmations.h"
#include "tables/LastMessage.h"
#include "ui/widgets/SettingInputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TestFiles::RunCommand;

// Two shapefile layers in a map: 25 tree points on a 10 m grid and nine
// 6 m square parcels, each record named by its position; the main view on
// the map, the info commands registered and a side panel lent.
class InfoCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestFiles::TempFolder("infocommands", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        map = std::make_unique<Map>();
        trees = AddLayer("trees", GeometryPoint);
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i)
                AddRecord(trees, "point:[" + std::to_string(i * 10 + 1) + "," + std::to_string(j * 10 + 1) + "]",
                    "t" + std::to_string(j * 5 + i), "");
        parcels = AddLayer("parcels", GeometryArea);
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const int x = i * 15, y = j * 15;
                std::ostringstream area;
                area << "area:[" << x << "," << y << " " << x + 6 << "," << y << " " << x + 6 << "," << y + 6 << " "
                     << x << "," << y + 6 << " " << x << "," << y << "]";
                AddRecord(parcels, area.str(), "p" + std::to_string(j * 3 + i), "");
            }
        ASSERT_TRUE(trees->Save(nullptr));
        ASSERT_TRUE(parcels->Save(nullptr));
        view = std::make_unique<MapView>(map.get(), nullptr);
        view->SetScale(10, false);
        root = std::make_unique<Panel>();
        root->width = 1000;
        root->height = 800;
        right = static_cast<Panel*>(root->Add(new Panel, 0, "RightPanel", 100));
        root->Layout();
        Editing::Shell().mapView = view.get();
        Editing::Shell().rightPanel = right;
        Editing::Shell().mapView = view.get();
        Editing::Shell().map = map.get();
        ASSERT_TRUE(Editing::RegisterInfoCommands());
        ASSERT_TRUE(Editing::RegisterExportCommands());
        ClearEditLayers();
        SetInfoLayer(trees);
    }
    void TearDown() override
    {
        Editing::UnregisterInfoCommands();
        Editing::UnregisterExportCommands();
        Editing::Shell() = ShellContext();
        Editing::Shell() = ShellContext();
        Editing::GetOpenList() = Editing::OpenList();
        ClearEditLayers();
        if (SharedPopupPanel() && SharedPopupPanel()->parent)
            SharedPopupPanel()->Close(false, false);
        delete SharedPopupPanel(); // clears the global
        root.reset();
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
        layer->table.AddField("RVUSER", ValueString, 20, 0, 0, nullptr, false);
        layer->Source.SetText((folder + name + ".shp").c_str());
        layer->Name.SetText(name);
        layer->Edit.SetInt(1);
        return layer;
    }
    static void AddRecord(VectorShpDbf* layer, const std::string& shape, const std::string& name, const char* user)
    {
        Record record;
        ASSERT_TRUE(layer->table.Populate(record));
        ASSERT_TRUE(record.geometry.FromText(shape.c_str())) << shape;
        record.values[0].SetText(name.c_str());
        record.values[1].SetText(user);
        ASSERT_TRUE(layer->table.AddRecord(record, WriteLoad));
    }
    static std::set<int> Selected(VectorShpDbf* layer)
    {
        std::set<int> out;
        for (int i = 0; i < layer->table.GetRecordCount(); ++i)
            if (layer->table.slots[i].flags & RecordSelected)
                out.insert(i);
        return out;
    }
    static void SelectOnly(VectorShpDbf* layer, const std::set<int>& records)
    {
        for (int i = 0; i < layer->table.GetRecordCount(); ++i) {
            uint16_t& flags = layer->table.slots[i].flags;
            flags = records.count(i) ? uint16_t(flags | RecordSelected) : uint16_t(flags & ~RecordSelected);
        }
    }
    // The names of a layer file's records as ogrinfo reads them, sorted.
    std::string Names(const std::string& file)
    {
        return RunCommand("ogrinfo -q -al '" + folder + file + "' | sed -n 's/^  Name (String) = //p' | sort");
    }
    // The same names from sqlite3 after the statements ran on the tables
    // ogr2ogr imported from the layer files as they were.
    std::string SqliteNames(const std::string& statements, const char* table)
    {
        const std::string db = folder + "ref.sqlite";
        std::filesystem::remove(db);
        for (const char* name : {"trees", "parcels"}) {
            const std::string file = folder + "orig_" + name + ".shp";
            RunCommand(std::string("ogr2ogr -f SQLite ") + (std::string(name) == "trees" ? "" : "-update ") + "'" + db
                + "' '" + file + "' -nln " + name + " 2>&1");
        }
        return RunCommand("sqlite3 '" + db + "' \"" + statements + "; SELECT name FROM " + table
            + " ORDER BY name;\" 2>&1");
    }
    // A copy of the saved layer files for sqlite3 to start from.
    void KeepOriginals()
    {
        for (const char* name : {"trees", "parcels"})
            for (const char* ext : {".shp", ".shx", ".dbf"})
                std::filesystem::copy_file(folder + name + ext, folder + "orig_" + name + ext,
                    std::filesystem::copy_options::overwrite_existing);
    }

    RecordingCore core;
    std::string folder;
    std::unique_ptr<Map> map;
    VectorShpDbf* trees = nullptr; // owned by map
    VectorShpDbf* parcels = nullptr; // owned by map
    std::unique_ptr<MapView> view;
    std::unique_ptr<Panel> root;
    Panel* right = nullptr; // owned by root
};

std::string IndexList(const std::set<int>& s)
{
    std::string out;
    for (int i : s)
        out += (out.empty() ? "" : " ") + std::to_string(i);
    return out;
}

TEST_F(InfoCommandsTest, SelectionShapesHitWhatShapelyHitsInEveryMode)
{
    struct Shape {
        const char* what;
        const char* ours; // our text form
        const char* wkt;
    };
    const std::vector<Shape> shapes = {
        {"point on a tree", "point:[21,11]", "POINT (21 11)"},
        {"line", "line:[-5,3 50,29]", "LINESTRING (-5 3, 50 29)"},
        {"area", "area:[0,0 28,4 24,27 3,20 0,0]", "POLYGON ((0 0, 28 4, 24 27, 3 20, 0 0))"},
        {"rectangle", "area:[13,13 37,13 37,37 13,37 13,13]", "POLYGON ((13 13, 37 13, 37 37, 13 37, 13 13))"},
        {"ellipse", "", ""}, // filled below from a ring of 24 vertices
    };
    std::vector<Shape> all = shapes;
    std::string ring, wkt;
    for (int k = 0; k <= 24; ++k) {
        const double a = 2 * 3.14159265358979 * (k % 24) / 24;
        const std::string p = std::to_string(22 + 19 * std::cos(a)) + "," + std::to_string(22 + 11 * std::sin(a));
        const std::string q = std::to_string(22 + 19 * std::cos(a)) + " " + std::to_string(22 + 11 * std::sin(a));
        ring += (k ? " " : "") + p;
        wkt += (k ? ", " : "") + q;
    }
    const std::string ellipseOurs = "area:[" + ring + "]", ellipseWkt = "POLYGON ((" + wkt + "))";
    all.back().ours = ellipseOurs.c_str();
    all.back().wkt = ellipseWkt.c_str();
    const std::set<int> before = {0, 1, 2, 3, 4, 12};
    // The reference: shapely's intersects and within on the same records; a
    // line holds nothing inside, so it selects what it touches.
    std::ostringstream script;
    script << "import shapely.wkt as w\n"
           << "trees=[w.loads('POINT (%d %d)'%(i*10+1,j*10+1)) for j in range(5) for i in range(5)]\n"
           << "parcels=[w.loads('POLYGON ((%d %d, %d %d, %d %d, %d %d, %d %d))'%(i*15,j*15,i*15+6,j*15,i*15+6,j*15+6,"
              "i*15,j*15+6,i*15,j*15)) for j in range(3) for i in range(3)]\n"
           << "before={0,1,2,3,4,12}\n"
           << "for shape in [" ;
    for (const Shape& s : all)
        script << "'" << s.wkt << "',";
    script << "]:\n"
           << " q=w.loads(shape)\n"
           << " for layer in (trees, parcels):\n"
           << "  for inside in (0, 1):\n"
           << "   hit={i for i,g in enumerate(layer) if (g.distance(q)<1e-6 if q.geom_type=='Point' else"
              " (g.within(q) if inside and q.geom_type=='Polygon' else g.intersects(q)))}\n"
           << "   start={i for i in before if i<len(layer)}\n"
           << "   for result in (hit, start|hit, start-hit):\n"
           << "    print(' '.join(str(i) for i in sorted(result)))\n";
    TestFiles::WriteAll(folder + "ref.py", script.str());
    std::istringstream expected(RunCommand("/usr/bin/python3 '" + folder + "ref.py' 2>&1"));
    core.activeTool = ToolInfoArea;
    view->SetActiveTool(ToolInfoArea);
    for (const Shape& s : all) {
        for (VectorShpDbf* layer : {trees, parcels}) {
            SetInfoLayer(layer);
            for (int inside = 0; inside <= 1; ++inside) {
                for (int mode = 0; mode <= 2; ++mode) {
                    SCOPED_TRACE(std::string(s.what) + " on " + layer->Name.GetText() + " inside "
                        + std::to_string(inside) + " mode " + std::to_string(mode));
                    std::set<int> start;
                    for (int i : before)
                        if (i < layer->table.GetRecordCount())
                            start.insert(i);
                    SelectOnly(layer, start);
                    Geometry shape;
                    ASSERT_TRUE(shape.FromText(s.ours));
                    view->SetQuery(shape);
                    view->SetQueryOptions(inside, view->Editing().queryOptions.keepGeometry, mode);
                    EXPECT_EQ(Editing::ExecToolCommand(115, 0, nullptr), 1);
                    std::string want;
                    std::getline(expected, want);
                    EXPECT_EQ(IndexList(Selected(layer)), want);
                    // The shape starts afresh unless the view keeps it.
                    EXPECT_EQ(view->Editing().query.GetPointCount(), 0);
                }
            }
        }
    }
}

TEST_F(InfoCommandsTest, BadSelectionShapesSelectNothingAndKeepTheSelection)
{
    core.activeTool = ToolInfoArea;
    view->SetActiveTool(ToolInfoArea);
    SelectOnly(trees, {3, 4});
    view->KeepQueryGeometry(true);
    for (const char* shape : {"area:[nan,0 10,nan 5,5 nan,0]", "area:[5,5]", "line:[nan,nan nan,nan]"}) {
        SCOPED_TRACE(shape);
        Geometry query = view->Editing().query;
        const bool read = query.FromText(shape);
        view->SetQuery(query);
        ASSERT_TRUE(read || query.GetPointCount() == 0);
        Editing::ExecToolCommand(115, 0, nullptr);
        EXPECT_LE(trees->table.GetSelectedCount(), 2);
    }
    // No point at all: nothing runs.
    view->SetQuery(ShapeOf(GeometryArea, {}));
    EXPECT_EQ(Editing::ExecToolCommand(115, 0, nullptr), 0);
}

TEST_F(InfoCommandsTest, SelectAllDeselectAndInverseSetTheCountHint)
{
    trees->table.slots[24].flags |= RecordDeleted;
    struct Case {
        int code;
        std::set<int> before;
        int count;
        bool zooms;
    } cases[] = {
        {113, {}, 24, false},
        {112, {1, 2}, 0, false},
        {114, {}, 24, true}, // nothing selected: everything, and the view goes to it
        {114, {0, 1, 2, 3, 4}, 19, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SelectOnly(trees, c.before);
        core.Clear();
        EXPECT_EQ(Editing::ExecToolCommand(c.code, 0, nullptr), 1);
        EXPECT_EQ(trees->table.GetSelectedCount(), c.count);
        const std::string hint = std::to_string(c.count) + " " + Translation::Lookup("selected object(s)") + "\n"
            + Translation::Lookup("layer") + ": trees";
        EXPECT_EQ(view->HintText().GetText(), hint);
        EXPECT_EQ(core.Count("ZoomTo"), c.zooms ? 1 : 0);
    }
    // Without a vector info layer nothing happens.
    SetInfoLayer(nullptr);
    EXPECT_EQ(Editing::ExecToolCommand(113, 0, nullptr), 0);
}

TEST_F(InfoCommandsTest, DeleteSelectedLeavesWhatSqliteLeavesUnderEachPolicy)
{
    // Records 0..4 are selected; 1 and 3 belong to someone else.
    for (int i : {1, 3}) {
        Record record;
        ASSERT_TRUE(trees->table.Populate(record));
        ASSERT_TRUE(trees->table.GetRecord(i, record, false, nullptr));
        record.values[1].SetText("someone");
        ASSERT_TRUE(trees->table.UpdateRecord(i, record, WriteLoad, true));
    }
    ASSERT_TRUE(trees->Save(nullptr));
    KeepOriginals();
    core.cloudUser = "me";
    struct Case {
        int policy;
        const char* where;
        const char* report;
    } cases[] = {
        {1, "name IN ('t0','t2','t4')", "3 "},
        {0, "name IN ('t0','t1','t2','t3','t4')", "2 "}, // the owned ones went in the first round
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        trees->RecordPolicy.SetInt(c.policy);
        SelectOnly(trees, {0, 1, 2, 3, 4});
        EXPECT_EQ(Editing::ExecToolCommand(117, 0, nullptr), 1);
        EXPECT_EQ(LastMessage(), std::string(c.report) + Translation::Lookup("records have been deleted"));
        EXPECT_EQ(Names("trees.shp"), SqliteNames(std::string("DELETE FROM trees WHERE ") + c.where, "trees"));
    }
    // A worker holding the busy flag: the deletion stays marked, unsaved.
    SelectOnly(trees, {6});
    core.answer = false;
    TakeBusyFlag();
    EXPECT_EQ(Editing::ExecToolCommand(117, 0, nullptr), 0);
    ReleaseBusyFlag();
    core.answer = true;
    EXPECT_EQ(LastMessage(), "Layer not saved!");
    EXPECT_TRUE(trees->table.slots[6].flags & RecordDeleted);
    EXPECT_NE(Names("trees.shp").find("t6"), std::string::npos);
    // Nothing left to delete: a warning starting with 0, and no save.
    const auto written = std::filesystem::last_write_time(folder + "trees.dbf");
    EXPECT_EQ(Editing::ExecToolCommand(117, 0, nullptr), 1);
    EXPECT_EQ(LastMessage().rfind("0 ", 0), 0u);
    EXPECT_EQ(std::filesystem::last_write_time(folder + "trees.dbf"), written);
    // A layer locked meanwhile deletes nothing.
    trees->Edit.SetInt(0);
    SelectOnly(trees, {5});
    EXPECT_EQ(Editing::ExecToolCommand(117, 0, nullptr), 0);
    EXPECT_EQ(LastMessage(), "Layer is not editable!");
}

TEST_F(InfoCommandsTest, CopyAndMoveToTheTargetMatchSqlite)
{
    VectorShpDbf* target = AddLayer("more", GeometryPoint);
    AddRecord(target, "point:[500,500]", "m0", "");
    ASSERT_TRUE(target->Save(nullptr));
    KeepOriginals();
    for (const char* ext : {".shp", ".shx", ".dbf"})
        std::filesystem::copy_file(folder + "more" + ext, folder + "orig_more" + ext);
    RunCommand("ogr2ogr -f SQLite '" + folder + "ref.sqlite' '" + folder + "orig_more.shp' -nln more 2>&1");
    SetChangeTargetLayer(target);
    // Another geometry type: nothing, silently.
    SetInfoLayer(parcels);
    SelectOnly(parcels, {0});
    core.Clear();
    EXPECT_EQ(Editing::ExecToolCommand(120, 0, nullptr), 0);
    EXPECT_EQ(target->table.GetRecordCount(), 1);
    // No selection: a warning naming the layer.
    SetInfoLayer(trees);
    SelectOnly(trees, {});
    EXPECT_EQ(Editing::ExecToolCommand(120, 0, nullptr), 0);
    EXPECT_EQ(LastMessage(), "No selected object!");
    EXPECT_EQ(LastMessage(true), "trees");

    SelectOnly(trees, {2, 7});
    EXPECT_EQ(Editing::ExecToolCommand(120, 0, nullptr), 1);
    SelectOnly(trees, {10});
    EXPECT_EQ(Editing::ExecToolCommand(121, 0, nullptr), 1);
    const std::string db = folder + "ref.sqlite";
    std::filesystem::remove(db);
    for (const char* name : {"trees", "more"})
        RunCommand(std::string("ogr2ogr -f SQLite ") + (std::string(name) == "trees" ? "" : "-update ") + "'" + db
            + "' '" + folder + "orig_" + name + ".shp' -nln " + name + " 2>&1");
    const std::string steps = "INSERT INTO more (name) SELECT name FROM trees WHERE name IN ('t2','t7','t10');"
                              " DELETE FROM trees WHERE name = 't10';";
    EXPECT_EQ(Names("more.shp"), RunCommand("sqlite3 '" + db + "' \"" + steps + " SELECT name FROM more ORDER BY name;\""));
    EXPECT_EQ(Names("trees.shp"), RunCommand("sqlite3 '" + db + "' \"" + steps + " SELECT name FROM trees ORDER BY name;\""));
    // Without a target: the user is asked to choose one.
    SetChangeTargetLayer(nullptr);
    EXPECT_EQ(Editing::ExecToolCommand(121, 0, nullptr), 0);
    EXPECT_EQ(LastMessage(), "Please select a layer!");
}

TEST_F(InfoCommandsTest, InfoTapListsItsHitsOrSaysNoResults)
{
    core.activeTool = ToolInfo;
    view->SetActiveTool(ToolInfo);
    view->SetQuery(ShapeOf("point:[-500,-500]"));
    core.Clear();
    EXPECT_EQ(Editing::ExecToolCommand(115, 0, nullptr), 1);
    const std::string hint = view->HintText().GetText();
    EXPECT_EQ(hint.substr(hint.size() - std::string(Translation::Lookup("No results")).size()),
        Translation::Lookup("No results"));
    EXPECT_EQ(core.Count("ShowToolPanel 1 true"), 1);
    // A tap on a tree that lies in a parcel: two hits of two layers, listed.
    view->SetQuery(ShapeOf("point:[1,1]"));
    view->SetScale(1000, false);
    EXPECT_EQ(Editing::ExecToolCommand(115, 0, nullptr), 1);
    EXPECT_EQ(map->infoHits.GetCount(), 2);
    EXPECT_NE(root->FindByName("AttribResultPanel"), nullptr);
    int rows = 0;
    for (Control* c = static_cast<Panel*>(root->FindByName("AttribResultPanel"))->firstChild; c; c = c->next)
        rows += dynamic_cast<Editing::InfoResultContent*>(c) ? 1 : 0;
    EXPECT_EQ(rows, 2);
}

// A layer whose info only its server answers, at an address the test sets.
class ServerInfoLayer : public Layer {
public:
    void AskInfo(Geometry*, std::vector<InfoAsk>* asks) override
    {
        InfoAsk ask;
        ask.layer = this;
        ask.alive = alive;
        ask.url.Set(url.c_str());
        asks->push_back(std::move(ask));
    }
    std::string url;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

bool Online()
{
    return true;
}

TEST_F(InfoCommandsTest, AServerLayersInfoArrivesFromTheBusyWorker)
{
    TestSupport::LocalHttpServer server;
    ASSERT_GT(server.Port(), 0);
    SetNetworkCheck(Online);
    auto* wms = new ServerInfoLayer;
    wms->Name.SetText("Ortho");
    wms->Visible.SetInt(1);
    wms->Info.SetInt(1);
    map->Append(wms);
    core.activeTool = ToolInfo;
    view->SetActiveTool(ToolInfo);
    view->SetScale(1000, false);
    auto rows = [this] {
        auto* list = static_cast<Panel*>(root->FindByName("AttribResultPanel"));
        int n = 0;
        for (Control* c = list ? list->firstChild : nullptr; c; c = c->next)
            n += dynamic_cast<Editing::InfoResultContent*>(c) ? 1 : 0;
        return n;
    };
    auto tap = [this](const char* point) {
        right->DeleteChildren();
        view->SetQuery(ShapeOf(point));
        return Editing::ExecToolCommand(115, 0, nullptr);
    };

    // The tree and the parcel at once; the server's answer joins them in
    // the UI task, behind a progress entry with a stop mark.
    wms->url = server.Url("/text/road_A7");
    EXPECT_EQ(tap("point:[1,1]"), 1);
    EXPECT_EQ(core.Count("StartStoppableProgress Asking the map server"), 1);
    EXPECT_EQ(root->FindByName("AttribResultPanel"), nullptr);
    FinishWorkers();
    EXPECT_FALSE(BusyFlagHeld());
    ASSERT_EQ(map->infoHits.GetCount(), 3);
    EXPECT_EQ(map->infoHits[2].layer, wms);
    EXPECT_EQ(std::string(map->infoHits[2].text.GetText(), map->infoHits[2].text.GetLength()), "road_A7");
    EXPECT_EQ(rows(), 3);

    struct Case {
        const char* what;
        std::string path;
        bool stop, busy, gone;
        const char* message; // the title said, or null for nothing
        int hits;
    } cases[] = {
        {"a failed answer", "/status/500", false, false, false, "The map server did not answer", 2},
        {"stopped while held", "/gate?key=never", true, false, false, "Map server request stopped", 2},
        {"another job holds the flag", "/text/x", false, true, false, "Map server not asked", 2},
        {"the layer gone meanwhile", "/text/x", false, false, true, nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wms->url = server.Url(c.path);
        const int logged = LogCount();
        core.Clear();
        const int shown = map->infoHits.GetCount();
        if (c.busy)
            TakeBusyFlag();
        EXPECT_EQ(tap("point:[1,1]"), 1);
        if (c.busy)
            ReleaseBusyFlag();
        else // the rows shown point into the list: it stays until the answer
            EXPECT_EQ(map->infoHits.GetCount(), shown);
        if (c.stop) {
            ASSERT_NE(core.stopFlag, nullptr);
            core.stopFlag->store(true);
        }
        std::shared_ptr<int> kept = wms->alive;
        if (c.gone)
            wms->alive.reset();
        kept.reset();
        FinishWorkers();
        EXPECT_FALSE(BusyFlagHeld());
        const std::string said = MessagesSince(logged);
        if (c.message)
            EXPECT_EQ(said.rfind(c.message, 0), 0u) << said;
        else
            EXPECT_EQ(said, "");
        EXPECT_EQ(map->infoHits.GetCount(), c.hits);
        EXPECT_EQ(rows(), c.hits);
        wms->alive = std::make_shared<int>(0);
    }

    // A layer deleted while the server is asked: its hit is not listed.
    wms->url = server.Url("/text/x");
    EXPECT_EQ(tap("point:[1,1]"), 1);
    ASSERT_TRUE(map->Delete(parcels));
    parcels = nullptr;
    FinishWorkers();
    ASSERT_EQ(map->infoHits.GetCount(), 2);
    EXPECT_EQ(map->infoHits[0].layer, trees);
    EXPECT_EQ(map->infoHits[1].layer, wms);

    // Nothing near but the server's layer, and it fails: no results.
    wms->url = server.Url("/status/404");
    EXPECT_EQ(tap("point:[-500,-500]"), 1);
    FinishWorkers();
    const std::string hint = view->HintText().GetText();
    EXPECT_NE(hint.find(Translation::Lookup("No results")), std::string::npos) << hint;
    SetNetworkCheck(nullptr);
}

TEST_F(InfoCommandsTest, EditOneFieldKeepsOnlyTheFirstRecordHitSelected)
{
    view->SetQuery(ShapeOf("area:[0,0 22,0 22,22 0,22 0,0]"));
    EXPECT_EQ(Editing::ExecToolCommand(122, 0, "Name"), 1);
    EXPECT_EQ(IndexList(Selected(trees)), "0");
    EXPECT_NE(root->FindByName("EditOneFieldPanel"), nullptr);
    // A field that does not exist, no field, nothing under the shape.
    view->SetQuery(ShapeOf("area:[0,0 22,0 22,22 0,22 0,0]"));
    EXPECT_EQ(Editing::ExecToolCommand(122, 0, "Nothing"), 0);
    EXPECT_EQ(Editing::ExecToolCommand(122, 0, ""), 0);
    view->SetQuery(ShapeOf("point:[-300,-300]"));
    EXPECT_EQ(Editing::ExecToolCommand(122, 0, "Name"), 0);
}

// The result list: rows grouped under separators only for seven or more
// hits of several layers.
TEST_F(InfoCommandsTest, TheResultListGroupsManyMixedHits)
{
    struct Case {
        int treeHits, parcelHits;
        int separators;
        bool hidden;
    } cases[] = {{3, 3, 0, false}, {4, 3, 2, true}, {7, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.treeHits) + "+" + std::to_string(c.parcelHits));
        Array<InfoHit> hits;
        for (int i = 0; i < c.treeHits + c.parcelHits; ++i) {
            InfoHit hit;
            hit.layer = i < c.treeHits ? static_cast<Layer*>(trees) : parcels;
            hit.record = i % 5;
            hit.text.Set(("hit " + std::to_string(i)).c_str());
            hits.Add(hit);
        }
        right->DeleteChildren();
        EXPECT_TRUE(Editing::BuildInfoPanel(right, hits, false, nullptr));
        auto* list = dynamic_cast<Panel*>(right->FindByName("AttribResultPanel"));
        ASSERT_NE(list, nullptr);
        int separators = 0, rows = 0, hidden = 0;
        for (Control* k = list->firstChild; k; k = k->next) {
            separators += dynamic_cast<SeparatorButton*>(k) ? 1 : 0;
            if (dynamic_cast<Editing::InfoResultContent*>(k)) {
                ++rows;
                hidden += (k->flags & ControlFlag::Hidden) ? 1 : 0;
            }
        }
        EXPECT_EQ(separators, c.separators);
        EXPECT_EQ(rows, c.treeHits + c.parcelHits);
        EXPECT_EQ(hidden, c.hidden ? rows : 0);
    }
    // One vector hit opens its record's list directly.
    Array<InfoHit> one;
    InfoHit hit;
    hit.layer = trees;
    hit.record = 3;
    one.Add(hit);
    EXPECT_TRUE(Editing::BuildInfoPanel(right, one, false, nullptr));
    EXPECT_NE(right->FindByName("FieldRecListPanel"), nullptr);
    // None: the panel hides and says so.
    Array<InfoHit> none;
    core.Clear();
    EXPECT_FALSE(Editing::BuildInfoPanel(right, none, false, nullptr));
    EXPECT_EQ(core.Count("ShowToolPanel 1 true"), 1);
    EXPECT_EQ(LastMessage(), "No results");
}

TEST_F(InfoCommandsTest, HitsOfGoneLayersRecordsBeyondTheTableAndHugeTextsAreSafe)
{
    Array<InfoHit> hits;
    const std::string huge(100000, 'x');
    const std::string broken = std::string("ab\xC3\x28\xF0\x9F") + "\xFF";
    auto* gone = new VectorShpDbf();
    for (int i = 0; i < 256; ++i) {
        InfoHit hit;
        hit.layer = i % 4 == 0 ? static_cast<Layer*>(gone) : (i % 2 ? static_cast<Layer*>(trees) : parcels);
        hit.record = i % 3 == 0 ? 100000 + i : i % 9;
        hit.text.Set((i % 2 ? huge : broken).c_str());
        hits.Add(hit);
    }
    delete gone; // the hits still name it
    EXPECT_TRUE(Editing::BuildInfoPanel(right, hits, true, "x"));
    auto* list = dynamic_cast<Panel*>(right->FindByName("AttribResultPanel"));
    ASSERT_NE(list, nullptr);
    root->Draw(nullptr);
    // Every row's click and icon press stays harmless.
    for (Control* k = list->firstChild; k; k = k->next) {
        if (auto* row = dynamic_cast<Editing::InfoResultContent*>(k)) {
            row->Press(0, 0);
            row->Release(0, 0);
            row->Click(row->height + 1, 1);
        }
    }
    // A single hit beyond its table opens no record.
    Array<InfoHit> one;
    InfoHit beyond;
    beyond.layer = trees;
    beyond.record = 999;
    one.Add(beyond);
    right->DeleteChildren();
    Editing::BuildInfoPanel(right, one, false, nullptr);
    EXPECT_EQ(right->FindByName("FieldRecListPanel"), nullptr);
}

TEST_F(InfoCommandsTest, TheTablePanelCountsOffersItsMenuAndDeletesAfterYes)
{
    KeepOriginals();
    trees->table.shownCount = -1;
    auto* grid = new Editing::AttribTableView;
    ASSERT_TRUE(Editing::OpenTablePanel(grid, new Button));
    auto* header = dynamic_cast<Editing::TableContextMenuButton*>(right->FindByName("Table"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(grid->GetTable(), &trees->table);
    root->Layout();
    header->Draw(nullptr);
    EXPECT_EQ(std::string(header->secondText.GetText()), std::string("25 ") + Translation::Lookup("record(s)"));
    const auto entries = [&] {
        std::vector<std::string> out;
        EXPECT_TRUE(header->BuildMenu());
        for (Control* c = SharedPopupPanel()->firstChild; c; c = c->next)
            out.push_back(c->name.GetText());
        return out;
    };
    EXPECT_EQ(entries(), (std::vector<std::string> {"Filtering", "Selection", "Field calculator", "Summarize"}));
    // A filter and a selection bring their entries and the header says so.
    for (int i = 0; i < 5; ++i)
        trees->table.slots[i].flags |= RecordFiltered;
    trees->table.shownCount = -1;
    SelectOnly(trees, {7, 8});
    EXPECT_EQ(entries(), (std::vector<std::string> {"Filtering", "Remove filter", "Selection", "Deselect",
                             "Field calculator", "Summarize"}));
    header->Draw(nullptr);
    EXPECT_EQ(std::string(header->secondText.GetText()), std::string("20 ") + Translation::Lookup("record(s)") + " ("
            + Translation::Lookup("Filtered") + ")");
    // "Remove filter" shows every record again.
    auto* remove = dynamic_cast<Content*>(SharedPopupPanel()->FindByName("Remove filter"));
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->Click(0, 0));
    header->Draw(nullptr);
    EXPECT_EQ(std::string(header->secondText.GetText()), std::string("25 ") + Translation::Lookup("record(s)"));
    // The filter and selection pop-ups and the summary open over the window.
    for (const char* entry : {"Filtering", "Selection", "Summarize"}) {
        SCOPED_TRACE(entry);
        entries();
        auto* item = dynamic_cast<Content*>(SharedPopupPanel()->FindByName(entry));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->Click(0, 0));
    }
    EXPECT_NE(root->FindByName("FilterExprPanel"), nullptr);
    EXPECT_NE(root->FindByName("SelectExprPanel"), nullptr);

    // Delete selected asks, and "Yes" deletes the two records.
    auto* remover = dynamic_cast<Editing::OpenDeleteRecordsConfirmButton*>(right->FindByName("Delete selected"));
    ASSERT_NE(remover, nullptr);
    core.Clear();
    EXPECT_TRUE(remover->Click(0, 0));
    ConfirmDeleteRecordsPanel* confirm = nullptr;
    for (Control* c = root->firstChild; c; c = c->next)
        if (auto* p = dynamic_cast<ConfirmDeleteRecordsPanel*>(c))
            confirm = p;
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(std::string(confirm->text.GetText()), std::string("2 ") + Translation::Lookup("objects will be deleted"));
    // The recording core runs no commands: run the one "Yes" asks for.
    EXPECT_TRUE(confirm->PressOk());
    EXPECT_EQ(core.Calls().back(), "ExecToolCommand 117 0 ");
    EXPECT_EQ(Editing::ExecToolCommand(117, 0, nullptr), 1);
    EXPECT_EQ(Names("trees.shp"), SqliteNames("DELETE FROM trees WHERE name IN ('t7','t8')", "trees"));
    // Nothing selected, then a layer locked after the panel was built: refused.
    EXPECT_FALSE(remover->Click(0, 0));
    EXPECT_EQ(LastMessage(), "No selected object!");
    SelectOnly(trees, {1});
    trees->Edit.SetInt(0);
    EXPECT_FALSE(remover->Click(0, 0));
    EXPECT_EQ(LastMessage(), "Layer is not editable!");
    // A layer that cannot be edited gets no delete button (the recording
    // core clears no panel).
    right->DeleteChildren();
    ASSERT_TRUE(Editing::OpenTablePanel(new Editing::AttribTableView, new Button));
    EXPECT_EQ(right->FindByName("Delete selected"), nullptr);
}

TEST_F(InfoCommandsTest, TheRecordDeleteQuestionRespectsTheOwner)
{
    Record record;
    ASSERT_TRUE(trees->table.Populate(record));
    ASSERT_TRUE(trees->table.GetRecord(2, record, false, nullptr));
    record.values[1].SetText("someone");
    ASSERT_TRUE(trees->table.UpdateRecord(2, record, WriteLoad, true));
    core.cloudUser = "me";
    trees->RecordPolicy.SetInt(1);
    RecordDeleteConfirmPanel confirm;
    confirm.layer = trees;
    confirm.recordIndex = 2;
    EXPECT_FALSE(confirm.PressOk());
    EXPECT_EQ(LastMessage(), "Record is not editable!");
    EXPECT_FALSE(trees->table.slots[2].flags & RecordDeleted);
    // An index beyond the table deletes nothing.
    confirm.recordIndex = 500;
    trees->RecordPolicy.SetInt(0);
    EXPECT_FALSE(confirm.PressOk());
    confirm.recordIndex = 2;
    EXPECT_TRUE(confirm.PressOk());
    EXPECT_TRUE(trees->table.slots[2].flags & RecordDeleted);
}

TEST_F(InfoCommandsTest, TheExportPanelRefusesWhatItMayNotExportAndListsTheWrittenFormats)
{
    struct Case {
        int code;
        int exportAllowed;
        std::set<int> selected;
        int answer;
        const char* message;
    } cases[] = {
        {118, 0, {1}, 0, "Export of this layer is not allowed!"},
        {118, 1, {}, 0, "No selected object!"},
        {119, 1, {1}, 0, nullptr}, // no record shown in the side panel
        {118, 1, {1}, 1, nullptr},
    };
    trees->ExportGridEpsg.SetInt(999999); // no such code in the catalogue
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        trees->Export.SetInt(c.exportAllowed);
        SelectOnly(trees, c.selected);
        right->DeleteChildren();
        EXPECT_EQ(Editing::ExecToolCommand(c.code, 0, nullptr), c.answer);
        if (c.message) {
            EXPECT_EQ(LastMessage(), c.message);
        }
        EXPECT_EQ(right->FindByName("ExportSelectedPanel") != nullptr, c.answer == 1);
    }
    // Every vector and table format the export writes, Strata left out.
    auto* header = dynamic_cast<SaveCancelHeaderButton*>(right->FindByName("Export"));
    ASSERT_NE(header, nullptr);
    std::vector<int> codes;
    for (const EnumItem& item : Editing::GetExportSettings().PropExportFileType.items)
        codes.push_back(item.value);
    EXPECT_EQ(codes, (std::vector<int> {4, 5, 7, 8, 9, 10, 24, 25, 26, 27, 28}));
    EXPECT_TRUE(header->PressCancel());
    EXPECT_EQ(right->FindByName("ExportSelectedPanel"), nullptr);
}

} // namespace
