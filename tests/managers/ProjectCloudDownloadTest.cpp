// The Import page's cloud list and the download of a cloud project into a
// new folder of the working folder, against the fake cloud service: hostile
// names and failures at every step leave the previous project open and
// nothing else on the disk changed.
#include "cloud/CloudFixture.h"

#include "foundation/DateTime.h"

#include "managers/ProjectCloud.h"
#include "support/NewestLog.h"
#include "ui/controls/UiState.h"
#include "foundation/Workers.h"
#include "foundation/UiTasks.h"
#include "ui/files/FileSelector.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace CloudDownloadTest {

using CloudTest::Quoted;
using CloudTest::ReadAll;
namespace fs = std::filesystem;

class CloudDownloadFixture : public CloudTest::CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        VectorShpDbf::Register();
        work = folder.Slash() + "work/";
        SetWork(work);
        // The previous project: open before every download.
        previous = work + "Prev/Prev.rvp";
        fs::create_directories(work + "Prev");
        Map prev;
        prev.Name.SetText("Prev");
        prev.East.SetReal(100);
        ASSERT_TRUE(prev.SaveProject(previous.c_str(), 0));
        OpenPrevious();
        manager = std::make_unique<ProjectManager>(map.get(), nullptr);
        ReleaseBusyFlag();
        DownloadBusy() = 0;
    }
    void TearDown() override
    {
        Workers::JoinAll();
        RunUiTasks();
        manager.reset();
        CurrentProjectPath().Set("");
        CloudProjectOpen() = false;
        SetWork("");
        CloudFixture::TearDown();
    }
    static void SetWork(const std::string& path)
    {
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        SettingsData::Get().app.workDir.SetText(path.c_str());
    }
    void OpenPrevious()
    {
        map->Erase("Prev");
        ASSERT_TRUE(map->LoadProject(previous.c_str(), nullptr, nullptr, 0));
        CurrentProjectPath().Set(previous.c_str());
    }

    // A cloud project "C1" of two point layers (L1, L2) with records; its
    // text as a saved project gives it, then the code list when given.
    void Serve(const std::string& name, const std::string& cdtFile = "", const std::string& codes = "",
        int records = 3)
    {
        const std::string source = folder.Slash() + "src/";
        fs::create_directories(source);
        Map made;
        made.ID.SetText("C1");
        made.Name.SetText(name.c_str());
        made.East.SetReal(640000);
        made.North.SetReal(5200000);
        made.Scale.SetReal(2500);
        MakeLayer("src/trees.shp", "L1", &made).Save();
        MakeLayer("src/wells.shp", "L2", &made).Save();
        const std::string path = source + "C1.rvp";
        CurrentProjectPath().Set(path.c_str());
        ASSERT_TRUE(made.SaveProject(path.c_str(), 0));
        CurrentProjectPath().Set(previous.c_str());
        std::string text = ReadAll(path);
        const size_t cdt = text.find("CdtFile=");
        if (cdt != std::string::npos && !cdtFile.empty())
            text.insert(cdt + 8, cdtFile);
        if (!codes.empty())
            text += "Begin Cdt\n" + codes;
        fs::remove_all(source);
        Control("/control/project_put", "{\"id\":\"C1\",\"name\":" + Quoted(name) + ",\"owner\":\"anna\",\"text\":"
            + Quoted(text) + "}");
        for (const char* layer : {"L1", "L2"}) {
            std::string json = std::string("{\"project\":\"C1\",\"layer\":\"") + layer
                + "\",\"fields\":\"Name,Number\",\"records\":[";
            for (int k = 0; k < records; ++k)
                json += std::string(k ? "," : "") + "{\"id\":\"" + layer + "R" + std::to_string(k)
                    + "\",\"action\":\"I\",\"values\":\"[\\\"oak\\\"," + std::to_string(k)
                    + "]\",\"geometry\":\"point:[" + std::to_string(k) + ",1]\"}";
            Control("/control/put", json + "]}");
        }
    }

    ProjectManager::CloudProjectContent* Row(const std::string& name)
    {
        CloudProjectInfo entry;
        entry.id.Set("C1");
        entry.name.Set(name.c_str());
        auto* row = new ProjectManager::CloudProjectContent(*manager, entry, String());
        root.Add(row, 77, nullptr, 1);
        return row;
    }
    // Runs the interface's tasks until the worker cleared the flag.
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
        FAIL() << "the download worker did not finish";
    }
    // Every path below the test folder with its size, the capture of the
    // fake's bodies apart.
    std::string Disk()
    {
        return CloudTest::RunOutput("cd '" + folder.Slash() + "' && find . -path ./bodies.json -prune -o -printf '%p %s\\n' | sort");
    }
    std::string DiskOutside(const std::string& inside)
    {
        std::string out;
        const std::string all = Disk();
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find('\n', start);
            const std::string line = all.substr(start, end - start + 1);
            if (line.rfind(inside, 0) != 0)
                out += line;
            start = end == std::string::npos ? all.size() : end + 1;
        }
        return out;
    }
    void ExpectPreviousOpen()
    {
        EXPECT_STREQ(map->Name.GetText(), "Prev");
        EXPECT_EQ(map->East.GetReal(), 100);
        EXPECT_STREQ(CurrentProjectPath().GetText(), previous.c_str());
        EXPECT_FALSE(BusyFlagHeld());
        EXPECT_FALSE(CloudProjectOpen());
    }

    std::string work, previous;
    std::unique_ptr<ProjectManager> manager;
    Panel root;
};

TEST_F(CloudDownloadFixture, TheListShowsEachServedProjectOrSaysThereAreNone)
{
    const int order = DateOrder();
    const char separator = DateSeparator();
    SetDateOrder(0);
    SetDateSeparator('-');
    Panel* empty = manager->BuildCloudProjectPanel();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("No cloud projects!"),
        std::string("Available cloud project can not be found")));
    auto* list = dynamic_cast<Panel*>(empty->FindByName("CloudProjListPanel"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->firstChild, nullptr);
    delete empty;

    Control("/control/project_put", "{\"id\":\"A\",\"name\":\"North\",\"owner\":\"bert\",\"text\":\"x\"}");
    Control("/control/project_put", "{\"id\":\"B\",\"name\":\"../x\",\"owner\":\"anna\",\"text\":\"x\"}");
    Panel* panel = manager->BuildCloudProjectPanel();
    list = dynamic_cast<Panel*>(panel->FindByName("CloudProjListPanel"));
    std::vector<std::string> shown;
    for (::Control* c = list->firstChild; c; c = c->next) {
        auto* row = dynamic_cast<ProjectManager::CloudProjectContent*>(c);
        ASSERT_NE(row, nullptr);
        row->Draw(nullptr);
        shown.push_back(std::string(row->name.GetText()) + " | " + row->detailText.GetText() + " | "
            + row->Entry().id.GetText());
    }
    const std::vector<std::string> expected = {"North | 2030-01-01 00:00:01 - bert | A",
        "../x | 2030-01-01 00:00:02 - anna | B"};
    EXPECT_EQ(shown, expected);
    delete panel;
    SetDateOrder(order);
    SetDateSeparator(separator);
}

TEST_F(CloudDownloadFixture, ARowIsRefusedBeforeAnythingIsEmptiedOrWritten)
{
    fs::create_directories(work + "Taken");
    struct Case {
        const char* what;
        const char* name;
        bool driveDownload, busy;
        const char* title;
    } cases[] = {
        {"a drive download runs", "Forest", true, false, "Cannot start process"},
        {"the folder exists", "Taken", false, false, "Folder is exists!"},
        {"another job holds the flag", "Forest", false, true, "Cannot start process"},
        {"a name that climbs out", "../x", false, false, "Import failed!"},
        {"an absolute name", "/etc", false, false, "Import failed!"},
        {"an empty name", "", false, false, "Import failed!"},
        {"a dot", "..", false, false, "Import failed!"},
    };
    Serve("Forest");
    const std::string before = Disk();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core->Clear();
        DownloadBusy() = c.driveDownload ? 1 : 0;
        c.busy ? void(TakeBusyFlag()) : ReleaseBusyFlag();
        EXPECT_FALSE(Row(c.name)->Click(0, 0));
        EXPECT_EQ(NewestLog().first, c.title);
        EXPECT_EQ(BusyFlagHeld(), c.busy);
        ReleaseBusyFlag();
        EXPECT_STREQ(map->Name.GetText(), "Prev");
        EXPECT_EQ(Disk(), before);
    }
    EXPECT_EQ(NewestLog().second, "The cloud project's name cannot be a folder name.");
    DownloadBusy() = 0;
    Row("Taken")->Click(0, 0);
    EXPECT_EQ(NewestLog().second, work + "Taken/");
    EXPECT_EQ(CheckedBodies().size(), 0u);
}

TEST_F(CloudDownloadFixture, ARowDownloadsTheProjectItsCodeListAndRecordsAndOpensIt)
{
    // The code list's file name only, inside the new folder.
    Serve("Forest", "../../codes.cdt", "#Species\n1\tOak\n");
    const std::string outside = DiskOutside("./work/Forest");
    ASSERT_TRUE(Row("Forest")->Click(0, 0));
    WaitForTheWorker();

    const std::string file = work + "Forest/Forest.rvp";
    EXPECT_STREQ(CurrentProjectPath().GetText(), file.c_str());
    const std::string text = ReadAll(file);
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u); // a UTF-8 text file with CR LF
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    EXPECT_STREQ(map->Name.GetText(), "Forest");
    EXPECT_EQ(map->East.GetReal(), 640000);
    EXPECT_GT(map->LastRefreshTime.GetReal(), 0);
    EXPECT_TRUE(CloudProjectOpen());
    ASSERT_EQ(map->GetCount(), 2);
    for (Layer* layer : map->layers) {
        auto* vector = dynamic_cast<VectorShpDbf*>(layer);
        ASSERT_NE(vector, nullptr);
        EXPECT_EQ(Rows(*vector).size(), 3u) << layer->ID.GetText();
        EXPECT_EQ(vector->LastRefreshTime.GetReal(), map->LastRefreshTime.GetReal() + 0) << "stamps differ";
        EXPECT_EQ(fs::path(vector->Source.GetText()).parent_path().string(), work + "Forest");
    }
    // The saved layer files read back with their records.
    VectorShpDbf reread;
    reread.Source.SetText((work + "Forest/wells.shp").c_str());
    ASSERT_TRUE(reread.Load(nullptr));
    EXPECT_EQ(Rows(reread).size(), 3u);
    // Whatever the served path said, the list lies in the new folder only.
    const fs::path cdt(map->CdtFile.GetText());
    EXPECT_EQ(cdt.parent_path().string(), work + "Forest");
    EXPECT_EQ(ReadAll(cdt.string()), "\xEF\xBB\xBF#Species\r\n1\tOak\r\n");
    EXPECT_EQ(DiskOutside("./work/Forest"), outside);
    EXPECT_FALSE(fs::exists(std::string(DataRoot().GetText()) + cdt.filename().string()));
    EXPECT_EQ(core->Count("StartSyncProgress Downloading: Forest 1 77"), 1);
    EXPECT_EQ(core->Count("Invoke 5"), 1); // the previous project saved silently first
    EXPECT_EQ(core->Count("PostRequest 3 161"), 1);
    EXPECT_EQ(core->Count("PostRequest 8 6_2"), 1);
    EXPECT_EQ(core->Count("PostRequest 9 1_1_0"), 1);
    EXPECT_EQ(core->Count("MarkProjectFailed"), 0);
    EXPECT_EQ(NewestLog().first, "Import succeeded!");
    const std::vector<std::string> paths = CheckedBodies();
    EXPECT_EQ(paths, (std::vector<std::string> {"cloud/check_out", "cloud/check_out_data", "cloud/check_out_data"}));
}

TEST_F(CloudDownloadFixture, EveryFailedStepOpensThePreviousProjectAgainAndLeavesNoFolder)
{
    struct Case {
        const char* what;
        const char* path; // the request that fails
        const char* mode;
        int skip;
        const char* raw; // the reply for mode "raw"
    } cases[] = {
        {"the project refused", "cloud/check_out", "refuse", 0, nullptr},
        {"the project cut off", "cloud/check_out", "cut", 0, nullptr},
        {"the project reply is a proxy's page", "cloud/check_out", "html", 0, nullptr},
        {"an unreadable time stamp", "cloud/check_out", "raw", 0,
            "{\"success\":\"true\",\"timestamp\":\"soon\",\"project\":[\"Begin Project\\n\\tName=F\\nEnd Project\\n\"]}"},
        {"a project text that does not load", "cloud/check_out", "raw", 0,
            "{\"success\":\"true\",\"timestamp\":\"2030-01-01 00:00:05\",\"project\":[\"Begin VectorShp\\n\"]}"},
        {"the second layer's records refused", "cloud/check_out_data", "refuse", 1, nullptr},
        {"the first layer's records unreadable", "cloud/check_out_data", "raw", 0, "{\"success\":\"true\",\"records\":7}"},
    };
    Serve("Forest");
    const std::string before = Disk();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core->Clear();
        if (c.raw)
            Control("/control/fault", std::string("{\"path\":\"") + c.path + "\",\"mode\":\"raw\",\"skip\":" + std::to_string(c.skip)
                + ",\"count\":1,\"body\":" + Quoted(c.raw) + "}");
        else
            Fault(c.path, c.mode, c.skip);
        ASSERT_TRUE(Row("Forest")->Click(0, 0));
        WaitForTheWorker();
        ExpectPreviousOpen();
        EXPECT_EQ(Disk(), before);
        EXPECT_EQ(NewestLog(), std::make_pair(std::string("Import failed!"), std::string("Cloud project import failed.")));
        EXPECT_EQ(core->Count("PostRequest 3"), 0);
        EXPECT_EQ(core->Count("MarkProjectFailed"), 0);
        EXPECT_EQ(core->Count("PostRequest 8 6_2"), 1);
    }

    // The previous project gone from the disk as well: it is marked, so no
    // save writes the empty map under its name.
    fs::remove(previous);
    const std::string gone = Disk();
    core->Clear();
    Fault("cloud/check_out", "refuse");
    ASSERT_TRUE(Row("Forest")->Click(0, 0));
    WaitForTheWorker();
    EXPECT_EQ(core->Count("MarkProjectFailed " + previous), 1);
    EXPECT_EQ(map->GetCount(), 0);
    EXPECT_EQ(Disk(), gone);
}

TEST_F(CloudDownloadFixture, ARecordRequestThatFailsAsAWholeIsSkipped)
{
    Serve("Forest");
    Fault("cloud/check_out_data", "drop", 0);
    ASSERT_TRUE(Row("Forest")->Click(0, 0));
    WaitForTheWorker();
    EXPECT_EQ(NewestLog().first, "Import succeeded!");
    ASSERT_EQ(map->GetCount(), 2);
    auto* first = dynamic_cast<VectorShpDbf*>(map->layers[0]);
    auto* second = dynamic_cast<VectorShpDbf*>(map->layers[1]);
    EXPECT_EQ(Rows(*first).size() + Rows(*second).size(), 3u);
}

} // namespace CloudDownloadTest
