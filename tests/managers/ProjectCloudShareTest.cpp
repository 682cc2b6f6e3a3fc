// The cloud buttons of the Current page against the fake cloud service:
// who may start what, and what sharing, uploading, stopping, downloading
// and making offline leave in the map, on the disk and on the service.
#include "cloud/CloudFixture.h"

#include "layers/LayerCloud.h"
#include "managers/ProjectCloud.h"
#include "managers/ProjectCurrent.h"
#include "support/NewestLog.h"
#include "ui/controls/UiState.h"
#include "foundation/Workers.h"
#include "foundation/UiTasks.h"
#include "ui/files/FileSelector.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace CloudShareTest {

using CloudTest::Quoted;
using CloudTest::ReadAll;
namespace fs = std::filesystem;

bool ShareTestOffline()
{
    return false;
}

class CloudShareFixture : public CloudTest::CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        VectorShpDbf::Register();
        work = folder.Slash() + "work/";
        {
            std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
            SettingsData::Get().app.workDir.SetText(work.c_str());
        }
        manager = std::make_unique<ProjectManager>(map.get(), nullptr);
        ReleaseBusyFlag();
        DownloadBusy() = 0;
    }
    void TearDown() override
    {
        Workers::JoinAll();
        RunUiTasks();
        root.DeleteChildren();
        manager.reset();
        CurrentProjectPath().Set("");
        CloudProjectOpen() = false;
        {
            std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
            SettingsData::Get().app.workDir.SetText("");
        }
        CloudFixture::TearDown();
    }

    // The open project work/name/name.rvp with one editable point layer of
    // three records; a cloud project "P1" of owner when owner is given.
    VectorShpDbf& OpenProject(const std::string& name, const char* owner, const std::string& layerFile = "")
    {
        const std::string dir = work + name + "/";
        fs::create_directories(dir);
        projectFile = dir + name + ".rvp";
        map->Name.SetText(name.c_str());
        map->OwnerUser.SetText(owner ? owner : "");
        map->LastRefreshTime.SetReal(owner ? 1.0 : 0.0);
        VectorShpDbf& layer = MakeLayer(layerFile.empty() ? "work/" + name + "/trees.shp" : layerFile, "L1");
        layer.LastRefreshTime.SetReal(owner ? 1.0 : 0.0);
        layer.Edit.SetInt(1);
        for (int k = 0; k < 3; ++k)
            AddPointFor(layer, nullptr, "oak", k, k, WriteUser);
        EXPECT_TRUE(layer.PrepareForCloud());
        CurrentProjectPath().Set(projectFile.c_str());
        EXPECT_TRUE(map->SaveProject(projectFile.c_str(), 0));
        if (owner) {
            Control("/control/project_put", "{\"id\":\"P1\",\"name\":" + Quoted(name) + ",\"owner\":\"" + owner
                + "\",\"text\":" + Quoted(ReadAll(projectFile)) + "}");
            Control("/control/put", "{\"project\":\"P1\",\"layer\":\"L1\",\"fields\":\"Name,Number\",\"records\":[]}");
        }
        return layer;
    }
    ProjectManager::CloudButton* Button(int action)
    {
        auto* b = new ProjectManager::CloudButton(*manager);
        root.AddButton(b, 77, "Cloud", 1, "", action, nullptr, 0, 1);
        return b;
    }
    void WaitForTheWorker()
    {
        for (int i = 0; i < 3000; ++i) {
            RunUiTasks();
            if (!BusyFlagHeld() && core->Count("ScheduleRedraw") > 0) {
                RunUiTasks();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the cloud worker did not finish";
    }
    std::string Disk()
    {
        return CloudTest::RunOutput("cd '" + folder.Slash() + "' && find . -path ./bodies.json -prune -o -printf '%p %s\\n' | sort");
    }
    int Sent(const std::string& path)
    {
        int n = 0;
        for (const std::string& p : CheckedBodies())
            n += p == path;
        return n;
    }

    std::string work, projectFile;
    std::unique_ptr<ProjectManager> manager;
    Panel root;
};

TEST_F(CloudShareFixture, AClickStartsOnlyWhatTheUserMayDo)
{
    struct Case {
        const char* what;
        int action;
        const char* owner; // null: a local project
        bool served;       // the service holds "P1"
        bool online, driveDownload;
        bool result;
        const char* started; // the progress text of the worker, null: none
        const char* message;
    } cases[] = {
        {"offline", 0, "anna", true, false, false, false, nullptr, "Please check your internet connection!"},
        {"a drive download runs", 2, nullptr, false, true, true, false, nullptr, "Cannot start process"},
        {"upload by a member", 0, "bert", true, true, false, false, nullptr, nullptr},
        {"upload of a project the service lost", 0, "anna", false, true, false, false, nullptr, nullptr},
        {"upload by the owner", 0, "anna", true, true, false, true, "Uploading: Forest", nullptr},
        {"download by the owner", 3, "anna", true, true, false, true, nullptr, nullptr},
        {"download of a project the service lost", 3, "bert", false, true, false, true, nullptr, nullptr},
        {"download by a member", 3, "bert", true, true, false, true, "Refreshing: Forest", nullptr},
        {"stop sharing by the owner", 1, "anna", true, true, false, true, "Stop sharing: Forest", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map = MakeMap();
        manager->UseMap(map.get());
        OpenProject("Forest", c.owner);
        if (!c.served)
            map->ID.SetText("gone");
        SetNetworkCheck(c.online ? CloudTest::Online : ShareTestOffline);
        DownloadBusy() = c.driveDownload ? 1 : 0;
        core->Clear();
        const int logs = LogCount();
        EXPECT_EQ(Button(c.action)->Click(0, 0), c.result);
        DownloadBusy() = 0;
        SetNetworkCheck(CloudTest::Online);
        if (c.started) {
            EXPECT_EQ(core->Count(std::string("StartSyncProgress ") + c.started + " 1 77"), 1);
            WaitForTheWorker();
        } else {
            EXPECT_EQ(core->Count("StartSyncProgress"), 0);
        }
        if (c.message) {
            EXPECT_EQ(NewestLog().first, c.message);
        } else if (!c.started) {
            EXPECT_EQ(LogCount(), logs);
        }
        root.DeleteChildren();
    }
}

TEST_F(CloudShareFixture, MakeOfflineTurnsTheProjectLocalWithoutSavingOrAskingTheService)
{
    VectorShpDbf& layer = OpenProject("Forest", "bert");
    UploadedLayerIds().Add(String("L1"));
    const std::string saved = ReadAll(projectFile);
    ASSERT_TRUE(Button(1)->Click(0, 0));
    ProjectManager::MakeOfflinePanel* confirm = nullptr;
    for (::Control* c = root.firstChild; c; c = c->next)
        confirm = confirm ? confirm : dynamic_cast<ProjectManager::MakeOfflinePanel*>(c);
    ASSERT_NE(confirm, nullptr);
    EXPECT_STREQ(confirm->title.GetText(), "Make this project offline?");
    EXPECT_EQ(Sent("cloud/check_project"), 0); // a member is not asked about
    EXPECT_TRUE(confirm->PressOk());
    EXPECT_EQ(map->LastRefreshTime.GetReal(), 0);
    EXPECT_EQ(layer.LastRefreshTime.GetReal(), 0);
    EXPECT_STREQ(map->OwnerUser.GetText(), "");
    EXPECT_STRNE(map->ID.GetText(), "P1");
    EXPECT_STRNE(layer.ID.GetText(), "L1");
    EXPECT_EQ(UploadedLayerIds().GetCount(), 0);
    EXPECT_EQ(ReadAll(projectFile), saved);
    EXPECT_STREQ(manager->MapTitle().GetText(), "Forest");
    EXPECT_EQ(core->Count("StartSyncProgress"), 0);
}

TEST_F(CloudShareFixture, ShareUploadsTheProjectAndOpensTheServicesCopyInItsFolder)
{
    OpenProject("Local", nullptr);
    const std::string otherFile = work + "Local/notes.txt";
    CloudTest::WriteAll(otherFile, "kept");
    ASSERT_TRUE(Button(2)->Click(0, 0));
    WaitForTheWorker();
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Upload succeeded!"),
        std::string("Project has been succesfully uploaded to cloud")));
    const std::string id = map->ID.GetText();
    EXPECT_NE(id, "P1");
    EXPECT_GT(map->LastRefreshTime.GetReal(), 0);
    EXPECT_TRUE(CloudProjectOpen());
    EXPECT_STREQ(CurrentProjectPath().GetText(), projectFile.c_str());
    ASSERT_EQ(map->GetCount(), 1);
    auto* layer = dynamic_cast<VectorShpDbf*>(map->layers[0]);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(Rows(*layer).size(), 3u);
    EXPECT_GT(layer->LastRefreshTime.GetReal(), 0);
    EXPECT_EQ(fs::path(layer->Source.GetText()).parent_path().string(), work + "Local");
    EXPECT_EQ(UploadedLayerIds().GetCount(), 1);
    // The service holds the project and its records; the folder keeps the
    // rest of what it held, and no download folder is left beside it.
    EXPECT_NE(Control("/control/project?project=" + id).find("\"owner\": \"anna\""), std::string::npos);
    EXPECT_EQ(Control("/control/store?project=" + id + "&layer=" + std::string(layer->ID.GetText())).find("oak") != std::string::npos, true);
    EXPECT_EQ(ReadAll(otherFile), "kept");
    EXPECT_EQ(CloudTest::RunOutput("ls '" + work + "'"), "Local\n");
    EXPECT_EQ(core->Count("PostRequest 6 " + id), 1);
    EXPECT_EQ(core->Count("PostRequest 8 6_2"), 1);
    EXPECT_EQ(core->Count("PostRequest 9 1_1_0"), 1);
    EXPECT_EQ(core->Count("PostRequest 7 0"), 1);
    const std::vector<std::string> expected = {"cloud/import", "cloud/import_data",
        "cloud/check_out", "cloud/check_out_data"};
    EXPECT_EQ(CheckedBodies(), expected);
}

TEST_F(CloudShareFixture, AFailedShareLeavesNoCloudProjectAndTheFolderAsItWas)
{
    struct Case {
        const char* what;
        const char* path; // the request that fails, null: a layer outside
        int skip;
        bool deleted; // the half upload deleted again
        const char* message;
    } cases[] = {
        {"a layer outside the project folder", nullptr, 0, false, "Layer is outside the project folder!"},
        {"the project refused", "cloud/import", 0, false, nullptr},
        {"the records refused", "cloud/import_data", 0, true, nullptr},
        {"the copy not downloaded", "cloud/check_out", 0, false, nullptr},
        {"the copy's records not downloaded", "cloud/check_out_data", 0, false, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map = MakeMap();
        manager->UseMap(map.get());
        const std::string name = "Local" + std::to_string(++n);
        fs::create_directories(folder.Slash() + "elsewhere");
        OpenProject(name, nullptr, c.path ? "" : "elsewhere/" + name + ".shp");
        core->Clear();
        if (c.path)
            Fault(c.path, "refuse", c.skip);
        const std::string before = Disk();
        ASSERT_TRUE(Button(2)->Click(0, 0));
        WaitForTheWorker();
        EXPECT_EQ(NewestLog(), std::make_pair(std::string("Operation failed!"), std::string("The project is not shared.")));
        if (c.message) {
            EXPECT_EQ(LogCount(c.message, (folder.Slash() + "elsewhere/" + name + ".shp").c_str()), 1);
        }
        // The project is open again from its own folder, its records there.
        EXPECT_STREQ(CurrentProjectPath().GetText(), projectFile.c_str());
        EXPECT_STREQ(map->Name.GetText(), name.c_str());
        ASSERT_EQ(map->GetCount(), 1);
        EXPECT_EQ(Rows(*dynamic_cast<VectorShpDbf*>(map->layers[0])).size(), 3u);
        EXPECT_FALSE(fs::exists(work + name + ".download"));
        if (!c.path) {
            EXPECT_EQ(Disk(), before);
        }
        EXPECT_FALSE(BusyFlagHeld());
        const std::string id = map->ID.GetText();
        if (c.deleted) {
            EXPECT_EQ(Control("/control/project?project=" + id), "{}");
        }
    }
    EXPECT_EQ(Sent("cloud/delete"), 1);
}

TEST_F(CloudShareFixture, UploadStopSharingAndDownloadReportTheirOutcome)
{
    struct Case {
        const char* what;
        int action;
        const char* owner;
        const char* fault; // the request that fails, null: none
        bool removeFile;   // the project file gone: nothing saved
        const char* title;
        const char* detail;
        const char* request; // the request that must have gone
    } cases[] = {
        {"upload", 0, "anna", nullptr, false, "Upload succeeded!", "Upload of project stucture changes was successful.", "cloud/commit"},
        {"upload refused", 0, "anna", "cloud/commit", false, "Upload failed!", "Upload of project stucture changes failed.", "cloud/commit"},
        {"upload of an unsaved project", 0, "anna", nullptr, true, "Upload failed!", "Upload of project stucture changes failed.", nullptr},
        {"stop sharing", 1, "anna", nullptr, false, "Operation succeeded!", "This project isn't shared any longer.", "cloud/delete"},
        {"stop sharing refused", 1, "anna", "cloud/delete", false, "Operation failed!", "This project is shared yet.", "cloud/delete"},
        {"download", 3, "bert", nullptr, false, "Download succeeded!", "Download of project stucture changes was successful.", "cloud/update"},
        {"download refused", 3, "bert", "cloud/update", false, "Download failed!", "Download of project stucture changes failed.", "cloud/update"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map = MakeMap();
        manager->UseMap(map.get());
        OpenProject("Shared" + std::to_string(++n), c.owner);
        if (c.action == 1 || c.action == 0)
            Control("/control/project_put", "{\"id\":\"P1\",\"name\":\"x\",\"owner\":\"anna\",\"text\":" + Quoted(ReadAll(projectFile)) + "}");
        if (c.fault)
            Fault(c.fault, "refuse");
        if (c.removeFile)
            fs::remove(projectFile);
        core->Clear();
        const int before = c.request ? Sent(c.request) : 0;
        ASSERT_TRUE(Button(c.action)->Click(0, 0));
        WaitForTheWorker();
        EXPECT_EQ(NewestLog(), std::make_pair(std::string(c.title), std::string(c.detail)));
        if (c.request) {
            EXPECT_EQ(Sent(c.request), before + 1);
        }
        EXPECT_FALSE(BusyFlagHeld());
        const bool done = std::string(c.title).find("succeeded") != std::string::npos;
        if (c.action == 0) {
            EXPECT_EQ(CloudProjectOpen().load(), done);
        }
        if (c.action == 1 && done) {
            EXPECT_EQ(map->LastRefreshTime.GetReal(), 0);
            EXPECT_FALSE(CloudProjectOpen());
            EXPECT_EQ(core->Count("PostRequest 7 0"), 1);
            EXPECT_EQ(Control("/control/project?project=P1"), "{}");
            // Saved as a local project.
            EXPECT_NE(ReadAll(projectFile).find("LastRefreshTime=0"), std::string::npos);
        }
        root.DeleteChildren();
    }

    // Stop sharing of a project the service no longer holds: no service
    // call, only the local cloud state dropped and saved.
    map = MakeMap();
    manager->UseMap(map.get());
    OpenProject("Lost", "anna");
    map->ID.SetText("gone");
    core->Clear();
    const int refreshes = Sent("cloud/update_data") + Sent("cloud/delete");
    ASSERT_TRUE(Button(1)->Click(0, 0));
    WaitForTheWorker();
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Operation succeeded!"), std::string("This project isn't shared any longer.")));
    EXPECT_EQ(Sent("cloud/update_data") + Sent("cloud/delete"), refreshes);
    EXPECT_NE(ReadAll(projectFile).find("LastRefreshTime=0"), std::string::npos);
}

} // namespace CloudShareTest
