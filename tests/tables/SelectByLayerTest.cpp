#include "tables/SelectionPanel.h"

#include "features/Record.h"
#include "formats/vector/VectorShpDbf.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "layers/EditLayers.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "ui/surface/ConfirmPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TestFiles::RunCommand;

void AddShape(VectorShpDbf& layer, const std::string& text, int id)
{
    Record record;
    ASSERT_TRUE(layer.table.Populate(record));
    ASSERT_TRUE(record.geometry.FromText(text.c_str())) << text;
    record.values[0].SetInt(id);
    ASSERT_TRUE(layer.table.AddRecord(record, WriteLoad));
}

void MakeLayer(VectorShpDbf& layer, int geomType, const std::string& path)
{
    layer.geomType = geomType;
    layer.Coordinates3d.SetInt(0);
    layer.SetGeomDec(3);
    layer.table.AddField("ID", ValueInt, 8, 0, 0, nullptr, false);
    layer.Source.SetText(path.c_str());
}

std::set<int> Ids(const std::vector<int>& hits)
{
    return std::set<int>(hits.begin(), hits.end());
}

// Random lines against three convex areas, inside and touching, agree with
// SpatiaLite's ST_Within and ST_Intersects under the same box rule.
TEST(SelectByLayer, HitsAgreeWithSpatialiteOnTheSameLayers)
{
    const std::string folder = TestFiles::TempFolder("selectbylayer", "agree");
    VectorShpDbf target, by;
    MakeLayer(target, GeometryLine, folder + "target.shp");
    MakeLayer(by, GeometryArea, folder + "by.shp");
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(0, 100), step(-12, 12);
    for (int i = 0; i < 300; ++i) {
        std::ostringstream text;
        text.precision(6);
        double x = at(random), y = at(random);
        text << std::fixed << "line:[" << x << "," << y;
        for (int v = 0; v < 2; ++v) {
            x += step(random);
            y += step(random);
            text << " " << x << "," << y;
        }
        text << "]";
        AddShape(target, text.str(), i);
    }
    AddShape(by, "area:[10,10 40,12 35,45 12,38 10,10]", 0);
    AddShape(by, "area:[60,60 90,62 75,95 60,60]", 1);
    AddShape(by, "area:[50,5 95,5 95,30 50,30 50,5]", 2);
    ASSERT_TRUE(target.Save());
    ASSERT_TRUE(by.Save());

    struct Case {
        bool inside;
        const char* relation;
        bool onlySecond; // by's second area selected: only it takes part
    } cases[] = {{false, "ST_Intersects(t.geometry, b.geometry)", false},
        {true, "ST_Within(t.geometry, b.geometry)", false}, {false, "ST_Intersects(t.geometry, b.geometry)", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relation);
        by.table.slots[1].flags = c.onlySecond ? uint16_t(RecordSelected) : 0;
        const auto hits = SelectByLayerHits(target.table, by.table, GeometryArea, c.inside, 0.1, false);
        std::string sql = "SELECT DISTINCT t.ID FROM target t, by b WHERE MbrIntersects(t.geometry, b.geometry) AND ";
        sql += c.relation;
        if (c.onlySecond)
            sql += " AND b.ID = 1";
        const std::string out = RunCommand("ogrinfo -ro -q '" + folder + "' -dialect SQLite -sql '" + sql
            + "' | sed -n 's/.*ID (Integer) = //p'");
        std::set<int> expected;
        std::istringstream in(out);
        for (int id; in >> id;)
            expected.insert(id);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(Ids(hits), expected) << out;
    }
    std::filesystem::remove_all(folder);
}

// A point layer selects within the tolerance only targets whose box meets
// the point; modes set, add and subtract the marks.
TEST(SelectByLayer, PointToleranceBoxRuleAndModes)
{
    VectorShpDbf target, by;
    MakeLayer(target, GeometryLine, "");
    target.geomType = 0;
    MakeLayer(by, GeometryPoint, "");
    AddShape(by, "point:[10,10]", 0);
    // A diagonal passing 0.05 from the point, whose box holds it: a hit.
    AddShape(target, "line:[9.95,10 10,10.05 10.05,10.1]", 0);
    // A point 0.05 away: the boxes do not meet.
    AddShape(target, "point:[10.05,10]", 1);
    AddShape(target, "line:[0,0 1,1]", 2);
    AddShape(target, "line:[9,9 11,11]", 3);
    auto hits = SelectByLayerHits(target.table, by.table, GeometryPoint, true, 0.1, false);
    EXPECT_EQ(Ids(hits), (std::set<int> {0, 3}));

    target.table.slots[2].flags |= RecordSelected;
    EXPECT_EQ(ApplySelectByLayerHits(target.table, hits, 1), 2); // add: the new ones
    EXPECT_EQ(target.table.GetSelectedCount(), 3);
    // Add passes over the selected: nothing new.
    EXPECT_TRUE(SelectByLayerHits(target.table, by.table, GeometryPoint, true, 0.1, true).empty());
    EXPECT_EQ(ApplySelectByLayerHits(target.table, {3}, 2), 1); // subtract deselects
    EXPECT_EQ(target.table.GetSelectedCount(), 2);
    EXPECT_EQ(ApplySelectByLayerHits(target.table, {3, 99, -1}, 0), 1); // new: the whole selection
    EXPECT_EQ(target.table.GetSelectedCount(), 1);

    // A layer against itself, and geometries with NaN or no points: no crash.
    Record broken;
    ASSERT_TRUE(target.table.Populate(broken));
    broken.geometry.Init(GeometryLine);
    broken.geometry.AddPoint(Point {std::nan(""), std::nan(""), 0});
    broken.geometry.AddPoint(Point {1, 1, 0});
    target.table.AddRecord(broken, WriteLoad);
    Record empty;
    ASSERT_TRUE(target.table.Populate(empty));
    ASSERT_TRUE(target.table.AddRecord(empty, WriteLoad));
    target.table.slots[0].flags = 0;
    target.table.slots[3].flags = 0;
    const auto self = SelectByLayerHits(target.table, target.table, 0, false, 0.1, false);
    EXPECT_LE(self.size(), size_t(target.table.GetRecordCount()));
}

} // namespace

// Drawn shapes are queried with the view's options (command 115): the mode
// and the inside choice made on the panel must reach them.
TEST(SelectionPanel, ChoicesReachTheDrawnShapeQuery)
{
    Map map;
    MapView view;
    view.SetMap(&map);
    GetSelectionOptions() = SelectionOptions{};
    {
        SelectionPanel panel;
        ASSERT_TRUE(panel.Init(&view));
        ASSERT_TRUE(panel.Build());
        EXPECT_TRUE(view.Editing().queryOptions.selectFlag);
        for (const auto& [name, mode] : {std::pair{"Add", 1}, {"Substract", 2}, {"New", 0}, {"Add", 1}}) {
            Control* button = panel.FindByName(name);
            ASSERT_NE(button, nullptr) << name;
            button->Click(0, 0);
            EXPECT_EQ(view.Editing().queryOptions.mode, mode) << name;
        }
        // A new panel starts from the options in force.
        GetSelectionOptions().inside = false;
        SelectionPanel again;
        ASSERT_TRUE(again.Init(&view));
        ASSERT_TRUE(again.Build());
        EXPECT_FALSE(view.Editing().queryOptions.selectFlag);
        EXPECT_EQ(view.Editing().queryOptions.mode, 1);
    }
    GetSelectionOptions() = SelectionOptions{};
    InfoShapeTool() = 12;
}

// "Delete" asks first; "Yes" runs the deletion once and the question closes
// without being freed twice (the sanitizer build watches the frees).
TEST(SelectionPanel, TheDeleteQuestionRunsTheCommandAndClosesOnce)
{
    RecordingCore core;
    const std::string folder = TestFiles::TempFolder("selectionpanel", "delete");
    Map map;
    auto* layer = new VectorShpDbf();
    map.Append(layer);
    MakeLayer(*layer, GeometryPoint, folder + "p.shp");
    layer->Edit.SetInt(1);
    for (int i = 0; i < 3; ++i)
        AddShape(*layer, "point:[" + std::to_string(i) + ",1]", i);
    layer->table.slots[1].flags |= RecordSelected;
    ClearEditLayers();
    SetInfoLayer(layer);
    MapView view;
    view.SetMap(&map);
    Panel root;
    root.width = 1000;
    root.height = 800;
    auto* panel = new SelectionPanel;
    ASSERT_TRUE(panel->Init(&view));
    root.Add(panel, 0, "RightPanel", 100);
    ASSERT_TRUE(panel->Build());
    root.Layout();

    auto question = [&root]() -> ConfirmPanel* {
        for (Control* c = root.firstChild; c; c = c->next)
            if (auto* confirm = dynamic_cast<ConfirmPanel*>(c))
                return confirm;
        return nullptr;
    };
    Control* remove = panel->FindByName("Delete");
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->Click(0, 0));
    ConfirmPanel* confirm = question();
    ASSERT_NE(confirm, nullptr);
    Control* yes = confirm->FindByName("Yes");
    ASSERT_NE(yes, nullptr);
    EXPECT_TRUE(yes->Click(0, 0));
    EXPECT_EQ(question(), nullptr);
    EXPECT_EQ(core.Count("ExecToolCommand 117"), 1);
    // "No" closes it too, deleting nothing.
    EXPECT_TRUE(remove->Click(0, 0));
    ASSERT_NE(confirm = question(), nullptr);
    ASSERT_NE(confirm->FindByName("No"), nullptr);
    EXPECT_TRUE(confirm->FindByName("No")->Click(0, 0));
    EXPECT_EQ(question(), nullptr);
    EXPECT_EQ(core.Count("ExecToolCommand 117"), 1);
    ClearEditLayers();
    std::filesystem::remove_all(folder);
}
