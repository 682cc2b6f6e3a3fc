#include "managers/LayerManager.h"
#include "managers/LayerNames.h"

#include "features/Record.h"
#include "features/Table.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "support/NewestLog.h"
#include "support/PanelInputs.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/UiState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

LayerVector* Vector(const char* name, int geomType, int records = 0)
{
    auto* layer = new LayerVector;
    layer->type = TypeVectorShp;
    layer->geomType = geomType;
    layer->Name.SetText(name);
    for (int i = 0; i < records; ++i) {
        Record record;
        layer->table.Populate(record);
        layer->table.AddRecord(record, WriteLoad);
    }
    return layer;
}

LayerGroup* Group(const char* name, std::initializer_list<Layer*> children = {})
{
    auto* group = new LayerGroup;
    group->Name.SetText(name);
    for (Layer* child : children)
        group->Append(child);
    return group;
}

std::string Rows(Panel* list)
{
    std::string out;
    for (Control* c = list ? list->firstChild : nullptr; c; c = c->next) {
        auto* row = dynamic_cast<LayerManager::LayerContent*>(c);
        if (!row)
            continue;
        if (!out.empty())
            out += ",";
        out += row->GetLayer()->Name.GetText();
    }
    return out;
}

// The shown tool bar buttons by name.
std::string ShownTools(Panel* bar)
{
    std::string out;
    for (Control* c = bar ? bar->firstChild : nullptr; c; c = c->next) {
        if (c->flags & ControlFlag::Hidden)
            continue;
        if (!out.empty())
            out += ",";
        out += c->name.GetText();
    }
    return out;
}

// A root with a canvas of its own, so the rows really draw.
class CanvasRoot : public Panel {
public:
    CanvasRoot(int w, int h)
    {
        canvas.SetSize(w, h);
        canvas.SetUiMetrics(0.2);
        canvas.SetTheme(0);
        canvas.SetFont(kDefaultFontFamily);
        width = w;
        height = h;
    }
    ~CanvasRoot() override { DeleteChildren(); }
    Canvas* GetCanvas(Canvas* given) override
    {
        if (!given) {
            canvas.ResetClip();
            given = &canvas;
        }
        return Panel::GetCanvas(given);
    }
    Canvas canvas;
};

class LayerManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearEditLayers();
        host = new Panel;
        root.Add(host, 0, "LeftPanel", 100);
        root.width = 400;
        root.height = 800;
        map.Name.SetText("Site");
        LayerManagerShell().layerPanel = host;
    }
    void TearDown() override
    {
        LayerManagerShell().layerPanel = nullptr;
        ClearEditLayers();
    }
    // An input of the grouping pop-up, by its label.
    Property* Grouping(const char* label) { return InputOf(root.FindByName("GroupLayersPanel"), label); }
    LayerManager::LayerContent* Row(const char* name)
    {
        for (Control* c = manager.ListPanel() ? manager.ListPanel()->firstChild : nullptr; c; c = c->next) {
            auto* row = dynamic_cast<LayerManager::LayerContent*>(c);
            if (row && std::string(row->GetLayer()->Name.GetText()) == name)
                return row;
        }
        return nullptr;
    }
    // Clicks a row in a zone: 1 visibility, 2 selection, 3 group zone, 0 name.
    bool ClickRow(const char* name, int zone)
    {
        LayerManager::LayerContent* row = Row(name);
        if (!row)
            return false;
        row->width = 300;
        row->height = 40;
        const int x[] = {150, 5, 295, 255};
        return row->Click(x[zone], 5);
    }
    void Select(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            ASSERT_TRUE(ClickRow(n, 2)) << n;
    }
    int Saves() const { return core.Count("Invoke 4"); }

    // The panels go first: they tell the manager when they are deleted.
    RecordingCore core;
    Map map;
    LayerManager manager {&map, nullptr};
    Panel root;
    Panel* host = nullptr;
};

TEST_F(LayerManagerTest, OpeningListsTheRootUnselectedUnderTheMapTitle)
{
    map.Append(Vector("Roads", 2));
    map.Append(Group("Forest", {Vector("Stands", 3)}));
    map.layers[0]->marked = true;
    static_cast<LayerGroup*>(map.layers[1])->layers[0]->marked = true;
    SetManagerGroup(static_cast<LayerGroup*>(map.layers[1]));
    map.LastRefreshTime.SetReal(5);

    ASSERT_TRUE(manager.Open(host));
    auto* panel = host->FindByName("LayerManagerPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(EditLayers().managerGroup, nullptr);
    EXPECT_FALSE(map.layers[0]->marked);
    EXPECT_FALSE(static_cast<LayerGroup*>(map.layers[1])->layers[0]->marked);
    auto* header = dynamic_cast<Button*>(static_cast<Panel*>(panel)->firstChild);
    ASSERT_NE(header, nullptr);
    EXPECT_STREQ(header->secondText.GetText(), "Site (Cloud)");
    EXPECT_EQ(Rows(manager.ListPanel()), "Roads,Forest");
    EXPECT_EQ(ShownTools(manager.ToolBarPanel()), "New,File,Online,Hide all,Select all,Sort");
    // Without a map nothing is built.
    LayerManager none(nullptr, nullptr);
    EXPECT_FALSE(none.Open(host));
}

TEST_F(LayerManagerTest, ClosingTheManagerPanelLeavesNoBorrowedList)
{
    map.Append(Vector("Roads", 2));
    ASSERT_TRUE(manager.Open(host));
    auto* panel = dynamic_cast<Panel*>(host->FindByName("LayerManagerPanel"));
    ASSERT_NE(panel, nullptr);
    panel->Destroy(false, false);
    EXPECT_EQ(manager.ListPanel(), nullptr);
    EXPECT_EQ(manager.ToolBarPanel(), nullptr);
    EXPECT_FALSE(manager.HasSelectedLayer());
}

TEST_F(LayerManagerTest, InfoLinesTellFlagsCloudCountsFilterAndMissingFiles)
{
    const std::string present = TestFiles::TempFolder("managers", "info") + "roads.shp";
    TestFiles::WriteAll(present, "x");
    struct Case {
        int info, edit, snap;
        double cloud;
        int records, deleted, filtered;
        const char* source; // null: present file
        const char* line;
        bool alert;
    } cases[] = {
        {1, 0, 0, 0, 12345, 0, 0, nullptr, "Info  - 12 345 record(s)", false},
        {1, 1, 1, 0, 3, 1, 0, nullptr, "Info, Edit, Snap  - 2 record(s)", false},
        {0, 0, 0, 0, 5, 0, 0, nullptr, "", false},
        {0, 0, 0, 0, 5, 0, 2, nullptr, " (Filtered)", false},
        {0, 0, 0, 7, 4, 0, 0, nullptr, "(Cloud)  - 4 record(s)", false},
        {0, 1, 0, 7, 4, 0, 1, nullptr, "Edit (Cloud)  - 3 record(s) (Filtered)", false},
        {1, 0, 0, 0, 2, 0, 0, "/no/such/file.shp", "File does not exist!", true},
    };
    for (const Case& c : cases) {
        LayerVector* layer = Vector("L", 1, c.records);
        map.Append(layer);
        layer->Info.SetInt(c.info);
        layer->Edit.SetInt(c.edit);
        layer->SnapSwitch.SetInt(c.snap);
        layer->LastRefreshTime.SetReal(c.cloud);
        layer->Source.SetText(c.source ? c.source : present.c_str());
        for (int i = 0; i < c.deleted; ++i)
            layer->table.DeleteRecord(i, WriteLoad);
        for (int i = 0; i < c.filtered; ++i)
            layer->table.slots[layer->table.GetRecordCount() - 1 - i].flags |= RecordFiltered;
        // The cache may lag behind: one above the records is recounted.
        layer->table.shownCount = layer->table.GetRecordCount() + 1;
        LayerManager::LayerContent row(manager, layer);
        bool alert = false;
        EXPECT_EQ(std::string(row.InfoLine(&alert).GetText()), c.line) << c.line;
        EXPECT_EQ(alert, c.alert) << c.line;
        map.Delete(layer);
    }
    LayerGroup* group = Group("G", {Vector("a", 1), Vector("b", 1)});
    map.Append(group);
    LayerManager::LayerContent row(manager, group);
    EXPECT_STREQ(row.InfoLine(nullptr).GetText(), "2 layers in group");
    EXPECT_EQ(row.KindIcon(), 38);
    EXPECT_STREQ(GroupDigits(1234567).GetText(), "1 234 567");
    EXPECT_STREQ(GroupDigits(999).GetText(), "999");
    EXPECT_STREQ(GroupDigits(0).GetText(), "0");
}

TEST_F(LayerManagerTest, RowZonesToggleVisibilitySelectionAndOpenGroups)
{
    map.Append(Vector("Roads", 2));
    LayerGroup* forest = Group("Forest", {Vector("Stands", 3), Vector("Plots", 1)});
    map.Append(forest);
    ASSERT_TRUE(manager.Open(host));

    // Visibility is redrawn, not saved.
    EXPECT_TRUE(ClickRow("Roads", 1));
    EXPECT_EQ(map.layers[0]->Visible.GetInt(), 0);
    EXPECT_TRUE(ClickRow("Roads", 1));
    EXPECT_EQ(map.layers[0]->Visible.GetInt(), 1);
    EXPECT_EQ(Saves(), 0);

    // The first selection swaps the tool bar to the selection tools.
    Select({"Roads"});
    EXPECT_TRUE(map.layers[0]->marked);
    EXPECT_EQ(ShownTools(manager.ToolBarPanel()),
        "Desel. all,Remove,Move Up,Move Down,Group,Export,Compress,Merge,Upload");
    Select({"Roads"});
    EXPECT_EQ(ShownTools(manager.ToolBarPanel()), "New,File,Online,Hide all,Select all,Sort");

    // The group zone opens the group's properties, the name its content.
    EXPECT_TRUE(ClickRow("Forest", 3));
    EXPECT_NE(host->FindByName("OpenedLayerPanel"), nullptr);
    EXPECT_EQ(manager.GetOpenedLayer(), forest);
    EXPECT_EQ(EditLayers().managerGroup, nullptr);
    EXPECT_TRUE(ClickRow("Forest", 0));
    EXPECT_EQ(EditLayers().managerGroup, forest);
    EXPECT_NE(host->FindByName("Layergroup panel"), nullptr);
    EXPECT_EQ(Rows(manager.ListPanel()), "Stands,Plots");
}

TEST_F(LayerManagerTest, SortOrdersByGeometryTypeKeepingTies)
{
    map.Append(Vector("area1", 3));
    map.Append(Vector("point1", 1));
    map.Append(Vector("line1", 2));
    map.Append(Vector("area2", 3));
    map.Append(Vector("point2", 1));
    ASSERT_TRUE(manager.Open(host));
    ASSERT_TRUE(manager.SortLayers());
    EXPECT_EQ(Names(&map), "point1,point2,line1,area1,area2");
    EXPECT_EQ(Rows(manager.ListPanel()), Names(&map));
    EXPECT_EQ(Saves(), 0);
}

TEST_F(LayerManagerTest, ShowAndHideAllTouchOnlyTheCurrentGroupsChildren)
{
    LayerGroup* g = Group("G", {Vector("inner", 1)});
    map.Append(Vector("a", 1));
    map.Append(g);
    ASSERT_TRUE(manager.Open(host));
    EXPECT_TRUE(manager.AnyLayerVisible());
    ASSERT_TRUE(manager.ShowAllLayers());
    EXPECT_EQ(map.layers[0]->Visible.GetInt(), 0);
    EXPECT_EQ(g->Visible.GetInt(), 0);
    EXPECT_EQ(g->layers[0]->Visible.GetInt(), 1);
    EXPECT_FALSE(manager.AnyLayerVisible());
    ASSERT_TRUE(manager.ShowAllLayers());
    EXPECT_EQ(map.layers[0]->Visible.GetInt(), 1);
}

TEST_F(LayerManagerTest, MovesFollowThePassingRuleAndSave)
{
    struct Case {
        std::vector<const char*> selected;
        bool up;
        const char* order;
    } cases[] = {
        {{"A", "B"}, true, "B,A,C,D"}, // A stays at the top, B passes it
        {{"B", "D"}, true, "B,A,D,C"},
        {{"C", "D"}, false, "A,B,D,C"}, // D stays at the end, C passes it
        {{"D"}, false, "A,B,C,D"}, // nothing moves, the project is still written
        {{"A", "C"}, false, "B,A,D,C"},
    };
    for (const Case& c : cases) {
        map.Erase();
        for (const char* n : {"A", "B", "C", "D"})
            map.Append(Vector(n, 1));
        ASSERT_TRUE(manager.Open(host));
        for (const char* n : c.selected)
            Select({n});
        core.Clear();
        manager.MoveLayers(c.up);
        EXPECT_EQ(Names(&map), c.order);
        EXPECT_EQ(Rows(manager.ListPanel()), c.order);
        EXPECT_EQ(Saves(), 1);
        // The marks stay on the moved layers.
        for (const char* n : c.selected)
            EXPECT_TRUE(Row(n) && Row(n)->GetLayer()->marked) << n;
    }
}

TEST_F(LayerManagerTest, RemovingDeletesGroupsWholeAndForgetsEditPointers)
{
    LayerVector* parcels = Vector("Parcels", 3);
    LayerVector* stands = Vector("Stands", 3);
    LayerGroup* forest = Group("Forest", {stands, parcels});
    map.Append(Vector("Roads", 2));
    map.Append(forest);
    SetParcelLayer(parcels);
    SetSurveyLayer(stands);
    ASSERT_TRUE(manager.Open(host));
    Select({"Forest"});
    core.Clear();
    manager.RemoveLayers();
    EXPECT_EQ(Names(&map), "Roads");
    EXPECT_EQ(Rows(manager.ListPanel()), "Roads");
    EXPECT_EQ(EditLayers().parcelLayer, nullptr);
    EXPECT_EQ(EditLayers().surveyLayer, nullptr);
    EXPECT_EQ(Saves(), 1);
    EXPECT_EQ(ShownTools(manager.ToolBarPanel()), "New,File,Online,Hide all,Select all,Sort");
}

TEST_F(LayerManagerTest, GroupingMovesTheSelectionIntoNewOrChosenGroups)
{
    LayerGroup* forest = Group("Forest", {Vector("Stands", 3)});
    forest->ID.SetText("forest-id");
    map.Append(Vector("Roads", 2));
    map.Append(Vector("Rivers", 2));
    map.Append(forest);
    ASSERT_TRUE(manager.Open(host));

    // A new group without a name is called "Group" and lands at the end.
    Select({"Roads", "Rivers"});
    ASSERT_TRUE(manager.OpenGrouping());
    auto* grouping = dynamic_cast<Panel*>(root.FindByName("GroupLayersPanel"));
    ASSERT_NE(grouping, nullptr);
    auto* header = dynamic_cast<SaveCancelHeaderButton*>(grouping->firstChild);
    ASSERT_NE(header, nullptr);
    // Offered: the new group and every group; "Map" only inside a group.
    ASSERT_EQ(Grouping("Group")->GetEnumCount(), 2);
    EXPECT_EQ(Grouping("Group")->items[1].label, "forest-id");
    core.Clear();
    ASSERT_TRUE(header->PressSave());
    EXPECT_EQ(root.FindByName("GroupLayersPanel"), nullptr);
    EXPECT_EQ(Names(&map), "Forest,Group");
    auto* made = static_cast<LayerGroup*>(map.layers[1]);
    EXPECT_EQ(Names(made), "Roads,Rivers");
    EXPECT_FALSE(made->layers[0]->marked);
    EXPECT_EQ(Saves(), 0);

    // Into a chosen group; a selected target keeps its place.
    Select({"Forest", "Group"});
    ASSERT_TRUE(manager.OpenGrouping());
    header = dynamic_cast<SaveCancelHeaderButton*>(
        static_cast<Panel*>(root.FindByName("GroupLayersPanel"))->firstChild);
    Grouping("Group")->SetInt(0); // "Forest" is the first listed group
    ASSERT_TRUE(header->PressSave());
    EXPECT_EQ(Names(&map), "Forest");
    EXPECT_EQ(Names(forest), "Stands,Group");
    EXPECT_FALSE(forest->marked);
    EXPECT_EQ(Rows(manager.ListPanel()), "Forest");
}

TEST_F(LayerManagerTest, AGroupNeverMovesIntoItselfOrItsOwnSubgroup)
{
    LayerGroup* inner = Group("Inner", {Vector("x", 1)});
    LayerGroup* outer = Group("Outer", {inner});
    map.Append(outer);
    map.Append(Vector("y", 1));
    ASSERT_TRUE(manager.Open(host));
    Select({"Outer", "y"});
    ASSERT_TRUE(manager.MoveSelectedIntoGroup(inner));
    EXPECT_EQ(Names(&map), "Outer");
    EXPECT_EQ(Names(inner), "x,y");
    EXPECT_EQ(outer->parent, &map);
    EXPECT_FALSE(outer->marked);
    // A target outside the tree is refused.
    LayerGroup stray;
    EXPECT_FALSE(manager.MoveSelectedIntoGroup(&stray));
}

TEST_F(LayerManagerTest, GroupingFromAGroupToTheMapDeletesTheEmptiedSource)
{
    LayerGroup* forest = Group("Forest", {Vector("Stands", 3), Vector("Plots", 1)});
    map.Append(forest);
    ASSERT_TRUE(manager.Open(host));
    ASSERT_TRUE(ClickRow("Forest", 0));
    Select({"Stands", "Plots"});
    ASSERT_TRUE(manager.OpenGrouping());
    EXPECT_EQ(Grouping("Group")->items[1].value, -2); // "Map" while a group is open
    EXPECT_EQ(Grouping("Group")->GetEnumCount(), 2); // the open group is not offered
    Grouping("Group")->SetInt(-2);
    Grouping("Delete empty group")->SetInt(1);
    auto* header = dynamic_cast<SaveCancelHeaderButton*>(
        static_cast<Panel*>(root.FindByName("GroupLayersPanel"))->firstChild);
    ASSERT_TRUE(header->PressSave());
    EXPECT_EQ(Names(&map), "Stands,Plots");
    EXPECT_EQ(host->FindByName("Layergroup panel"), nullptr);
    EXPECT_EQ(EditLayers().managerGroup, nullptr);
    EXPECT_EQ(Rows(manager.ListPanel()), "Stands,Plots");
}

TEST_F(LayerManagerTest, GroupContentPanelsWorkOnTheirGroupAndRestoreTheOneBelow)
{
    LayerGroup* deep = Group("Deep", {Vector("d1", 1), Vector("d2", 1)});
    LayerGroup* forest = Group("Forest", {Vector("Stands", 3), deep});
    map.Append(Vector("Roads", 2));
    map.Append(forest);
    ASSERT_TRUE(manager.Open(host));
    LayerListPanel* rootList = manager.ListPanel();

    ASSERT_TRUE(ClickRow("Forest", 0));
    ASSERT_TRUE(ClickRow("Deep", 0));
    EXPECT_EQ(Rows(manager.ListPanel()), "d1,d2");
    Select({"d2"});
    manager.MoveLayers(true);
    EXPECT_EQ(Names(deep), "d2,d1");

    // Closing the inner panel makes the outer group the open one again.
    auto* inner = dynamic_cast<Panel*>(host->firstChild);
    ASSERT_NE(inner, nullptr);
    ASSERT_TRUE(inner->Destroy(false, true));
    EXPECT_EQ(EditLayers().managerGroup, forest);
    EXPECT_EQ(Rows(manager.ListPanel()), "Stands,Deep");
    Select({"Stands"});
    manager.MoveLayers(false);
    EXPECT_EQ(Names(forest), "Deep,Stands");

    // Then the root list, with no open group.
    auto* outer = dynamic_cast<Panel*>(host->firstChild);
    ASSERT_TRUE(outer->Destroy(false, true));
    EXPECT_EQ(EditLayers().managerGroup, nullptr);
    EXPECT_EQ(manager.ListPanel(), rootList);
    EXPECT_EQ(Rows(manager.ListPanel()), "Roads,Forest");
}

TEST_F(LayerManagerTest, GroupPropertiesListTheChildrenAndOnlyVisibilitySaves)
{
    LayerGroup* g = Group("G", {Vector("A", 1), Vector("B", 1), Vector("C", 1)});
    LayerGroup* empty = Group("E");
    map.Append(g);
    map.Append(empty);
    manager.RememberPage(3);
    ASSERT_TRUE(manager.OpenLayer(g, false));
    EXPECT_EQ(manager.Page().Tab(), 0);
    auto* layers = dynamic_cast<Content*>(host->FindByName("Layers"));
    ASSERT_NE(layers, nullptr);
    EXPECT_STREQ(layers->detailText.GetText(), "A,B,C, (3)");
    auto* visible = dynamic_cast<Input*>(static_cast<Panel*>(host->FindByName("LayerGroupPanel"))->firstChild);
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(visible->property, &g->Visible);
    core.Clear();
    visible->Change();
    EXPECT_EQ(Saves(), 1);
    auto* name = dynamic_cast<Input*>(visible->next);
    ASSERT_NE(name, nullptr);
    core.Clear();
    name->Change();
    EXPECT_EQ(Saves(), 0);

    ASSERT_TRUE(manager.OpenLayer(empty, true));
    EXPECT_NE(host->FindByName("OpenedLayerPanel-SingleFromOutSide"), nullptr);
    layers = dynamic_cast<Content*>(host->FindByName("OpenedLayerPanel-SingleFromOutSide")
                                        ? static_cast<Panel*>(host->FindByName("OpenedLayerPanel-SingleFromOutSide"))->FindByName("Layers")
                                        : nullptr);
    ASSERT_NE(layers, nullptr);
    EXPECT_STREQ(layers->detailText.GetText(), "");
    // A raster's type code on a layer that is no raster opens nothing.
    auto* raster = new Layer;
    raster->type = TypeRasterTif;
    map.Append(raster);
    EXPECT_FALSE(manager.OpenLayer(raster, false));
    EXPECT_FALSE(manager.OpenLayer(nullptr, false));
}

TEST_F(LayerManagerTest, MergeAndCompressWarnAboutTheSelection)
{
    map.Append(Vector("line", 2));
    map.Append(Vector("area", 3));
    map.Append(Group("G"));
    ASSERT_TRUE(manager.Open(host));
    Select({"G"});
    EXPECT_FALSE(manager.OpenCompressConfirm());
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("No vector layer selected!"), std::string("")));
    Select({"line"});
    EXPECT_FALSE(manager.OpenMerge());
    EXPECT_EQ(NewestLog().first, "Minimum 2 layers!");
    Select({"area"});
    EXPECT_FALSE(manager.OpenMerge());
    EXPECT_EQ(NewestLog().first, "Different geometry types!");
    // Compress asks first; its OK is the merge-and-compress work still to come.
    EXPECT_TRUE(manager.OpenCompressConfirm());
    EXPECT_NE(root.FindByName("OKCancelPanel"), nullptr);
    Array<LayerVector*> chosen;
    ASSERT_TRUE(manager.GetSelectedLayers(&chosen));
    ASSERT_EQ(chosen.GetCount(), 2);
    EXPECT_STREQ(chosen[0]->Name.GetText(), "line");
}

TEST_F(LayerManagerTest, ChangeManagerReopensAtTheRoot)
{
    LayerGroup* g = Group("G", {Vector("a", 1)});
    map.Append(g);
    ASSERT_TRUE(manager.Open(host));
    ASSERT_TRUE(ClickRow("G", 0));
    manager.RememberPage(2);
    core.Clear();
    ASSERT_TRUE(manager.ChangeManager());
    EXPECT_EQ(EditLayers().managerGroup, nullptr);
    EXPECT_EQ(manager.Page().Tab(), 0);
    EXPECT_EQ(core.FirstArguments("Invoke"), (std::vector<int> {1, 2}));
}

TEST_F(LayerManagerTest, DrawnRowsFollowVisibilityAndAStrokeDownTheCheckColumnSelects)
{
    for (const char* n : {"A", "B", "C", "D", "E"})
        map.Append(Vector(n, 1, 3));
    static_cast<LayerVector*>(map.layers[4])->Source.SetText("/no/such/file.shp");
    CanvasRoot window(280, 860);
    Panel* side = window.AddPanel(new Panel, 0, "LeftPanel", 100, true, false, true);
    ASSERT_TRUE(manager.Open(side));
    window.Layout();
    ASSERT_TRUE(window.Draw(nullptr));
    EXPECT_EQ(Row("A")->id, 137);
    map.layers[1]->Visible.SetInt(0);
    ASSERT_TRUE(Row("B")->Draw(nullptr));
    EXPECT_EQ(Row("B")->id, 138);
    EXPECT_STREQ(Row("E")->detailText.GetText(), "File does not exist!");

    // From the first row's check box down to the third: three selected.
    LayerListPanel* list = manager.ListPanel();
    LayerManager::LayerContent* first = Row("A");
    LayerManager::LayerContent* third = Row("C");
    ASSERT_GT(first->height, 0);
    const int x = first->width - first->height / 3;
    const int y0 = first->y + first->height / 2 - list->scrollOffset;
    const int y2 = third->y + third->height / 2 - list->scrollOffset;
    EXPECT_TRUE(list->Drag(x, y0, 0, 0));
    EXPECT_TRUE(list->Drag(x, y2, 0, y2 - y0));
    list->Release(x, y2);
    EXPECT_EQ(list->checkDrag, -1);
    std::string marks;
    for (Layer* l : map.layers)
        marks += l->marked ? '1' : '0';
    EXPECT_EQ(marks, "11100");
    EXPECT_EQ(ShownTools(manager.ToolBarPanel()),
        "Desel. all,Remove,Move Up,Move Down,Group,Export,Compress,Merge,Upload");
    // Starting on a selected row deselects.
    EXPECT_TRUE(list->Drag(x, y0, 0, 0));
    EXPECT_TRUE(list->Drag(x, y2, 0, y2 - y0));
    list->Release(x, y2);
    EXPECT_FALSE(manager.HasSelectedLayer());
    window.DeleteChildren();
    LayerManagerShell().layerPanel = host;
}

// Large and broken trees: the list and the grouping targets stay usable.
TEST_F(LayerManagerTest, LargeDeepAndOddTreesStayUsable)
{
    for (int i = 0; i < 10000; ++i)
        map.Append(Vector(i % 2 ? "\xff\xfe broken" : i % 100 ? "plain" : std::string(10240, 'n').c_str(), 1));
    LayerGroup* top = Group("Top");
    LayerGroup* at = top;
    for (int depth = 0; depth < 100; ++depth) {
        LayerGroup* next = Group("Level");
        at->Append(next);
        at = next;
    }
    map.Append(top);
    ASSERT_TRUE(manager.Open(host));
    EXPECT_EQ(manager.ListPanel()->lastChild ? 1 : 0, 1);
    manager.SelectAllLayers();
    EXPECT_TRUE(manager.HasSelectedLayer());
    ASSERT_TRUE(manager.OpenGrouping());
    EXPECT_EQ(Grouping("Group")->GetEnumCount(), 102);
    // The deepest group takes everything selected but the chain above it.
    ASSERT_TRUE(manager.MoveSelectedIntoGroup(at));
    EXPECT_EQ(Names(&map), "Top");
    EXPECT_EQ(at->GetCount(), 10000);
}

} // namespace
