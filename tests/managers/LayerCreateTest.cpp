// The creation panel: its format list follows the chosen kind, and its Save
// writes a new empty layer file that ogrinfo opens, asks before replacing
// an unused file, refuses one in use and never makes a nameless file.
#include "managers/LayerCreatePanel.h"
#include "managers/LayerManager.h"

#include "formats/vector/VectorShpDbf.h"
#include "formats/vector/VectorText.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerType.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "ui/controls/UiState.h"
#include "ui/surface/ConfirmPanel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class LayerCreateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VectorShpDbf::Register();
        VectorText::Register();
        ClearEditLayers();
        folder = TestFiles::TempFolder("managers", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        TestFiles::WriteAll(folder + "Site.rvp", "");
        savedProject = CurrentProjectPath();
        CurrentProjectPath().Set((folder + "Site.rvp").c_str());
        savedType = SettingsData::Get().map.NewLayerTypeEnum.GetInt();
        host = new Panel;
        root.Add(host, 0, "LeftPanel", 100);
        root.width = 400;
        root.height = 800;
        map.Name.SetText("Site");
        LayerManagerShell().layerPanel = host;
        ASSERT_TRUE(manager.Open(host));
    }
    void TearDown() override
    {
        root.DeleteChildren();
        LayerManagerShell().layerPanel = nullptr;
        ClearEditLayers();
        CurrentProjectPath() = savedProject;
        SettingsData::Get().map.NewLayerTypeEnum.SetInt(savedType);
        fs::remove_all(folder);
    }
    CreateLayerPanel* CreatePanel() { return dynamic_cast<CreateLayerPanel*>(host->FindByName("CreateLayerPanel")); }
    std::string Ogr(const std::string& path) { return TestFiles::RunCommand("ogrinfo -so -al '" + path + "' 2>&1"); }

    RecordingCore core;
    Map map;
    LayerManager manager {&map, nullptr};
    Panel root;
    Panel* host = nullptr;
    std::string folder;
    String savedProject;
    int savedType = 0;
};

TEST_F(LayerCreateTest, FormatListFollowsTheKind)
{
    SettingsData::Get().map.NewLayerTypeEnum.SetInt(TypeVectorShp);
    ASSERT_TRUE(manager.OpenCreateLayer());
    CreateLayerPanel* panel = CreatePanel();
    ASSERT_NE(panel, nullptr);
    // The proposed name: yymmdd-hhmm.
    const std::string name = manager.NewLayer().Name().GetText();
    ASSERT_EQ(name.size(), 11u) << name;
    EXPECT_EQ(name[6], '-');
    manager.NewLayerChoices().ChooseKind(23);
    panel->Refresh();
    EXPECT_EQ(manager.NewLayer().Format().GetInt(), TypeTableDbf);
    EXPECT_EQ(manager.NewLayer().Format().items.GetCount(), 5);
    manager.NewLayerChoices().ChooseKind(3);
    panel->Refresh();
    EXPECT_EQ(manager.NewLayer().Format().GetInt(), TypeVectorShp);
    EXPECT_EQ(manager.NewLayer().Format().items.GetCount(), 7);
    // A chosen vector format stays between point, line and area.
    manager.NewLayerChoices().ChooseFormat(TypeVectorGeoJson);
    manager.NewLayerChoices().ChooseKind(1);
    panel->Refresh();
    EXPECT_EQ(manager.NewLayer().Format().GetInt(), TypeVectorGeoJson);
    // GeoJSON hides 3D and code page; a group hides the format too.
    Control* format = panel->FindByName("Format");
    ASSERT_NE(format, nullptr);
    EXPECT_FALSE(format->flags & ControlFlag::Hidden);
    EXPECT_TRUE(format->next->flags & ControlFlag::Hidden);
    manager.NewLayerChoices().ChooseKind(1000);
    panel->Refresh();
    EXPECT_TRUE(format->flags & ControlFlag::Hidden);
    // The creation code pages never offer 1200.
    for (const EnumItem& item : manager.NewLayer().CodePage().items)
        EXPECT_NE(item.value, 1200);
}

TEST_F(LayerCreateTest, SaveCreatesAsksBeforeReplacingAndRefusesFilesInUse)
{
    ASSERT_TRUE(manager.OpenCreateLayer());
    manager.NewLayerChoices().ChooseKind(1);
    manager.NewLayerChoices().ChooseFormat(TypeVectorShp);
    manager.NewLayerChoices().ChooseName("Trees");
    const int saves = core.Count("Invoke 4");
    ASSERT_TRUE(CreatePanel()->Save());
    EXPECT_EQ(CreatePanel(), nullptr);
    EXPECT_GT(core.Count("Invoke 4"), saves);
    ASSERT_EQ(map.layers.GetCount(), 1);
    EXPECT_STREQ(map.layers[0]->Name.GetText(), "Trees");
    const std::string info = Ogr(folder + "Trees.shp");
    EXPECT_NE(info.find("Feature Count: 0"), std::string::npos) << info;
    EXPECT_NE(info.find("Point"), std::string::npos) << info;

    // The same name again: the file is the layer's.
    ASSERT_TRUE(manager.OpenCreateLayer());
    manager.NewLayerChoices().ChooseFormat(TypeVectorShp);
    manager.NewLayerChoices().ChooseName("Trees");
    EXPECT_FALSE(CreatePanel()->Save());
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("File is in use!"), folder + "Trees.shp"));
    EXPECT_EQ(map.layers.GetCount(), 1);

    // A file no layer uses: the question first, then a new empty table.
    TestFiles::WriteAll(folder + "Old.csv", "a;b\n1;2\n");
    manager.NewLayerChoices().ChooseKind(23);
    CreatePanel()->Refresh();
    manager.NewLayerChoices().ChooseFormat(TypeTableCsv);
    manager.NewLayerChoices().ChooseName("Old");
    ASSERT_TRUE(CreatePanel()->Save());
    ConfirmPanel* question = nullptr;
    for (Control* c = root.FindByName("Owerwrite?"); c && !question; c = c->parent)
        question = dynamic_cast<ConfirmPanel*>(c);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(map.layers.GetCount(), 1);
    EXPECT_TRUE(question->PressOk());
    ASSERT_EQ(map.layers.GetCount(), 2);
    EXPECT_STREQ(map.layers[0]->Name.GetText(), "Old");
    EXPECT_NE(CreatePanel(), nullptr);
    EXPECT_NE(Ogr(folder + "Old.csv").find("Feature Count: 0"), std::string::npos) << Ogr(folder + "Old.csv");
}

TEST_F(LayerCreateTest, NamesAreMadeSafeAndAnEmptyOneRefused)
{
    manager.NewLayerChoices().ChooseKind(1);
    ASSERT_TRUE(manager.OpenCreateLayer());
    manager.NewLayerChoices().ChooseFormat(TypeVectorShp);
    manager.NewLayerChoices().ChooseName("");
    EXPECT_FALSE(CreatePanel()->Save());
    EXPECT_EQ(NewestLog().first, "Name is empty!");
    EXPECT_FALSE(fs::exists(folder + ".shp"));
    // A name that would climb out of the project folder stays in it.
    manager.NewLayerChoices().ChooseName("../up");
    ASSERT_TRUE(CreatePanel()->Save());
    EXPECT_FALSE(fs::exists(folder + "../up.shp"));
    EXPECT_TRUE(fs::exists(folder + "___up.shp"));
}

TEST_F(LayerCreateTest, MissingProjectFolderFallsBackToTheWorkingFolder)
{
    const String savedWork = SettingsData::CopyText(SettingsData::Get().app.workDir);
    fs::create_directory(folder + "work");
    SettingsData::Get().app.workDir.SetText((folder + "work/").c_str());
    CurrentProjectPath().Set((folder + "gone/Site.rvp").c_str());
    ASSERT_TRUE(manager.OpenCreateLayer());
    manager.NewLayerChoices().ChooseKind(2);
    manager.NewLayerChoices().ChooseFormat(TypeVectorShp);
    manager.NewLayerChoices().ChooseName("Paths");
    EXPECT_TRUE(CreatePanel()->Save());
    SettingsData::Get().app.workDir.SetText(savedWork.GetText());
    EXPECT_TRUE(fs::exists(folder + "work/Paths.shp"));
    EXPECT_FALSE(fs::exists(folder + "gone"));
    ASSERT_EQ(map.layers.GetCount(), 1);
    EXPECT_NE(Ogr(folder + "work/Paths.shp").find("Line String"), std::string::npos) << Ogr(folder + "work/Paths.shp");
}

TEST_F(LayerCreateTest, GroupsGoOnTopOfTheOpenGroup)
{
    auto* outer = new LayerGroup;
    outer->Name.SetText("Outer");
    map.Append(outer);
    SetManagerGroup(outer);
    ASSERT_TRUE(manager.OpenCreateLayer());
    manager.NewLayerChoices().ChooseKind(1000);
    manager.NewLayerChoices().ChooseName("Inner");
    ASSERT_TRUE(CreatePanel()->Save());
    ASSERT_EQ(outer->layers.GetCount(), 1);
    EXPECT_STREQ(outer->layers[0]->Name.GetText(), "Inner");
    EXPECT_NE(dynamic_cast<LayerGroup*>(outer->layers[0]), nullptr);
}

} // namespace
