#include "editing/RecordEditor.h"
#include "editing/ToolCommands.h"

#include "features/Record.h"
#include "formats/vector/VectorShpDbf.h"
#include "foundation/File.h"
#include "foundation/LogWriter.h"
#include "layers/Map.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "tables/LastMessage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using TestFiles::RunCommand;

// A point shapefile with three records, in a folder of its own, inside a map.
class RecordEditorTest : public ::testing::Test {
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
        host = std::make_unique<Panel>();
        Editing::Shell() = ShellContext();
        Editing::GetOpenList() = Editing::OpenList();
    }
    void TearDown() override
    {
        host.reset();
        Editing::Shell() = ShellContext();
        Editing::GetOpenList() = Editing::OpenList();
        map.reset();
        std::filesystem::remove_all(folder);
    }
    Editing::AttribHeader* Header() { return dynamic_cast<Editing::AttribHeader*>(host->firstChild); }
    Editing::FieldInput* Row(const char* name) { return dynamic_cast<Editing::FieldInput*>(host->FindByName(name)); }
    std::string Info() { return RunCommand("ogrinfo -al '" + folder + "trees.shp' 2>&1"); }

    RecordingCore core;
    std::string folder;
    std::unique_ptr<Map> map;
    VectorShpDbf* layer = nullptr; // owned by map
    std::unique_ptr<Panel> host;
};

TEST_F(RecordEditorTest, ListShowsEveryFieldOfTheRecordAndHiddenFieldsGetNoRow)
{
    layer->table.fields[2]->Hidden = 1;
    ASSERT_TRUE(Editing::BuildRecFieldList(host.get(), layer, 1, false, true));
    ASSERT_NE(Header(), nullptr);
    EXPECT_EQ(Header()->layer, layer);
    EXPECT_EQ(std::string(layer->activeRecord.GetText(0)), "Ash");
    ASSERT_NE(Row("Name"), nullptr);
    ASSERT_NE(Row("Count"), nullptr);
    EXPECT_EQ(Row("Height"), nullptr);
    EXPECT_EQ(host->FindByName("AttribGroupTabsPanel"), nullptr);
    EXPECT_NE(host->FindByName("ButtonPanel"), nullptr);
    EXPECT_EQ(Editing::GetOpenList().openLayer, layer);
}

TEST_F(RecordEditorTest, RecordIndexBeyondTheTableIsRefused)
{
    EXPECT_FALSE(Editing::BuildRecFieldList(host.get(), layer, 3, false, true));
    EXPECT_FALSE(Editing::BuildRecFieldList(host.get(), nullptr, 0, false, true));
    EXPECT_FALSE(Editing::BuildRecFieldList(nullptr, layer, 0, false, true));
}

TEST_F(RecordEditorTest, GroupsMakeTabsAndPagesAndEmptyGroupsHideTheirTab)
{
    layer->table.AddField("Note", ValueString, 20, 0, 0, nullptr, false);
    const char* groups[] = {"Main", "Main", "Size", "Main"};
    for (int i = 0; i < 4; ++i)
        layer->table.fields[i]->Group.Set(groups[i]);
    ASSERT_TRUE(Editing::BuildRecFieldList(host.get(), layer, 0, false, true));
    auto* tabs = dynamic_cast<Panel*>(host->FindByName("AttribGroupTabsPanel"));
    auto* pages = dynamic_cast<Panel*>(host->FindByName("FieldGroupsPanel"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(pages, nullptr);
    // A group named again after another one opens a second tab of that name.
    std::vector<std::string> names;
    for (Control* c = tabs->firstChild; c; c = c->next)
        names.push_back(c->name.GetText());
    EXPECT_EQ(names, (std::vector<std::string> {"Main", "Size", "Main"}));
    EXPECT_NE(host->FindByName("AttribGroupTabPanel_Size"), nullptr);

    // Every row of "Size" hidden by its expression: its tab goes; the
    // current group moves to the first tab still shown.
    layer->table.fields[2]->VisibilityExpr.Set("[Count] > 100");
    Editing::GetOpenList().currentGroup = 1;
    ASSERT_TRUE(Editing::RefreshRecFieldList(host.get(), layer, -1));
    EXPECT_TRUE(tabs->FindByValue(1)->flags & ControlFlag::Hidden);
    EXPECT_FALSE(tabs->FindByValue(0)->flags & ControlFlag::Hidden);
    EXPECT_EQ(Editing::GetOpenList().currentGroup, 0);
}

TEST_F(RecordEditorTest, NextInputStaysInItsGroup)
{
    const char* groups[] = {"Main", "Size", "Size"};
    for (int i = 0; i < 3; ++i)
        layer->table.fields[i]->Group.Set(groups[i]);
    ASSERT_TRUE(Editing::BuildRecFieldList(host.get(), layer, 0, false, true));
    // "Name" is the last row of its group: nothing follows it there.
    EXPECT_FALSE(Editing::OpenFieldInput(layer, Row("Name")));
    EXPECT_FALSE(Editing::OpenFieldInput(layer, Row("Height")));
    Row("Count")->flags |= ControlFlag::Hidden;
    EXPECT_FALSE(Editing::OpenFieldInput(layer, Row("Count")));
    EXPECT_FALSE(Editing::OpenFieldInput(nullptr, Row("Name")));
    EXPECT_FALSE(Editing::OpenFieldInput(layer, nullptr));
}

TEST_F(RecordEditorTest, OnlyAnIntegerOneShowsARow)
{
    struct Case {
        const char* expression;
        bool hidden;
    } cases[] = {
        {"2 > 1", false},
        {"2", true},
        {"0", true},
        {"1.0", true},
        {"[Count] = 1", false},
        {"[Count] = 5", true},
        {"[NoSuchField] = 1", false}, // fails: the row stays as it was
        {"((((", false},
    };
    for (const Case& c : cases) {
        host = std::make_unique<Panel>();
        layer->table.fields[1]->VisibilityExpr.Set(c.expression);
        ASSERT_TRUE(Editing::BuildRecFieldList(host.get(), layer, 0, false, true)) << c.expression;
        ASSERT_NE(Row("Count"), nullptr);
        EXPECT_EQ(bool(Row("Count")->flags & ControlFlag::Hidden), c.hidden) << c.expression;
        auto* list = dynamic_cast<Panel*>(host->FindByName("RecFieldListPanel"));
        EXPECT_EQ(Editing::RefreshRecFieldListSingle(list, layer, 1), c.hidden ? 2 : 3) << c.expression;
    }
    EXPECT_EQ(Editing::RefreshRecFieldListSingle(nullptr, layer, 1), -1);
}

TEST_F(RecordEditorTest, AChangedValueIsCommittedAndSavedToTheLayerFile)
{
    ASSERT_TRUE(Editing::BuildRecFieldList(host.get(), layer, 1, false, true));
    layer->activeRecord.values[0].SetText("Birch");
    layer->activeRecord.values[2].SetReal(7.125);
    Row("Name")->Change();
    EXPECT_TRUE(layer->attribChanged);
    EXPECT_TRUE(Header()->PressSave());
    const std::string info = Info();
    EXPECT_NE(info.find("Name (String) = Birch"), std::string::npos) << info;
    EXPECT_NE(info.find("Height (Real) = 7.125"), std::string::npos) << info;
    // The other records are as they were.
    EXPECT_NE(info.find("Name (String) = Oak"), std::string::npos) << info;
    EXPECT_NE(info.find("Name (String) = Elm"), std::string::npos) << info;
    EXPECT_EQ(layer->activeRecord.geometry.IsEmpty(), true);
}

TEST_F(RecordEditorTest, EachEditModeWritesTheRecordItsWay)
{
    struct Case {
        int mode;
        int record; // the list's record; -1 the new record
        const char* geometry;
        int records;
        const char* expected;
    } cases[] = {
        {0, 0, nullptr, 3, "POINT (10 20)"},
        {1, -1, "point:[50,60]", 4, "POINT (50 60)"},
        {2, 1, "point:[70,80]", 3, "POINT (70 80)"},
        {3, 2, "point:[90,95]", 3, "POINT (90 95)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TearDown();
        SetUp();
        if (c.record < 0) {
            ASSERT_TRUE(layer->table.Populate(layer->activeRecord));
        }
        ASSERT_TRUE(Editing::BuildRecFieldList(host.get(), layer, c.record, false, true));
        layer->editMode = c.mode;
        if (c.geometry) {
            ASSERT_TRUE(layer->activeRecord.geometry.FromText(c.geometry));
        }
        layer->activeRecord.values[0].SetText("Edited");
        layer->activeRecord.values[1].SetInt(40 + c.mode);
        layer->attribChanged = true;
        ASSERT_TRUE(Header()->PressSave());
        EXPECT_EQ(layer->table.GetRecordCount(), c.records);
        // Every mode ends with the layer back in attribute mode (a resurvey
        // through its measurement reset).
        EXPECT_EQ(layer->editMode, 0);
        const std::string info = Info();
        EXPECT_NE(info.find("Feature Count: " + std::to_string(c.records)), std::string::npos) << info;
        const std::string count = "Count (Integer64) = " + std::to_string(40 + c.mode);
        const size_t at = info.find(count);
        ASSERT_NE(at, std::string::npos) << info;
        EXPECT_NE(info.find(c.expected, at), std::string::npos) << info;
        EXPECT_EQ(info.find("Edited"), info.rfind("Edited")) << info;
    }
}

// A new record's list opened over another one (a linked view's "New record")
// that goes unsaved, by whichever way, takes its record along: the layer is
// out of new-record mode and holds none of its values, and a stored record's
// list opened next saves that record in place, once, adding nothing. Saved,
// the new record is added once.
TEST_F(RecordEditorTest, AStoredRecordsListAfterAnUnsavedNewOneSavesThatRecord)
{
    enum Way { Escape, Cancel, SidePanelClosed, SidePanelCleared, StoredListOverIt, Saved };
    const struct {
        const char* name;
        Way way;
    } cases[] = {
        {"Escape", Escape},
        {"its cancel", Cancel},
        {"the side panel closed", SidePanelClosed},
        {"the side panel cleared", SidePanelCleared},
        {"a stored record's list over it", StoredListOverIt},
        {"saved", Saved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Editing::Shell().map = map.get();
        // The side panel: the view below, the new record's list opened over it.
        Panel side;
        side.Add(new Panel, 0, "View", 100);
        ASSERT_TRUE(layer->table.Populate(layer->activeRecord));
        layer->activeRecord.Clear();
        layer->editMode = 1;
        ASSERT_TRUE(layer->activeRecord.geometry.FromText("point:[77,88]"));
        layer->activeRecord.values[0].SetText("Unsaved");
        layer->activeRecord.values[1].SetInt(99);
        auto* inner = new Panel;
        ASSERT_TRUE(Editing::BuildRecFieldList(inner, layer, -1, true, false));
        ASSERT_TRUE(side.Open(inner, 0, 0, 0, 0, 0));
        auto* innerHeader = dynamic_cast<Editing::AttribHeader*>(inner->firstChild);
        ASSERT_NE(innerHeader, nullptr);
        switch (c.way) {
        case Escape:
            EXPECT_TRUE(inner->Key(27, 0, 0));
            break;
        case Cancel:
            EXPECT_TRUE(innerHeader->PressCancel());
            break;
        case SidePanelClosed:
            // Its close hides the side panel, which the app then clears.
            EXPECT_TRUE(Editing::HideInfoPanel(false));
            side.DeleteChildren();
            side.Add(new Panel, 0, "View", 100);
            break;
        case SidePanelCleared:
            side.DeleteChildren();
            break;
        case StoredListOverIt:
            break;
        case Saved:
            EXPECT_TRUE(innerHeader->PressSave());
            break;
        }
        EXPECT_EQ(side.FindByName("RecFieldListPanel") != nullptr, c.way == StoredListOverIt);
        EXPECT_EQ(Editing::GetOpenList().openLayer == layer, c.way == StoredListOverIt);
        if (c.way != StoredListOverIt) {
            EXPECT_EQ(layer->editMode, 0);
            for (int i = 0; i < layer->activeRecord.values.GetCount(); ++i)
                EXPECT_STRNE(layer->activeRecord.GetText(i), "Unsaved");
            EXPECT_TRUE(layer->activeRecord.geometry.IsEmpty());
        }

        auto* stored = new Panel;
        ASSERT_TRUE(Editing::BuildRecFieldList(stored, layer, 1, true, false));
        ASSERT_TRUE(side.Open(stored, 0, 0, 0, 0, 0));
        EXPECT_EQ(layer->editMode, 0);
        EXPECT_STREQ(layer->activeRecord.GetText(0), "Ash");
        // The covered new record's list going now leaves the stored record's edit alone.
        if (c.way == StoredListOverIt)
            inner->Destroy(false, false);
        layer->activeRecord.values[0].SetText("Edited");
        layer->attribChanged = true;
        auto* storedHeader = dynamic_cast<Editing::AttribHeader*>(stored->firstChild);
        ASSERT_NE(storedHeader, nullptr);
        ASSERT_TRUE(storedHeader->PressSave());
        const int records = c.way == Saved ? 4 : 3;
        EXPECT_EQ(layer->table.GetRecordCount(), records);
        // A later save of the layer brings nothing of the dropped record back.
        ASSERT_TRUE(layer->Save(nullptr));
        const std::string info = Info();
        EXPECT_NE(info.find("Feature Count: " + std::to_string(records)), std::string::npos) << info;
        EXPECT_EQ(info.find("Name (String) = Ash"), std::string::npos) << info;
        EXPECT_NE(info.find("Edited"), std::string::npos) << info;
        EXPECT_EQ(info.find("Edited"), info.rfind("Edited")) << info;
        EXPECT_EQ(info.find("= Unsaved") != std::string::npos, c.way == Saved) << info;
        EXPECT_EQ(info.find("= Unsaved"), info.rfind("= Unsaved")) << info;
        EXPECT_EQ(info.find("POINT (77 88)") != std::string::npos, c.way == Saved) << info;
    }
}

// A new record made afresh for a list that replaces an older new record's
// list of the same layer (another drawing committed while the first list is
// open) belongs to the new list: the old one going leaves it whole.
TEST_F(RecordEditorTest, ANewRecordMadeAgainOutlivesTheListItReplaces)
{
    Editing::Shell().map = map.get();
    Panel side;
    Editing::Shell().rightPanel = &side;
    ASSERT_TRUE(layer->table.Populate(layer->activeRecord));
    layer->editMode = 1;
    layer->activeRecord.values[0].SetText("First");
    ASSERT_TRUE(Editing::OpenRecord(layer, -1));
    auto* first = dynamic_cast<Panel*>(side.FindByName("RecFieldListPanel"));
    ASSERT_NE(first, nullptr);

    ASSERT_TRUE(layer->table.Populate(layer->activeRecord));
    layer->activeRecord.Clear();
    ASSERT_TRUE(layer->activeRecord.geometry.FromText("point:[66,55]"));
    layer->activeRecord.values[0].SetText("Second");
    layer->editMode = 1;
    ASSERT_TRUE(Editing::OpenRecord(layer, -1));
    // The app clears the side panel before the build; here the older list goes after it.
    first->Destroy(false, false);
    EXPECT_EQ(layer->editMode, 1);
    EXPECT_STREQ(layer->activeRecord.GetText(0), "Second");
    EXPECT_FALSE(layer->activeRecord.geometry.IsEmpty());
    side.DeleteChildren();
    EXPECT_EQ(layer->editMode, 0);
    EXPECT_STREQ(layer->activeRecord.GetText(0), "");
    Editing::Shell().rightPanel = nullptr;
}

// A stored record asked for that the layer does not have (deleted meanwhile)
// builds nothing: the new record's list stays with its typed values, and its
// save adds them once.
TEST_F(RecordEditorTest, AMissingStoredRecordLeavesTheNewRecordsListItsRecord)
{
    Editing::Shell().map = map.get();
    ASSERT_TRUE(layer->table.Populate(layer->activeRecord));
    layer->activeRecord.Clear();
    layer->editMode = 1;
    ASSERT_TRUE(layer->activeRecord.geometry.FromText("point:[5,6]"));
    layer->activeRecord.values[0].SetText("Typed");
    ASSERT_TRUE(Editing::BuildRecFieldList(host.get(), layer, -1, false, true));
    Panel other;
    EXPECT_FALSE(Editing::BuildRecFieldList(&other, layer, 3, true, true));
    EXPECT_EQ(layer->editMode, 1);
    EXPECT_STREQ(layer->activeRecord.GetText(0), "Typed");
    ASSERT_TRUE(Header()->PressSave());
    const std::string info = Info();
    EXPECT_NE(info.find("Feature Count: 4"), std::string::npos) << info;
    EXPECT_NE(info.find("Name (String) = Typed"), std::string::npos) << info;
    EXPECT_EQ(info.find("= Typed"), info.rfind("= Typed")) << info;
    EXPECT_NE(info.find("POINT (5 6)"), std::string::npos) << info;
}

TEST_F(RecordEditorTest, AFailingFieldRuleRefusesTheCommit)
{
    layer->table.fields[0]->Required = 1;
    ASSERT_TRUE(layer->table.Populate(layer->activeRecord));
    ASSERT_TRUE(Editing::BuildRecFieldList(host.get(), layer, -1, false, true));
    layer->editMode = 1;
    layer->activeRecord.geometry.FromText("point:[1,1]");
    layer->activeRecord.values[1].SetInt(9);
    EXPECT_FALSE(Header()->PressSave());
    EXPECT_EQ(LastMessage(), "[Name] Record validation error!");
    EXPECT_EQ(LastMessage(true), "Please check recorded data!");
    EXPECT_EQ(layer->table.GetRecordCount(), 3);
    String text;
    EXPECT_TRUE(Editing::HasRecVerifyError(layer, text));
    EXPECT_EQ(std::string(text.GetText()), "[Name]");
    EXPECT_FALSE(Editing::HasRecVerifyError(nullptr, text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(RecordEditorTest, ALockedLayerAsksBeforeEditingAndSavesNothing)
{
    layer->Edit.SetInt(0);
    Panel root;
    ASSERT_TRUE(Editing::BuildRecFieldList(host.get(), layer, 0, false, true));
    EXPECT_TRUE(Row("Name")->readOnly);
    Editing::AttribHeader* header = Header();
    root.Add(host.release(), 0, "Host", 100);
    layer->activeRecord.values[0].SetText("Never");
    EXPECT_TRUE(header->PressSave());
    auto* ask = dynamic_cast<Editing::AttribHeader::EditLayerConfirmPanel*>(root.FindByName("Layer is not editable!"));
    if (!ask) {
        for (Control* c = root.firstChild; c; c = c->next)
            if ((ask = dynamic_cast<Editing::AttribHeader::EditLayerConfirmPanel*>(c)))
                break;
    }
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(Info().find("Never"), std::string::npos);
    EXPECT_TRUE(ask->PressOk());
    EXPECT_EQ(layer->Edit.GetInt(), 1);
    EXPECT_EQ(Info().find("Never"), std::string::npos);
}

// A failed save of a new record leaves it out of the table and still new:
// a retry stores it once, a drop never reaches the file.
TEST_F(RecordEditorTest, AFailedSaveOfANewRecordKeepsItUnsavedForARetryOrADrop)
{
    for (const bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "retry" : "drop");
        TearDown();
        SetUp();
        ASSERT_TRUE(layer->table.Populate(layer->activeRecord));
        ASSERT_TRUE(Editing::BuildRecFieldList(host.get(), layer, -1, false, true));
        layer->editMode = 1;
        layer->activeRecord.geometry.FromText("point:[5,5]");
        layer->activeRecord.values[0].SetText("Unsaved");
        File::FailNth(File::FaultWrite, 1);
        EXPECT_FALSE(Header()->PressSave());
        File::ClearFaults();
        ASSERT_NE(Header(), nullptr);
        EXPECT_EQ(layer->editMode, 1);
        Header()->Draw(nullptr);
        EXPECT_TRUE(Header()->saveEnabled);
        if (retry) {
            EXPECT_TRUE(Header()->PressSave());
        } else {
            EXPECT_TRUE(Header()->PressCancel());
            // Another edit saves the layer: the dropped record stays away.
            ASSERT_TRUE(layer->Save(nullptr));
        }
        const std::string info = Info();
        EXPECT_NE(info.find(retry ? "Feature Count: 4" : "Feature Count: 3"), std::string::npos) << info;
        EXPECT_EQ(info.find("= Unsaved"), info.rfind("= Unsaved")) << info;
        EXPECT_EQ(info.find("= Unsaved") != std::string::npos, retry) << info;
    }
}

// A saved surveyed record ends its survey: the next one starts without its
// vertices. A failed save keeps them with the unsaved record.
TEST_F(RecordEditorTest, ASavedSurveyedRecordEmptiesTheSurveyGeometry)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed save" : "saved");
        TearDown();
        SetUp();
        core.activeTool = 27;
        layer->surveyGeometry.Init(GeometryPoint);
        layer->surveyGeometry.AddPoint(Point {5, 5, 0});
        ASSERT_TRUE(layer->table.Populate(layer->activeRecord));
        ASSERT_TRUE(Editing::BuildRecFieldList(host.get(), layer, -1, false, true));
        layer->editMode = 1;
        layer->activeRecord.geometry.CopyFrom(layer->surveyGeometry);
        if (fails)
            File::FailNth(File::FaultWrite, 1);
        EXPECT_EQ(Header()->PressSave(), !fails);
        File::ClearFaults();
        EXPECT_EQ(layer->surveyGeometry.GetPointCount(), fails ? 1 : 0);
        EXPECT_EQ(layer->surveyGeometry.type, GeometryPoint);
    }
}

// A list that is gone (saved, or the side panel cleared for another project)
// forgets its layer and pages: the project's layers may go with it, and the
// next drop of the panel must not reach them.
TEST_F(RecordEditorTest, AListThatIsGoneForgetsItsLayerAndItsPages)
{
    const char* cases[] = {"saved", "grouped", "linked"};
    for (const std::string what : cases) {
        SCOPED_TRACE(what);
        TearDown();
        SetUp();
        if (what == "grouped") {
            layer->table.fields[0]->Group.Set("Main");
        } else if (what == "linked") {
            layer->ID.SetText("trees");
            LayerRelation relation;
            relation.Field.Set("Name");
            relation.JoinLayer.Set("trees");
            relation.JoinField.Set("Name");
            layer->relations.Add(relation);
        }
        ASSERT_TRUE(Editing::BuildRecFieldList(host.get(), layer, 0, false, true));
        EXPECT_EQ(Editing::GetOpenList().openLayer, layer);
        EXPECT_EQ(Editing::GetOpenList().groupPages != nullptr, what == "grouped");
        if (what == "saved") {
            layer->activeRecord.values[0].SetText("Birch");
            layer->attribChanged = true;
            ASSERT_TRUE(Header()->PressSave());
        }
        host.reset();
        EXPECT_EQ(Editing::GetOpenList().groupPages, nullptr);
        ASSERT_EQ(Editing::GetOpenList().openLayer, nullptr);
        map.reset();
        EXPECT_TRUE(Editing::HideInfoPanel(true));
    }
}

// A list opened from inside another (a linked record's, over the linked
// view) covers it; once the inner one goes, the outer one is open again:
// its layer, its pages and the group it showed, whatever the inner one was.
TEST_F(RecordEditorTest, AnInnerListThatGoesLeavesTheOuterListOpen)
{
    const char* groups[] = {"Main", "Size", "Size"};
    for (int i = 0; i < 3; ++i)
        layer->table.fields[i]->Group.Set(groups[i]);
    ASSERT_TRUE(Editing::BuildRecFieldList(host.get(), layer, 0, false, true));
    auto* pages = dynamic_cast<Panel*>(host->FindByName("FieldGroupsPanel"));
    auto* tabs = dynamic_cast<Panel*>(host->FindByName("AttribGroupTabsPanel"));
    ASSERT_TRUE(pages && tabs);
    ASSERT_TRUE(tabs->FindByValue(1)->Click(0, 0));

    const char* cases[] = {"plain", "grouped", "linked"};
    for (const std::string what : cases) {
        SCOPED_TRACE(what);
        auto* other = new VectorShpDbf();
        map->Append(other);
        other->ID.SetText("owners");
        other->table.AddField("Owner", ValueString, 20, 0, 0, nullptr, false);
        Record row;
        ASSERT_TRUE(other->table.Populate(row));
        row.values[0].SetText("Kovacs");
        ASSERT_TRUE(other->table.AddRecord(row, WriteLoad));
        if (what == "grouped") {
            other->table.fields[0]->Group.Set("Owner");
        } else if (what == "linked") {
            LayerRelation relation;
            relation.Field.Set("Owner");
            relation.JoinLayer.Set("owners");
            relation.JoinField.Set("Owner");
            other->relations.Add(relation);
        }
        auto inner = std::make_unique<Panel>();
        ASSERT_TRUE(Editing::BuildRecFieldList(inner.get(), other, 0, true, true));
        EXPECT_EQ(Editing::GetOpenList().openLayer, other);
        inner.reset();
        EXPECT_EQ(Editing::GetOpenList().openLayer, layer);
        EXPECT_EQ(Editing::GetOpenList().groupPages, pages);
        EXPECT_EQ(Editing::GetOpenList().currentGroup, 1);
        // The outer list's tabs turn its own pages.
        ASSERT_TRUE(tabs->FindByValue(0)->Click(0, 0));
        EXPECT_EQ(pages->scrollToIndex, 0);
        ASSERT_TRUE(tabs->FindByValue(1)->Click(0, 0));
        EXPECT_EQ(pages->scrollToIndex, 1);
    }
    // The outer list going first leaves the inner one open.
    auto inner = std::make_unique<Panel>();
    ASSERT_TRUE(Editing::BuildRecFieldList(inner.get(), layer, 1, true, true));
    auto* innerPages = dynamic_cast<Panel*>(inner->FindByName("FieldGroupsPanel"));
    host.reset();
    EXPECT_EQ(Editing::GetOpenList().openLayer, layer);
    EXPECT_EQ(Editing::GetOpenList().groupPages, innerPages);
    inner.reset();
    EXPECT_EQ(Editing::GetOpenList().openLayer, nullptr);
    EXPECT_EQ(Editing::GetOpenList().groupPages, nullptr);
}

TEST_F(RecordEditorTest, CancelDropsTheEditAndANoLayerHeaderDoesNothing)
{
    ASSERT_TRUE(Editing::BuildRecFieldList(host.get(), layer, 2, false, true));
    layer->editMode = 3;
    layer->activeRecord.values[0].SetText("Dropped");
    EXPECT_TRUE(Header()->PressCancel());
    EXPECT_EQ(layer->editMode, 0);
    EXPECT_EQ(layer->activeRecord.values.GetCount(), layer->table.GetFieldCount());
    EXPECT_EQ(Info().find("Dropped"), std::string::npos);
    EXPECT_EQ(core.Count("ShowToolPanel"), 1);

    Editing::AttribHeader bare;
    EXPECT_FALSE(bare.PressSave());
    EXPECT_FALSE(bare.PressCancel());
}

} // namespace
