// The document editor (through a stand-in for the tables' panel) and the
// path editor with its file selector, driven headless on a surface.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/FontTestUtil.h"
#include "PickerFixture.h"
#include "foundation/AppGlobals.h"
#include "settings/SettingsData.h"
#include "support/LocalHttpServer.h"
#include "ui/controls/UiState.h"
#include "ui/input/PathPanels.h"
#include "ui/surface/Surface.h"

namespace fs = std::filesystem;

namespace {

using IM = InputManager;

class DocumentHost final : public InputHost {
public:
    Panel* CreateDocumentPanel(const char* documents, Layer*, bool readOnly, int limit) override
    {
        calls.push_back(std::string("create ") + documents + (readOnly ? " ro " : " rw ") + std::to_string(limit));
        if (!offer)
            return nullptr;
        Panel* p = new Panel;
        p->name.Set("tables");
        return p;
    }
    bool SaveDocumentPanel(Panel* panel, Property* property) override
    {
        calls.push_back("save " + std::string(panel ? panel->name.GetText() : ""));
        property->SetText("photo1.jpg;photo2.jpg");
        return true;
    }
    std::vector<std::string> calls;
    bool offer = true;
};

class PathEditors : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseShippedFonts();
        WindowVisible() = 1;
        SyncBusy() = 0;
        FocusControl() = nullptr;
        savedRoot = DataRoot().GetText();
        SetDataRoot(temp.Slash().c_str());
        fs::create_directories(temp.Path() / "work" / "sub");
        std::ofstream(temp.Path() / "work" / "a.shp") << "x";
        std::ofstream(temp.Path() / "work" / "b.txt") << "x";
        savedWork = SettingsData::CopyText(SettingsData::Get().app.workDir).GetText();
        SettingsData::StoreText(SettingsData::Get().app.workDir, (temp.Slash() + "work/").c_str());
        ASSERT_TRUE(surface.Resize(1000, 700, nullptr, 0.2));
        manager().host = &host;
        page = surface.AddPanel(new Panel, 0, "Page", 100, true, false, false);
        surface.Layout();
    }
    void TearDown() override
    {
        SettingsData::StoreText(SettingsData::Get().app.workDir, savedWork.c_str());
        SetDataRoot(savedRoot.c_str());
        FocusControl() = nullptr;
    }
    IM& manager() { return *surface.inputManager; }

    template <class T = CountingInput>
    T* AddInput(Property& p, int kind, const char* value)
    {
        p.DefineText(ValueString, value, "Value", "Value label", "Value description", nullptr);
        p.SetType(kind);
        T* input = new T;
        page->AddInput(input, 0, 1, &p, false, false);
        surface.Layout();
        return input;
    }
    FileSelector* Selector() { return dynamic_cast<FileSelector*>(surface.FindByName("FileSelectorPanel")); }
    FileSelector::FileListItem* Row(const char* name)
    {
        FileSelector* s = Selector();
        for (Control* c = s ? s->fileListPanel->firstChild : nullptr; c; c = c->next)
            if (c->name == name)
                return dynamic_cast<FileSelector::FileListItem*>(c);
        return nullptr;
    }

    TestSupport::TempFolder temp;
    std::string savedRoot;
    std::string savedWork;
    Surface surface;
    DocumentHost host;
    Panel* page = nullptr;
};

class CountingFileInput final : public FileInput {
public:
    bool Change() override { return ++changes, true; }
    int changes = 0;
};

TEST_F(PathEditors, EmptyFolderPathOpensTheSelectorAndStoresTheFolderWithASlash)
{
    Property p;
    CountingInput* input = AddInput(p, ValueFolderPath, "");
    ASSERT_TRUE(input->Click(5, 5));
    ASSERT_NE(surface.FindByName("PathAbsPanel"), nullptr);
    ASSERT_NE(Selector(), nullptr) << "an empty folder path opens the selector at once";
    surface.Layout();
    // The box of a folder row picks that folder.
    FileSelector::FileListItem* sub = Row("sub");
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(sub->Click(sub->width - 1, 1));
    EXPECT_EQ(Selector(), nullptr);
    EXPECT_EQ(std::string(p.GetText()), temp.Slash() + "work/sub/");
    EXPECT_EQ(input->changes, 1);
}

TEST_F(PathEditors, FilePathWaitsForATapAndStoresTheChosenFile)
{
    Property p;
    auto* input = AddInput<CountingFileInput>(p, ValueFilePath, "");
    input->filter.Set(".shp");
    ASSERT_TRUE(input->Click(5, 5));
    EXPECT_EQ(Selector(), nullptr);
    auto* line = dynamic_cast<IM::PathContent*>(manager().editTarget);
    ASSERT_NE(line, nullptr);
    surface.Draw(nullptr);
    // Drawing names the line by what it selects.
    EXPECT_EQ(surface.FindByName("Select a file"), line);
    EXPECT_STREQ(line->detailText.GetText(), "None");
    EXPECT_STREQ(line->name.GetText(), "Select a file");
    line->Click(1, 1);
    ASSERT_NE(Selector(), nullptr);
    EXPECT_EQ(Row("b.txt"), nullptr) << "the filter leaves other files out";
    ASSERT_NE(Row("a.shp"), nullptr);
    Row("a.shp")->Click(1, 1);
    EXPECT_EQ(Selector(), nullptr);
    EXPECT_EQ(std::string(p.GetText()), temp.Slash() + "work/a.shp");
    EXPECT_EQ(input->changes, 1);

    // "Remove" then "Save" stores an empty path.
    ASSERT_TRUE(input->Click(5, 5));
    EXPECT_EQ(std::string(manager().pathText.GetText()), temp.Slash() + "work/a.shp");
    Control* bar = surface.FindByName("PathPanelButtonBar");
    ASSERT_NE(bar, nullptr);
    dynamic_cast<Panel*>(bar)->FindByName("Remove")->Click(1, 1);
    dynamic_cast<Panel*>(bar)->FindByName("Save")->Click(1, 1);
    EXPECT_STREQ(p.GetText(), "");
    EXPECT_EQ(input->changes, 2);
}

TEST_F(PathEditors, ABareNameIsNotAccepted)
{
    Property p;
    AddInput<CountingFileInput>(p, ValueFilePath, "")->Click(5, 5);
    IM::InputFileSelector selector(&surface, &manager());
    FolderEntry bare;
    bare.sortName.Set("name.shp");
    selector.selection.Add(bare);
    EXPECT_FALSE(selector.OpenFile());
    EXPECT_FALSE(selector.Change());
    selector.selection.Clear();
    EXPECT_FALSE(selector.OpenFile()) << "a file selector confirmed without a file";
}

TEST_F(PathEditors, DocumentEditorSavesOrCancelsThroughTheTablesPanel)
{
    Property p;
    CountingInput* input = AddInput(p, ValueDocument, "old.jpg");
    p.textLimit = 200;
    ASSERT_TRUE(input->Click(5, 5));
    EXPECT_EQ(host.calls, std::vector<std::string> {"create old.jpg rw 200"});
    ASSERT_NE(manager().docPanel, nullptr);
    auto* header = dynamic_cast<IM::DocHeader*>(manager().docPanel->firstChild);
    ASSERT_NE(header, nullptr);
    EXPECT_STREQ(header->name.GetText(), "Value label");
    EXPECT_EQ(manager().editTarget, header->next);
    // Cancel keeps the list and tells nobody.
    EXPECT_TRUE(header->PressCancel());
    EXPECT_STREQ(p.GetText(), "old.jpg");
    EXPECT_EQ(input->changes + input->cancels, 0);

    ASSERT_TRUE(input->Click(5, 5));
    header = dynamic_cast<IM::DocHeader*>(manager().docPanel->firstChild);
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->PressSave());
    EXPECT_EQ(host.calls.back(), "save DocPanel");
    EXPECT_STREQ(p.GetText(), "photo1.jpg;photo2.jpg");
    EXPECT_EQ(input->changes, 1);

    // Without the tables' panel nothing opens.
    host.offer = false;
    EXPECT_FALSE(input->Click(5, 5));
}

} // namespace
