#include "foundation/Downloads.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/TransferLists.h"
#include "support/LocalHttpServer.h"
#include "support/RecordingCore.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

using TestSupport::LocalHttpServer;


bool Online()
{
    return true;
}
bool Offline()
{
    return false;
}

void Write(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Downloads : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("http_proxy");
        unsetenv("HTTP_PROXY");
        SetNetworkCheck(Online);
        ASSERT_TRUE(server.Running());
        folder = dir.Slash();
    }

    void TearDown() override
    {
        WaitForBackgroundDownloads();
        SetHttpDeadlineCap(0);
        SetNetworkCheck(nullptr);
        FileSyncItems().Clear();
        DriveTransferItems().Clear();
    }

    int Count(const std::string& path)
    {
        String response;
        HttpGet(server.Url("/count?path=" + path).c_str(), "", "", response, TransferLimits::kSmallText);
        return std::atoi(std::string(response.GetData(), response.GetCount()).c_str());
    }

    // The names in the download folder, to see that nothing else is left.
    std::set<std::string> Left() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.Path()))
            names.insert(e.path().filename().string());
        return names;
    }

    RecordingCore core;
    LocalHttpServer server;
    TestSupport::TempFolder dir;
    std::string folder;
};

TEST_F(Downloads, SynchronousDownloadStoresOnlyAWholeGoodAnswer)
{
    struct Case {
        const char* path;
        bool ok;
        const char* content; // of map.png afterwards
    } cases[] = {
        { "/text/tile", true, "tile" },
        { "/status/404", false, "old" },
        { "/status/500", false, "old" },
        { "/short", false, "old" },
        { "/empty", false, "old" }, // an empty answer is no file, as in the background
    };
    for (const Case& c : cases) {
        Write(dir.Path() / "map.png", "old");
        EXPECT_EQ(DownloadFile(server.Url(c.path).c_str(), "", "", folder.c_str(), "map.png", false,
                      TransferLimits::kTile),
            c.ok)
            << c.path;
        EXPECT_EQ(Read(dir.Path() / "map.png"), c.content) << c.path;
        EXPECT_EQ(Left(), std::set<std::string> { "map.png" }) << c.path;
    }

    // Only the file name's last part lands in the folder.
    EXPECT_TRUE(DownloadFile(server.Url("/text/deep").c_str(), "", "", folder.c_str(), "12/34/t.png", false,
        TransferLimits::kTile));
    EXPECT_EQ(Read(dir.Path() / "t.png"), "deep");

    SetNetworkCheck(Offline);
    EXPECT_FALSE(DownloadFile(
        server.Url("/text/x").c_str(), "", "", folder.c_str(), "offline.png", false, TransferLimits::kTile));
    EXPECT_FALSE(fs::exists(dir.Path() / "offline.png"));
}

TEST_F(Downloads, HostileAnswersLeaveNoFileWhateverTheDownload)
{
    // Every kind of download under a small limit and a short deadline.
    const TransferLimit limit { 1 << 20, 600000 };
    SetHttpDeadlineCap(1000);
    for (const char* path : { "/endless", "/bomb/8", "/lying/10000000000/10", "/drip" }) {
        Write(dir.Path() / "map.png", "old");
        // In the foreground and, at the same time, in the background.
        EXPECT_FALSE(DownloadFile(server.Url(path).c_str(), "", "", folder.c_str(), "bg.png", true, limit))
            << path;
        EXPECT_FALSE(DownloadFile(server.Url(path).c_str(), "", "", folder.c_str(), "map.png", false, limit))
            << path;
        WaitForBackgroundDownloads();
        EXPECT_EQ(Read(dir.Path() / "map.png"), "old") << path;
        EXPECT_EQ(Left(), std::set<std::string> { "map.png" }) << path;
    }
    SetHttpDeadlineCap(0);
    EXPECT_EQ(core.Count("ScheduleRedraw"), 0);
}

TEST_F(Downloads, NamesThatCouldLeaveTheFolderAreRefused)
{
    fs::create_directories(dir.Path() / "inner");
    std::string inner = folder + "inner/";
    Write(dir.Path() / "victim", "keep");
    for (const char* name : { "", ".", "..", "a/..", "..\\victim", "x\x01y", "tab\tname" }) {
        EXPECT_FALSE(DownloadFile(
            server.Url("/text/x").c_str(), "", "", inner.c_str(), name, false, TransferLimits::kTile))
            << name;
        EXPECT_FALSE(DownloadFile(
            server.Url("/text/x").c_str(), "", "", inner.c_str(), name, true, TransferLimits::kTile))
            << name;
    }
    WaitForBackgroundDownloads();
    EXPECT_TRUE(fs::is_empty(dir.Path() / "inner"));
    EXPECT_EQ(Read(dir.Path() / "victim"), "keep");
}

TEST_F(Downloads, BackgroundDownloadRunsOncePerDestinationAndReplacesTheFile)
{
    Write(dir.Path() / "layer.kml", "old");
    std::string url = server.Url("/gate?key=one");
    EXPECT_FALSE(DownloadFile(url.c_str(), "", "", folder.c_str(), "layer.kml", true, TransferLimits::kTile));
    EXPECT_TRUE(fs::exists(dir.Path() / "layer.kml.tmp"));
    EXPECT_FALSE(DownloadFile(url.c_str(), "", "", folder.c_str(), "layer.kml", true, TransferLimits::kTile));
    EXPECT_FALSE(
        DownloadFile(url.c_str(), "", "", folder.c_str(), "layer.kml", false, TransferLimits::kTile));

    String opened;
    ASSERT_TRUE(HttpGet(server.Url("/open?key=one").c_str(), "", "", opened, TransferLimits::kSmallText));
    WaitForBackgroundDownloads();
    EXPECT_EQ(Read(dir.Path() / "layer.kml"), "released");
    EXPECT_EQ(Left(), std::set<std::string> { "layer.kml" });
    EXPECT_EQ(Count("/gate"), 1);
    EXPECT_EQ(core.Count("ScheduleRedraw"), 1);
}

TEST_F(Downloads, FailedBackgroundDownloadLeavesNothingAndCanRunAgain)
{
    for (const char* path : { "/status/500", "/empty", "/short" }) {
        EXPECT_FALSE(DownloadFile(
            server.Url(path).c_str(), "", "", folder.c_str(), "f.json", true, TransferLimits::kTile));
        WaitForBackgroundDownloads();
        EXPECT_TRUE(Left().empty()) << path;
    }
    EXPECT_EQ(core.Count("ScheduleRedraw"), 0);

    // A marker nobody in this process is writing was left by an ended run.
    Write(dir.Path() / "f.json.tmp", "");
    EXPECT_FALSE(DownloadFile(
        server.Url("/text/fresh").c_str(), "", "", folder.c_str(), "f.json", true, TransferLimits::kTile));
    WaitForBackgroundDownloads();
    EXPECT_EQ(Read(dir.Path() / "f.json"), "fresh");
    EXPECT_EQ(Left(), std::set<std::string> { "f.json" });
    EXPECT_EQ(core.Count("ScheduleRedraw"), 1);
}

TEST_F(Downloads, PlantedTemporaryLinksAreNeitherFollowedNorBlocking)
{
    // A link under the temporary name points outside the folder: every
    // download removes it and writes its own file.
    TestSupport::TempFolder outside;
    const fs::path victim = outside.Path() / "victim";
    auto plant = [&](const std::string& name, bool dangling) {
        Write(victim, "keep");
        fs::remove(dir.Path() / (name + ".tmp"));
        fs::create_symlink(dangling ? outside.Path() / "nothing" : victim, dir.Path() / (name + ".tmp"));
    };
    for (bool dangling : { false, true }) {
        plant("map.png", dangling);
        EXPECT_TRUE(DownloadFile(server.Url("/text/tile").c_str(), "", "", folder.c_str(), "map.png", false,
            TransferLimits::kTile));
        EXPECT_EQ(Read(dir.Path() / "map.png"), "tile");

        plant("f.json", dangling);
        EXPECT_FALSE(DownloadFile(server.Url("/text/fresh").c_str(), "", "", folder.c_str(), "f.json", true,
            TransferLimits::kTile));
        WaitForBackgroundDownloads();
        EXPECT_EQ(Read(dir.Path() / "f.json"), "fresh");

        FileSyncItems().Clear();
        FileSyncItem* item = FileSyncItems().AddEmpty();
        item->folder.Set(folder.c_str());
        item->fileName.Set("photo.jpg");
        item->url.Set(server.Url("/text/picture").c_str());
        plant("photo.jpg", dangling);
        EXPECT_TRUE(RefreshFile(0));
        EXPECT_EQ(Read(dir.Path() / "photo.jpg"), "picture");

        DriveTransferItems().Clear();
        ProgressEntry* slot = nullptr;
        DriveTransferItems().AddEmpty()->progress = &slot;
        plant("doc.temp", dangling);
        EXPECT_TRUE(DownloadRemoteFileFromDrive(server.Url("/text/doc").c_str(), folder.c_str(), "doc.temp", 0));
        EXPECT_EQ(Read(dir.Path() / "doc.temp"), "doc");

        EXPECT_EQ(Read(victim), "keep");
        EXPECT_FALSE(fs::exists(outside.Path() / "nothing"));
        EXPECT_EQ(Left(), (std::set<std::string> { "map.png", "f.json", "photo.jpg", "doc.temp" }));
    }
}

TEST_F(Downloads, WaitingForBackgroundDownloadsWaitsForTheirThreads)
{
    auto threads = [] {
        int n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task"))
            ++n;
        return n;
    };
    const int before = threads();
    for (int round = 0; round < 5; ++round) {
        for (int k = 0; k < 4; ++k) {
            std::string name = "bg" + std::to_string(k) + ".txt";
            DownloadFile(server.Url("/text/bg").c_str(), "", "", folder.c_str(), name.c_str(), true,
                TransferLimits::kTile);
        }
        WaitForBackgroundDownloads();
        EXPECT_EQ(threads(), before) << "round " << round;
    }
    EXPECT_EQ(Read(dir.Path() / "bg3.txt"), "bg");
}

TEST_F(Downloads, RefreshFileCountsBytesAndClearsTheSelection)
{
    FileSyncItem* item = FileSyncItems().AddEmpty();
    ASSERT_NE(item, nullptr);
    item->folder.Set(folder.c_str());
    item->fileName.Set("photo.jpg");

    struct Case {
        const char* path;
        bool ok;
        const char* content;
        int counter;
        uint8_t selected;
    } cases[] = {
        { "/text/picture", true, "picture", 7, 0 },
        { "/empty", true, "", 0, 1 },
        { "/status/404", false, "old", 0, 1 },
        { "/short", false, "old", 0, 1 },
    };
    for (const Case& c : cases) {
        Write(dir.Path() / "photo.jpg", "old");
        item->url.Set(server.Url(c.path).c_str());
        item->receivedBytes = 0;
        item->selected = 1;
        const int kind3 = core.Count("RequestRedraw 3");
        EXPECT_EQ(RefreshFile(0), c.ok) << c.path;
        EXPECT_EQ(Read(dir.Path() / "photo.jpg"), c.content) << c.path;
        EXPECT_EQ(item->receivedBytes, c.counter) << c.path;
        EXPECT_EQ(item->selected, c.selected) << c.path;
        EXPECT_EQ(Left(), std::set<std::string> { "photo.jpg" }) << c.path;
        if (c.counter > 0 || !c.ok) {
            EXPECT_GE(core.Count("RequestRedraw 3") - kind3, 1) << c.path;
        }
    }
    EXPECT_GE(core.Count("RequestRedraw 2"), 1);

    // A temporary file that cannot be made leaves the counter alone.
    item->folder.Set((folder + "missing/").c_str());
    item->url.Set(server.Url("/text/x").c_str());
    item->receivedBytes = 5;
    EXPECT_FALSE(RefreshFile(0));
    EXPECT_EQ(item->receivedBytes, 5);

    // Names from a listing never pick their own folder.
    item->folder.Set(folder.c_str());
    item->fileName.Set("sub/photo.jpg");
    EXPECT_FALSE(RefreshFile(0));
    EXPECT_FALSE(RefreshFile(1));
    EXPECT_FALSE(RefreshFile(-1));
}

class CountingDisplay : public LogBaseDisplay {
public:
    bool Show(LogBaseEntry*) override
    {
        ++shown;
        return true;
    }
    std::atomic<int> shown { 0 };
};

TEST_F(Downloads, DriveDownloadAdvancesProgressAndNamesTheLocalFile)
{
    CountingDisplay display;
    SetLogDisplays(nullptr, &display);
    ProgressEntry* slot = nullptr;
    ASSERT_TRUE(ProgressEntry::Start(&slot, "Downloading", 1000000, 0, 0, false));
    ProgressEntry* entry = slot;
    DriveTransferItem* item = DriveTransferItems().AddEmpty();
    item->progress = &slot;
    std::string url = server.Url("/bytes/300000");

    display.shown = 0;
    EXPECT_TRUE(DownloadRemoteFileFromDrive(url.c_str(), folder.c_str(), "report.pdf.temp", 0));
    EXPECT_EQ(fs::file_size(dir.Path() / "report.pdf.temp"), 300000u);
    EXPECT_STREQ(item->localName.GetText(), "report.pdf");
    EXPECT_EQ(entry->current, 300000);
    EXPECT_GE(display.shown, 1);
    EXPECT_GE(core.Count("SendRedrawMessage"), display.shown.load()); // one redraw message per chunk
    EXPECT_GE(core.Count("RequestRedraw 3"), 1);

    // A percentage display starts over whenever it fills up.
    ProgressEntry* percent = nullptr;
    ASSERT_TRUE(ProgressEntry::Start(&percent, "Downloading", 0, 0, 1, false));
    slot = percent;
    EXPECT_TRUE(DownloadRemoteFileFromDrive(url.c_str(), folder.c_str(), "abcde", 0));
    EXPECT_EQ(percent->current, 0);
    EXPECT_STREQ(item->localName.GetText(), "");

    // No entry in the holder: the file still comes, the redraws still go out.
    slot = nullptr;
    const int messages = core.Count("SendRedrawMessage");
    EXPECT_TRUE(DownloadRemoteFileFromDrive(url.c_str(), folder.c_str(), "abc", 0));
    EXPECT_STREQ(item->localName.GetText(), "abc");
    EXPECT_GE(core.Count("SendRedrawMessage") - messages, 1);
    SetLogDisplays(nullptr, nullptr);

    // Failures keep the old file and leave nothing behind.
    Write(dir.Path() / "abc", "old");
    EXPECT_FALSE(DownloadRemoteFileFromDrive(server.Url("/status/404").c_str(), folder.c_str(), "abc", 0));
    EXPECT_FALSE(DownloadRemoteFileFromDrive(server.Url("/short").c_str(), folder.c_str(), "abc", 0));
    EXPECT_FALSE(DownloadRemoteFileFromDrive(url.c_str(), folder.c_str(), "x/abc", 0));
    EXPECT_FALSE(DownloadRemoteFileFromDrive(url.c_str(), folder.c_str(), "abc", 1));
    EXPECT_EQ(Read(dir.Path() / "abc"), "old");
    item->progress = nullptr;
    EXPECT_FALSE(DownloadRemoteFileFromDrive(url.c_str(), folder.c_str(), "new.bin", 0));
    EXPECT_EQ(Left(), (std::set<std::string> { "report.pdf.temp", "abcde", "abc" }));
}

} // namespace
