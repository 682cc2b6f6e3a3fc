#include "tools/TreeRegister.h"

#include "features/Field.h"
#include "features/Table.h"
#include "foundation/Core.h"
#include "foundation/Translation.h"
#include "foundation/Workers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerRecords.h"
#include "layers/Map.h"
#include "support/RecordingCore.h"
#include "foundation/UiTasks.h"
#include "ui/widgets/TextDisplays.h"

#include "layers/AddRecord.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// A layer whose saves are counted instead of written.
class SavedLayer final : public LayerVector {
public:
    bool Save(Table*) override
    {
        ++saves;
        return true;
    }
    int saves = 0;
};

SavedLayer* NewLayer(const char* name, const char* id, int geomType, std::vector<std::pair<const char*, int>> fields)
{
    auto* layer = new SavedLayer;
    layer->Name.SetText(name);
    layer->ID.SetText(id);
    layer->geomType = geomType;
    for (auto& f : fields)
        layer->table.AddField(f.first, f.second, 12, f.second == ValueReal ? 2 : 0, WriteLoad, nullptr, false);
    return layer;
}

class TreeRegisterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TreeRegister::SingleTreeLayerGuid.Set("");
        TreeRegister::PublicSpaceLayerGuid.Set("");
        TreeRegister::ZoneLayerGuid.Set("");
        ReleaseBusyFlag();
        trees = NewLayer("Egyes fa", "tree-guid", 1,
            {{"TORZSATM_2", ValueInt}, {"EG_K_PONT", ValueReal}, {"MAGASSAG_1", ValueReal}, {"LATIN_NEV", ValueString}});
        AddRecord(*trees, "point:[50,50]", {"85", "3", "10", "Tilia europaea"});
        AddRecord(*trees, "point:[200,200]", {"85", "3", "10", "x"}); // outside every zone
        AddRecord(*trees, "point:[0,0]", {"85", "3", "10", "x"});     // on the zone's vertex: outside
        AddRecord(*trees, "point:[60,60]", {"40", "4", "10", "TILIA EUROPAEA"});
        zones = NewLayer("Zonak", "zone-guid", 3, {{"name", ValueString}, {"zonakod", ValueInt}});
        AddRecord(*zones, "area:[0,0 0,100 100,100 100,0]", {"a", "4"});
        map.Append(trees);
        map.Append(zones);
    }
    void TearDown() override
    {
        RunUiTasks();
        ReleaseBusyFlag();
    }
    void AddUtilityGroup()
    {
        auto* utilities = new LayerGroup;
        utilities->Name.SetText("Közmű");
        auto* water = new LayerGroup;
        water->Name.SetText("Víz");
        SavedLayer* pipes = NewLayer("Vezeték", "pipe-guid", 2, {{"d", ValueReal}});
        AddRecord(*pipes, "line:[0,0 10,0]", {"1"});
        SavedExpression e;
        e.Name.Set("VEDOTAV");
        e.Expr.Set("3");
        pipes->savedExpressions.Add(e);
        water->Append(pipes);
        water->Append(NewLayer("Üres", "empty-guid", 2, {{"d", ValueReal}}));
        utilities->Append(water);
        map.Append(utilities);
    }
    TreeRunInput Input()
    {
        TreeRunInput in;
        in.map = &map;
        in.tree = trees;
        in.zone = zones;
        in.diamField = 0;
        in.healthField = 1;
        in.heightField = 2;
        in.zoneField = 1;
        return in;
    }

    RecordingCore core;
    Map map;
    SavedLayer* trees = nullptr;
    SavedLayer* zones = nullptr;
};

double Cell(LayerVector* layer, int record, const char* field)
{
    Record r;
    EXPECT_TRUE(layer->table.Populate(r));
    EXPECT_TRUE(layer->table.GetRecord(record, r, false, nullptr));
    return r.GetReal(layer->table.FindField(field));
}

TEST_F(TreeRegisterTest, TreeValueStepWritesTreesInsideTheirZone)
{
    Array<String> warnings;
    ASSERT_TRUE(RunTreeValueStep(Input(), warnings));
    EXPECT_EQ(warnings.GetCount(), 0);
    for (const char* name : {"pdbe0", "pdbe1", "pfte0", "pfte1"}) {
        const Field* field = trees->table.GetField(name);
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(field->Type, ValueInt);
    }
    EXPECT_EQ(Cell(trees, 0, "pdbe0"), 40);
    EXPECT_EQ(Cell(trees, 0, "pdbe1"), 8);
    EXPECT_EQ(Cell(trees, 0, "pfte0"), 1120000);
    EXPECT_EQ(Cell(trees, 0, "pfte1"), 230000);
    EXPECT_EQ(Cell(trees, 3, "pdbe1"), 8); // d40 is B, health 4 is class 1
    // Outside, and on the zone's vertex: untouched (the null of a new field).
    EXPECT_EQ(Cell(trees, 1, "pdbe0"), NoRealValue);
    EXPECT_EQ(Cell(trees, 2, "pdbe0"), NoRealValue);
    EXPECT_EQ(trees->saves, 2); // once for the new fields, once at the end
}

TEST_F(TreeRegisterTest, EnvValueStepAddsRealFieldsAndWritesEveryTree)
{
    Array<String> warnings;
    ASSERT_TRUE(RunEnvValueStep(Input(), warnings));
    for (const char* name : {"EVI_CO2_KG", "EVI_O2_KG", "LEVELF"}) {
        const Field* field = trees->table.GetField(name);
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(field->Type, ValueReal);
        EXPECT_EQ(field->Width, 12);
        EXPECT_EQ(field->Decimals, 2);
    }
    // Stored with the field's two decimals.
    EXPECT_NEAR(Cell(trees, 3, "EVI_CO2_KG"), 194.84, 0.005);
    EXPECT_NEAR(Cell(trees, 3, "EVI_O2_KG"), 233.81, 0.005);
    EXPECT_NEAR(Cell(trees, 3, "LEVELF"), 54, 0.005);
    EXPECT_NEAR(Cell(trees, 1, "LEVELF"), 85 * 0.27 * 3, 0.005);
}

TEST_F(TreeRegisterTest, ValueStepsRefuseMissingLayersAndFields)
{
    Array<String> warnings;
    TreeRunInput in = Input();
    in.zone = nullptr;
    EXPECT_FALSE(RunTreeValueStep(in, warnings));
    ASSERT_EQ(warnings.GetCount(), 2);
    EXPECT_STREQ(warnings[0].GetText(), "Zona réteg nem található!");
    in.tree = nullptr;
    warnings.Clear();
    EXPECT_FALSE(RunEnvValueStep(in, warnings));
    ASSERT_EQ(warnings.GetCount(), 2);
    EXPECT_STREQ(warnings[0].GetText(), "Egyes fa réteg nem található!");
    // "<None>" or a field beyond the table: no message, nothing written.
    warnings.Clear();
    in = Input();
    in.heightField = -1;
    EXPECT_FALSE(RunEnvValueStep(in, warnings));
    in = Input();
    in.zoneField = 99;
    EXPECT_FALSE(RunTreeValueStep(in, warnings));
    EXPECT_EQ(warnings.GetCount(), 0);
    EXPECT_EQ(Cell(trees, 0, "pdbe0"), NoRealValue);
}

TEST_F(TreeRegisterTest, BuildFindsTheLayersFieldsAndUtilities)
{
    {
        // Without the group "Közmű" the panel is not built.
        TreeRegister module(&map, nullptr);
        EXPECT_FALSE(module.Build());
    }
    AddUtilityGroup();
    TreeRegister module(&map, nullptr);
    ASSERT_TRUE(module.Build());
    EXPECT_EQ(module.GetLayer(TreeRegister::RoleSingleTree), trees);
    EXPECT_EQ(module.GetLayer(TreeRegister::RoleZone), zones);
    EXPECT_EQ(module.GetLayer(TreeRegister::RolePublicSpace), nullptr);
    EXPECT_STREQ(TreeRegister::SingleTreeLayerGuid.GetText(), "tree-guid");
    EXPECT_EQ(module.PropDiamField.GetInt(), 0);
    EXPECT_EQ(module.PropHealthStatusField.GetInt(), 1);
    EXPECT_EQ(module.PropTreeHeightField.GetInt(), 2);
    EXPECT_EQ(module.PropZoneCodeField.GetInt(), 1);
    EXPECT_EQ(module.PropDiamField.items.GetCount(), 5); // "<None>" and four fields
    EXPECT_EQ(module.PropZoneCodeField.items.GetCount(), 2); // only the numeric field
    EXPECT_EQ(module.PropStaticZone.GetReal(), 9);
    EXPECT_EQ(module.PropRootZone.GetReal(), 15);
    EXPECT_EQ(module.PropLeakZone.GetReal(), 27);
    for (const char* name : {"TreeBufferPanel", "PublicUtilityBufferPanel", "PublicUtilityConflictPanel",
             "PlantableAreasPanel", "TreeValuePanel", "EnvValuesPanel", "All"})
        EXPECT_NE(module.tabPanel->FindByName(name), nullptr) << name;
    auto* list = dynamic_cast<Panel*>(module.FindByName("UtilityList"));
    ASSERT_NE(list, nullptr);
    auto* pipe = dynamic_cast<Content*>(list->FindByName("Vezeték"));
    ASSERT_NE(pipe, nullptr);
    EXPECT_STREQ(pipe->detailText.GetText(), "Distance: 3 m");
    auto* empty = dynamic_cast<Content*>(list->FindByName("Üres"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->secondIcon, 86);

    // Every work panel's description reads as text, not as its key, from the
    // shipped English language file.
    ASSERT_TRUE(Translation::Load(RAVOLIN_SOURCE_DIR "/Lang/English.lang"));
    TreeRegister described(&map, nullptr);
    ASSERT_TRUE(described.Build());
    int descriptions = 0;
    for (Control* tab = described.tabPanel->firstChild; tab; tab = tab->next) {
        auto* work = dynamic_cast<Panel*>(tab);
        auto* desc = work ? dynamic_cast<TextReaderControl*>(work->FindByName("Desc")) : nullptr;
        ASSERT_NE(desc, nullptr) << tab->name.GetText();
        EXPECT_FALSE(desc->text.empty() || desc->text[0] == '#') << tab->name.GetText() << ": " << desc->text;
        ++descriptions;
    }
    EXPECT_EQ(descriptions, 7);

    // The remembered GUID wins over the name in a new panel.
    trees->Name.SetText("renamed");
    TreeRegister again(&map, nullptr);
    ASSERT_TRUE(again.Build());
    EXPECT_EQ(again.GetLayer(TreeRegister::RoleSingleTree), trees);
}

TEST_F(TreeRegisterTest, RunTakesTheBusyFlagAndClearsItAtTheEnd)
{
    AddUtilityGroup();
    TreeRegister module(&map, nullptr);
    ASSERT_TRUE(module.Build());
    // Held by another job: silently refused.
    TakeBusyFlag();
    EXPECT_FALSE(module.StartRun(6));
    EXPECT_EQ(core.Count("StartSyncProgress"), 0);
    ReleaseBusyFlag();

    ASSERT_TRUE(module.StartRun(6));
    EXPECT_EQ(core.Count("StartSyncProgress"), 1);
    Workers::JoinAll();
    // The layers are the worker's until its completion has run.
    EXPECT_TRUE(BusyFlagHeld());
    RunUiTasks();
    ASSERT_FALSE(BusyFlagHeld());
    EXPECT_EQ(core.Count("PostRequest"), 1);
    EXPECT_NE(trees->table.FindField("EVI_CO2_KG"), -1);
    EXPECT_NEAR(Cell(trees, 3, "EVI_CO2_KG"), 194.84, 0.005);

    // The summary of the environmental values, and its copy.
    String title, text;
    ASSERT_TRUE(module.SummaryText(6, title, text));
    EXPECT_STREQ(title.GetText(), "Környezeti értékek");
    EXPECT_EQ(std::string(text.GetText()).rfind("CO2: ", 0), 0u);
    EXPECT_FALSE(module.SummaryText(5, title, text)); // no tree values yet
}

} // namespace
