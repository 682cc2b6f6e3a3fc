// Project texts up and down, and the whole-project refresh.
#include "CloudFixture.h"

#include "foundation/FileOps.h"
#include "layers/LayerCloud.h"

#include "support/NewestLog.h"

#include <algorithm>
#include <filesystem>

namespace CloudTest {

TEST_F(CloudFixture, ProjectListsAndSplitsFollowTheReplies)
{
    Control("/control/project_put", "{\"id\":\"P7\",\"name\":\"Forest\",\"owner\":\"anna\",\"text\":\"x\"}");
    Array<CloudProjectInfo> list;
    ASSERT_TRUE(Cloud::GetProjects(list));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(list[0].id.GetText(), "P7");
    EXPECT_STREQ(list[0].name.GetText(), "Forest");
    EXPECT_STREQ(list[0].owner.GetText(), "anna");
    EXPECT_GT(list[0].lastChange, 0);
    EXPECT_EQ(list[0].kind, 2);

    // No "success" still lists; three values leave the owner empty; a cut
    // reply keeps what came before it and fails.
    Control("/control/replies", "{\"path\":\"cloud/get_projects\",\"bodies\":["
        "\"{\\\"projects\\\":[{\\\"i\\\":\\\"A\\\",\\\"n\\\":\\\"B\\\",\\\"t\\\":\\\"2031-02-03 04:05:06\\\"}]}\","
        "\"{\\\"projects\\\":[{\\\"i\\\":\\\"A\\\",\\\"n\\\":\\\"B\\\"},{\\\"i\\\":\\\"C\\\"\"]}");
    ASSERT_TRUE(Cloud::GetProjects(list));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(list[0].owner.GetText(), "");
    EXPECT_FALSE(Cloud::GetProjects(list));
    EXPECT_EQ(list.GetCount(), 1);

    struct Case {
        const char* text;
        const char* project;
        const char* dictionary;
    } cases[] = {
        {"Begin Project\nEnd\nBegin Cdt\n#Code\n1 A\n", "Begin Project\nEnd\n", "#Code\n1 A\n"},
        {"Begin Project\nEnd\nBEGIN CDT\n#K\n", "Begin Project\nEnd\n", "#K\n"},
        {"Begin Cdt\n#K\n", "Begin Cdt\n#K\n", "old"},
        {"Begin Project\nEnd\n", "Begin Project\nEnd\n", "old"},
    };
    for (const Case& c : cases) {
        Control("/control/project_put", "{\"id\":\"P8\",\"text\":" + Quoted(c.text) + "}");
        String project, dictionary("old"), stamp;
        ASSERT_TRUE(Cloud::DownloadProject("P8", "", project, dictionary, stamp, true));
        EXPECT_STREQ(project.GetText(), c.project);
        EXPECT_STREQ(dictionary.GetText(), c.dictionary);
        EXPECT_FALSE(stamp.IsEmpty());
    }
    // A refused download leaves the texts as they were.
    String project("mine"), dictionary, stamp("then");
    EXPECT_FALSE(Cloud::DownloadProject("P9", "", project, dictionary, stamp, false));
    EXPECT_STREQ(project.GetText(), "mine");
    EXPECT_STREQ(stamp.GetText(), "then");
    CheckedBodies();
}

TEST_F(CloudFixture, UploadAsNewUsesAFreeTemporaryNameAndLeavesNothingBehind)
{
    const std::string dir = folder.Slash();
    WriteAll(dir + "cloud.rvp", "keep");
    WriteAll(dir + "cloud0.rvp", "keep");
    WriteAll(dir + "codes.cdt", "#Species\n1 Oak\n");
    map->Name.SetText("Local name");
    map->OwnerUser.SetText("old owner");
    map->CdtFile.SetText((dir + "codes.cdt").c_str());
    ASSERT_TRUE(map->SaveProject((dir + "p.rvp").c_str(), 0));
    ASSERT_TRUE(map->SetProjectPath((dir + "p.rvp").c_str()));
    UploadedLayerIds().Add(String("L9"));

    ASSERT_TRUE(Cloud::UploadProject(map.get(), "Shared name", true));
    EXPECT_STREQ(map->Name.GetText(), "Local name");
    EXPECT_STREQ(map->OwnerUser.GetText(), "old owner");
    EXPECT_EQ(UploadedLayerIds().GetCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "cloud00.rvp"));
    EXPECT_EQ(ReadAll(dir + "cloud.rvp"), "keep");
    EXPECT_EQ(ReadAll(dir + "cloud0.rvp"), "keep");
    std::string stored = Control("/control/project?project=P1");
    EXPECT_NE(stored.find("Shared name"), std::string::npos) << stored;
    EXPECT_NE(stored.find("anna"), std::string::npos) << stored;
    EXPECT_NE(stored.find("Begin Cdt\\n#Species\\n1 Oak\\n"), std::string::npos) << stored;

    // A commit sends the project file itself; without a dictionary file no
    // dictionary part.
    map->CdtFile.SetText((dir + "missing.cdt").c_str());
    ASSERT_TRUE(Cloud::UploadProject(map.get(), "Shared name", false));
    stored = Control("/control/project?project=P1");
    EXPECT_EQ(stored.find("Begin Cdt"), std::string::npos) << stored;
    EXPECT_NE(stored.find("Local name"), std::string::npos) << stored;

    // A project text or a dictionary holding a 0 byte (a crash while it was
    // written) is refused, said with the file and the place: nothing sent.
    const std::string whole = ReadAll(dir + "p.rvp");
    const std::string zeroProject = whole.substr(0, 20) + std::string(3, '\0') + whole.substr(20);
    const std::string zeroDictionary = std::string("#Species\n1 Oak\n2 ") + '\0' + "\n";
    const struct {
        const char* file;
        std::string bytes;
        std::string place;
    } damaged[] = {
        {"p.rvp", zeroProject,
            ", byte 20 (line " + std::to_string(1 + std::count(whole.begin(), whole.begin() + 20, '\n')) + ") is 0"},
        {"codes.cdt", zeroDictionary, ", byte 17 (line 3) is 0"},
    };
    map->CdtFile.SetText((dir + "codes.cdt").c_str());
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.file);
        ASSERT_TRUE(map->SaveProject((dir + "p.rvp").c_str(), 0));
        WriteAll(dir + "codes.cdt", "#Species\n1 Oak\n");
        WriteAll(dir + d.file, d.bytes);
        const std::string before = Control("/control/project?project=P1");
        EXPECT_FALSE(Cloud::UploadProject(map.get(), "Damaged", false));
        EXPECT_EQ(NewestLog().first, "File is damaged!");
        EXPECT_NE(NewestLog().second.find(dir + d.file + d.place), std::string::npos) << NewestLog().second;
        EXPECT_EQ(Control("/control/project?project=P1"), before);
    }
    CheckedBodies();
    CurrentProjectPath().Set("");
}

TEST_F(CloudFixture, RefreshProjectRewritesThroughATemporaryFileAndKeepsLayerTimes)
{
    VectorShpDbf::Register();
    const std::string dir = folder.Slash();
    VectorShpDbf& layer = MakeLayer("trees.shp");
    layer.LastRefreshTime.SetReal(64000000000.0);
    ASSERT_TRUE(layer.Save());
    const std::string path = dir + "p.rvp";
    ASSERT_TRUE(map->SaveProject(path.c_str(), 0));
    ASSERT_TRUE(map->SetProjectPath(path.c_str()));
    std::string text = ReadAll(path);
    // The service's text: the layer's ID in other letter case, its file
    // pointed outside the folder, and its time reset.
    std::string sent = text;
    size_t at = sent.find("ID=L1");
    ASSERT_NE(at, std::string::npos);
    sent.replace(at, 5, "ID=l1");
    at = sent.find("Source=");
    at = sent.find("Source=", at + 1); // the layer's, after the map's
    ASSERT_NE(at, std::string::npos);
    sent.replace(at, sent.find('\n', at) - at, "Source=../../outside/trees.shp");
    Control("/control/project_put", "{\"id\":\"P1\",\"text\":" + Quoted(sent + "Begin Cdt\n#Species\n1 Oak\n") + "}");
    map->CdtFile.SetText((dir + "codes.cdt").c_str());
    WriteAll(dir + "codes.cdt", "#Species\n");

    ASSERT_TRUE(Cloud::RefreshProject(path.c_str(), map.get()));
    ASSERT_EQ(map->GetCount(), 1);
    auto* reloaded = dynamic_cast<LayerVector*>(map->GetAt(0));
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->LastRefreshTime.GetReal(), 64000000000.0);
    EXPECT_STREQ(reloaded->Source.GetText(), (dir + "trees.shp").c_str());
    EXPECT_GT(map->LastRefreshTime.GetReal(), 1.0);
    EXPECT_EQ(ReadAll(path).find("outside"), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();

    // A text that does not load: the emptied map is marked so that nothing
    // saves it over the file.
    Control("/control/project_put", "{\"id\":\"" + std::string(map->ID.GetText()) + "\",\"text\":\"Not a project\\n\"}");
    EXPECT_FALSE(Cloud::RefreshProject(path.c_str(), map.get()));
    EXPECT_EQ(core->failedProject, path);
    SyncFieldIndex index;
    EXPECT_FALSE(Cloud::RefreshLayers(index, map.get()));
    EXPECT_NE(ReadAll(path).find("Not a project"), std::string::npos);
    CurrentProjectPath().Set("");
}

} // namespace CloudTest
