#include "forestry/Forestry.h"
#include "forestry/TreeSpecies.h"

#include "features/Table.h"
#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "foundation/File.h"
#include "layers/AddRecord.h"
#include "layers/EditLayers.h"
#include "layers/LayerType.h"
#include "layers/Map.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/Input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const std::string kReader = RAVOLIN_SOURCE_DIR "/tests/forestry/tree_volume.py";

Platform::LocalClockTime In2024()
{
    Platform::LocalClockTime t;
    t.year = 2024;
    t.month = 6;
    t.day = 1;
    return t;
}

template <class T>
T* Find(Panel* under, const char* name)
{
    return under ? dynamic_cast<T*>(under->FindByName(name)) : nullptr;
}

} // namespace

TEST(ForestryProps, DefaultsItemsChainsAndModes)
{
    Map map;
    Forestry f(&map);
    EXPECT_STREQ(f.Prop("SpeciesEnum").GetText(), "KST");
    EXPECT_EQ(f.Prop("SpeciesEnum").GetEnumCount(), 28);
    EXPECT_EQ(f.Prop("SpeciesEnum").GetEnumValueByName("KST"), 1);
    EXPECT_EQ(f.Prop("SpeciesEnum").GetEnumValueByName("JF"), 28);
    EXPECT_EQ(f.Prop("HarvestMode").GetInt(), 1);
    EXPECT_EQ(f.Prop("HarvestMode").GetEnumCount(), 6);
    EXPECT_EQ(f.Prop("LumberRecType").GetInt(), 1);
    String label;
    EXPECT_STREQ(f.Prop("LumberRecType").GetEnumLabelByValue(4, label).GetText(), "Manual volume");
    EXPECT_EQ(f.Prop("LumberRecType").FindEnumValue(0), -1);
    EXPECT_EQ(f.Prop("Product").GetEnumCount(), 8);
    EXPECT_EQ(f.Prop("DiamType").GetInt(), 1);
    EXPECT_DOUBLE_EQ(f.Prop("PileHeight").GetReal(), 1.7);
    EXPECT_DOUBLE_EQ(f.Prop("PileFactor").GetReal(), 0.5882);
    EXPECT_STREQ(f.Prop("Operation").GetText(), "None");
    EXPECT_EQ(f.Prop("Operation").GetEnumCount(), 0);
    EXPECT_EQ(f.Prop("OwnersHeader").type, ValueHeader);
    EXPECT_STREQ(f.Prop("OwnersHeader").description.GetText(), "");
    // The two chains, and nothing else chained.
    std::string chain;
    for (Property* p = &f.Prop("LumberRecId"); p; p = p->next)
        chain += std::string(p->name.GetText()) + " ";
    EXPECT_EQ(chain, "LumberRecId HarvestMode LoggingCo HarvestPerm HarvestDate ");
    chain.clear();
    for (Property* p = &f.Prop("CostType"); p; p = p->next)
        chain += std::string(p->name.GetText()) + " ";
    EXPECT_EQ(chain, "CostType Operation Contractor Staff Date Amount Price ");
    EXPECT_EQ(f.Prop("SpeciesEnum").next, nullptr);
    EXPECT_EQ(f.Prop("OwnersHeader").next, nullptr);

    f.SetPropsMode(1);
    EXPECT_STREQ(f.Prop("SpeciesEnum").label.GetText(), "Tree species");
    EXPECT_FALSE(f.Prop("SpeciesEnum").multiSelect);
    f.Prop("HlProp").SetReal(4.5);
    f.SetPropsMode(0);
    EXPECT_STREQ(f.Prop("SpeciesEnum").label.GetText(), "Select");
    EXPECT_TRUE(f.Prop("SpeciesEnum").multiSelect);
    EXPECT_STREQ(f.Prop("HlProp").label.GetText(), "Height (m)");
    EXPECT_EQ(f.Prop("HlProp").type, ValueInt);
    EXPECT_EQ(f.Prop("HlProp").GetInt(), 4);
    f.SetPropsMode(7);
    EXPECT_STREQ(f.Prop("HlProp").label.GetText(), "Height (m)");
}

class ForestryModule : public testing::Test {
protected:
    void SetUp() override
    {
        dir = TestFiles::TempFolder("forestry", testing::UnitTest::GetInstance()->current_test_info()->name());
        savedRoot = DataRoot();
        SetDataRoot(dir.c_str());
        SetLocalClockSource(In2024);
        root.width = 1340;
        root.height = 860;
        parcels = new LayerVector;
        parcels->Name.SetText("Reszlet.map");
        parcels->table.AddField("Name", ValueString, 20, 0, WriteLoad, nullptr, false);
        parcels->table.AddField("Id", ValueString, 254, 0, WriteLoad, nullptr, false);
        const std::string longId(10000, 'x');
        for (const char* id : {"12/A", "P7", "../escape", longId.c_str(), "P9"})
            AddRecord(*parcels, "point:[1,1]", {"parcel", id});
        map.Append(parcels);
    }
    void TearDown() override
    {
        root.DeleteChildren();
        SetLocalClockSource(nullptr);
        File::ClearFaults();
        ClearEditLayers();
        SetDataRoot(savedRoot);
        std::filesystem::remove_all(dir);
    }

    // Opens the parcel list and selects a row.
    void OpenOn(int row)
    {
        ASSERT_TRUE(forestry.OpenList(&root));
        ASSERT_NE(forestry.ParcelView(), nullptr);
        forestry.ParcelView()->currentRecord = row;
    }
    bool PressModule(const char* name)
    {
        auto* button = Find<Forestry::ModuleButton>(forestry.ParcelList(), name);
        return button && button->Click(1, 1);
    }
    Forestry::TreeDiamContent* Cell(const char* diameter)
    {
        return Find<Forestry::TreeDiamContent>(forestry.DiamGrid(), diameter);
    }
    Control* Button(const char* name) { return forestry.TreeVolScreen()->FindByName(name); }

    std::string dir;
    String savedRoot;
    Panel root;
    Map map;
    LayerVector* parcels = nullptr; // owned by map
    Forestry forestry {&map};
};

TEST_F(ForestryModule, ParcelListBindsTheParcelLayerAndChecksTheSelection)
{
    ASSERT_TRUE(forestry.OpenList(&root));
    EXPECT_TRUE(std::filesystem::is_directory(dir + "ForestryData"));
    EXPECT_EQ(EditLayers().parcelLayer, parcels);
    EXPECT_EQ(forestry.ParcelView()->GetTable(), &parcels->table);
    EXPECT_EQ(root.FindByName("SelectLayerPanel"), nullptr);
    // No parcel is chosen at first: a module asks for one.
    String id;
    EXPECT_FALSE(forestry.GetParcelId(id));
    EXPECT_EQ(NewestLog().first, "Please select a parcel!");
    EXPECT_EQ(forestry.ParcelView()->offsetY, 0);
    forestry.ParcelView()->currentRecord = parcels->table.GetRecordCount() - 1;
    EXPECT_TRUE(forestry.GetParcelId(id));
    EXPECT_STREQ(id.GetText(), "P9");

    struct Case {
        int row;
        const char* message; // null: the tree volume list opens
    } cases[] = {
        {-1, "Please select a parcel!"},
        {2, "Invalid parcel identifier!"}, // "../escape"
        {0, "Invalid parcel identifier!"}, // "12/A"
        {3, "Invalid parcel identifier!"}, // ten thousand bytes
        {1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        forestry.ParcelView()->currentRecord = c.row;
        const int before = LogCount();
        EXPECT_EQ(PressModule("Tree"), c.message == nullptr);
        if (c.message) {
            EXPECT_EQ(NewestLog().first, c.message);
            EXPECT_EQ(forestry.TreeVolList(), nullptr);
        } else {
            EXPECT_EQ(LogCount(), before);
            EXPECT_NE(forestry.TreeVolList(), nullptr);
        }
    }
    // Modules not built here say so.
    EXPECT_FALSE(PressModule("Basal"));
    EXPECT_EQ(NewestLog().first, "Not available!");

    // A layer that is not a vector layer is not taken.
    LayerGroup group;
    auto* picker = Find<Forestry::ForestLayerSelectorButton>(forestry.ParcelList(), "Forest parcel");
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->Choose(&group));
    EXPECT_EQ(EditLayers().parcelLayer, parcels);

    // The layer leaves the project while the list is open: the view lets
    // go of its table before anything reads it.
    ASSERT_TRUE(map.Delete(parcels));
    parcels = nullptr;
    EXPECT_EQ(EditLayers().parcelLayer, nullptr);
    EXPECT_FALSE(forestry.ParcelView()->Click(5, 40));
    EXPECT_EQ(forestry.ParcelView()->GetTable(), nullptr);
    EXPECT_FALSE(PressModule("Tree"));
    EXPECT_EQ(NewestLog().first, "Please select a layer!");
    picker->Draw(nullptr);
    EXPECT_STREQ(picker->name.GetText(), "Sel. layer");
}

TEST_F(ForestryModule, WithoutAParcelLayerTheLayerChoiceOpens)
{
    parcels->Name.SetText("Other.map");
    // An area layer that shows information: one the choice offers.
    parcels->type = TypeVectorMap;
    parcels->geomType = 3;
    parcels->Info.SetText("1");
    ASSERT_TRUE(forestry.OpenList(&root));
    EXPECT_EQ(forestry.ParcelView()->GetTable(), nullptr);
    EXPECT_NE(root.FindByName("SelectLayerPanel"), nullptr);
    EXPECT_FALSE(PressModule("Tree"));
    EXPECT_EQ(NewestLog().first, "Please select a layer!");
    // Choosing the vector layer binds it.
    auto* picker = Find<Forestry::ForestLayerSelectorButton>(forestry.ParcelList(), "Forest parcel");
    EXPECT_TRUE(picker->Choose(parcels));
    EXPECT_EQ(forestry.ParcelView()->GetTable(), &parcels->table);
    EXPECT_FALSE(forestry.OpenList(nullptr));
}

// Tally, save, reopen, delete: what the user does and what the file holds.
// Closing a screen forgets that screen and the panels it held, and no other.
TEST_F(ForestryModule, ClosingAScreenForgetsOnlyItself)
{
    OpenOn(1);
    ASSERT_TRUE(PressModule("Tree"));
    ASSERT_NE(forestry.TreeVolScreen(), nullptr);
    ASSERT_NE(forestry.DiamGrid(), nullptr);
    forestry.TreeVolScreen()->Destroy(false, false);
    EXPECT_EQ(forestry.TreeVolScreen(), nullptr);
    EXPECT_EQ(forestry.SpeciesBar(), nullptr);
    EXPECT_EQ(forestry.DiamGrid(), nullptr);
    ASSERT_NE(forestry.TreeVolList(), nullptr);
    EXPECT_NE(forestry.TreeVolRows(), nullptr);
    forestry.TreeVolList()->Destroy(false, false);
    EXPECT_EQ(forestry.TreeVolList(), nullptr);
    EXPECT_EQ(forestry.TreeVolRows(), nullptr);

    ASSERT_TRUE(PressModule("Lumber"));
    ASSERT_TRUE(Find<Control>(forestry.LumberList(), "New income")->Click(1, 1));
    ASSERT_NE(forestry.LumberRecScreen(), nullptr);
    forestry.LumberRecScreen()->Destroy(false, false);
    EXPECT_EQ(forestry.LumberRecScreen(), nullptr);
    ASSERT_NE(forestry.LumberList(), nullptr);
    EXPECT_NE(forestry.LumberRows(), nullptr);

    ASSERT_TRUE(PressModule("Fact"));
    ASSERT_TRUE(Find<Control>(forestry.FactList(), "Add new")->Click(1, 1));
    ASSERT_NE(forestry.FactRecScreen(), nullptr);
    forestry.FactRecScreen()->Destroy(false, false);
    EXPECT_EQ(forestry.FactRecScreen(), nullptr);
    ASSERT_NE(forestry.FactList(), nullptr);
    forestry.FactList()->Destroy(false, false);
    EXPECT_EQ(forestry.FactList(), nullptr);
    EXPECT_EQ(forestry.FactRows(), nullptr);

    ASSERT_NE(forestry.ParcelList(), nullptr);
    forestry.ParcelList()->Destroy(false, false);
    EXPECT_EQ(forestry.ParcelList(), nullptr);
    EXPECT_EQ(forestry.ParcelView(), nullptr);
}

TEST_F(ForestryModule, TallySaveReopenAndDelete)
{
    OpenOn(1);
    ASSERT_TRUE(PressModule("Tree"));
    // No file: one new estimation, opened at once.
    ASSERT_EQ(forestry.TreeVols().size(), 1u);
    EXPECT_EQ(forestry.TreeVols()[0].Name(), "2024/1");
    ASSERT_NE(forestry.TreeVolScreen(), nullptr);
    ASSERT_NE(Cell("8"), nullptr);
    ASSERT_NE(Cell("96"), nullptr);
    EXPECT_EQ(Cell("7"), nullptr);
    String species = forestry.CurrentSpecies();
    EXPECT_STREQ(species.GetText(), "KST");

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Cell("24")->Click(1, 1));
    ASSERT_EQ(forestry.CurrentTreeVol().rows.size(), 1u);
    EXPECT_EQ(forestry.CurrentTreeVol().rows[0].count, 3);
    EXPECT_EQ(forestry.CurrentTreeVol().rows[0].height, 0);
    // A long press sets count and height.
    ASSERT_TRUE(Cell("30")->LongClick(1, 1));
    auto* popup = Find<Panel>(forestry.TreeVolScreen(), "SetCountHeightPanel");
    ASSERT_NE(popup, nullptr);
    forestry.Prop("CountProp").SetInt(1);
    forestry.Prop("HlProp").SetInt(20);
    ASSERT_TRUE(Find<Control>(popup, "OK")->Click(1, 1));
    EXPECT_EQ(Find<Panel>(forestry.TreeVolScreen(), "SetCountHeightPanel"), nullptr);
    EXPECT_EQ(Cell("30")->Count(), 1);
    EXPECT_EQ(Cell("30")->TreeHeight(), 20);
    String detail;
    forestry.SpeciesBar()->GetItemDetail("KST", detail);
    EXPECT_STREQ(detail.GetText(), "0.791 m3");

    ASSERT_TRUE(Button("Save")->Click(1, 1));
    EXPECT_EQ(forestry.TreeVolScreen(), nullptr);
    const std::string path = dir + "ForestryData/TreeVol/P7";
    EXPECT_EQ(TestFiles::RunCommand("python3 " + kReader + " read " + path + " 2>&1"),
        "count 1\n2024/1 111:24:3:0 111:30:1:20\n");
    // The list row shows the volume.
    auto* row = dynamic_cast<Forestry::TreeVolContent*>(forestry.TreeVolRows()->firstChild);
    ASSERT_NE(row, nullptr);
    row->Draw(nullptr);
    EXPECT_STREQ(row->name.GetText(), "2024/1");
    EXPECT_STREQ(row->detailText.GetText(), "0.79 m3");

    // Reopened: the single estimation opens with its counts.
    forestry.TreeVolList()->Destroy(false, false);
    ASSERT_TRUE(PressModule("Tree"));
    ASSERT_NE(forestry.TreeVolScreen(), nullptr);
    EXPECT_EQ(Cell("24")->Count(), 3);
    EXPECT_EQ(Cell("30")->TreeHeight(), 20);
    // A second estimation; closing it unsaved leaves the file alone.
    forestry.TreeVolScreen()->Destroy(false, false);
    auto* add = Find<Forestry::NewTreeVolButton>(forestry.TreeVolList(), "New estimation");
    ASSERT_TRUE(add->Click(1, 1));
    EXPECT_EQ(forestry.CurrentTreeVol().Name(), "2024/2");
    Cell("40")->Click(1, 1);
    forestry.TreeVolScreen()->Destroy(false, false);
    EXPECT_EQ(TestFiles::RunCommand("python3 " + kReader + " read " + path + " 2>&1"),
        "count 1\n2024/1 111:24:3:0 111:30:1:20\n");

    // Delete writes at once.
    forestry.TreeVolRows()->firstChild->Click(1, 1);
    ASSERT_TRUE(Button("Delete")->Click(1, 1));
    EXPECT_EQ(forestry.TreeVols().size(), 1u);
    EXPECT_EQ(TestFiles::RunCommand("python3 " + kReader + " read " + path + " 2>&1"), "count 1\n2024/2 \n");
}

TEST_F(ForestryModule, FailedSaveKeepsThePanelAndTheFile)
{
    OpenOn(1);
    ASSERT_TRUE(PressModule("Tree"));
    Cell("24")->Click(1, 1);
    ASSERT_TRUE(Button("Save")->Click(1, 1));
    const std::string path = dir + "ForestryData/TreeVol/P7";
    const std::string before = TestFiles::ReadAll(path);
    forestry.TreeVolRows()->firstChild->Click(1, 1);
    Cell("26")->Click(1, 1);
    for (auto step : {File::FaultWrite, File::FaultRename}) {
        File::FailNth(step, 1);
        EXPECT_FALSE(Button("Save")->Click(1, 1));
        File::ClearFaults();
        EXPECT_EQ(NewestLog().first, "Save failed!");
        ASSERT_NE(forestry.TreeVolScreen(), nullptr);
        EXPECT_EQ(TestFiles::ReadAll(path), before);
        EXPECT_EQ(forestry.TreeVols()[0].rows.size(), 1u);
        File::FailNth(step, 1);
        EXPECT_FALSE(Button("Delete")->Click(1, 1));
        File::ClearFaults();
        EXPECT_EQ(forestry.TreeVols().size(), 1u);
    }
    EXPECT_EQ(forestry.CurrentTreeVol().rows.size(), 2u);
    ASSERT_TRUE(Button("Save")->Click(1, 1));
    std::vector<TreeVol> back;
    ASSERT_TRUE(ReadTreeVolFile(path.c_str(), "P7", back));
    EXPECT_EQ(back[0].rows.size(), 2u);
}

// Typed counts and heights the file cannot hold, and a count set to 0.
TEST_F(ForestryModule, TypedValuesStayWithinTheFile)
{
    OpenOn(1);
    ASSERT_TRUE(PressModule("Tree"));
    struct Case {
        int count, height;
        int wantCount, wantHeight;
    } cases[] = {
        {5, 2000000000, 5, 32767},
        {-3, -2, 0, 0},
        {40000, 25, 32767, 25},
        {0, 18, 0, 18},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Cell("50")->LongClick(1, 1));
        forestry.Prop("CountProp").SetInt(c.count);
        forestry.Prop("HlProp").SetInt(c.height);
        Find<Control>(forestry.TreeVolScreen(), "OK")->Click(1, 1);
        TreeVolRow* row = forestry.CurrentTreeVol().FindRow("KST", 50);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->count, c.wantCount) << c.count;
        EXPECT_EQ(row->height, c.wantHeight) << c.height;
    }
    EXPECT_EQ(forestry.CurrentTreeVol().rows.size(), 1u);
}

// The bar lists the tallied species once each, sorted; choosing one shows
// only its rows on the grid, and taps go to it.
TEST_F(ForestryModule, SpeciesBarFollowsTheTally)
{
    forestry.Prop("SpeciesEnum").SetText("KST");
    std::vector<TreeVol> vols(1);
    vols[0].year = 2024;
    vols[0].serial = 1;
    vols[0].AddRow("KST", 30, 2, 20);
    vols[0].AddRow("b", 40, 1, 28);
    vols[0].AddRow("kst", 24, 5, 0);
    std::filesystem::create_directories(dir + "ForestryData/TreeVol");
    ASSERT_TRUE(WriteTreeVolFile((dir + "ForestryData/TreeVol/P7").c_str(), vols));
    OpenOn(1);
    ASSERT_TRUE(PressModule("Tree"));
    ASSERT_NE(forestry.TreeVolScreen(), nullptr);
    // Read back from the file as their codes.
    EXPECT_STREQ(forestry.Prop("SpeciesEnum").GetText(), "B,KST,");
    Panel* items = forestry.SpeciesBar()->itemsPanel;
    ASSERT_NE(items, nullptr);
    ASSERT_NE(items->firstChild, nullptr);
    EXPECT_STREQ(items->firstChild->name.GetText(), "B");
    // The first species is chosen as the panel opens.
    EXPECT_STREQ(forestry.CurrentSpecies().GetText(), "B");
    EXPECT_EQ(Cell("40")->Count(), 1);
    EXPECT_EQ(Cell("30")->Count(), 0);
    String detail;
    forestry.SpeciesBar()->GetItemDetail("KST", detail);
    EXPECT_STREQ(detail.GetText(), "1.582 m3"); // two oaks of 30 cm and 20 m

    ASSERT_TRUE(items->lastChild->Click(1, 1));
    EXPECT_STREQ(forestry.CurrentSpecies().GetText(), "KST");
    EXPECT_EQ(Cell("40")->Count(), 0);
    EXPECT_EQ(Cell("30")->Count(), 2);
    EXPECT_EQ(Cell("24")->Count(), 5);
    Cell("24")->Click(1, 1);
    EXPECT_EQ(forestry.CurrentTreeVol().FindRow("KST", 24)->count, 6);
    EXPECT_EQ(forestry.CurrentTreeVol().rows.size(), 3u);
}

namespace {

// The panel's first volume-computing input: what the item panel runs after
// any typed change.
bool ChangeVolumeInput(Panel* itemPanel)
{
    Panel* props = Find<Panel>(itemPanel, "ItemPropsPanel");
    for (Control* c = props ? props->firstChild : nullptr; c; c = c->next)
        if (auto* input = dynamic_cast<Forestry::CalcLumberItemVolumeInput*>(c))
            return input->Change();
    return false;
}

} // namespace

TEST_F(ForestryModule, LumberRecordItemsSaveReopenAndDelete)
{
    OpenOn(1);
    ASSERT_TRUE(PressModule("Lumber"));
    ASSERT_NE(forestry.LumberList(), nullptr);
    ASSERT_NE(forestry.LumberRows(), nullptr);
    EXPECT_EQ(forestry.LumberRows()->firstChild, nullptr);
    EXPECT_STREQ(forestry.Prop("HlProp").label.GetText(), "Length (m)");

    ASSERT_TRUE(Find<Control>(forestry.LumberList(), "New outgo")->Click(1, 1));
    ASSERT_NE(forestry.LumberRecScreen(), nullptr);
    EXPECT_TRUE(forestry.CurrentLumberRec().isNew);
    EXPECT_STREQ(forestry.Prop("LumberRecId").GetText(), "new lumber recording");
    EXPECT_EQ(forestry.Prop("HarvestMode").GetInt(), 0);
    Panel* rec = forestry.LumberRecScreen();
    ASSERT_TRUE(Find<Control>(rec, "Group")->Click(1, 1));
    EXPECT_EQ(forestry.SelectedLumberTab(), 3);
    // No "Add new" on the all-items tab.
    EXPECT_EQ(Find<Panel>(rec, "ItemsAllPanel")->firstChild, nullptr);

    // A pile.
    ASSERT_TRUE(Find<Panel>(rec, "ItemsPilePanel")->firstChild->Click(1, 1));
    ASSERT_NE(forestry.LumberItemScreen(), nullptr);
    EXPECT_EQ(forestry.CurrentLumberItem().recordingType, LumberPile);
    EXPECT_EQ(Find<Control>(forestry.LumberItemScreen(), "Diameter table"), nullptr);
    forestry.Prop("HlProp").SetReal(4);
    forestry.Prop("PileLength").SetReal(2);
    forestry.Prop("Product").SetText("Tuzifa");
    ASSERT_TRUE(ChangeVolumeInput(forestry.LumberItemScreen()));
    EXPECT_NEAR(forestry.Prop("LumberVolume").GetReal(), 7.99952, 1e-12);
    ASSERT_TRUE(Find<Control>(forestry.LumberItemScreen(), "Add")->Click(1, 1));
    EXPECT_EQ(forestry.LumberItemScreen(), nullptr);
    ASSERT_EQ(forestry.CurrentLumberRec().items.size(), 1u);

    // A second pile starts from the first; Delete of a new item changes nothing.
    ASSERT_TRUE(Find<Panel>(rec, "ItemsPilePanel")->firstChild->Click(1, 1));
    EXPECT_DOUBLE_EQ(forestry.Prop("PileLength").GetReal(), 2);
    EXPECT_STREQ(forestry.Prop("Product").GetText(), "Tuzifa");
    EXPECT_EQ(forestry.Prop("LumberVolume").GetReal(), 0);
    ASSERT_TRUE(Find<Control>(forestry.LumberItemScreen(), "Delete")->Click(1, 1));
    EXPECT_EQ(forestry.CurrentLumberRec().items.size(), 1u);

    // A single log; a zero diameter gives 0.
    ASSERT_TRUE(Find<Panel>(rec, "ItemsSinglePanel")->firstChild->Click(1, 1));
    EXPECT_DOUBLE_EQ(forestry.Prop("PileHeight").GetReal(), 1.7);
    EXPECT_EQ(forestry.Prop("DiamType").GetInt(), 1);
    forestry.Prop("SpeciesEnum").SetText("B");
    forestry.Prop("HlProp").SetReal(4);
    forestry.Prop("DiamProp").SetInt(0);
    ASSERT_TRUE(ChangeVolumeInput(forestry.LumberItemScreen()));
    EXPECT_EQ(forestry.Prop("LumberVolume").GetReal(), 0);
    forestry.Prop("DiamProp").SetInt(30);
    ASSERT_TRUE(ChangeVolumeInput(forestry.LumberItemScreen()));
    EXPECT_NEAR(forestry.Prop("LumberVolume").GetReal(), 0.32045170, 5e-9);
    ASSERT_TRUE(Find<Control>(forestry.LumberItemScreen(), "Add")->Click(1, 1));

    // A grouped item through the diameter table; Cancel keeps the entries.
    ASSERT_TRUE(Find<Panel>(rec, "ItemsGroupPanel")->firstChild->Click(1, 1));
    forestry.Prop("SpeciesEnum").SetText("KST");
    forestry.Prop("HlProp").SetReal(4);
    ASSERT_TRUE(Find<Control>(forestry.LumberItemScreen(), "Diameter table")->Click(1, 1));
    auto* group = Find<Panel>(forestry.LumberItemScreen(), "LumberRecGroupPanel");
    ASSERT_NE(group, nullptr);
    for (auto [cellName, count] : {std::pair {"24", 3}, std::pair {"26", 2}}) {
        auto* cell = Find<Forestry::LumberDiamContent>(group, cellName);
        ASSERT_NE(cell, nullptr);
        ASSERT_TRUE(cell->LongClick(1, 1));
        auto* popup = Find<Panel>(group, "SetCountHeightPanel");
        ASSERT_NE(popup, nullptr);
        forestry.Prop("CountProp").SetInt(count);
        ASSERT_TRUE(Find<Control>(popup, "OK")->Click(1, 1));
        EXPECT_EQ(cell->Count(), count);
    }
    EXPECT_EQ(Find<Control>(group, "7"), nullptr);
    EXPECT_NE(Find<Control>(group, "96"), nullptr);
    ASSERT_TRUE(Find<Control>(group, "Save")->Click(1, 1));
    EXPECT_EQ(Find<Panel>(forestry.LumberItemScreen(), "LumberRecGroupPanel"), nullptr);
    ASSERT_EQ(forestry.CurrentLumberItem().diameterEntries.size(), 2u);
    EXPECT_EQ(forestry.CurrentLumberItem().diameterEntries[1].diameter, 26);
    EXPECT_NEAR(forestry.Prop("LumberVolume").GetReal(), 1.10651221, 5e-9);
    ASSERT_TRUE(Find<Control>(forestry.LumberItemScreen(), "Diameter table")->Click(1, 1));
    group = Find<Panel>(forestry.LumberItemScreen(), "LumberRecGroupPanel");
    EXPECT_EQ(Find<Forestry::LumberDiamContent>(group, "24")->Count(), 3);
    Find<Forestry::LumberDiamContent>(group, "24")->SetCount(0);
    ASSERT_TRUE(Find<Control>(group, "Cancel")->Click(1, 1));
    EXPECT_EQ(forestry.CurrentLumberItem().diameterEntries.size(), 2u);
    ASSERT_TRUE(Find<Control>(forestry.LumberItemScreen(), "Add")->Click(1, 1));
    ASSERT_EQ(forestry.CurrentLumberRec().items.size(), 3u);
    EXPECT_EQ(forestry.CurrentLumberRec().items[2].diameterEntries.size(), 2u);

    // Modify in place with a new identifier, from the all-items tab.
    Panel* all = Find<Panel>(rec, "ItemsAllPanel");
    ASSERT_NE(all->firstChild, nullptr);
    const String oldId = forestry.CurrentLumberRec().items[0].id;
    ASSERT_TRUE(all->firstChild->Click(1, 1));
    forestry.Prop("LumberPileNum").SetInt(7);
    ASSERT_TRUE(Find<Control>(forestry.LumberItemScreen(), "Modify")->Click(1, 1));
    ASSERT_EQ(forestry.CurrentLumberRec().items.size(), 3u);
    EXPECT_EQ(forestry.CurrentLumberRec().items[0].pileNumber, 7);
    EXPECT_NE(forestry.CurrentLumberRec().items[0].id, oldId);

    forestry.Prop("LumberRecId").SetText("Winter cut");
    forestry.Prop("HarvestMode").SetInt(5);
    forestry.Prop("HarvestDate").SetReal(0);
    ASSERT_TRUE(Find<Control>(rec, "Save")->Click(1, 1));
    EXPECT_EQ(forestry.LumberRecScreen(), nullptr);
    const std::string path = dir + "ForestryData/LumberRec/P7";
    std::vector<LumberRec> back;
    ASSERT_TRUE(ReadLumberRecFile(path.c_str(), "P7", back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_STREQ(back[0].name.GetText(), "Winter cut");
    EXPECT_EQ(back[0].harvestMode, 5);
    EXPECT_GT(back[0].date, 0); // an empty date became now
    ASSERT_EQ(back[0].items.size(), 3u);
    EXPECT_NEAR(back[0].SumVolume(), 7.99952 + 0.32045170 + 1.10651221, 1e-7);
    ASSERT_NE(forestry.LumberRows()->firstChild, nullptr);

    // A failed write keeps the panel and the file; Delete writes at once.
    const std::string before = TestFiles::ReadAll(path);
    ASSERT_TRUE(forestry.LumberRows()->firstChild->Click(1, 1));
    EXPECT_FALSE(forestry.CurrentLumberRec().isNew);
    for (auto step : {File::FaultWrite, File::FaultRename}) {
        File::FailNth(step, 1);
        EXPECT_FALSE(Find<Control>(forestry.LumberRecScreen(), "Delete")->Click(1, 1));
        File::ClearFaults();
        EXPECT_EQ(NewestLog().first, "Save failed!");
        ASSERT_NE(forestry.LumberRecScreen(), nullptr);
        EXPECT_EQ(forestry.LumberRecs().size(), 1u);
        EXPECT_EQ(TestFiles::ReadAll(path), before);
    }
    ASSERT_TRUE(Find<Control>(forestry.LumberRecScreen(), "Delete")->Click(1, 1));
    ASSERT_TRUE(ReadLumberRecFile(path.c_str(), "P7", back));
    EXPECT_TRUE(back.empty());
    ASSERT_TRUE(PressModule("Lumber"));
    EXPECT_EQ(forestry.LumberRows()->firstChild, nullptr);
}

// Rows whose record or item has gone do nothing; the pile factor is read
// from the property as it stands.
TEST_F(ForestryModule, LumberStaleRowsAndThePileFactor)
{
    OpenOn(1);
    ASSERT_TRUE(PressModule("Lumber"));
    Forestry::LumberRecContent rec(&forestry, 0);
    EXPECT_FALSE(rec.Click(1, 1));
    EXPECT_EQ(forestry.LumberRecScreen(), nullptr);
    ASSERT_TRUE(Find<Control>(forestry.LumberList(), "New income")->Click(1, 1));
    for (int index : {-1, 0, 5}) {
        Forestry::LumberItemContent item(&forestry, index);
        EXPECT_FALSE(item.Click(1, 1));
        EXPECT_EQ(forestry.LumberItemScreen(), nullptr);
    }
    const double factor = forestry.Prop("PileFactor").GetReal();
    forestry.Prop("PileFactor").SetReal(0.5);
    LumberItem pile;
    pile.recordingType = LumberPile;
    pile.length = 2;
    pile.pileLength = 3;
    pile.pileHeight = 1;
    pile.CalcVolume();
    forestry.Prop("PileFactor").SetReal(factor);
    EXPECT_DOUBLE_EQ(pile.volume, 3);
}

namespace {

// Pixels of a box that differ from the colour at the row's top left corner
// (its own box), and how many pixel rows of the box they span.
struct LumberRowInk {
    int pixels = 0;
    int rows = 0;
};

LumberRowInk InkIn(const Canvas& c, int x, int y, int w, int h)
{
    const uint32_t box = c.RowPixels(1)[1];
    LumberRowInk ink;
    int top = -1, bottom = -1;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (c.RowPixels(j)[i] != box) {
                ++ink.pixels;
                top = top < 0 ? j : top;
                bottom = j;
            }
    ink.rows = top < 0 ? 0 : bottom - top + 1;
    return ink;
}

} // namespace

TEST_F(ForestryModule, LumberRowsPlaceIconsAndTexts)
{
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(800, 200));
    canvas.SetUiMetrics(0.2);
    canvas.SetTheme(0);
    canvas.ResetClip();
    ASSERT_TRUE(canvas.SetFont(kDefaultFontFamily));
    ASSERT_EQ(canvas.baseSize, 64);
    const int m = BoxMargin(canvas);
    // Records alike but for the start, or but for the end, of a name far
    // wider than a row.
    const std::string tail(80, 'x');
    forestry.LumberRecs().resize(4);
    forestry.LumberRecs()[0].Set(("Alpha " + tail).c_str(), "P", "", "", 0, 45000);
    forestry.LumberRecs()[1].Set(("Bravo " + tail).c_str(), "P", "", "", 0, 45000);
    forestry.LumberRecs()[2].Set((tail + " Alpha").c_str(), "P", "", "", 0, 45000);
    forestry.LumberRecs()[3].Set((tail + " Bravo").c_str(), "P", "", "", 0, 45000);
    const auto drawRow = [&](int index, int w, int h) {
        Forestry::LumberRecContent row(&forestry, index);
        row.secondIcon = 28;
        row.width = w;
        row.height = h;
        return row.Draw(&canvas);
    };
    const struct {
        int w, h;
        bool rightIcon, upperText;
    } cases[] = {{600, 100, true, true}, {600, 40, true, true}, {200, 100, true, false}, {199, 100, false, false}};
    for (const auto& k : cases) {
        const int W = k.w - 2 * m, H = k.h - 2 * m, n = H * 7 / 10;
        const int upperW = W - (k.rightIcon ? n : 0);
        ASSERT_TRUE(drawRow(0, k.w, k.h));
        EXPECT_EQ(InkIn(canvas, m + W - n, m, n, n).pixels > 0, k.rightIcon) << k.w << "x" << k.h;
        EXPECT_EQ(InkIn(canvas, m, m, upperW, n).pixels > 0, k.upperText) << k.w << "x" << k.h;
        // One line below: letters of 38 % of the base size, less where the
        // line has less room.
        const LumberRowInk lower = InkIn(canvas, m, m + n, W, H - n);
        EXPECT_GT(lower.pixels, 0) << k.w << "x" << k.h;
        EXPECT_LE(lower.rows, std::min(64 * 38 / 100 + 1, H - n)) << k.w << "x" << k.h;
        if (H - n > 24) {
            EXPECT_GE(lower.rows, 14) << k.w << "x" << k.h;
        }
        if (!k.upperText)
            continue;
        // The name keeps its start: names that differ there read apart,
        // names that differ only past the cut look the same.
        const auto upper = [&](int index) {
            EXPECT_TRUE(drawRow(index, k.w, k.h));
            std::vector<uint32_t> v;
            for (int j = m; j < m + n; ++j)
                v.insert(v.end(), canvas.RowPixels(j) + m, canvas.RowPixels(j) + m + upperW);
            return v;
        };
        EXPECT_FALSE(upper(0) == upper(1)) << k.w << "x" << k.h;
        EXPECT_TRUE(upper(2) == upper(3)) << k.w << "x" << k.h;
    }
    // A row whose record is gone draws nothing.
    canvas.FillRect(0, 0, 800, 200, 0xFF123456u);
    EXPECT_TRUE(drawRow(4, 199, 100));
    EXPECT_EQ(canvas.RowPixels(50)[50], 0xFF123456u);
}
