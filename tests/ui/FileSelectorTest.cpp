// The file selector on real temporary folder trees, and online drives
// through a fake drive client whose downloads come from a loopback server.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "foundation/AppGlobals.h"
#include "foundation/Downloads.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/Workers.h"
#include "support/LocalHttpServer.h"
#include "support/NewestLog.h"
#include "settings/SettingsData.h"
#include "support/RecordingCore.h"
#include "ui/controls/UiState.h"
#include "foundation/UiTasks.h"
#include "ui/files/FileSelector.h"
#include "ControlHarness.h"

namespace fs = std::filesystem;

namespace {

// Records what the selector hands over.
class RecordingSelector final : public FileSelector {
public:
    explicit RecordingSelector(Panel* host) : FileSelector(host) {}
    bool OpenFile() override
    {
        picked.clear();
        for (const FolderEntry& e : selection)
            picked.push_back(std::string(e.text3.GetText()) + e.sortName.GetText());
        ++opens;
        return openAnswer;
    }
    bool Change() override
    {
        ++changes;
        return true;
    }
    std::vector<std::string> picked;
    bool openAnswer = true;
    int opens = 0;
    int changes = 0;
};

void Touch(const fs::path& p, const std::string& body = "x")
{
    std::ofstream(p, std::ios::binary) << body;
}

// The names of the rows the list shows, in order.
std::vector<std::string> RowNames(const FileSelector& s)
{
    std::vector<std::string> out;
    for (Control* c = s.fileListPanel->firstChild; c; c = c->next)
        out.push_back(c->name.GetText());
    return out;
}

FileSelector::FileListItem* Row(const FileSelector& s, const std::string& name)
{
    for (Control* c = s.fileListPanel->firstChild; c; c = c->next)
        if (name == c->name.GetText())
            return dynamic_cast<FileSelector::FileListItem*>(c);
    return nullptr;
}

std::set<std::string> FindNames(const fs::path& folder, const char* type)
{
    std::set<std::string> names;
    std::string cmd = "find '" + folder.string() + "' -mindepth 1 -maxdepth 1 -xtype " + type
        + " ! -name '.*' -printf '%f\\n'";
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, f)) {
            std::string n(line);
            n.pop_back();
            names.insert(n);
        }
        pclose(f);
    }
    return names;
}

class FileSelectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedRoot = DataRoot().GetText();
        tree = fs::path(temp.Path()) / "tree";
        fs::create_directories(tree / "Mappa ő");
        fs::create_directories(tree / "data");
        fs::create_directories(tree / ".hidden");
        Touch(tree / "Árvíztűrő.shp");
        Touch(tree / "a.SHP", "12345");
        Touch(tree / "b.map");
        Touch(tree / "c.txt");
        Touch(tree / "noext");
        Touch(tree / "y.js");
        Touch(tree / "x.json");
        Touch(tree / "Mappa ő" / "inside.shp");
        fs::create_symlink(tree / "a.SHP", tree / "link.shp");
        fs::create_directory_symlink(tree / "data", tree / "datalink");
        SetDataRoot(temp.Slash().c_str());
        root.Add(&selector, 0, "Selector", 100);
    }
    void TearDown() override
    {
        SetDataRoot(savedRoot.c_str());
        RootLayout();
    }
    void RootLayout() { root.Layout(); }
    std::string Folder() const { return tree.string() + "/"; }

    TestSupport::TempFolder temp;
    fs::path tree;
    std::string savedRoot;
    HarnessRoot root {600, 800, 40};
    // Owned by root.
    RecordingSelector& selector = *new RecordingSelector(&root);
};

TEST_F(FileSelectorTest, ExtensionFilterMatchesWholeExtensions)
{
    struct Case {
        const char* name;
        const char* filter;
        bool listed;
    } cases[] = {
        {"a.SHP", ".map.shp", true},
        {"a.txt", ".map.shp", false},
        {"noext", ".map.shp", false},
        {"y.js", ".json", false},
        {"x.json", ".js", false},
        {"x.json", ".map.json", true},
        {"a.ma", ".map", false},
        {"anything", "", true},
        {"x.tar.gz", ".gz", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSelector::MatchesFilter(c.name, c.filter), c.listed) << c.name << " in " << c.filter;
}

TEST_F(FileSelectorTest, ListsAFolderAsFindSeesIt)
{
    ASSERT_TRUE(selector.SetUp("Open", nullptr, 1, Folder().c_str(), Folder().c_str(), nullptr, "", false, 0,
        false, false));
    std::set<std::string> folders = FindNames(tree, "d");
    std::set<std::string> files = FindNames(tree, "f");
    std::vector<std::string> rows = RowNames(selector);
    ASSERT_EQ(rows.size(), folders.size() + files.size());
    // Folders first, then files, each group sorted without regard to case.
    std::set<std::string> firstRows(rows.begin(), rows.begin() + long(folders.size()));
    EXPECT_EQ(firstRows, folders);
    std::set<std::string> lastRows(rows.begin() + long(folders.size()), rows.end());
    EXPECT_EQ(lastRows, files);
    EXPECT_EQ(rows[folders.size()], "a.SHP");
    EXPECT_EQ(Row(selector, "a.SHP")->detailText.GetText(), std::string("5 byte -  ").append(
        Row(selector, "a.SHP")->detailText.GetText() + 10));
    EXPECT_EQ(Row(selector, "Mappa ő")->id, 41);

    // A filter keeps folders and the files of its extensions only.
    selector.filterText.Set(".shp.js");
    ASSERT_EQ(selector.RefreshList(), 1);
    rows = RowNames(selector);
    std::vector<std::string> expected(folders.begin(), folders.end());
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    for (const char* n : {"a.SHP", "link.shp", "y.js", "Árvíztűrő.shp"})
        expected.push_back(n);
    EXPECT_EQ(rows, expected);
}

TEST_F(FileSelectorTest, WalksDownUpAndStopsAtTheRoot)
{
    ASSERT_TRUE(selector.SetUp("Open", nullptr, 1, Folder().c_str(), Folder().c_str(), Folder().c_str(), "", false,
        0, false, false));
    RootLayout();
    FileSelector::FileListItem* sub = Row(selector, "Mappa ő");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->Click(2, 2));
    String path;
    selector.GetListPath(path);
    EXPECT_EQ(std::string(path.GetText()), Folder() + "Mappa ő/");
    EXPECT_EQ(RowNames(selector), std::vector<std::string> {"inside.shp"});

    // A file row hands its path to OpenFile, then Change.
    EXPECT_TRUE(Row(selector, "inside.shp")->Click(2, 2));
    EXPECT_EQ(selector.picked, std::vector<std::string> {Folder() + "Mappa ő/inside.shp"});
    EXPECT_EQ(selector.changes, 1);

    EXPECT_TRUE(selector.GoUp());
    selector.GetListPath(path);
    EXPECT_EQ(std::string(path.GetText()), Folder());
    // The root folder is the limit.
    EXPECT_TRUE(selector.GoUp());
    selector.GetListPath(path);
    EXPECT_EQ(std::string(path.GetText()), Folder());
}

TEST_F(FileSelectorTest, MissingFoldersFallBackToTheDataRoot)
{
    std::string missing = Folder() + "nowhere";
    ASSERT_TRUE(selector.SetUp("Open", nullptr, 1, missing.c_str(), missing.c_str(), missing.c_str(), "", false, 0,
        false, false));
    String path;
    selector.GetListPath(path);
    EXPECT_EQ(std::string(path.GetText()), std::string(DataRoot().GetText()));
    EXPECT_EQ(selector.rootFolder, DataRoot());
    EXPECT_EQ(RowNames(selector), std::vector<std::string> {"tree"});
}

TEST_F(FileSelectorTest, TopListHoldsDrivesWorkingFolderAndOneDrive)
{
    ASSERT_TRUE(selector.SetUp("Open", nullptr, 0, "", "", nullptr, "", false, 0, false, false));
    std::vector<std::string> rows = RowNames(selector);
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0], "/");
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::string(DataRoot().GetText())), rows.end());
    EXPECT_EQ(rows[rows.size() - 2], "Working folder");
    EXPECT_EQ(rows.back(), "One Drive");
    // The data root row enters that folder.
    EXPECT_TRUE(Row(selector, DataRoot().GetText())->Click(2, 2));
    EXPECT_EQ(selector.source, 1);
    EXPECT_EQ(RowNames(selector), std::vector<std::string> {"tree"});
    // "Select data source" goes back.
    selector.onlineDrives = 0;
    FileSelector::MenuItemContent item;
    item.selector = &selector;
    item.kind = 0;
    EXPECT_TRUE(item.Click(1, 1));
    EXPECT_EQ(RowNames(selector).back(), "Working folder");
}

TEST_F(FileSelectorTest, SaveModeFolderModeAndMultiSelect)
{
    // Save mode: no boxes even when asked, the name input starts with the
    // extension, a file click does nothing.
    ASSERT_TRUE(selector.SetUp("Save", nullptr, 1, Folder().c_str(), Folder().c_str(), nullptr, ".map", false, 1,
        false, true));
    EXPECT_EQ(selector.multiSelect, 0);
    EXPECT_STREQ(selector.SaveFileName.GetText(), "NewFile.map");
    EXPECT_EQ(Row(selector, "b.map")->secondIcon, 0);
    EXPECT_TRUE(Row(selector, "b.map")->Click(2, 2));
    EXPECT_EQ(selector.opens, 0);
    ASSERT_NE(selector.FindByName("Save"), nullptr);

    // Folder mode: folders only, each with a box; the box picks, elsewhere enters.
    ASSERT_TRUE(selector.SetUp("Folder", nullptr, 1, Folder().c_str(), Folder().c_str(), nullptr, "", false, 0,
        true, true));
    RootLayout();
    EXPECT_EQ(selector.multiSelect, 0);
    EXPECT_EQ(RowNames(selector).size(), FindNames(tree, "d").size());
    FileSelector::FileListItem* data = Row(selector, "data");
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->IsChecked());
    EXPECT_TRUE(data->Click(data->width - 2, 2));
    EXPECT_EQ(selector.picked, std::vector<std::string> {Folder() + "data"});
    EXPECT_TRUE(Row(selector, "Mappa ő")->Click(2, 2));
    EXPECT_EQ(selector.folderNames.GetCount(), selector.folderIds.GetCount());
    EXPECT_STREQ(selector.folderNames[selector.folderNames.GetCount() - 1].GetText(), "Mappa ő");

    // Multi-select: boxes toggle, "Select all" checks them, Save hands them over.
    ASSERT_TRUE(selector.SetUp("Open", nullptr, 1, Folder().c_str(), Folder().c_str(), nullptr, ".shp", false, 0,
        false, true));
    RootLayout();
    FileSelector::FileListItem* a = Row(selector, "a.SHP");
    EXPECT_TRUE(a->Click(a->width - 2, 2));
    EXPECT_TRUE(a->IsChecked());
    auto* header = dynamic_cast<FileSelector::FileSelectorHeader*>(selector.firstChild);
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->PressSave());
    EXPECT_EQ(selector.picked, std::vector<std::string> {Folder() + "a.SHP"});
    EXPECT_FALSE(a->IsChecked());
    FileSelector::MenuItemContent all;
    all.selector = &selector;
    all.kind = 2;
    all.Draw(&root.canvas);
    EXPECT_STREQ(all.name.GetText(), "Select all");
    all.Click(1, 1);
    EXPECT_TRUE(header->PressSave());
    EXPECT_EQ(selector.picked.size(), 3u);
}

TEST_F(FileSelectorTest, FiltersAndMenu)
{
    ASSERT_TRUE(selector.SetUp("Open", nullptr, 1, Folder().c_str(), Folder().c_str(), nullptr, "", true, 0, false,
        false));
    ASSERT_EQ(selector.filters.GetCount(), 28);
    EXPECT_STREQ(selector.filters[0].extensions.GetText(), kAllLayerExtensions);
    EXPECT_TRUE(selector.filters[1].isGroup);
    EXPECT_STREQ(selector.filters[9].extensions.GetText(), ".json");

    ASSERT_TRUE(selector.OpenFilterSelectorPanel());
    Control* group = root.FindByName("FilterTypeAccPanel1");
    ASSERT_NE(group, nullptr);
    // The ".json" filter leaves y.js out.
    FileSelector::FilterListItem* json = nullptr;
    for (Control* c = dynamic_cast<AccordionPanel*>(group)->subPanel->firstChild; c; c = c->next)
        if (c->value == 9)
            json = dynamic_cast<FileSelector::FilterListItem*>(c);
    ASSERT_NE(json, nullptr);
    EXPECT_TRUE(json->Click(1, 1));
    EXPECT_EQ(root.FindByName("FilterSelectorPanel"), nullptr);
    EXPECT_NE(Row(selector, "x.json"), nullptr);
    EXPECT_EQ(Row(selector, "y.js"), nullptr);
    // An index outside the list takes every layer's extensions.
    FileSelector::FilterListItem outside;
    outside.selector = &selector;
    outside.value = 99;
    outside.Click(1, 1);
    EXPECT_STREQ(selector.filterText.GetText(), kAllLayerExtensions);

    // Menu with a root, no filters and no boxes: no rows.
    selector.filters.Clear();
    selector.rootFolder.Set("/");
    ASSERT_TRUE(selector.OpenMenu(10, 10));
    Panel* menu = dynamic_cast<Panel*>(root.FindByName("FileSelectorMenuPanel"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->firstChild, nullptr);
}

TEST_F(FileSelectorTest, UnreadableAndVanishedFoldersAreLeftWithAMessage)
{
    fs::create_directories(tree / "locked");
    ASSERT_TRUE(selector.SetUp("Open", nullptr, 1, Folder().c_str(), Folder().c_str(), nullptr, "", false, 0, false,
        false));
    FileSelector::FileListItem* locked = Row(selector, "locked");
    ASSERT_NE(locked, nullptr);
    chmod((tree / "locked").c_str(), 0);
    const bool unreadable = access((tree / "locked").c_str(), R_OK) != 0;
    if (unreadable) {
        locked->Click(2, 2);
        EXPECT_EQ(NewestLog().first, "The folder cannot be read");
        EXPECT_EQ(selector.source, 0);
    }
    chmod((tree / "locked").c_str(), 0700);

    // A folder removed after it was listed.
    ASSERT_TRUE(selector.SetUp("Open", nullptr, 1, Folder().c_str(), Folder().c_str(), nullptr, "", false, 0, false,
        false));
    fs::remove_all(tree / "data");
    Row(selector, "data")->Click(2, 2);
    EXPECT_EQ(selector.source, 0);
    EXPECT_FALSE(RowNames(selector).empty());
}

TEST_F(FileSelectorTest, InvalidNamesAndOverlongPathsAreSkipped)
{
    Touch(tree / "bad\xff\xfe.shp");
    // A folder deep enough that its entries' paths reach the limit.
    std::string deep = tree.string();
    const std::string piece(200, 'd');
    while (deep.size() + piece.size() + 1 < 3900) {
        deep += "/" + piece;
        ASSERT_TRUE(fs::create_directory(deep));
    }
    Touch(deep + "/" + std::string(std::min<size_t>(250, 4093 - deep.size()), 'f'));
    ASSERT_TRUE(selector.SetUp("Open", nullptr, 1, Folder().c_str(), Folder().c_str(), nullptr, "", false, 0, false,
        false));
    for (const std::string& n : RowNames(selector))
        EXPECT_NE(n.find("bad"), 0u) << "a name that is not UTF-8 is listed";
    ASSERT_TRUE(selector.SetUp("Open", nullptr, 1, (deep + "/").c_str(), (deep + "/").c_str(), nullptr, "", false, 0,
        false, false));
    for (Control* c = selector.fileListPanel->firstChild; c; c = c->next) {
        auto* row = dynamic_cast<FileSelector::FileListItem*>(c);
        EXPECT_LE(row->entry.text3.GetLength() + row->entry.sortName.GetLength(), 4095);
    }
}

// The open worker runs OpenFile off the interface thread; the completion
// comes back through the interface thread's task queue.
TEST_F(FileSelectorTest, AsyncOpenFinishesOnTheInterfaceThread)
{
    RecordingCore core;
    ASSERT_TRUE(selector.SetUp("Open", nullptr, 1, Folder().c_str(), Folder().c_str(), nullptr, "", false, 0, false,
        false));
    selector.asyncOpen = 1;
    ASSERT_TRUE(Row(selector, "b.map")->Click(2, 2));
    EXPECT_EQ(SyncBusy().load(), 1);
    EXPECT_EQ(core.Count("StartSyncProgress"), 1);
    for (int i = 0; i < 500 && selector.changes == 0; ++i) {
        RunUiTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(selector.changes, 1);
    EXPECT_EQ(SyncBusy().load(), 0);
    EXPECT_EQ(selector.picked, std::vector<std::string> {Folder() + "b.map"});

    // A failed open is reported and leaves the selector open.
    selector.openAnswer = false;
    ASSERT_TRUE(Row(selector, "c.txt")->Click(2, 2));
    for (int i = 0; i < 500 && SyncBusy(); ++i) {
        RunUiTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(SyncBusy().load(), 0);
    EXPECT_EQ(selector.changes, 1);
    EXPECT_EQ(NewestLog().first, "Layer's loading failed!");
}

// A drive client that serves canned listings; its files come from a
// loopback server, so the fetch runs the real download code.
class FakeDriveClient final : public DriveClient {
public:
    DriveResult GetFileList(int kind, const char* code, const char* folderId, String& authText,
        Array<FolderEntry>& out, const std::atomic<bool>* stop) override
    {
        calls.push_back("list " + std::to_string(kind) + " " + folderId);
        threads.push_back(std::this_thread::get_id());
        (void)stop; // as a request that ends on its own, stopped or not
        if (!heldFolder.empty() && heldFolder == folderId) {
            std::unique_lock<std::mutex> hold(gateLock);
            reached = true;
            gate.notify_all();
            gate.wait(hold, [this] { return gateOpen; });
        }
        out.Clear();
        if (!authorised) {
            authText.Set("https://drive.example/auth");
            return DriveResult::SignIn;
        }
        (void)code;
        auto add = [&](const char* id, const char* name, bool folder) {
            FolderEntry e;
            e.name.Set(id);
            e.sortName.Set(name);
            e.folder = folder ? 1 : 0;
            e.size = 10;
            out.Add(e);
        };
        if (std::string(folderId) == "F-bad") {
            LogMessage(LogError, "OneDrive", "The drive answered HTTP 500.");
            return DriveResult::Failed;
        }
        if (std::string(folderId).empty()) {
            add("F-bad", "Broken", true);
            add("F1", "Maps", true);
            add("ID-good", "good.shp", false);
            add("ID-bad", "missing.shp", false);
            add("ID-evil", "../evil.shp", false);
        } else {
            add("ID-inner", "inner.map", false);
        }
        return DriveResult::Done;
    }
    bool GetRefreshToken(const char* code, const std::atomic<bool>* stop) override
    {
        threads.push_back(std::this_thread::get_id());
        (void)stop; // as a request that ends on its own, stopped or not
        if (holdToken) {
            std::unique_lock<std::mutex> hold(gateLock);
            reached = true;
            gate.notify_all();
            gate.wait(hold, [this] { return gateOpen; });
        }
        authorised = std::string(code) == "CODE";
        if (!authorised)
            LogMessage(LogError, "Getting of refresh token failed!", "The drive answered HTTP 500.");
        // Where the real client stores the token: the working folder.
        if (authorised)
            Touch(fs::path(tokenFolder) / "rv-one-drive-api.txt");
        return authorised;
    }
    PackResult GetFilePack(int, const char* fileId, const char*, const char* targetFolder, String& fileName,
        const char*, int, ProgressEntry**) override
    {
        std::string path = std::string(fileId) == "ID-good" ? "/bytes/64" : "/status/404";
        return DownloadFile(server->Url(path).c_str(), nullptr, nullptr, targetFolder, fileName.GetText(),
                   false, TransferLimits::kTile)
            ? PackResult::Complete
            : PackResult::SignIn;
    }
    bool IsNetworkAvailable() override { return network; }

    // The listing of this folder waits, once on the worker, until let go.
    void WaitUntilHeld()
    {
        std::unique_lock<std::mutex> hold(gateLock);
        gate.wait(hold, [this] { return reached; });
    }
    void LetGo()
    {
        std::lock_guard<std::mutex> hold(gateLock);
        gateOpen = true;
        gate.notify_all();
    }

    bool authorised = false;
    bool network = true;
    std::string heldFolder;
    bool holdToken = false;
    std::mutex gateLock;
    std::condition_variable gate;
    bool reached = false;
    bool gateOpen = false;
    std::string tokenFolder;
    TestSupport::LocalHttpServer* server = nullptr;
    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;
};

bool AlwaysOnline()
{
    return true;
}

class DriveSelectorTest : public FileSelectorTest {
protected:
    void SetUp() override
    {
        FileSelectorTest::SetUp();
        ASSERT_TRUE(server.Running());
        client.server = &server;
        SetDriveClient(&client);
        SetNetworkCheck(AlwaysOnline);
        DownloadWorkerPauses() = {0, 0, 0};
        project = fs::path(temp.Path()) / "project";
        fs::create_directories(project);
        core.hasProject = true;
        core.projectFolder = project.string() + "/";
        // A working folder apart from the data root, as users often set it.
        fs::create_directories(fs::path(temp.Path()) / "work");
        client.tokenFolder = (fs::path(temp.Path()) / "work").string();
        SettingsData::StoreText(SettingsData::Get().app.workDir, client.tokenFolder.c_str());
        std::lock_guard<std::mutex> hold(SelectedFileLock());
        SelectedFileList().Clear();
    }
    void TearDown() override
    {
        SetDriveClient(nullptr);
        SetNetworkCheck(nullptr);
        SettingsData::StoreText(SettingsData::Get().app.workDir, "");
        DownloadWorkerPauses() = {};
        FileSelectorTest::TearDown();
    }
    void WaitForWorker()
    {
        Workers::JoinAll();
        RunUiTasks();
    }

    RecordingCore core;
    TestSupport::LocalHttpServer server;
    FakeDriveClient client;
    fs::path project;
};

TEST_F(DriveSelectorTest, OneDriveAsksForACodeThenLists)
{
    ASSERT_TRUE(selector.SetUp("Open", nullptr, 0, "", "", nullptr, "", false, 0, false, false));
    ASSERT_TRUE(Row(selector, "One Drive")->Click(2, 2));
    WaitForWorker();
    EXPECT_EQ(selector.source, 5);
    EXPECT_TRUE(RowNames(selector).empty());
    auto* auth = dynamic_cast<Panel*>(root.FindByName("OneDriveAuthPanel"));
    ASSERT_NE(auth, nullptr) << "no authorisation pop-up";
    FileSelector::OnlineDriveCodeInput* input = nullptr;
    for (Control* c = auth->firstChild; c; c = c->next)
        if (auto* i = dynamic_cast<FileSelector::OnlineDriveCodeInput*>(c))
            input = i;
    ASSERT_NE(input, nullptr);
    // An empty code does nothing.
    EXPECT_FALSE(input->Change());
    // The code and the listing it opens go to the drive on a worker; the
    // rows come in the completion on the interface thread.
    selector.OneDriveCode.SetText("CODE");
    client.threads.clear();
    EXPECT_TRUE(input->Change());
    WaitForWorker();
    ASSERT_EQ(client.threads.size(), 2u);
    for (std::thread::id t : client.threads)
        EXPECT_NE(t, std::this_thread::get_id());
    EXPECT_EQ(root.FindByName("OneDriveAuthPanel"), nullptr);
    EXPECT_EQ(RowNames(selector),
        (std::vector<std::string> {"Broken", "Maps", "good.shp", "missing.shp", "../evil.shp"}));
    // A drive's folder without a time shows none, not day 0.
    EXPECT_STREQ(Row(selector, "Maps")->detailText.GetText() ? Row(selector, "Maps")->detailText.GetText() : "", "");
    client.threads.clear();
    ASSERT_TRUE(Row(selector, "Maps")->Click(2, 2));
    WaitForWorker();
    EXPECT_EQ(client.calls.back(), "list 5 F1");
    ASSERT_EQ(client.threads.size(), 1u);
    EXPECT_NE(client.threads[0], std::this_thread::get_id());
    EXPECT_EQ(RowNames(selector), std::vector<std::string> {"inner.map"});
    String path;
    selector.GetListPath(path);
    EXPECT_STREQ(path.GetText(), "/Maps/");
    EXPECT_STREQ(selector.fileListPanel->firstChild ? Row(selector, "inner.map")->entry.text3.GetText() : "", "/Maps/");
    // Up from the drive's top goes back to the top list.
    selector.GoUp();
    WaitForWorker();
    selector.GoUp();
    EXPECT_EQ(selector.source, 0);
}

TEST_F(DriveSelectorTest, FetchedFilesAreHandedOverFailedOnesAreNot)
{
    client.authorised = true;
    ASSERT_TRUE(selector.SetUp("Open", nullptr, 5, "/", "/", nullptr, "", false, 0, false, true));
    WaitForWorker();
    RootLayout();
    for (const char* n : {"good.shp", "missing.shp"}) {
        FileSelector::FileListItem* r = Row(selector, n);
        r->Click(r->width - 2, 2);
    }
    auto* header = dynamic_cast<FileSelector::FileSelectorHeader*>(selector.firstChild);
    ASSERT_TRUE(header->PressSave());
    EXPECT_EQ(selector.changes, 1);
    WaitForWorker();
    EXPECT_EQ(DownloadBusy().load(), 0);
    EXPECT_EQ(core.Count("PostRequest 4"), 1);
    {
        std::lock_guard<std::mutex> hold(SelectedFileLock());
        ASSERT_EQ(SelectedFileList().GetCount(), 2);
        EXPECT_EQ(SelectedFileList()[0].state, 2);
        EXPECT_EQ(SelectedFileList()[0].failed, 0);
        EXPECT_EQ(SelectedFileList()[1].failed, 1);
        EXPECT_STREQ(SelectedFileList()[0].fileId.GetText(), "ID-good");
    }
    Array<String> paths;
    TakeFetchedFiles(paths);
    ASSERT_EQ(paths.GetCount(), 1);
    EXPECT_EQ(std::string(paths[0].GetText()), project.string() + "/good.shp");
    EXPECT_EQ(fs::file_size(project / "good.shp"), 64u);
    EXPECT_FALSE(fs::exists(project / "missing.shp"));
    TakeFetchedFiles(paths);
    EXPECT_EQ(paths.GetCount(), 0);
}

TEST_F(DriveSelectorTest, RefusalsLeaveNothingQueued)
{
    client.authorised = true;
    ASSERT_TRUE(selector.SetUp("Open", nullptr, 5, "/", "/", nullptr, "", false, 0, false, false));
    WaitForWorker();
    auto queued = [] {
        std::lock_guard<std::mutex> hold(SelectedFileLock());
        return SelectedFileList().GetCount();
    };
    // A name that would leave the project folder.
    EXPECT_FALSE(Row(selector, "../evil.shp")->Click(2, 2));
    EXPECT_EQ(NewestLog().first, "Cannot start download");
    // Without a network.
    client.network = false;
    Row(selector, "good.shp")->Click(2, 2);
    EXPECT_EQ(NewestLog().second, "Please check your internet connection!");
    client.network = true;
    // While a worker runs.
    DownloadBusy() = 1;
    Row(selector, "good.shp")->Click(2, 2);
    EXPECT_EQ(NewestLog().second, "Please wait while all background jobs are finished.");
    DownloadBusy() = 0;
    // Without a project.
    core.hasProject = false;
    EXPECT_FALSE(Row(selector, "good.shp")->Click(2, 2));
    EXPECT_EQ(queued(), 0);
    EXPECT_FALSE(fs::exists(fs::path(temp.Path()) / "evil.shp"));

    struct Case {
        const char* name;
        bool safe;
    } cases[] = {{"a.shp", true}, {"", false}, {".", false}, {"..", false}, {"a/b", false}, {"a\\b", false},
        {"a\nb", false}, {"..a", true}, {"ő.map", true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeFileName(c.name), c.safe) << c.name;
}

TEST_F(DriveSelectorTest, QueuedJobsWaitForTheNextWorkerAndBadCodesAreReported)
{
    client.authorised = true;
    ASSERT_TRUE(selector.SetUp("Open", nullptr, 5, "/", "/", nullptr, "", false, 0, false, true));
    WaitForWorker();
    RootLayout();
    FileSelector::FileListItem* good = Row(selector, "good.shp");
    good->Click(good->width - 2, 2);
    auto* header = dynamic_cast<FileSelector::FileSelectorHeader*>(selector.firstChild);
    // Save in download mode without a network: queued, not fetched.
    client.network = false;
    EXPECT_TRUE(header->PressSave());
    EXPECT_EQ(NewestLog().second, "Check internet connection!");
    EXPECT_EQ(DownloadBusy().load(), 0);
    {
        std::lock_guard<std::mutex> hold(SelectedFileLock());
        ASSERT_EQ(SelectedFileList().GetCount(), 1);
        EXPECT_EQ(SelectedFileList()[0].state, 0);
    }
    // The next worker takes it.
    client.network = true;
    ASSERT_TRUE(FileSelector::StartDownloadWorker());
    WaitForWorker();
    Array<String> paths;
    TakeFetchedFiles(paths);
    EXPECT_EQ(paths.GetCount(), 1);

    // A Dropbox code the drive does not take.
    client.authorised = false;
    selector.source = 4;
    FileSelector::OnlineDriveCodeInput input;
    input.selector = &selector;
    input.property = &selector.DropboxCode;
    selector.DropboxCode.SetText("WRONG");
    client.threads.clear();
    EXPECT_TRUE(input.Change());
    WaitForWorker();
    ASSERT_EQ(client.threads.size(), 1u);
    EXPECT_NE(client.threads[0], std::this_thread::get_id());
    EXPECT_EQ(NewestLog().first, "Dropbox authentication error!");
}

// A drive folder is listed on the busy worker: until its completion the
// rows and the path shown stay those of the folder before, and a failure
// leaves them with the drive's message.
TEST_F(DriveSelectorTest, AFolderListsOnTheWorkerAndAFailureKeepsTheRows)
{
    client.authorised = true;
    ASSERT_TRUE(selector.SetUp("Open", nullptr, 5, "/", "/", nullptr, "", false, 0, false, false));
    EXPECT_TRUE(RowNames(selector).empty());
    EXPECT_TRUE(BusyFlagHeld());
    WaitForWorker();
    EXPECT_FALSE(BusyFlagHeld());
    const std::vector<std::string> top {"Broken", "Maps", "good.shp", "missing.shp", "../evil.shp"};
    ASSERT_EQ(RowNames(selector), top);
    auto path = [&] {
        String p;
        selector.GetListPath(p);
        return std::string(p.GetText());
    };
    const std::string before = path();

    ASSERT_TRUE(Row(selector, "Broken")->Click(2, 2));
    EXPECT_EQ(RowNames(selector), top);
    WaitForWorker();
    EXPECT_EQ(NewestLog().second, "The drive answered HTTP 500.");
    EXPECT_EQ(RowNames(selector), top);
    EXPECT_EQ(path(), before);

    // A second tap while the first folder is still listed: the old rows
    // stay tappable, and the place tapped last is the one listed.
    const size_t asked = client.calls.size();
    const int said = LogCount();
    ASSERT_TRUE(Row(selector, "Broken")->Click(2, 2));
    ASSERT_TRUE(Row(selector, "Maps")->Click(2, 2));
    EXPECT_EQ(RowNames(selector), top);
    WaitForWorker(); // the first ends and starts the second
    WaitForWorker();
    EXPECT_EQ(RowNames(selector), std::vector<std::string> {"inner.map"});
    EXPECT_EQ(path(), "/Maps/");
    EXPECT_EQ(client.calls.back(), "list 5 F1");
    EXPECT_EQ(client.calls.size(), asked + 2);
    // The folder left failed, but nobody asked for it any more.
    EXPECT_EQ(MessagesSince(said), "");

    // Another busy job: nothing is asked and the rows stay, with the reason.
    TakeBusyFlag();
    selector.GoUp();
    ReleaseBusyFlag();
    EXPECT_EQ(NewestLog().second, "Please wait while all background jobs are finished.");
    EXPECT_EQ(RowNames(selector), std::vector<std::string> {"inner.map"});
    EXPECT_EQ(path(), "/Maps/");
    EXPECT_EQ(client.calls.size(), asked + 2);
}

// A listing the user stopped, then maybe left for another folder, whose
// request ends later with a failure: it says nothing of that failure, and
// the rows and path are those of the stop, or of the folder tapped after.
TEST_F(DriveSelectorTest, AStoppedListingEndsWithoutItsFailure)
{
    struct Case {
        bool tapAfterStop;
        std::vector<std::string> rows;
        std::string path;
        std::string newest;
    };
    const std::vector<std::string> top {"Broken", "Maps", "good.shp", "missing.shp", "../evil.shp"};
    for (const Case& c : std::vector<Case> {
             {false, top, "/", "Folder listing stopped"},
             {true, {"inner.map"}, "/Maps/", ""},
         }) {
        SCOPED_TRACE(c.tapAfterStop ? "a folder tapped after the stop" : "the stop alone");
        client.authorised = true;
        client.heldFolder = "F-bad";
        client.reached = client.gateOpen = false;
        ASSERT_TRUE(selector.SetUp("Open", nullptr, 5, "/", "/", nullptr, "", false, 0, false, false));
        WaitForWorker();
        ASSERT_EQ(RowNames(selector), top);
        const int before = LogCount();

        ASSERT_TRUE(Row(selector, "Broken")->Click(2, 2));
        client.WaitUntilHeld();
        ASSERT_TRUE(core.stopFlag);
        core.stopFlag->store(true);
        if (c.tapAfterStop) {
            ASSERT_TRUE(Row(selector, "Maps")->Click(2, 2));
        }
        client.LetGo();
        WaitForWorker();
        WaitForWorker(); // the folder tapped after the stop, if any
        EXPECT_FALSE(BusyFlagHeld());

        EXPECT_EQ(RowNames(selector), c.rows);
        String p;
        selector.GetListPath(p);
        EXPECT_EQ(std::string(p.GetText()), c.path);
        const std::string said = MessagesSince(before);
        EXPECT_EQ(said.find("HTTP 500"), std::string::npos) << said;
        EXPECT_EQ(said.find("failed"), std::string::npos) << said;
        if (c.newest.empty()) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(NewestLog().first, c.newest);
        }
    }
}

// A sign-in the user stopped while its code went over, whose request then
// fails: the stop is all that is said.
TEST_F(DriveSelectorTest, AStoppedSignInSaysOnlyThatItStopped)
{
    ASSERT_TRUE(selector.SetUp("Open", nullptr, 5, "/", "/", nullptr, "", false, 0, false, false));
    WaitForWorker();
    FileSelector::OnlineDriveCodeInput input;
    input.selector = &selector;
    input.property = &selector.OneDriveCode;
    selector.OneDriveCode.SetText("WRONG");
    client.holdToken = true;
    client.reached = client.gateOpen = false;
    const int before = LogCount();
    ASSERT_TRUE(input.Change());
    client.WaitUntilHeld();
    ASSERT_TRUE(core.stopFlag);
    core.stopFlag->store(true);
    client.LetGo();
    WaitForWorker();
    EXPECT_FALSE(BusyFlagHeld());
    EXPECT_EQ(LogCount() - before, 1) << MessagesSince(before);
    EXPECT_EQ(NewestLog().first, "Sign-in stopped");
    EXPECT_FALSE(fs::exists(fs::path(client.tokenFolder) / "rv-one-drive-api.txt"));
}

TEST_F(DriveSelectorTest, GoogleDriveListsNothingWithoutAnError)
{
    ASSERT_TRUE(selector.SetUp("Open", nullptr, 3, "/", "/", nullptr, "", false, 0, false, false));
    EXPECT_EQ(selector.RefreshList(), 3);
    EXPECT_TRUE(RowNames(selector).empty());
    EXPECT_NE(NewestLog().first, "Folder does not exists!");
}

// The three credential pop-ups differ only in name, header and the icon of
// "Get one"; the code input is three units high.
TEST(DriveAuthPanel, TheThreeCredentialPopupsFollowTheirTable)
{
    const struct {
        int kind;
        const char* panel;
        const char* header;
        int getOne;
    } cases[] = {
        {3, "GoogleDriveAuthPanel", "Google Drive credential", 98},
        {4, "DropboxAuthPanel", "Dropbox credential", 101},
        {5, "OneDriveAuthPanel", "OneDrive credential", 104},
    };
    DriveClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        Panel host;
        host.width = 1000;
        host.height = 700;
        Property code;
        code.DefineText(ValueString, "", "Code", "Code", "", nullptr);
        auto* input = new Input;
        ASSERT_TRUE(client.OpenAuthPanel(c.kind, "https://sign-in.invalid/", input, &code, &host));
        auto* panel = dynamic_cast<Panel*>(host.FindByName(c.panel));
        ASSERT_NE(panel, nullptr);
        std::vector<Control*> rows;
        for (Control* k = panel->firstChild; k; k = k->next)
            rows.push_back(k);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_STREQ(rows[0]->name.GetText(), c.header);
        EXPECT_EQ(rows[0]->id, 18);
        EXPECT_STREQ(rows[1]->name.GetText(), "Get one");
        EXPECT_EQ(rows[1]->id, c.getOne);
        EXPECT_EQ(rows[2], input);
        EXPECT_EQ(input->sizeSpec, 3);
        // Without a host nothing opens and the input stays the caller's.
        auto* kept = new Input;
        EXPECT_FALSE(client.OpenAuthPanel(c.kind, "https://sign-in.invalid/", kept, &code, nullptr));
        delete kept;
    }
}

} // namespace
