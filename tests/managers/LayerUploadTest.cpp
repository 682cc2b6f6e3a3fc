// Uploads of the selected layers: one job per layer on the transfer list,
// each sent exactly once by whichever worker claims it, and a progress
// entry per layer that animates while the drive works and ends "Ready" or
// "Error" by the drive's answer.
#include "managers/LayerManager.h"

#include "foundation/LogWriter.h"
#include "foundation/Workers.h"
#include "formats/vector/VectorShpDbf.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/Map.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "ui/controls/UiState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Answers each local file with its scripted result (Complete by default); a file
// named slow waits until the test opens the gate.
class RecordingDriveClient : public DriveClient {
public:
    PackResult UploadFilePack(
        int kind, const char* localPath, const char* driveFolder, const char* authText) override
    {
        std::unique_lock<std::mutex> hold(lock);
        const std::string local = localPath ? localPath : "";
        calls.push_back(std::to_string(kind) + " " + local + " -> " + (driveFolder ? driveFolder : "") + " "
            + (authText ? authText : ""));
        if (local == slow) {
            slowStarted = true;
            changed.notify_all();
            changed.wait_for(hold, std::chrono::seconds(30), [this] { return gateOpen; });
        }
        auto found = results.find(local);
        return found == results.end() ? PackResult::Complete : found->second;
    }
    bool IsNetworkAvailable() override { return true; }
    int CallsOf(const std::string& local)
    {
        std::lock_guard<std::mutex> hold(lock);
        int n = 0;
        for (const std::string& call : calls)
            n += call.find(" " + local + " ") != std::string::npos;
        return n;
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> calls;
    std::map<std::string, PackResult> results;
    std::string slow;
    bool slowStarted = false;
    bool gateOpen = false;
};

// Polls cond for at most the bound; the workers post nothing we could wait on.
template <class Cond>
bool WaitFor(Cond cond, int seconds = 30)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct JobView {
    std::string title;
    int state = 0;
    int64_t position = 0;
    bool done = false;
    int icon = 0;
};

// The progress entries shown, the newest by title: a finished entry has
// left its job's slot but stays in the progress list.
class ShownEntries : public LogBaseDisplay {
public:
    bool Show(LogBaseEntry* entry) override
    {
        if (auto* progress = dynamic_cast<ProgressEntry*>(entry)) {
            std::lock_guard<std::mutex> hold(lock);
            byTitle[progress->title.GetText() ? progress->title.GetText() : ""] = progress;
        }
        return true;
    }
    const ProgressEntry* Find(const std::string& title)
    {
        std::lock_guard<std::mutex> hold(lock);
        auto it = byTitle.find(title);
        return it == byTitle.end() ? nullptr : it->second;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock);
        byTitle.clear();
    }

private:
    std::mutex lock;
    std::map<std::string, const ProgressEntry*> byTitle;
};

ShownEntries& Shown()
{
    static ShownEntries shown;
    return shown;
}

std::vector<JobView> Jobs()
{
    std::lock_guard<std::mutex> hold(SelectedFileLock());
    std::vector<JobView> out;
    for (const SelectedFile& job : SelectedFileList()) {
        JobView view;
        view.title = job.fileName.GetText() ? job.fileName.GetText() : "";
        view.state = job.state;
        const ProgressEntry* entry = job.progress && *job.progress ? *job.progress : Shown().Find(view.title);
        if (entry) {
            view.position = entry->current.load();
            view.done = entry->done.load();
            view.icon = entry->icon;
        }
        // Finished means let go as well: no slot keeps reaching a done entry.
        if (view.done && job.progress && *job.progress)
            view.done = false;
        out.push_back(view);
    }
    return out;
}

bool AllDone()
{
    for (const JobView& job : Jobs())
        if (job.state != 5 || !job.done)
            return false;
    return true;
}

class LayerUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearEditLayers();
        {
            std::lock_guard<std::mutex> hold(SelectedFileLock());
            SelectedFileList().Clear();
        }
        Shown().Clear();
        SetLogDisplays(nullptr, &Shown());
        savedPauses = UploadWorkerPauses();
        UploadWorkerPauses() = {0, 0, 5};
        SetDriveClient(&client);
        folder = TestFiles::TempFolder("managers", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        host = new Panel;
        root.Add(host, 0, "LeftPanel", 100);
        root.width = 400;
        root.height = 800;
        LayerManagerShell().layerPanel = host;
        ASSERT_TRUE(manager.Open(host));
    }
    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> hold(client.lock);
            client.gateOpen = true;
        }
        client.changed.notify_all();
        // Every worker ends with its redraw request.
        EXPECT_TRUE(WaitFor([&] { return core.Count("ScheduleRedraw") >= workers; }));
        EXPECT_TRUE(WaitFor(AllDone));
        // The animations read the pauses until they end.
        Workers::JoinAll();
        SetDriveClient(nullptr);
        SetLogDisplays(nullptr, nullptr);
        UploadWorkerPauses() = savedPauses;
        {
            std::lock_guard<std::mutex> hold(SelectedFileLock());
            SelectedFileList().Clear();
        }
        root.DeleteChildren();
        LayerManagerShell().layerPanel = nullptr;
        ClearEditLayers();
        fs::remove_all(folder);
    }
    VectorShpDbf* AddLayer(const std::string& name, LayerGroup* group = nullptr)
    {
        auto* layer = new VectorShpDbf();
        (group ? static_cast<LayerGroup*>(group) : &map)->Append(layer);
        layer->Name.SetText(name.c_str());
        layer->Source.SetText((folder + name + ".shp").c_str());
        return layer;
    }
    void Select(std::initializer_list<Layer*> layers)
    {
        for (Layer* layer : layers)
            layer->marked = true;
        ASSERT_TRUE(manager.BuildLayerList(false, false));
    }
    bool Queue()
    {
        ++workers;
        return manager.QueueUploads("folder-id", "token", 5);
    }

    RecordingCore core;
    RecordingDriveClient client;
    Map map;
    LayerManager manager {&map, nullptr};
    Panel root;
    Panel* host = nullptr;
    std::string folder;
    UploadPauses savedPauses;
    int workers = 0;
};

TEST_F(LayerUploadTest, EachSelectedLayerGetsOneJobEndingReadyOrError)
{
    VectorShpDbf* a = AddLayer("A");
    VectorShpDbf* b = AddLayer("B");
    VectorShpDbf* c = AddLayer("C");
    auto* group = new LayerGroup;
    group->Name.SetText("G");
    map.Append(group);
    AddLayer("Inner", group);
    client.results[folder + "B.shp"] = PackResult::MemberMissing;
    client.results[folder + "C.shp"] = PackResult::Failed;
    Select({a, b, c, group});
    // Refused while a download runs; no folder: nothing queued.
    DownloadBusy() = 1;
    EXPECT_FALSE(manager.OpenUpload());
    DownloadBusy() = 0;
    EXPECT_EQ(host->FindByName("FileSelectorPanel"), nullptr);
    EXPECT_FALSE(manager.QueueUploads("", "token", 5));
    EXPECT_TRUE(Jobs().empty());
    ASSERT_TRUE(Queue());
    EXPECT_FALSE(a->marked || b->marked || c->marked);
    ASSERT_TRUE(WaitFor([] { return Jobs().size() == 3 && AllDone(); }));
    const std::vector<JobView> jobs = Jobs();
    const struct {
        const char* title;
        int64_t position; // -20 shows "Ready", -10 "Error"
    } expected[] = {{"A", -20}, {"B", -10}, {"C", -10}};
    for (size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_EQ(jobs[i].title, expected[i].title);
        EXPECT_EQ(jobs[i].position, expected[i].position) << jobs[i].title;
        EXPECT_EQ(jobs[i].icon, 105);
    }
    EXPECT_EQ(client.CallsOf(folder + "A.shp"), 1);
    std::lock_guard<std::mutex> hold(client.lock);
    ASSERT_EQ(client.calls.size(), 3u);
    EXPECT_EQ(client.calls[0], "5 " + folder + "A.shp -> folder-id token");
}

TEST_F(LayerUploadTest, QuickConfirmationsSendEachJobOnceWhileTheEntryAnimates)
{
    VectorShpDbf* a = AddLayer("A");
    VectorShpDbf* b = AddLayer("B");
    client.slow = folder + "A.shp";
    Select({a});
    ASSERT_TRUE(Queue());
    {
        std::unique_lock<std::mutex> hold(client.lock);
        ASSERT_TRUE(client.changed.wait_for(hold, std::chrono::seconds(30), [&] { return client.slowStarted; }));
    }
    // A second confirmation while the first worker waits on the drive.
    Select({b});
    ASSERT_TRUE(Queue());
    ASSERT_TRUE(WaitFor([] {
        const auto jobs = Jobs();
        return jobs.size() == 2 && jobs[1].state == 5;
    }));
    // The slow job's entry moves on meanwhile, never past its total.
    ASSERT_TRUE(WaitFor([] {
        const auto jobs = Jobs();
        return jobs[0].position >= 10 && jobs[0].position <= 100;
    }));
    EXPECT_EQ(Jobs()[0].state, 4);
    {
        std::lock_guard<std::mutex> hold(client.lock);
        client.gateOpen = true;
    }
    client.changed.notify_all();
    ASSERT_TRUE(WaitFor(AllDone));
    EXPECT_EQ(Jobs()[0].position, -20);
    EXPECT_EQ(client.CallsOf(folder + "A.shp"), 1);
    EXPECT_EQ(client.CallsOf(folder + "B.shp"), 1);
}

} // namespace
