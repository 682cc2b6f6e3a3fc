// The document list of a record and its panel on a shapefile layer of a
// project in a temporary folder: reading lists (hostile ones too), adding,
// removing, saving within the field's width, naming new photos, finding
// documents, and the capture without a camera.
#include "tables/DocumentPanel.h"
#include "tables/MediaHelper.h"

#include "formats/vector/VectorShpDbf.h"
#include "foundation/LogWriter.h"
#include "layers/Map.h"
#include "platform/Camera.h"
#include "settings/SettingsData.h"
#include "support/LocalHttpServer.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "tables/LastMessage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(DocList, ListsAreReadEntryByEntry)
{
    struct Case {
        const char* text;
        std::vector<std::string> entries;
    };
    const Case cases[] = {{"0", {}}, {"", {}}, {";;;", {}}, {"a.jpg", {"a.jpg"}}, {"a.jpg;", {"a.jpg"}},
        {"a.jpg;;x;b.jpg", {"a.jpg", "b.jpg"}}, {"\xff\xfe.jpg;\xc3", {"\xff\xfe.jpg"}}};
    for (const Case& c : cases)
        EXPECT_EQ(DocList::Split(c.text), c.entries) << c.text;
    // A long list is read whole.
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "p" + std::to_string(i) + ".jpg;";
    EXPECT_EQ(DocList::Split(many.c_str()).size(), 100000u);
}

TEST(DocList, EntryKinds)
{
    EXPECT_TRUE(DocList::IsWebAddress("  HTTPS://server/x"));
    EXPECT_FALSE(DocList::IsWebAddress("ftp://server/x"));
    EXPECT_TRUE(DocList::IsCloudMediaName("Media/Shared/00A1B2C3-00D4E5F6.jpg"));
    EXPECT_TRUE(DocList::IsCloudMediaName("00A1B2C3-00D4E5F6"));
    EXPECT_FALSE(DocList::IsCloudMediaName("00A1B2C3_00D4E5F6.jpg"));
    EXPECT_FALSE(DocList::IsCloudMediaName("00A1B2C3-00D4E5F.jpg"));
    // Only entries that stay inside the project may be fetched into it.
    for (const char* bad : {"..", "../x.jpg", "a/../../x", "/etc/passwd", "a\\b.jpg", "c:x.jpg", "a\nb", ""})
        EXPECT_FALSE(DocList::IsSafeEntry(bad)) << bad;
    for (const char* good : {"00A1B2C3-00D4E5F6.jpg", "Media/Shared/00A1B2C3-00D4E5F6.jpg", "a..b.jpg"})
        EXPECT_TRUE(DocList::IsSafeEntry(good)) << good;
}

class DocumentPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core.projectFolder = folder.Slash();
        std::ofstream(folder.Slash() + "Project.rvp") << "Begin Project\nEnd Project\n";
        map.SetProjectPath((folder.Slash() + "Project.rvp").c_str());
        layer = new VectorShpDbf();
        map.Append(layer);
        layer->Name.SetText("Roads");
        layer->ID.SetText("L1");
        layer->Edit.SetInt(1);
        map.ID.SetText("P1");
        auto& a = SettingsData::Get().attributes;
        oldFolder = a.MediaFolder.GetInt();
        oldName = a.MediaFileName.GetInt();
    }
    void TearDown() override
    {
        auto& a = SettingsData::Get().attributes;
        a.MediaFolder.SetInt(oldFolder);
        a.MediaFileName.SetInt(oldName);
        Platform::SetCameraFactory(nullptr);
    }
    void Touch(const std::string& relative)
    {
        fs::create_directories((fs::path(folder.Slash()) / relative).parent_path());
        std::ofstream(folder.Slash() + relative) << "x";
    }
    std::vector<std::string> Messages(DocumentPanel& panel)
    {
        std::vector<std::string> out;
        for (Control* c = panel.itemList->firstChild; c; c = c->next)
            out.push_back(static_cast<DocumentPanel::ItemContent*>(c)->detailText.GetText());
        return out;
    }
    DocumentPanel::ItemContent* Row(DocumentPanel& panel, int n)
    {
        Control* c = panel.itemList->firstChild;
        while (c && n-- > 0)
            c = c->next;
        return static_cast<DocumentPanel::ItemContent*>(c);
    }

    TestSupport::TempFolder folder;
    RecordingCore core;
    Map map;
    VectorShpDbf* layer = nullptr;
    int oldFolder = 0, oldName = 0;
};

TEST_F(DocumentPanelTest, ListsAddAndSaveWithinTheFieldWidth)
{
    DocumentPanel panel;
    ASSERT_TRUE(panel.SetDocumentPanel("a.jpg", layer, false, 11));
    EXPECT_STREQ(panel.listText.GetText(), "a.jpg;");
    EXPECT_STREQ(panel.baseFolder.GetText(), folder.Slash().c_str());
    Touch("b.jpg");
    ASSERT_TRUE(panel.AddFromBrowse((folder.Slash() + "b.jpg").c_str()));
    EXPECT_STREQ(panel.listText.GetText(), "a.jpg;b.jpg");
    EXPECT_FALSE(panel.AddFromBrowse((folder.Slash() + "b.jpg").c_str())) << "twice";
    EXPECT_FALSE(panel.AddFromBrowse((folder.Slash() + "none.jpg").c_str()));
    EXPECT_FALSE(panel.AddUrl("ftp://server/x"));
    // Exactly as long as the field allows, then one byte more.
    Property cell;
    cell.DefineText(ValueDocument, "old", "Docs", "Docs", "", nullptr);
    cell.textLimit = 11;
    EXPECT_TRUE(panel.Save(&cell));
    EXPECT_STREQ(cell.GetText(), "a.jpg;b.jpg");
    ASSERT_TRUE(panel.AddUrl("HTTPS://server/x"));
    EXPECT_FALSE(panel.Save(&cell));
    EXPECT_EQ(LastMessage(), "Overflow!");
    EXPECT_STREQ(cell.GetText(), "a.jpg;b.jpg");
    Property plain;
    plain.DefineText(ValueString, "", "S", "S", "", nullptr);
    EXPECT_FALSE(panel.Save(&plain));
}

TEST_F(DocumentPanelTest, EntriesAreComparedWhole)
{
    DocumentPanel panel;
    ASSERT_TRUE(panel.SetDocumentPanel("ba.jpg", layer, false, 0));
    Touch("a.jpg");
    EXPECT_TRUE(panel.AddFromBrowse((folder.Slash() + "a.jpg").c_str()));
    EXPECT_STREQ(panel.listText.GetText(), "ba.jpg;a.jpg");
}

TEST_F(DocumentPanelTest, RowsTellMissingAndCloudDocumentsAndRemovalRewritesTheList)
{
    Touch("Media/b.jpg");
    Touch("Media/Roads/c.jpg");
    for (double refreshed : {0.0, 1.0}) {
        SCOPED_TRACE(refreshed);
        layer->LastRefreshTime.SetReal(refreshed);
        DocumentPanel panel;
        ASSERT_TRUE(panel.SetDocumentPanel("00A1B2C3-00D4E5F6.jpg;;x;b.jpg;c.jpg;http://x;gone.pdf", layer, false, 0));
        const char* cloud = refreshed ? "File is not downloaded!" : "File does not exist!";
        EXPECT_EQ(Messages(panel), (std::vector<std::string> {cloud, "", "", "", "File does not exist!"}));
        EXPECT_EQ(Row(panel, 0)->notDownloaded, refreshed ? 1 : 0);
        // Mark the cloud row and b.jpg: the rest stays, each with its ";".
        EXPECT_TRUE(Row(panel, 0)->Click(Row(panel, 0)->width + 1, 0));
        Row(panel, 1)->marked = 1;
        panel.RemoveSelected();
        EXPECT_STREQ(panel.listText.GetText(), "c.jpg;http://x;gone.pdf;");
        // The cloud copy goes only with a saved list.
        EXPECT_EQ(panel.pendingDeletes.size(), refreshed ? 1u : 0u);
    }
}

TEST_F(DocumentPanelTest, NewPhotosAreNamedInsideTheProject)
{
    auto& a = SettingsData::Get().attributes;
    a.MediaFolder.SetInt(3);
    a.MediaFileName.SetInt(1);
    DocumentPanel panel;
    ASSERT_TRUE(panel.SetDocumentPanel("0", layer, false, 0));
    EXPECT_STREQ(panel.listText.GetText(), "");
    String path;
    ASSERT_TRUE(panel.GetNewPath(".jpg", path));
    EXPECT_EQ(std::string(path.GetText()), folder.Slash() + "Media/Roads/media_1.jpg");
    EXPECT_FALSE(panel.AddNew()) << "no file yet";
    Touch("Media/Roads/media_1.jpg");
    ASSERT_TRUE(panel.AddNew());
    EXPECT_STREQ(panel.listText.GetText(), "media_1.jpg");
    String found;
    EXPECT_TRUE(MediaHelper::GetDocPath(layer, panel.baseFolder.GetText(), "media_1.jpg", found));
    ASSERT_TRUE(panel.GetNewPath(".jpg", path));
    EXPECT_STREQ(panel.newFileName.GetText(), "media_2.jpg");

    // Names from outside stay plain names in the project's folders.
    layer->Name.SetText("../../x");
    struct Case {
        const char* expression;
        const char* name;
    };
    for (const Case& c : {Case {"\"../../etc/passwd\"", "______etc_passwd.jpg"}, Case {"\"\"", "media_1.jpg"},
             Case {"[NoSuchField]", "media_1.jpg"}}) {
        layer->MediaExpr.SetText(c.expression);
        ASSERT_TRUE(panel.GetNewPath(".jpg", path)) << c.expression;
        EXPECT_STREQ(panel.newFileName.GetText(), c.name);
        EXPECT_EQ(std::string(path.GetText()), folder.Slash() + "Media/______x/" + c.name);
    }
    a.MediaFileName.SetInt(9);
    layer->MediaExpr.SetText("");
    EXPECT_FALSE(panel.GetNewPath(".jpg", path));
    a.MediaFileName.SetInt(2);
    ASSERT_TRUE(panel.GetNewPath(".jpg", path));
    EXPECT_EQ(std::string(panel.newFileName.GetText()).size(), std::string("240409_14030512.jpg").size());
}

TEST_F(DocumentPanelTest, CaptureWithoutACameraShowsBox103AndAddsNothing)
{
    Platform::SetCameraFactory([] { return std::unique_ptr<Platform::CameraSource>(); });
    const std::string path = folder.Slash() + "photo.jpg";
    EXPECT_TRUE(CameraCapture(path.c_str()));
    EXPECT_NE(LastMessage().find("An error occurred during preview!"), std::string::npos);
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
