#include "editing/ToolCommands.h"

#include "cloud/CloudFixture.h"
#include "foundation/Core.h"
#include "foundation/ToolCommands.h"
#include "mapview/MapView.h"
#include "tables/LastMessage.h"

#include <chrono>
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
        Editing::GetCommandHost().mainView = view.get();
        ASSERT_TRUE(Editing::RegisterEditingCommands());
    }
    void TearDown() override
    {
        Editing::UnregisterEditingCommands();
        Editing::GetCommandHost() = Editing::CommandHost();
        SettingsData::Get().app.SyncMedia.SetInt(0);
        view.reset();
        CurrentProjectPath().Set("");
        CloudFixture::TearDown();
    }
    // Waits for the worker's last word, its redraw after the flag went.
    bool WorkerEnded(int redrawsBefore)
    {
        for (int i = 0; i < 1200; ++i) {
            if (!UiBusy.load() && core->Count("ScheduleRedraw") > redrawsBefore)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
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
    ASSERT_EQ(Cloud::SaveVectorLayer(index, &layer, nullptr), 1);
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
    EXPECT_EQ(Editing::ExecToolCommand(156, 0, nullptr), 1);
    ASSERT_TRUE(WorkerEnded(redraws));
    EXPECT_EQ(core->Count("StartSyncProgress Cloud Syncing 1 77"), 1);
    EXPECT_EQ(core->Count("PostRequest 10 1"), 1);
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
    UiBusy = false;
}

} // namespace CloudTest
