#include "editing/ToolCommands.h"

#include "cloud/CloudFixture.h"
#include "foundation/Core.h"
#include "foundation/ToolCommands.h"
#include "foundation/Workers.h"
#include "mapview/MapView.h"
#include "tables/LastMessage.h"
#include "foundation/UiTasks.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace CloudTest {

// The cloud refresh command against the fake service: the project and its
// layers come down on a worker that held the busy flag and gave it back.
class CloudRefreshCommand : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        view = std::make_unique<MapView>(map.get(), nullptr);
        Editing::Shell().mapView = view.get();
        ASSERT_TRUE(Editing::RegisterEditingCommands());
    }
    void TearDown() override
    {
        Editing::UnregisterEditingCommands();
        Editing::Shell() = ShellContext();
        SettingsData::Get().app.SyncMedia.SetInt(0);
        view.reset();
        CurrentProjectPath().Set("");
        CloudFixture::TearDown();
    }
    // Waits for the worker and runs its completion: the redraw, the flag gone.
    bool WorkerEnded(int redrawsBefore)
    {
        Workers::JoinAll();
        RunUiTasks();
        return !BusyFlagHeld() && core->Count("ScheduleRedraw") > redrawsBefore;
    }

    std::unique_ptr<MapView> view;
};

TEST_F(CloudRefreshCommand, RefreshesProjectAndLayersAndClearsTheBusyFlag)
{
    VectorShpDbf::Register();
    const std::string dir = folder.Slash();
    VectorShpDbf& layer = MakeLayer("trees.shp");
    AddPointFor(layer, "R1", "one", 1, 1, WriteUser);
    SyncFieldIndex index;
    ASSERT_EQ(Cloud::SaveVectorLayer(index, &layer, nullptr), EditSave::Saved);
    const std::string path = dir + "p.rvp";
    ASSERT_TRUE(map->SaveProject(path.c_str(), 0));
    ASSERT_TRUE(map->SetProjectPath(path.c_str()));
    Control("/control/project_put", "{\"id\":\"P1\",\"text\":" + Quoted(ReadAll(path)) + "}");
    // A record another device added meanwhile.
    Control("/control/put", "{\"project\":\"P1\",\"layer\":\"L1\",\"fields\":\"Name,Number,RVOWNER\",\"records\":"
                            "[{\"id\":\"R9\",\"action\":\"I\",\"values\":\"[\\\"nine\\\",9,null]\","
                            "\"geometry\":\"point:[9,9]\"}]}");
    const size_t sentBefore = CheckedBodies().size();
    const double refreshedBefore = map->LastRefreshTime.GetReal();

    SettingsData::Get().app.SyncMedia.SetInt(1);
    const int redraws = core->Count("ScheduleRedraw");
    // The layer manager's rebuild takes down the open pages, which save the
    // project: it is asked for with the flag free.
    int rebuildsUnderTheFlag = 0;
    core->onRequest = [&](int kind) {
        if (kind == RequestChangeLayerManager && BusyFlagHeld())
            ++rebuildsUnderTheFlag;
    };
    EXPECT_EQ(Editing::ExecToolCommand(156, 0, nullptr), 1);
    ASSERT_TRUE(WorkerEnded(redraws));
    core->onRequest = nullptr;
    EXPECT_EQ(core->Count("StartSyncProgress Cloud Syncing 1 77"), 1);
    EXPECT_EQ(core->Count("PostRequest 10 1"), 1);
    EXPECT_EQ(rebuildsUnderTheFlag, 0);
    EXPECT_GT(map->LastRefreshTime.GetReal(), refreshedBefore);
    // The media step runs (the layer has no documents, so it moves nothing;
    // its transfers are the media helper's tests').
    EXPECT_NE(LastMessage(), "Not available!");
    auto paths = CheckedBodies();
    std::string asked;
    for (size_t i = sentBefore; i < paths.size(); ++i)
        asked += paths[i] + " ";
    // The project's text, then the layer's records.
    EXPECT_EQ(asked.rfind("cloud/update cloud/update_data", 0), 0u) << asked;
    auto* reloaded = map->GetCount() == 1 ? dynamic_cast<VectorShpDbf*>(map->GetAt(0)) : nullptr;
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(Rows(*reloaded)["R9"].name, "nine");

    // While another worker holds the flag, nothing starts.
    ASSERT_TRUE(TakeBusyFlag());
    core->answer = false; // the wait gives up
    core->Clear();
    EXPECT_EQ(Editing::ExecToolCommand(156, 0, nullptr), 0);
    EXPECT_EQ(core->Count("StartSyncProgress"), 0);
    ReleaseBusyFlag();
}

// Records the service sends that the layer cannot take are left out, and
// the refresh says the layer came down only in part; a refresh that takes
// everything says nothing of the kind.
TEST_F(CloudRefreshCommand, LeftOutRecordsGiveThePartialLoadWarning)
{
    VectorShpDbf::Register();
    VectorShpDbf& layer = MakeLayer("trees.shp");
    AddPointFor(layer, "R1", "one", 1, 1, WriteUser);
    SyncFieldIndex index;
    ASSERT_EQ(Cloud::SaveVectorLayer(index, &layer, nullptr), EditSave::Saved);
    const std::string path = folder.Slash() + "p.rvp";
    ASSERT_TRUE(map->SaveProject(path.c_str(), 0));
    ASSERT_TRUE(map->SetProjectPath(path.c_str()));
    Control("/control/project_put", "{\"id\":\"P1\",\"text\":" + Quoted(ReadAll(path)) + "}");

    struct Case {
        const char* what;
        const char* record; // besides a good one
        bool partial;
    } cases[] = {
        {"unreadable geometry", ",{\"id\":\"RB\",\"action\":\"I\",\"values\":\"[\\\"bad\\\",2,null]\","
                                "\"geometry\":\"point:[2\"}", true},
        {"unreadable values", ",{\"id\":\"RV\",\"action\":\"I\",\"values\":\"[\\\"bad\\\",\","
                              "\"geometry\":\"point:[3,3]\"}", true},
        {"every record taken", "", false},
    };
    int good = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = "G" + std::to_string(++good);
        Control("/control/put", "{\"project\":\"P1\",\"layer\":\"L1\",\"fields\":\"Name,Number,RVOWNER\","
                                "\"records\":[{\"id\":\"" + id + "\",\"action\":\"I\",\"values\":\"[\\\"good\\\",1,null]\","
                                "\"geometry\":\"point:[1,1]\"}" + c.record + "]}");
        const int messagesBefore = LogEntryCount();
        const int redraws = core->Count("ScheduleRedraw");
        EXPECT_EQ(Editing::ExecToolCommand(156, 0, nullptr), 1);
        ASSERT_TRUE(WorkerEnded(redraws));
        auto* reloaded = map->GetCount() == 1 ? dynamic_cast<VectorShpDbf*>(map->GetAt(0)) : nullptr;
        ASSERT_NE(reloaded, nullptr);
        auto rows = Rows(*reloaded);
        EXPECT_EQ(rows[id].name, "good");
        EXPECT_EQ(rows.count("RB") + rows.count("RV"), 0u);
        EXPECT_EQ(reloaded->loadedPartially, c.partial);
        std::string warned;
        {
            std::lock_guard<std::mutex> hold(GetLogLock());
            Array<LogBaseEntry*>& list = GetLogEntries();
            for (int i = messagesBefore; i < list.GetCount(); ++i)
                if (std::string(list[i]->title.GetText()) == "Some layers were loaded partially!")
                    warned = list[i]->detail.GetText();
        }
        EXPECT_EQ(warned, c.partial ? "Some layers were loaded partially due to missing Cloud access" : "");
    }
}

} // namespace CloudTest
