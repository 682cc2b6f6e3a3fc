// The unit-test, input-test and developer test panels with their buttons.
#include "app/AppTestPanelsButtons.h"
#include "app/PanelsFixture.h"
#include "features/Record.h"
#include "foundation/AppGlobals.h"
#include "layers/LayerVector.h"
#include "settings/SettingsData.h"
#include "support/TestFiles.h"
#include "ui/controls/Input.h"
#include "ui/widgets/MenuButtons.h"
#include "ui/widgets/SectionWidgets.h"
#include "ui/widgets/SmallContents.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <map>

namespace {

// What a save of the recording layer saw.
struct SelfTestLog {
    std::string savedSecondCell = "<not saved>";
    bool saveAnswer = true;
};

// A layer whose save records its first record's second cell.
class RecordingLayer final : public LayerVector {
public:
    explicit RecordingLayer(SelfTestLog& log)
        : log_(log)
    {
    }
    bool Save(Table*) override
    {
        Record record;
        table.Populate(record);
        table.GetRecord(0, record, false, nullptr);
        log_.savedSecondCell = record.GetCount() >= 2 ? record.values[1].GetText() : "<one cell>";
        return log_.saveAnswer;
    }

private:
    SelfTestLog& log_;
};

class TestPanels : public PanelsFixture {
protected:
    void SetUp() override
    {
        PanelsFixture::SetUp();
    }
    App::UnitTestButton* UnitTestRow(const char* name)
    {
        EXPECT_TRUE(app->OpenUnitTestPanel());
        return dynamic_cast<App::UnitTestButton*>(Head()->FindByName(name));
    }
};

TEST_F(TestPanels, InputTestPropertiesChainOneOfEveryKind)
{
    InputTestProperties& p = app->inputTestProperties;
    std::vector<std::string> names;
    std::vector<int> types;
    for (Property* q = p.Head(); q; q = q->next) {
        names.push_back(q->name.GetText());
        types.push_back(q->type);
    }
    EXPECT_EQ(names, (std::vector<std::string> {"Header", "ColorInput", "PaletteInput", "BoolInput", "IntInput",
                         "EnumInput", "IconInput", "SymbolInput", "LineInput", "FillInput", "RangeInput", "RealInput",
                         "DateInput", "TimeInput", "StringInput", "Document", "PasswordInput"}));
    EXPECT_EQ(types, (std::vector<int> {2, 7, 11, 3, 4, 5, 6, 8, 9, 10, 13, 12, 14, 15, 16, 17, 20}));
    EXPECT_EQ(uint32_t(p.ColorInput.GetInt()), 0xFF000080u);
    EXPECT_EQ(p.IntInput.GetInt(), 1234567890);
    EXPECT_EQ(p.EnumInput.GetEnumCount(), 4);
    String label;
    EXPECT_STREQ(p.EnumInput.GetEnumLabelByValue(4, label).GetText(), "Multifeature geometry");
    EXPECT_DOUBLE_EQ(p.RangeInput.GetReal(), 30.0);
    EXPECT_DOUBLE_EQ(p.RangeInput.minimum, 20.0);
    EXPECT_DOUBLE_EQ(p.RangeInput.maximum, 80.0);
    EXPECT_DOUBLE_EQ(p.RangeInput.step, 5.0);
    EXPECT_DOUBLE_EQ(p.DateInput.GetReal(), 63663267835.815);
    EXPECT_STREQ(p.Document.GetText(), "photo01.jpg;doc01.pdf");
    EXPECT_EQ(std::string(p.PasswordInput.GetText()).size(), 13u);
    EXPECT_NE(std::string(p.PasswordInput.GetText()).find("dummy"), std::string::npos);
}

TEST_F(TestPanels, UnitTestPanelListsTheSuitesAndReportsEachRun)
{
    ASSERT_TRUE(app->OpenUnitTestPanel());
    EXPECT_EQ(std::string(Head()->name.GetText()), "UnitTestPanel");
    Panel* list = dynamic_cast<Panel*>(Head()->FindByName("UnitTestList"));
    ASSERT_NE(list, nullptr);
    std::vector<int> numbers;
    for (Control* c : ChildrenOf(list)) {
        ASSERT_NE(dynamic_cast<App::UnitTestButton*>(c), nullptr);
        EXPECT_EQ(c->id, 9);
        numbers.push_back(c->value);
    }
    EXPECT_EQ(numbers, (std::vector<int> {0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));

    // The checks run for real against a data root of their own; the File
    // row needs the projection catalogue there.
    std::string root = TestFiles::TempFolder("app", "unittests");
    std::filesystem::create_directories(root + "Projection");
    const String savedRoot = DataRoot();
    const struct {
        const char* row;
        std::string dataRoot;
        bool catalogue;
        const char* logged;
    } cases[] = {
        {"General test", root, true, "Succeeded!|General test"},
        {"General test", root, true, "Succeeded!|General test"},
        {"File test", root, true, "Succeeded!|File test"},
        {"File test", root, false, "File unit test failed!|"},
        {"File test", root + "missing/", true, "File unit test failed!|"},
        {"Table test", root, true, "Succeeded!|Table test"},
        {"Map+Tab test", root, true, "Succeeded!|Map+Tab test"},
        {"Mif+Mid test", root, true, "Succeeded!|Mif+Mid test"},
        {"Bna test", root + "missing/", true, "Bna unit test failed!|"},
        // A check that does not exist here fails.
        {"Dropbox test", root, true, "Dropbox unit test failed!|"},
        {"JpegEncoder test", root, true, "JpegEncoder unit test failed!|"},
    };
    for (const auto& c : cases) {
        if (c.catalogue)
            std::ofstream(root + "Projection/Grid.txt") << "catalogue\n";
        else
            std::filesystem::remove(root + "Projection/Grid.txt");
        SetDataRoot(c.dataRoot.c_str());
        App::UnitTestButton* row = UnitTestRow(c.row);
        ASSERT_NE(row, nullptr) << c.row;
        EXPECT_TRUE(row->Click(0, 0));
        EXPECT_EQ(LoggedTitles().back(), c.logged) << c.row;
    }
    SetDataRoot(savedRoot);
    std::filesystem::remove_all(root);
    // Without a main map view the encoder suite fails.
    App::UnitTestButton* jpeg = UnitTestRow("JpegEncoder test");
    app->mainMapView = nullptr;
    EXPECT_TRUE(jpeg->Click(0, 0));
    EXPECT_EQ(LoggedTitles().back(), "JpegEncoder unit test failed!|");
    // A number without a row does nothing.
    const size_t before = LoggedTitles().size();
    jpeg->value = 2;
    EXPECT_TRUE(jpeg->Click(0, 0));
    EXPECT_EQ(LoggedTitles().size(), before);
}

TEST_F(TestPanels, PdfSuiteWritesTheExamplesIntoTheWorkingFolder)
{
    std::string dir = TestFiles::TempFolder("app", "pdfsuite");
    Property& workDir = SettingsData::Get().app.workDir;
    const String saved = SettingsData::CopyText(workDir);
    SetAppFolder(RAVOLIN_SOURCE_DIR "/Source/reports/");
    const struct {
        std::string folder;
        const char* logged;
    } cases[] = {{dir, "Succeeded!|Pdf test"}, {dir + "missing/", "Pdf unit test failed!|"}};
    for (const auto& c : cases) {
        SettingsData::StoreText(workDir, c.folder.c_str());
        App::UnitTestButton* row = UnitTestRow("Pdf test");
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->Click(0, 0));
        EXPECT_EQ(LoggedTitles().back(), c.logged);
    }
    // The check removes what it wrote.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(std::filesystem::exists(dir + "example-" + std::to_string(i) + ".pdf")) << i;
    SettingsData::StoreText(workDir, saved.GetText());
    SetAppFolder(GetDefaultAppFolder());
    std::filesystem::remove_all(dir);
}

TEST_F(TestPanels, DeveloperTestPanelHoldsItsRowsAndTheInputTests)
{
    ASSERT_TRUE(app->OpenTestPanel());
    Panel* panel = Head();
    EXPECT_EQ(std::string(panel->name.GetText()), "Test panel");
    EXPECT_EQ(NamesOf(panel), (std::vector<std::string> {"Test", "Modal teszt", "Normal teszt", "GTB", "Rate1",
                                  "Input test", "AccPanelTest1", "AccPanelTest2", "AccPanelTest3", "Open Record",
                                  "Map+Tab loading test", "Map+Tab saving test", "Shp+Dbf loading test",
                                  "Dxf loading test", "Dxf saving test", "Mif+Mid loading test",
                                  "Text loading test", "Test"}));
    auto rows = ChildrenOf(panel);
    EXPECT_NE(dynamic_cast<PanelOpenButton*>(rows[1]), nullptr);
    EXPECT_EQ(rows[2]->value, 1);
    EXPECT_NE(dynamic_cast<RateContent*>(rows[4]), nullptr);
    EXPECT_NE(dynamic_cast<TestControl*>(rows.back()), nullptr);
    EXPECT_EQ(rows.back()->sizeSpec, 100);
    auto* first = dynamic_cast<AccordionPanel*>(rows[6]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->header->name.GetText()), "HeaderLabel 1");
    EXPECT_EQ(first->maximumSize, 9);
    auto inputs = ChildrenOf(first->subPanel);
    ASSERT_EQ(inputs.size(), 11u);
    EXPECT_EQ(dynamic_cast<Input*>(inputs[0])->property, &app->inputTestProperties.IconInput);
    auto* second = dynamic_cast<AccordionPanel*>(rows[7]);
    EXPECT_EQ(second->header->id, 77);
    EXPECT_EQ(std::string(second->header->detailText.GetText()), "Icon es Desc is lehet");
    auto* items = dynamic_cast<Panel*>(second->subPanel->FindByName("accItem"));
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(ChildrenOf(items).size(), 10u);
    EXPECT_EQ(ChildrenOf(items).back()->id, 10);
    EXPECT_EQ(NamesOf(dynamic_cast<AccordionPanel*>(rows[8])->subPanel),
        (std::vector<std::string> {"Content 1", "Content 2", "Content 3"}));
    app->Layout();
    app->Draw(nullptr);

    // Input test: seventeen inputs, the header first and the password last.
    ASSERT_TRUE(rows[5]->Click(0, 0));
    auto* list = dynamic_cast<Panel*>(Head()->FindByName("InputTestPanel"));
    ASSERT_NE(list, nullptr);
    auto all = ChildrenOf(list);
    ASSERT_EQ(all.size(), 17u);
    EXPECT_EQ(dynamic_cast<Input*>(all.front())->property, &app->inputTestProperties.Header);
    EXPECT_EQ(dynamic_cast<Input*>(all.back())->property, &app->inputTestProperties.PasswordInput);
    app->Layout();
    app->Draw(nullptr);
}

TEST_F(TestPanels, ButtonsOfTheTestPanelReachTheirModules)
{
    // "GTB" writes the tool definitions into the data root.
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("gtb-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    String savedRoot(DataRoot().GetText());
    SetDataRoot((root.string() + "/").c_str());
    ASSERT_TRUE(app->OpenTestPanel());
    Panel* panel = Head();
    auto* gtb = dynamic_cast<App::GeneralTestButton*>(panel->FindByName("GTB"));
    ASSERT_NE(gtb, nullptr);
    const char* captions[] = {"Reading", "Stopped", "Reading"};
    for (const char* caption : captions) {
        EXPECT_TRUE(gtb->Click(0, 0));
        EXPECT_STREQ(gtb->name.GetText(), caption);
    }
    EXPECT_TRUE(std::filesystem::exists(root / "Ravolin.tooldef"));
    SetDataRoot(savedRoot.GetText());
    // The loaders read the shipped samples without a word; from a program
    // folder without them each load shows its file error, the click is
    // still handled.
    const char* loads[] = {"Map+Tab loading test", "Shp+Dbf loading test", "Dxf loading test",
        "Mif+Mid loading test", "Text loading test"};
    SetAppFolder(RAVOLIN_SOURCE_DIR "/samples/");
    // The samples' ".prj" files are matched in the system catalogue.
    String savedProjections(ProjectionFolder().GetText());
    SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
    size_t before = LoggedTitles().size();
    for (const char* load : loads)
        EXPECT_TRUE(panel->FindByName(load)->Click(0, 0)) << load;
    EXPECT_EQ(LoggedTitles().size(), before);
    SetAppFolder((root.string() + "/").c_str());
    for (const char* load : loads) {
        before = LoggedTitles().size();
        EXPECT_TRUE(panel->FindByName(load)->Click(0, 0)) << load;
        EXPECT_GT(LoggedTitles().size(), before) << load;
    }
    SetAppFolder(GetDefaultAppFolder());
    SetProjectionFolder(savedProjections.GetText());
    std::filesystem::remove_all(root);
    // An empty map: the record view opens with no list in it.
    EXPECT_TRUE(panel->FindByName("Open Record")->Click(0, 0));
    EXPECT_EQ(app->rightPanel->FindByName("Attributes"), nullptr);
}

// Record 0's second cell becomes 1985 in its own kind before the save.
TEST_F(TestPanels, FirstRecordChangeKeepsTheCellKind)
{
    const struct {
        int fields;
        int type;
        bool saveAnswer;
        const char* saved;
    } cases[] = {
        {2, ValueInt, true, "1985"},
        {2, ValueString, true, "1985"},
        {2, ValueReal, true, "1985"},
        {1, ValueInt, true, "<one cell>"},
        {2, ValueString, false, "1985"},
    };
    for (const auto& c : cases) {
        SelfTestLog log;
        log.saveAnswer = c.saveAnswer;
        RecordingLayer layer(log);
        layer.table.AddField("Name", ValueString, 20, 0, 0, nullptr, false);
        if (c.fields > 1)
            layer.table.AddField("Year", c.type, 20, 2, 0, nullptr, false);
        Record record;
        layer.table.Populate(record);
        record.geometry.FromText("POINT (1 2)");
        record.values[0].SetText("Oak");
        if (c.fields > 1)
            record.values[1].SetText("1900");
        layer.table.AddRecord(record, WriteLoad);
        EXPECT_EQ(ChangeAndSaveFirstRecord(&layer), c.saveAnswer) << c.type;
        EXPECT_EQ(log.savedSecondCell.substr(0, 4), std::string(c.saved).substr(0, 4)) << c.type;
    }
    EXPECT_FALSE(ChangeAndSaveFirstRecord(nullptr));
}

// The saving tests change a copy of the shipped sample in a private folder:
// the program folder keeps its files as they were.
TEST_F(TestPanels, SavingTestsChangeACopyInATemporaryFolder)
{
    const std::string samples = TestFiles::TempFolder("app", "samplecopy");
    for (const char* name : {"08.map", "08.tab", "08.dxf"})
        std::filesystem::copy_file(std::string(RAVOLIN_SOURCE_DIR "/samples/") + name, samples + name);
    const std::string map = TestFiles::ReadAll(samples + "08.map"), dxf = TestFiles::ReadAll(samples + "08.dxf");
    SetAppFolder(samples.c_str());
    ASSERT_TRUE(app->OpenTestPanel());
    Panel* panel = Head();
    EXPECT_TRUE(panel->FindByName("Map+Tab saving test")->Click(0, 0));
    EXPECT_TRUE(panel->FindByName("Dxf saving test")->Click(0, 0));
    EXPECT_EQ(TestFiles::ReadAll(samples + "08.map"), map);
    EXPECT_EQ(TestFiles::ReadAll(samples + "08.dxf"), dxf);
    // No sample: nothing to save.
    std::filesystem::remove(samples + "08.dxf");
    EXPECT_FALSE(panel->FindByName("Dxf saving test")->Click(0, 0));
    SetAppFolder(GetDefaultAppFolder());
    std::filesystem::remove_all(samples);
}

} // namespace
