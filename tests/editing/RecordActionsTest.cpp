#include "editing/RecordEditor.h"
#include "editing/ToolCommands.h"

#include "features/GnssSnapshot.h"
#include "features/Record.h"
#include "formats/vector/VectorShpDbf.h"
#include "foundation/LogWriter.h"
#include "layers/EditLayers.h"
#include "layers/LayerType.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "support/RecordingCore.h"
#include "support/ShapeOf.h"
#include "support/TestFiles.h"
#include "tables/DeleteConfirmations.h"
#include "tables/LastMessage.h"
#include "tables/LinkRecordView.h"
#include "tables/TableView.h"
#include "ui/surface/Surface.h"
#include "ui/widgets/TextDisplays.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using TestFiles::RunCommand;

// A point shapefile of three trees in a map, with the shell's side panel,
// map and main view lent to the list.
class RecordActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestFiles::TempFolder("editing", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        map = std::make_unique<Map>();
        layer = new VectorShpDbf();
        map->Append(layer);
        layer->geomType = GeometryPoint;
        layer->Coordinates3d.SetInt(0);
        layer->table.AddField("Name", ValueString, 40, 0, 0, nullptr, false);
        layer->table.AddField("Count", ValueInt, 10, 0, 0, nullptr, false);
        layer->table.AddField("Height", ValueReal, 12, 3, 0, nullptr, false);
        layer->Source.SetText((folder + "trees.shp").c_str());
        layer->Name.SetText("trees");
        layer->ID.SetText("trees");
        layer->Edit.SetInt(1);
        const char* names[] = {"Oak", "Ash", "Elm"};
        for (int i = 0; i < 3; ++i) {
            Record record;
            ASSERT_TRUE(layer->table.Populate(record));
            ASSERT_TRUE(record.geometry.FromText(("point:[" + std::to_string(10 + i) + ",20]").c_str()));
            record.values[0].SetText(names[i]);
            record.values[1].SetInt(i + 1);
            record.values[2].SetReal(1.25 * (i + 1));
            ASSERT_TRUE(layer->table.AddRecord(record, WriteLoad));
        }
        ASSERT_TRUE(layer->Save(nullptr));
        root = std::make_unique<Panel>();
        root->width = 1000;
        root->height = 900;
        host = static_cast<Panel*>(root->Add(new Panel, 0, "RightPanel", 100));
        view = std::make_unique<MapView>();
        view->SetMap(map.get());
        Editing::Shell() = ShellContext();
        Editing::GetOpenList() = Editing::OpenList();
        Editing::Shell().rightPanel = host;
        Editing::Shell().mapView = view.get();
        Editing::Shell().map = map.get();
    }
    void TearDown() override
    {
        root.reset();
        Editing::Shell() = ShellContext();
        Editing::GetOpenList() = Editing::OpenList();
        SetInfoLayer(nullptr);
        SetSurveyLayer(nullptr);
        SetDrawLayer(nullptr);
        view.reset();
        map.reset();
        std::filesystem::remove_all(folder);
    }
    std::vector<std::string> Buttons()
    {
        std::vector<std::string> out;
        auto* row = dynamic_cast<Panel*>(host->FindByName("ButtonPanel"));
        for (Control* c = row ? row->firstChild : nullptr; c; c = c->next)
            out.push_back(c->name.GetText());
        return out;
    }
    Control* Find(const char* name) { return root->FindByName(name); }
    int CountRecords()
    {
        int n = 0;
        for (const RecordSlot& slot : layer->table.slots)
            n += (slot.flags & RecordDeleted) ? 0 : 1;
        return n;
    }
    std::string Info() { return RunCommand("ogrinfo -al '" + folder + "trees.shp' 2>&1"); }

    RecordingCore core;
    std::string folder;
    std::unique_ptr<Map> map;
    VectorShpDbf* layer = nullptr; // owned by map
    std::unique_ptr<Panel> root;
    Panel* host = nullptr; // owned by root
    std::unique_ptr<MapView> view;
};

TEST_F(RecordActionsTest, TheButtonRowFollowsTheRecordTheToolAndTheOwner)
{
    struct Case {
        const char* what;
        int record;
        int tool;
        const char* user; // of the record, in a cloud layer under policy 2; null: a local layer
        int policy;
        std::vector<std::string> buttons;
    };
    const std::vector<Case> cases = {
        {"stored record, draw tool", 1, 19, nullptr, 0, {"Zoom to", "Navigate", "Resurvey", "Redraw", "Export"}},
        {"stored record, info tool", 1, 8, nullptr, 0,
            {"Zoom to", "Navigate", "Resurvey", "Redraw", "Export", "Report", "Delete"}},
        {"new record, info tool", -1, 8, nullptr, 0, {"Report", "Delete"}},
        {"new record, draw tool", -1, 19, nullptr, 0, {}},
        {"another user's record, policy 2", 1, 8, "someone", 2, {"Zoom to", "Navigate", "Export", "Report"}},
        {"another user's record, policy 1", 1, 8, "someone", 1,
            {"Zoom to", "Navigate", "Resurvey", "Redraw", "Export", "Report"}},
        {"own record, policy 2", 1, 8, "me", 2,
            {"Zoom to", "Navigate", "Resurvey", "Redraw", "Export", "Report", "Delete"}},
    };
    layer->table.AddField("RVUSER", ValueString, 20, 0, 0, nullptr, false);
    core.cloudUser = "me";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record record;
        ASSERT_TRUE(layer->table.Populate(record));
        ASSERT_TRUE(layer->table.GetRecord(1, record, false, nullptr));
        record.values[3].SetText(c.user ? c.user : "");
        ASSERT_TRUE(layer->table.UpdateRecord(1, record, WriteLoad, true));
        layer->LastRefreshTime.SetReal(c.user ? 1000.0 : 0.0);
        layer->RecordPolicy.SetInt(c.policy);
        core.activeTool = c.tool;
        host->DeleteChildren();
        if (c.record < 0)
            layer->activeRecord.Clear();
        ASSERT_TRUE(Editing::BuildRecFieldList(host, layer, c.record, false, true));
        EXPECT_EQ(Buttons(), c.buttons);
    }
}

TEST_F(RecordActionsTest, ActionButtonsReachTheirTargetsOrSayNotAvailable)
{
    core.activeTool = 8;
    ASSERT_TRUE(Editing::BuildRecFieldList(host, layer, 2, false, true));
    // The map view marks the record while the info tool shows it.
    EXPECT_EQ(view->Marks().highlight.GetPointCount(), 1);
    core.Clear();
    // A point's box is widened by its margin around the point itself.
    EXPECT_TRUE(Find("Zoom to")->Click(0, 0));
    EXPECT_EQ(core.Count("ZoomTo"), 1);
    EXPECT_EQ(core.Calls().back().rfind("ZoomTo 12 20 12 20", 0), 0u) << core.Calls().back();

    EXPECT_TRUE(Find("Navigate")->Click(0, 0));
    EXPECT_EQ(view->Stakeout().target.east, 12.0);
    EXPECT_EQ(view->Stakeout().target.north, 20.0);
    EXPECT_EQ(core.Calls().back(), "Invoke 6 5 0 ");

    EXPECT_TRUE(Find("Export")->Click(0, 0));
    EXPECT_EQ(core.Calls().back(), "ExecToolCommand 119 0 ");
    EXPECT_TRUE(Find("Report")->Click(0, 0));
    EXPECT_EQ(core.Calls().back(), "OpenRecordReport 1 1");

    // Delete asks first; "Yes" deletes the record and saves the layer.
    EXPECT_TRUE(Find("Delete")->Click(0, 0));
    EXPECT_EQ(layer->table.GetSelectedCount() + CountRecords(), 3);
    Control* popup = root->firstChild;
    while (popup && !dynamic_cast<RecordDeleteConfirmPanel*>(popup))
        popup = popup->next;
    auto* confirm = dynamic_cast<RecordDeleteConfirmPanel*>(popup);
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->PressOk());
    const std::string info = Info();
    EXPECT_NE(info.find("Feature Count: 2"), std::string::npos) << info;
    EXPECT_EQ(info.find("Elm"), std::string::npos) << info;

    // The table opener runs the table command, whoever owns it.
    Editing::TableButton table;
    core.answer = false;
    EXPECT_FALSE(table.Click(0, 0));
    EXPECT_EQ(core.Calls().back(), "ExecToolCommand 109 0 ");
}

TEST_F(RecordActionsTest, EveryActionButtonCanBeHitInANarrowSidePanel)
{
    // A 1000 px window: a base unit of 70 px and a side panel of four units,
    // too narrow for the seven buttons at one unit each.
    Surface screen;
    screen.canvas.baseSize = 70;
    screen.width = 1000;
    screen.height = 700;
    screen.vertical = 0;
    screen.Add(new Panel, 0, "Main", 100);
    auto* side = screen.AddPanel(new Panel, 0, "Side", 4, true, false, false);
    ASSERT_TRUE(screen.Layout());
    ASSERT_EQ(side->width, 280);
    core.activeTool = 8;
    ASSERT_TRUE(Editing::BuildRecFieldList(side, layer, 1, false, true));
    ASSERT_TRUE(screen.Layout());
    auto* row = dynamic_cast<Panel*>(side->FindByName("ButtonPanel"));
    ASSERT_NE(row, nullptr);
    // Every button keeps at least its unit (its label is not squeezed), in
    // as many rows as that takes, inside the row, and a press at its middle
    // lands on it.
    auto eachHit = [&](bool deleteToo) {
        int count = 0;
        for (Control* button = row->firstChild; button; button = button->next, ++count) {
            SCOPED_TRACE(button->name.GetText());
            EXPECT_GE(button->width, 70);
            EXPECT_GE(button->x, 0);
            EXPECT_LE(button->x + button->width, row->width);
            EXPECT_LE(button->y + button->height, row->height);
            const int px = row->x + button->x + button->width / 2;
            const int py = row->y + button->y + button->height / 2;
            EXPECT_TRUE(side->Press(px, py));
            EXPECT_EQ(row->pressedChild, button);
            side->Release(px, py);
            if (deleteToo && button->name == "Delete") {
                EXPECT_TRUE(side->Click(px, py));
                EXPECT_NE(dynamic_cast<RecordDeleteConfirmPanel*>(screen.lastChild), nullptr);
            }
        }
        EXPECT_EQ(count, 7);
    };
    eachHit(true);
    EXPECT_GT(row->height, 70);

    // With room for all, each keeps its unit in one row.
    side->width = 700;
    ASSERT_TRUE(side->Layout());
    for (Control* button = row->firstChild; button; button = button->next) {
        EXPECT_EQ(button->width, 70) << button->name.GetText();
        EXPECT_EQ(button->y, 0) << button->name.GetText();
    }

    // Narrower than any side panel: more rows, each button still whole.
    side->width = 200;
    ASSERT_TRUE(side->Layout());
    eachHit(false);
}

TEST_F(RecordActionsTest, AQueryShapeWithOneHitHeadsTheRowsWithItsMeasures)
{
    core.activeTool = 8;
    view->SetQuery(ShapeOf("line:[0,0 30,40]"));
    InfoHit hit;
    hit.layer = layer;
    hit.record = 0;
    map->infoHits.Add(hit);
    ASSERT_TRUE(Editing::BuildRecFieldList(host, layer, 0, false, true));
    auto* row = dynamic_cast<Button*>(host->FindByName("Geometry:"));
    ASSERT_NE(row, nullptr);
    String rows;
    view->GetMeasureRows(rows, view->Editing().query);
    EXPECT_FALSE(rows.IsEmpty());
    EXPECT_EQ(std::string(row->secondText.GetText()), rows.GetText());
    EXPECT_EQ(host->FindByName("RecFieldListPanel")->next->name.GetText(), std::string("ButtonPanel"));

    // Two hits, or a tool that is not an info tool: no measures row.
    map->infoHits.Add(hit);
    host->DeleteChildren();
    ASSERT_TRUE(Editing::BuildRecFieldList(host, layer, 0, false, true));
    EXPECT_EQ(host->FindByName("Geometry:"), nullptr);
}

TEST_F(RecordActionsTest, RasterAndWmsHitsShowTheirText)
{
    Layer raster;
    raster.type = TypeRasterTif;
    raster.Name.SetText("Orthophoto");
    Layer wms;
    wms.type = TypeRasterWMS;
    wms.Name.SetText("Soils");
    InfoHit hit;
    hit.layer = &wms;
    hit.text.Set("soil = loam");
    map->infoHits.Add(hit);
    hit.layer = &raster;
    hit.text.Set("R 12 G 40 B 7");
    map->infoHits.Add(hit);

    ASSERT_TRUE(Editing::BuildRecFieldList(host, &raster, 0, false, true));
    EXPECT_NE(host->FindByName("Raster values"), nullptr);
    EXPECT_EQ(host->FindByName("Attributes"), nullptr);
    auto* values = dynamic_cast<Content*>(host->FindByName("Orthophoto"));
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(std::string(values->detailText.GetText()), "R 12 G 40 B 7");

    host->DeleteChildren();
    ASSERT_TRUE(Editing::BuildRecFieldList(host, &wms, 0, false, true));
    EXPECT_NE(host->FindByName("WMS feature info"), nullptr);
    auto* reader = dynamic_cast<TextReaderControl*>(host->FindByName("WmsFeatureInfoReader"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->text, "soil = loam");
    map->infoHits.Clear();
}

TEST_F(RecordActionsTest, FieldRowsShowTipsReadOnlyValuesAndKeepEncodedTextScrambled)
{
    layer->table.fields[0]->Description.Set("The tree's species");
    layer->table.fields[1]->ReadOnly = 1;
    ASSERT_TRUE(Editing::BuildRecFieldList(host, layer, 0, false, true));
    auto* name = dynamic_cast<Editing::FieldInput*>(host->FindByName("Name"));
    auto* count = dynamic_cast<Editing::FieldInput*>(host->FindByName("Count"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(count, nullptr);
    // Rows as laid out on a 70-pixel base.
    for (Control* row : {static_cast<Control*>(name), static_cast<Control*>(count)}) {
        row->width = 600;
        row->height = 70;
    }
    EXPECT_EQ(name->infoMark, 1);
    // The top right corner of a described row shows the description.
    EXPECT_TRUE(name->Click(name->width - 2, 1));
    bool tipShown = false;
    for (Control* c = root->firstChild; c; c = c->next) {
        auto* panel = dynamic_cast<Panel*>(c);
        if (panel && panel->firstChild && dynamic_cast<ToolTipContent*>(panel->firstChild)) {
            tipShown = std::string(static_cast<Content*>(panel->firstChild)->detailText.GetText())
                == "The tree's species";
            panel->Destroy(false, false);
            break;
        }
    }
    EXPECT_TRUE(tipShown);

    // A read-only row opens its value in a reader whose Copy takes it to the
    // clipboard and closes the reader.
    EXPECT_TRUE(count->Click(count->width / 2, count->height / 2));
    auto* viewer = dynamic_cast<Panel*>(Find("ReadonlyPanel"));
    ASSERT_NE(viewer, nullptr);
    auto* copy = viewer->FindByName("Copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->Click(0, 0));
    EXPECT_EQ(core.clipboard, "1");
    EXPECT_EQ(Find("ReadonlyPanel"), nullptr);
    // A refused copy keeps the reader open.
    EXPECT_TRUE(count->Click(count->width / 2, count->height / 2));
    core.clipboardTakes = false;
    EXPECT_FALSE(Find("ReadonlyPanel")->FindByName("Copy")->Click(0, 0));
    EXPECT_NE(Find("ReadonlyPanel"), nullptr);
    static_cast<Panel*>(Find("ReadonlyPanel"))->Destroy(false, false);

    // An empty read-only value shows nothing.
    layer->activeRecord.values[1].SetText("");
    layer->activeRecord.values[1].SetType(ValueString);
    EXPECT_FALSE(count->Click(count->width / 2, count->height / 2));

    // Kind 23: plain only between the click and the change or cancel.
    Property& cell = layer->activeRecord.values[0];
    cell.SetType(ValueEncoded);
    String scrambled("Oak");
    scrambled.Scramble();
    cell.text.Set(scrambled.GetText());
    name->Click(5, name->height / 2);
    EXPECT_EQ(std::string(cell.text.GetText()), "Oak");
    EXPECT_TRUE(name->Cancel());
    EXPECT_EQ(std::string(cell.text.GetText()), scrambled.GetText());
    name->Click(5, name->height / 2);
    cell.text.Set("Birch");
    name->Change();
    String plain(cell.text.GetText());
    plain.Scramble();
    EXPECT_EQ(std::string(plain.GetText()), "Birch");
}

TEST_F(RecordActionsTest, TheOneFieldEditorRefusesWhatItMayNotChangeAndSavesTheRest)
{
    layer->table.AddField("Code", ValueString, 10, 0, 0, nullptr, false);
    layer->table.AddField("Plot", ValueInt, 10, 0, 0, nullptr, false);
    ASSERT_TRUE(layer->Save(nullptr));
    auto* table = new TableView;
    root->Add(table, 0, "TableView", 100);
    ASSERT_TRUE(table->SetTable(&layer->table));
    table->columns.Clear();
    for (int f = 0; f < layer->table.GetFieldCount(); ++f)
        table->columns.Add(TableView::Column {f, 100});
    table->currentRecord = 1;
    SetInfoLayer(layer);
    auto at = [](int field) { return field * 100 + 50; };

    struct Case {
        const char* what;
        std::function<void()> prepare;
        int field;
        bool answer;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"locked layer", [&] { layer->Edit.SetInt(0); }, 0, false, "Layer is not editable!"},
        {"read-only field", [&] { layer->table.fields[1]->ReadOnly = 1; }, 1, false, "Field is read only!"},
        {"Zero default", [&] { layer->table.fields[3]->Default.Set("Zero"); }, 3, true, "Field value is calculated!"},
        {"calculated", [&] { layer->table.fields[3]->Calculate.Set("[Count] * 2"); }, 3, true,
            "Field value is calculated!"},
        {"required", [&] { layer->table.fields[4]->Required = 1; }, 4, true, "Field value is required!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        LogMessage(LogInformation, "case", "");
        EXPECT_EQ(Editing::EditOneField(table, at(c.field)), c.answer);
        EXPECT_EQ(LastMessage(), c.message);
        EXPECT_EQ(Find("EditOneFieldPanel"), nullptr);
        layer->Edit.SetInt(1);
        for (int f = 0; f < layer->table.GetFieldCount(); ++f) {
            layer->table.fields[f]->ReadOnly = 0;
            layer->table.fields[f]->Required = 0;
            layer->table.fields[f]->Default.Set("Null");
            layer->table.fields[f]->Calculate.Set("Null");
        }
    }
    EXPECT_FALSE(Editing::EditOneField(table, 5000));
    table->currentRecord = -1;
    EXPECT_FALSE(Editing::EditOneField(table, at(0)));
    table->currentRecord = 1;

    // A "Null" default is the user's to set: the editor opens on the cell.
    ASSERT_TRUE(Editing::EditOneField(table, at(2)));
    auto* panel = dynamic_cast<Panel*>(Find("EditOneFieldPanel"));
    ASSERT_NE(panel, nullptr);
    auto* header = dynamic_cast<Editing::EditOneFieldHeaderButton*>(panel->firstChild);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->recordIndex, 1);
    auto* input = dynamic_cast<Editing::FieldInput*>(header->next);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->property, &layer->activeRecord.values[2]);
    input->property->SetReal(7.125);
    input->Change();
    EXPECT_TRUE(header->PressSave());
    EXPECT_EQ(Find("EditOneFieldPanel"), nullptr);
    const std::string info = Info();
    EXPECT_NE(info.find("Height (Real) = 7.125"), std::string::npos) << info;
    EXPECT_NE(info.find("Height (Real) = 1.25"), std::string::npos);
    EXPECT_NE(info.find("Height (Real) = 3.75"), std::string::npos);
    EXPECT_NE(info.find("Name (String) = Ash"), std::string::npos);

    // Cancel stores nothing.
    ASSERT_TRUE(Editing::EditOneField(table, at(0)));
    panel = dynamic_cast<Panel*>(Find("EditOneFieldPanel"));
    ASSERT_NE(panel, nullptr);
    header = dynamic_cast<Editing::EditOneFieldHeaderButton*>(panel->firstChild);
    layer->activeRecord.values[0].SetText("Pine");
    EXPECT_TRUE(header->PressCancel());
    EXPECT_EQ(Find("EditOneFieldPanel"), nullptr);
    EXPECT_EQ(Info().find("Pine"), std::string::npos);
}

TEST_F(RecordActionsTest, CancellingARunningSurveyAsksFirst)
{
    auto survey = [&]() -> Editing::AttribHeader::SurveyConfirmPanel* {
        for (Control* c = root->firstChild; c; c = c->next) {
            if (auto* panel = dynamic_cast<Editing::AttribHeader::SurveyConfirmPanel*>(c))
                return panel;
        }
        return nullptr;
    };
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "dropped");
        core.activeToolSet = 3;
        layer->editMode = 1;
        layer->surveyGeometry.Init(GeometryPoint);
        layer->surveyGeometry.AddPoint(Point {5, 6, 0});
        layer->activeRecord.Clear();
        host->DeleteChildren();
        ASSERT_TRUE(Editing::BuildRecFieldList(host, layer, -1, false, true));
        auto* header = dynamic_cast<Editing::AttribHeader*>(host->firstChild);
        ASSERT_NE(header, nullptr);
        EXPECT_TRUE(header->PressCancel());
        auto* panel = survey();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(std::string(panel->title.GetText()), "Unsaved survey!");
        core.Clear();
        EXPECT_TRUE(keep ? panel->PressCancel() : panel->PressOk());
        panel->Destroy(false, false);
        if (keep) {
            // The survey goes on with its points.
            EXPECT_EQ(layer->measureState, 1);
            EXPECT_EQ(layer->surveyGeometry.GetPointCount(), 1);
            EXPECT_EQ(core.Count("SetTool"), 1);
        } else {
            EXPECT_EQ(layer->editMode, 0);
            EXPECT_EQ(core.Count("SetTool"), 0);
        }
        EXPECT_EQ(core.Count("ShowToolPanel"), 1);
        layer->measureState = 0;
    }
    // Without survey points the list simply closes.
    layer->surveyGeometry.Init(GeometryPoint);
    host->DeleteChildren();
    ASSERT_TRUE(Editing::BuildRecFieldList(host, layer, 1, false, true));
    EXPECT_TRUE(dynamic_cast<Editing::AttribHeader*>(host->firstChild)->PressCancel());
    EXPECT_EQ(survey(), nullptr);
}

} // namespace

TEST_F(RecordActionsTest, ClosingTheListDropsTheToolsGeometryAndShowsTheMenuSide)
{
    auto* drawn = new VectorShpDbf();
    map->Append(drawn);
    drawn->geomType = GeometryLine;
    SetSurveyLayer(layer);
    SetDrawLayer(drawn);
    Control* left = root->Add(new Panel, 0, "LeftPanel", 1);
    struct Case {
        const char* what;
        int tool;
        bool drop;
        bool menuHidden;
        int surveyPoints; // left afterwards
        int drawnPoints;
        int surveyState;
        int drawState;
    };
    const Case cases[] = {
        {"a survey dropped", 27, true, false, 0, 2, 0, 2},
        {"a drawing dropped", 20, true, true, 2, 0, 1, 0},
        {"another tool's list dropped", 8, true, false, 2, 2, 1, 2},
        {"a survey's list only hidden", 27, false, true, 2, 2, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core.activeTool = c.tool;
        left->ChangeFlags(ControlFlag::Hidden, c.menuHidden ? 1 : 0);
        layer->surveyGeometry.Init(GeometryLine);
        layer->surveyGeometry.AddPoint(Point {1, 2, 0});
        layer->surveyGeometry.AddPoint(Point {3, 4, 0});
        layer->measureState = 1;
        view->StartDrawing(GeometryArea);
        view->AddDrawnVertex(Point { 5, 6, 0 });
        view->AddDrawnVertex(Point { 7, 8, 0 });
        drawn->measureState = 2;
        root->scrollToIndex = 9;
        EXPECT_TRUE(Editing::HideInfoPanel(c.drop));
        EXPECT_EQ(layer->surveyGeometry.GetPointCount(), c.surveyPoints);
        EXPECT_EQ(layer->surveyGeometry.type, GeometryLine);
        EXPECT_EQ(view->Drawing().geometry.GetPointCount(), c.drawnPoints);
        EXPECT_EQ(view->Drawing().geometry.type, GeometryArea);
        EXPECT_EQ(layer->measureState, c.surveyState);
        EXPECT_EQ(drawn->measureState, c.drawState);
        // The root is laid out again at the menu, or at the map without it.
        EXPECT_EQ(root->scrollToIndex, c.menuHidden ? 1 : 0);
    }
}
