// Opening a cloud project from the list: the load worker's cloud step
// against the fake cloud service, and what it asks of the interface after.
#include "cloud/CloudFixture.h"

#include "managers/ProjectManager.h"
#include "ui/controls/UiState.h"
#include "foundation/UiTasks.h"

#include <chrono>
#include <thread>

namespace {

using CloudTest::Quoted;
using CloudTest::ReadAll;

class ProjectCloudTest : public CloudTest::CloudFixture {
protected:
    // Runs the interface's tasks until the worker's last one came.
    void WaitForTheWorker()
    {
        for (int i = 0; i < 3000; ++i) {
            RunUiTasks();
            if (!BusyFlagHeld() && core->Count("ScheduleRedraw") + core->Count("MarkProjectFailed") > 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the load worker did not finish";
    }
};

TEST_F(ProjectCloudTest, OpeningRefreshesFromTheServiceAndAsksForMediaOrUpload)
{
    VectorShpDbf::Register();
    struct Case {
        int waiting; // records with a pending cloud action
        const char* request;
    } cases[] = {{0, "PostRequest 3 161"}, {3, "PostRequest 5 3_1"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        core->Clear();
        map = MakeMap();
        const std::string name = "trees" + std::to_string(++n);
        VectorShpDbf& layer = MakeLayer(name + ".shp");
        for (int k = 0; k < c.waiting; ++k) {
            Record record;
            layer.table.Populate(record);
            record.geometry.Init(GeometryPoint);
            Point p;
            p.x = k, p.y = 2, p.z = 0;
            record.geometry.AddPoint(p);
            record.values[layer.table.FindField("RVID")].SetText(("R" + std::to_string(k)).c_str());
            record.values[layer.table.FindField("RVACTION")].SetText("U");
            ASSERT_TRUE(layer.table.AddRecord(record, WriteUser));
        }
        ASSERT_TRUE(layer.Save());
        map->Name.SetText("Local name");
        const std::string path = folder.Slash() + name + ".rvp";
        ASSERT_TRUE(map->SaveProject(path.c_str(), 0));
        // The service holds the project under another name.
        std::string served = ReadAll(path);
        const size_t at = served.find("Name=Local name");
        ASSERT_NE(at, std::string::npos);
        served.replace(at, 15, "Name=Served name");
        Control("/control/project_put", "{\"id\":\"P1\",\"text\":" + Quoted(served) + "}");

        Map opened;
        ProjectManager manager(&opened, nullptr);
        ASSERT_TRUE(manager.OpenProject(path.c_str(), false));
        WaitForTheWorker();
        EXPECT_STREQ(opened.Name.GetText(), "Served name");
        EXPECT_EQ(opened.GetCount(), 1);
        EXPECT_EQ(core->Count("StartSyncProgress Loading Project 1 77"), 1);
        EXPECT_EQ(core->Count("StartSyncProgress Cloud Syncing 0 77"), 1);
        EXPECT_EQ(core->Count(c.request), 1) << ::testing::PrintToString(core->Calls());
        EXPECT_EQ(core->Count("MarkProjectFailed"), 0);
        EXPECT_NE(ReadAll(path).find("Served name"), std::string::npos);
    }
    CheckedBodies();

    // The service unreachable: the project opens as it is on disk and no
    // cloud request follows.
    core->Clear();
    const std::string path = folder.Slash() + "trees1.rvp";
    server.reset();
    Map opened;
    ProjectManager manager(&opened, nullptr);
    ASSERT_TRUE(manager.OpenProject(path.c_str(), false));
    WaitForTheWorker();
    EXPECT_STREQ(opened.Name.GetText(), "Served name");
    EXPECT_EQ(core->Count("PostRequest 3"), 1); // the refresh failed; the media check still runs
    EXPECT_EQ(core->Count("MarkProjectFailed"), 0);
    CurrentProjectPath().Set("");
}

} // namespace
