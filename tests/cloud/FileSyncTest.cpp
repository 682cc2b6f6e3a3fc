// Layer files kept up to date from a remote folder's catalogue, against the
// loopback test server serving a folder the test fills.
#include "cloud/FileSync.h"
#include "formats/vector/VectorShpDbf.h"
#include "foundation/DateTime.h"
#include "foundation/HttpClient.h"
#include "foundation/TransferLists.h"
#include "foundation/Workers.h"
#include "support/LocalHttpServer.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "foundation/UiTasks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using TestFiles::ReadAll;
using TestFiles::WriteAll;

TEST(FileSyncCatalog, LinesReadByTheScanFormat)
{
    const struct {
        const char* line;
        bool counts;
        const char* name;
        unsigned size;
        int year, month, day, hour, minute;
        double second;
    } cases[] = {
        {"roads.dbf\t2048\t2024-04-15 10:20:30", true, "roads.dbf", 2048, 2024, 4, 15, 10, 20, 30},
        {"roads.dbf 2048 2024.04.15", true, "roads.dbf", 2048, 2024, 4, 15, 0, 0, 0},
        {"  data/roads.dbf 10 24-04-15 1:2:3.5\r", true, "data/roads.dbf", 10, 2024, 4, 15, 1, 2, 3.5},
        {"old.shp 1 99-1-2", true, "old.shp", 1, 1999, 1, 2, 0, 0, 0},
        {"roads.dbf 2048 2024-04", false, "", 0, 0, 0, 0, 0, 0, 0},
        {"roads.dbf -5 2024-04-15", false, "", 0, 0, 0, 0, 0, 0, 0},
        {"roads.dbf 99999999999 2024-04-15", false, "", 0, 0, 0, 0, 0, 0, 0},
        {"roads.dbf", false, "", 0, 0, 0, 0, 0, 0, 0},
        {"", false, "", 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        FileSync::CatalogLine line;
        EXPECT_EQ(FileSync::ReadCatalogLine(c.line, int(std::strlen(c.line)), line), c.counts) << c.line;
        if (!c.counts)
            continue;
        EXPECT_STREQ(line.name.GetText(), c.name);
        EXPECT_EQ(line.size, c.size);
        EXPECT_EQ(line.year, c.year);
        EXPECT_EQ(line.month, c.month);
        EXPECT_EQ(line.day, c.day);
        EXPECT_EQ(line.hour, c.hour);
        EXPECT_EQ(line.minute, c.minute);
        EXPECT_DOUBLE_EQ(line.second, c.second);
    }
    const std::string longName(600, 'n');
    FileSync::CatalogLine line;
    EXPECT_FALSE(FileSync::ReadCatalogLine((longName + " 1 2024-01-01").c_str(), 613, line));
    EXPECT_FALSE(FileSync::ReadCatalogLine("a\0b 1 2024-01-01", 16, line));
}

class FileSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("RAVOLIN_TEST_FILES", remote.Path().c_str(), 1);
        server = std::make_unique<TestSupport::LocalHttpServer>();
        unsetenv("RAVOLIN_TEST_FILES");
        ASSERT_TRUE(server->Running());
        SetNetworkCheck([] { return true; });
        FileSyncItems().Clear();
        WriteAll(local.Slash() + "roads.shp", "old shapes");
        layer.Source.SetText((local.Slash() + "roads.shp").c_str());
        layer.Name.SetText("Roads");
        layer.RemoteFolderLink.SetText(server->Url("/files/").c_str());
        layers.Add(&layer);
        layers.Add(&unlinked);
    }
    void TearDown() override
    {
        FileSyncItems().Clear();
        FileSyncBusy() = false;
        SetNetworkCheck(nullptr);
    }
    void Publish(const std::string& name, const std::string& bytes) { WriteAll(remote.Slash() + name, bytes); }

    TestSupport::TempFolder remote, local;
    std::unique_ptr<TestSupport::LocalHttpServer> server;
    VectorShpDbf layer, unlinked;
    Array<Layer*> layers;
};

TEST_F(FileSyncTest, NewerFilesOfTheLayerAreOfferedAndTheTickedOnesReplaceTheirCopies)
{
    fs::create_directories(remote.Path() / "data");
    Publish("roads.shp", "new shapes");
    Publish("roads.dbf", "new table");
    Publish("ROADS.SHX", "new index");
    Publish("data/roads.prj", "new projection");
    Publish("rivers.shp", "other layer");
    Publish("catalog.txt",
        "roads.shp 10 2099-01-01 10:00:00\n"
        "roads.dbf\t9\t2099-01-01\t10:00:01\r\n"
        "ROADS.SHX 9 2099-01-01 10:00:02\n"
        "data/roads.prj 14 2099-01-01 10:00:03\n"
        "roads.cpg 5 2001-01-01 00:00:00\n"
        "rivers.shp 11 2099-01-01 10:00:00\n"
        "broken line\n"
        "roads.qix 5 2099-01-01 00:00:00\n");
    ASSERT_TRUE(FileSync::CollectRefreshableFiles(layers));
    ASSERT_EQ(FileSyncItems().GetCount(), 4);
    const char* labels[] = {"Roads (.shp)", "Roads (.dbf)", "Roads (.SHX)", "Roads (.prj)"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(FileSyncItems()[i].text4.GetText(), labels[i]);
        EXPECT_STREQ(FileSyncItems()[i].folder.GetText(), local.Slash().c_str());
        EXPECT_EQ(FileSyncItems()[i].receivedBytes.load(), -1);
        EXPECT_FALSE(FileSyncItems()[i].selected.load());
    }
    EXPECT_STREQ(FileSyncItems()[3].fileName.GetText(), "roads.prj");
    EXPECT_EQ(FileSyncItems()[3].url.GetText(), server->Url("/files/") + "data/roads.prj");
    EXPECT_EQ(FileSyncItems()[1].number, 9);

    // Nothing ticked: said so, no request.
    {
        RecordingCore core;
        FileSync::RefreshSelectedFiles();
        EXPECT_EQ(NewestLog().first, "No file is selected!");
        EXPECT_EQ(core.Count("PostRequest"), 0);
    }
    FileSyncItems()[0].selected = 1;
    FileSyncItems()[3].selected = 1;
    RecordingCore core;
    ASSERT_TRUE(FileSync::StartRefresh());
    // A second press meanwhile starts nothing more.
    EXPECT_TRUE(FileSync::StartRefresh());
    Workers::JoinAll();
    // Until the interface thread has its task the list is the worker's.
    EXPECT_TRUE(FileSyncBusy().load());
    EXPECT_FALSE(FileSync::CollectRefreshableFiles(layers));
    RunUiTasks();
    EXPECT_EQ(ReadAll(local.Slash() + "roads.shp"), "new shapes");
    EXPECT_EQ(ReadAll(local.Slash() + "roads.prj"), "new projection");
    EXPECT_FALSE(fs::exists(local.Path() / "roads.dbf"));
    EXPECT_EQ(FileSyncItems()[0].receivedBytes.load(), 10);
    EXPECT_FALSE(FileSyncItems()[0].selected.load());
    std::vector<std::string> asked;
    for (const std::string& c : core.Calls())
        if (c.rfind("RequestRedraw", 0) != 0)
            asked.push_back(c);
    EXPECT_EQ(asked, (std::vector<std::string> {"PostRequest 15 2", "PostRequest 1 2", "ScheduleRedraw"}));
    EXPECT_FALSE(FileSyncBusy().load());
    // The two fetched are here now, though the catalogue's times are still
    // ahead of their files'; the other two are still offered.
    ASSERT_TRUE(FileSync::CollectRefreshableFiles(layers));
    ASSERT_EQ(FileSyncItems().GetCount(), 2);
    EXPECT_STREQ(FileSyncItems()[0].text4.GetText(), "Roads (.dbf)");
    EXPECT_STREQ(FileSyncItems()[1].text4.GetText(), "Roads (.SHX)");
}

// The catalogue's clock an hour ahead of the device's: a file fetched once
// is not offered again while its catalogue line gives the same size and
// time; a line that changes, or a fetched file that is gone, offers it.
TEST_F(FileSyncTest, AFetchedFileIsOfferedAgainOnlyWhenItsCatalogueLineChanges)
{
    auto line = [](const char* name, int size, int aheadSeconds) {
        const std::time_t at = std::time(nullptr) + aheadSeconds;
        std::tm local {};
        localtime_r(&at, &local);
        char text[96];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        return std::string(name) + " " + std::to_string(size) + " " + text + "\n";
    };
    const std::string shp = line("roads.shp", 10, 3600), dbf = line("roads.dbf", 9, 3600);
    Publish("roads.shp", "new shapes");
    Publish("roads.dbf", "new table");
    Publish("catalog.txt", shp + dbf);
    auto offered = [&] {
        std::string names;
        EXPECT_TRUE(FileSync::CollectRefreshableFiles(layers));
        for (int i = 0; i < FileSyncItems().GetCount(); ++i)
            names += std::string(i ? " " : "") + FileSyncItems()[i].fileName.GetText();
        return names;
    };
    auto fetch = [&](const char* name) {
        for (int i = 0; i < FileSyncItems().GetCount(); ++i)
            FileSyncItems()[i].selected = std::strcmp(FileSyncItems()[i].fileName.GetText(), name) == 0;
        RecordingCore core;
        FileSync::RefreshSelectedFiles();
    };
    ASSERT_EQ(offered(), "roads.shp roads.dbf");
    fetch("roads.shp");
    EXPECT_EQ(ReadAll(local.Slash() + "roads.shp"), "new shapes");
    EXPECT_EQ(offered(), "roads.dbf");
    // A second file's note keeps the first's.
    fetch("roads.dbf");
    EXPECT_EQ(offered(), "");
    struct Case {
        std::string shpLine;
        const char* offered;
    } cases[] = {
        {shp, ""},
        {line("roads.shp", 11, 3600), "roads.shp"},
        {line("roads.shp", 10, 3660), "roads.shp"},
        // Older than the device's clock, yet another file than the fetched one.
        {line("roads.shp", 10, -3600), "roads.shp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shpLine);
        Publish("catalog.txt", c.shpLine + dbf);
        EXPECT_EQ(offered(), c.offered);
    }
    // A damaged note line offers its file again and is said with its line.
    Publish("catalog.txt", shp + dbf);
    const std::string note = local.Slash() + ".filesync-fetched";
    const std::string kept = ReadAll(note);
    ASSERT_EQ(kept.rfind("roads.shp\t", 0), 0u) << kept;
    WriteAll(note, "roads.shp\tten\t1\turl\n" + kept.substr(kept.find('\n') + 1));
    EXPECT_EQ(offered(), "roads.shp");
    EXPECT_NE(NewestLog().second.find(note + ", line 1"), std::string::npos) << NewestLog().second;
    WriteAll(note, kept);
    fs::remove(local.Path() / "roads.dbf");
    EXPECT_EQ(offered(), "roads.dbf");
}

// A file is found by its exact name first; one that differs in letter case
// alone is taken only as the one candidate, and then replaces the layer's
// own file, so that it is not saved beside it and offered for ever.
TEST_F(FileSyncTest, TheLayersFileIsMatchedByItsExactNameFirst)
{
    Publish("roads.shp", "exact");
    Publish("ROADS.SHP", "upper");
    Publish("Roads.shp", "title");
    struct Case {
        const char* catalogue;
        const char* url; // of the one item offered; "" for none
    } cases[] = {
        {"ROADS.SHP 5 2099-01-01\n", "ROADS.SHP"},
        {"ROADS.SHP 5 2099-01-01\nroads.shp 5 2099-01-01\n", "roads.shp"},
        {"roads.shp 5 2099-01-01\nROADS.SHP 5 2099-01-01\n", "roads.shp"},
        {"Roads.shp 5 2099-01-01\nROADS.SHP 5 2099-01-01\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.catalogue);
        Publish("catalog.txt", c.catalogue);
        ASSERT_TRUE(FileSync::CollectRefreshableFiles(layers));
        ASSERT_EQ(FileSyncItems().GetCount(), *c.url ? 1 : 0);
        if (!*c.url)
            continue;
        EXPECT_EQ(FileSyncItems()[0].url.GetText(), server->Url("/files/") + c.url);
        EXPECT_STREQ(FileSyncItems()[0].fileName.GetText(), "roads.shp");
    }
    // Taken by letter case alone, it replaces the layer's file and is not
    // offered again.
    Publish("catalog.txt", "ROADS.SHP 5 2099-01-01\n");
    ASSERT_TRUE(FileSync::CollectRefreshableFiles(layers));
    ASSERT_EQ(FileSyncItems().GetCount(), 1);
    FileSyncItems()[0].selected = 1;
    {
        RecordingCore core;
        FileSync::RefreshSelectedFiles();
    }
    EXPECT_EQ(ReadAll(local.Slash() + "roads.shp"), "upper");
    EXPECT_FALSE(fs::exists(local.Path() / "ROADS.SHP"));
    fs::last_write_time(local.Path() / "roads.shp",
        fs::file_time_type::clock::now() + std::chrono::hours(24 * 365 * 200));
    ASSERT_TRUE(FileSync::CollectRefreshableFiles(layers));
    EXPECT_EQ(FileSyncItems().GetCount(), 0);
}

TEST_F(FileSyncTest, AFailedDownloadStillReloadsWhatWasReplacedAndKeepsTheRest)
{
    Publish("roads.shp", "new shapes");
    Publish("catalog.txt", "roads.shp 10 2099-01-01\nroads.dbf 9 2099-01-01\nroads.shx 9 2099-01-01\n");
    WriteAll(local.Slash() + "roads.dbf", "old table");
    ASSERT_TRUE(FileSync::CollectRefreshableFiles(layers));
    ASSERT_EQ(FileSyncItems().GetCount(), 3);
    for (int i = 0; i < 3; ++i)
        FileSyncItems()[i].selected = 1;
    RecordingCore core;
    FileSync::RefreshSelectedFiles();
    EXPECT_EQ(ReadAll(local.Slash() + "roads.shp"), "new shapes");
    // The missing one stays as it was, and nothing after it is fetched.
    EXPECT_EQ(ReadAll(local.Slash() + "roads.dbf"), "old table");
    EXPECT_EQ(FileSyncItems()[2].receivedBytes.load(), -1);
    EXPECT_EQ(core.Count("PostRequest 15"), 1);
    EXPECT_EQ(core.Count("PostRequest 1"), 1);
    EXPECT_EQ(NewestLog().first, "Synchronization is not successful!");
}

TEST_F(FileSyncTest, CollectionStopsForARunningRefreshAMissingCatalogueOrAnEmptySource)
{
    FileSyncBusy() = true;
    EXPECT_FALSE(FileSync::CollectRefreshableFiles(layers));
    FileSyncBusy() = false;
    // No catalogue on the site.
    EXPECT_FALSE(FileSync::CollectRefreshableFiles(layers));
    // A missing local file is older than anything; equal times are not newer.
    Publish("catalog.txt", "roads.shp 10 2099-01-01\n");
    fs::remove(local.Path() / "roads.shp");
    ASSERT_TRUE(FileSync::CollectRefreshableFiles(layers));
    EXPECT_EQ(FileSyncItems().GetCount(), 1);
    WriteAll(local.Slash() + "roads.shp", "x");
    fs::last_write_time(local.Path() / "roads.shp",
        fs::file_time_type::clock::now() + std::chrono::hours(24 * 365 * 200));
    ASSERT_TRUE(FileSync::CollectRefreshableFiles(layers));
    EXPECT_EQ(FileSyncItems().GetCount(), 0);
    // Catalogues of NUL bytes and broken numbers offer nothing and break nothing.
    Publish("catalog.txt", std::string("roads.shp 10 2099\0-01-01\n", 25));
    EXPECT_TRUE(FileSync::CollectRefreshableFiles(layers));
    EXPECT_EQ(FileSyncItems().GetCount(), 0);
    layer.Source.SetText("");
    EXPECT_FALSE(FileSync::CollectRefreshableFiles(layers));
}

} // namespace
