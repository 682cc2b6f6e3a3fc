// The cloud manager's pages, the login check and the synchronisation
// question against the fake service.
#include "CloudFixture.h"

#include "cloud/CloudManager.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"
#include "foundation/Workers.h"
#include "support/NewestLog.h"
#include "foundation/UiTasks.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace CloudTest {

namespace {

template <class T>
std::vector<T*> ChildrenOf(Panel* panel)
{
    std::vector<T*> out;
    for (Control* c = panel ? panel->firstChild : nullptr; c; c = c->next)
        if (auto* t = dynamic_cast<T*>(c))
            out.push_back(t);
    return out;
}

template <class T>
T* Find(Panel& root, const char* name)
{
    return dynamic_cast<T*>(root.FindByName(name));
}

int CountPaths(const std::vector<std::string>& paths, const std::string& path)
{
    int n = 0;
    for (const std::string& p : paths)
        n += p == path;
    return n;
}

// The salted digest as the service expects it, by python's hashlib.
std::string Md5Oracle(const std::string& typed)
{
    std::string out = TestFiles::RunCommand("python3 -c 'import hashlib,sys; "
                                              "print(hashlib.md5((sys.argv[1] + \"Quarndel Bvo.\").encode())"
                                              ".hexdigest().upper())' '" + typed + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace

class CloudManagerFixture : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        manager = std::make_unique<CloudManager>(&root, map.get(), nullptr);
        Control("/control/project_put", "{\"id\":\"P1\",\"name\":\"Forest\",\"owner\":\"anna\",\"text\":\"x\"}");
        Control("/control/project_put", "{\"id\":\"P2\",\"name\":\"Bob's\",\"owner\":\"bob\",\"text\":\"x\"}");
        Control("/control/project_put", "{\"id\":\"P7\",\"name\":\"Lake\",\"owner\":\"ANNA\",\"text\":\"x\"}");
        Control("/control/users", "{\"rows\":[[11,\"anna\"],[12,\"eva\"],[13,\"ola\"]]}");
        Control("/control/rights", "{\"rows\":[[\"P7\",11,\"anna\",\"OWNER\"],[\"P7\",12,\"eva\",\"\"],"
                                   "[\"P7\",13,\"ola\",\"USER\"],[\"P1\",12,\"eva\",\"USER\"]]}");
        Control("/control/quota", "{\"value\":12345678.002}");
    }
    // The Storage page's list is read on a worker and filled on the
    // interface thread.
    void AwaitStorage()
    {
        for (int i = 0; i < 3000 && manager->storageListing; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            RunUiTasks();
        }
        EXPECT_FALSE(manager->storageListing);
    }
    // The rights are read and written on workers, their results taken on
    // the interface thread.
    void AwaitRights()
    {
        for (int i = 0; i < 3000 && (manager->rightsReading || manager->rightsWriting); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            RunUiTasks();
        }
        EXPECT_FALSE(manager->rightsReading || manager->rightsWriting);
    }
    // The names and icons of the open rights list's rows, "eva:1,ola:9".
    std::string ListedUsers()
    {
        std::string out;
        for (auto* row : ChildrenOf<CloudManager::ProjectUserContent>(Find<Panel>(root, "CloudProjListPanel")))
            out += (out.empty() ? "" : ",") + std::string(row->name.GetText()) + ":" + std::to_string(row->secondIcon);
        return out;
    }
    void TearDown() override
    {
        Workers::JoinAll();
    RunUiTasks();
        RunUiTasks();
        root.DeleteChildren();
        manager.reset();
        ReleaseBusyFlag();
        CloudFixture::TearDown();
    }

    Panel root;
    std::unique_ptr<CloudManager> manager;
};

TEST_F(CloudManagerFixture, QuotaLineFollowsTheLimitInTheFraction)
{
    struct Case {
        double v;
        const char* line;
    } cases[] = {
        {12345678.002, "12.3MB/ 500MB(2%) Used"},
        {1000000000.001, "1000MB/ 1000MB(100%) Used"},
        {12, "0MB Used"},
        {0, "0MB Used"},
        {-5.002, "0MB Used"},
        {-1234567.002, "-1.2MB Used"},
        {1e300, "1e+294MB Used"},
        {2.5, "0MB Used"}, // a half goes away from zero: no fraction left
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CloudManager::QuotaLine(c.v).GetText(), c.line) << c.v;
    EXPECT_TRUE(CloudManager::QuotaLine(std::nan("")).IsEmpty());
    EXPECT_TRUE(CloudManager::QuotaLine(HUGE_VAL).IsEmpty());
}

TEST_F(CloudManagerFixture, PanelBuildsItsPagesOnceAndListsOwnProjects)
{
    ASSERT_TRUE(manager->Open(&root));
    auto* panel = Find<CloudManager::CloudManagerPanel>(root, "CloudManagerPanel");
    ASSERT_NE(panel, nullptr);
    auto tabs = ChildrenOf<CloudManager::CloudManagerTab>(Find<Panel>(root, "CloudManagerTabPanel"));
    ASSERT_EQ(tabs.size(), 5u);
    // The address input starts folded away behind its separator.
    auto* access = Find<Panel>(root, "CloudAccessPanel");
    auto inputs = ChildrenOf<Input>(access);
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_FALSE(inputs[0]->flags & ControlFlag::Hidden);
    EXPECT_TRUE(inputs[2]->flags & ControlFlag::Hidden);

    EXPECT_TRUE(tabs[1]->Click(0, 0));
    EXPECT_EQ(manager->selectedTab, 1);
    EXPECT_TRUE(tabs[1]->Click(0, 0));
    AwaitStorage();
    auto paths = CheckedBodies();
    EXPECT_EQ(CountPaths(paths, "cloud/get_projects"), 1);
    EXPECT_EQ(CountPaths(paths, "cloud/get_cloud_quota"), 1);

    auto* list = Find<Panel>(root, "CloudProjectListPanel");
    ASSERT_NE(list, nullptr);
    auto buttons = ChildrenOf<Button>(list);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_STREQ(buttons[0]->secondText.GetText(), "12.3MB/ 500MB(2%) Used");
    auto rows = ChildrenOf<CloudManager::ProjectContent>(list);
    ASSERT_EQ(rows.size(), 2u); // bob's project is not listed; ANNA is anna
    EXPECT_STREQ(rows[0]->project.id.GetText(), "P1");
    EXPECT_STREQ(rows[1]->project.id.GetText(), "P7");
    EXPECT_EQ(rows[1]->secondIcon, 28);
    String expected;
    expected.SetDateTime(rows[1]->project.lastChange, 3, DateOrder(), DateSeparator());
    expected.Append(" - ANNA");
    EXPECT_STREQ(rows[1]->caption.GetText(), expected.GetText());
    EXPECT_EQ(manager->rights.GetCount(), 4);

    // Open again in the same host: no second panel, the Access page again.
    ASSERT_TRUE(manager->Open(&root));
    EXPECT_EQ(Find<CloudManager::CloudManagerPanel>(root, "CloudManagerPanel"), panel);
    EXPECT_EQ(manager->selectedTab, 0);
    // Closed and opened again, the service is asked again.
    panel->Destroy(false, false);
    EXPECT_EQ(manager->storagePage, nullptr);
    ASSERT_TRUE(manager->Open(&root));
    ChildrenOf<CloudManager::CloudManagerTab>(Find<Panel>(root, "CloudManagerTabPanel"))[1]->Click(0, 0);
    AwaitStorage();
    EXPECT_EQ(CountPaths(CheckedBodies(), "cloud/get_projects"), 2);

    // Offline: only the Access tab.
    Find<Panel>(root, "CloudManagerPanel")->Destroy(false, false);
    SetNetworkCheck([] { return false; });
    ASSERT_TRUE(manager->Open(&root));
    EXPECT_EQ(ChildrenOf<CloudManager::CloudManagerTab>(Find<Panel>(root, "CloudManagerTabPanel")).size(), 1u);
    EXPECT_EQ(manager->storagePage, nullptr);
}

TEST_F(CloudManagerFixture, RightsToggleBySavedKeysAndAreSentWhole)
{
    ASSERT_TRUE(manager->OpenCloudProjectUserList(&root, "Lake", "p7", true));
    AwaitRights();
    auto* list = Find<Panel>(root, "CloudProjListPanel");
    auto rows = ChildrenOf<CloudManager::ProjectUserContent>(list);
    ASSERT_EQ(rows.size(), 2u); // the owner is never listed
    EXPECT_STREQ(rows[0]->name.GetText(), "eva");
    EXPECT_EQ(rows[0]->secondIcon, 1);
    EXPECT_EQ(rows[1]->secondIcon, 9);
    EXPECT_TRUE(rows[0]->Click(0, 0));
    EXPECT_EQ(rows[0]->secondIcon, 9);
    // Twice toggled changes nothing.
    EXPECT_TRUE(rows[1]->Click(0, 0));
    EXPECT_TRUE(rows[1]->Click(0, 0));

    // The list is read again behind the open rows: they find their element anew.
    ASSERT_TRUE(Cloud::GetProjectRights(manager->rights));
    EXPECT_TRUE(rows[0]->Click(0, 0));
    EXPECT_EQ(manager->FindRight("P7", 12)->right, 1);
    manager->rights.Clear();
    EXPECT_FALSE(rows[0]->Click(0, 0));
    ASSERT_TRUE(Cloud::GetProjectRights(manager->rights));
    EXPECT_TRUE(rows[0]->Click(0, 0));

    auto set = ChildrenOf<CloudManager::SetProjectRightsButton>(Find<Panel>(root, "CloudUsers"));
    ASSERT_EQ(set.size(), 1u);
    EXPECT_TRUE(set[0]->Click(0, 0));
    AwaitRights();
    EXPECT_EQ(root.FindByName("CloudUsers"), nullptr);
    EXPECT_EQ(Control("/control/rights"), "[[\"P7\", 11, \"anna\", \"OWNER\"], [\"P7\", 12, \"eva\", \"USER\"], "
                                          "[\"P7\", 13, \"ola\", \"USER\"], [\"P1\", 12, \"eva\", \"USER\"]]");
}

TEST_F(CloudManagerFixture, RightsAreReadOnAWorkerWhileTheInterfaceRuns)
{
    Fault("cloud/get_project_rights", "hold");
    ASSERT_TRUE(manager->OpenCloudProjectUserList(&root, "Lake", "p7", true));
    AwaitHeld();
    // Held by the service: the interface thread goes on with its tasks and
    // shows the stoppable progress row; no list yet.
    bool ran = false;
    ASSERT_TRUE(PostUiTask([&ran] { ran = true; }));
    RunUiTasks();
    EXPECT_TRUE(ran);
    ASSERT_NE(manager->rightsProgress, nullptr);
    EXPECT_TRUE(manager->rightsProgress->Stoppable());
    EXPECT_EQ(root.FindByName("CloudUsers"), nullptr);
    // Asked again meanwhile (a second upload): one reading, one list.
    EXPECT_TRUE(manager->OpenCloudProjectUserList(&root, "Lake", "p7", true));
    Control("/control/release");
    AwaitRights();
    EXPECT_EQ(manager->rightsProgress, nullptr);
    EXPECT_EQ(ListedUsers(), "eva:1,ola:9");
    EXPECT_EQ(ChildrenOf<CloudManager::ProjectUsersPanel>(&root).size(), 1u);
    EXPECT_EQ(CountPaths(CheckedBodies(), "cloud/get_project_rights"), 1);

    // The manager gone before the answer: nothing is opened with it.
    root.DeleteChildren();
    Fault("cloud/get_project_rights", "hold");
    ASSERT_TRUE(manager->OpenCloudProjectUserList(&root, "Lake", "p7", true));
    AwaitHeld();
    manager.reset();
    Control("/control/release");
    Workers::JoinAll();
    RunUiTasks();
    EXPECT_EQ(root.FindByName("CloudUsers"), nullptr);
}

TEST_F(CloudManagerFixture, AFailedOrStoppedRightsReadingSaysSoAndOpensNoList)
{
    // The first row whole, the reply broken off in the second.
    const std::string half = "{\"success\":\"true\",\"project_rights\":[[\"P7\",12,\"eva\",\"USER\"],[\"P7\",13";
    struct Case {
        const char* mode;
        const char* title;
    } cases[] = {
        {"refuse", "The cloud users could not be read!"},
        {"html", "The cloud users could not be read!"},
        {"half", "The cloud users could not be read!"},
        {"stop", "The cloud users were not read!"},
    };
    for (const Case& c : cases) {
        const std::string mode = c.mode;
        manager->rights.Clear();
        ProjectRight kept;
        kept.projectId.Set("P7");
        kept.userId = 99;
        manager->rights.Add(kept);
        if (mode == "half")
            Control("/control/replies", "{\"path\":\"cloud/get_project_rights\",\"bodies\":[" + Quoted(half) + "]}");
        else
            Fault("cloud/get_project_rights", mode == "stop" ? "hold" : mode);
        ASSERT_TRUE(manager->OpenCloudProjectUserList(&root, "Lake", "p7", true)) << mode;
        if (mode == "stop") {
            AwaitHeld();
            ASSERT_NE(manager->rightsProgress, nullptr);
            manager->rightsProgress->RequestCancel();
        }
        AwaitRights();
        if (mode == "stop")
            Control("/control/release");
        EXPECT_EQ(root.FindByName("CloudUsers"), nullptr) << mode;
        EXPECT_EQ(NewestLog().first, c.title) << mode;
        // The rights held before stay: no half list replaces them.
        ASSERT_EQ(manager->rights.GetCount(), 1) << mode;
        EXPECT_EQ(manager->rights[0].userId, 99) << mode;
    }
}

TEST_F(CloudManagerFixture, RightsAreWrittenOnAWorkerAndTheListClosesOnceTaken)
{
    ASSERT_TRUE(manager->OpenCloudProjectUserList(&root, "Lake", "p7", true));
    AwaitRights();
    auto rows = ChildrenOf<CloudManager::ProjectUserContent>(Find<Panel>(root, "CloudProjListPanel"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0]->Click(0, 0)); // eva gets the user right
    auto setButton = [&] {
        auto set = ChildrenOf<CloudManager::SetProjectRightsButton>(Find<Panel>(root, "CloudUsers"));
        return set.size() == 1 ? set[0] : nullptr;
    };
    const std::string before = Control("/control/rights");
    const std::string after = "[[\"P7\", 11, \"anna\", \"OWNER\"], [\"P7\", 12, \"eva\", \"USER\"], "
                              "[\"P7\", 13, \"ola\", \"USER\"], [\"P1\", 12, \"eva\", \"USER\"]]";
    ASSERT_NE(before, after);

    // Refused, then stopped while held: each said, the list stays open with
    // the user's choice. A refusal leaves the service as it was; a stopped
    // request may still have reached it.
    for (const char* mode : {"refuse", "stop"}) {
        const bool stop = std::string(mode) == "stop";
        Fault("cloud/set_project_rights", stop ? "hold" : mode);
        ASSERT_NE(setButton(), nullptr) << mode;
        EXPECT_TRUE(setButton()->Click(0, 0));
        if (stop) {
            AwaitHeld();
            ASSERT_NE(manager->rightsWriteProgress, nullptr);
            manager->rightsWriteProgress->RequestCancel();
        }
        AwaitRights();
        if (stop)
            Control("/control/release");
        EXPECT_NE(root.FindByName("CloudUsers"), nullptr) << mode;
        EXPECT_EQ(NewestLog().first, stop ? "The cloud rights may not be set!" : "The cloud rights could not be set!");
        EXPECT_EQ(ListedUsers(), "eva:9,ola:9") << mode;
        if (!stop) {
            EXPECT_EQ(Control("/control/rights"), before) << mode;
        }
    }
    Control("/control/rights", "{\"rows\":" + before + "}");

    // Held: the interface runs and shows the progress; a second press sends
    // nothing more; released, the list closes and the service has it.
    const int sentBefore = CountPaths(CheckedBodies(), "cloud/set_project_rights");
    Fault("cloud/set_project_rights", "hold");
    EXPECT_TRUE(setButton()->Click(0, 0));
    AwaitHeld();
    bool ran = false;
    ASSERT_TRUE(PostUiTask([&ran] { ran = true; }));
    RunUiTasks();
    EXPECT_TRUE(ran);
    ASSERT_NE(manager->rightsWriteProgress, nullptr);
    EXPECT_TRUE(manager->rightsWriteProgress->Stoppable());
    EXPECT_TRUE(setButton()->Click(0, 0));
    EXPECT_NE(root.FindByName("CloudUsers"), nullptr);
    Control("/control/release");
    AwaitRights();
    EXPECT_EQ(root.FindByName("CloudUsers"), nullptr);
    EXPECT_EQ(CountPaths(CheckedBodies(), "cloud/set_project_rights"), sentBefore + 1);
    EXPECT_EQ(Control("/control/rights"), after);

    // The list closed by the user while its write was held: the answer
    // finds nothing to close.
    ASSERT_TRUE(manager->OpenCloudProjectUserList(&root, "Lake", "p7", false));
    Fault("cloud/set_project_rights", "hold");
    EXPECT_TRUE(setButton()->Click(0, 0));
    AwaitHeld();
    Find<Panel>(root, "CloudUsers")->Destroy(false, false);
    Control("/control/release");
    AwaitRights();
    EXPECT_EQ(root.FindByName("CloudUsers"), nullptr);
    EXPECT_EQ(Control("/control/rights"), after);
}

TEST_F(CloudManagerFixture, ManageButtonsCompressAndDeleteWithConfirmation)
{
    ASSERT_TRUE(manager->Open(&root));
    ChildrenOf<CloudManager::CloudManagerTab>(Find<Panel>(root, "CloudManagerTabPanel"))[1]->Click(0, 0);
    AwaitStorage();
    auto rows = ChildrenOf<CloudManager::ProjectContent>(Find<Panel>(root, "CloudProjectListPanel"));
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(rows[0]->Click(0, 0));
    auto buttons = ChildrenOf<CloudManager::ManageButton>(Find<Panel>(root, "CloudProjectButtonsPanel"));
    ASSERT_EQ(buttons.size(), 3u);

    EXPECT_TRUE(buttons[1]->Click(0, 0));
    EXPECT_EQ(NewestLog().first, "Compression was successful!");
    EXPECT_EQ(Control("/control/cleaned"), "[\"P1\"]");
    Fault("cloud/clean_up", "html");
    EXPECT_FALSE(buttons[1]->Click(0, 0));
    EXPECT_EQ(NewestLog().first, "Compression failed!");

    EXPECT_TRUE(buttons[0]->Click(0, 0));
    EXPECT_EQ(ChildrenOf<CloudManager::ProjectUserContent>(Find<Panel>(root, "CloudProjListPanel")).size(), 1u);

    EXPECT_TRUE(buttons[2]->Click(0, 0));
    auto* confirm = dynamic_cast<CloudManager::ManageButton::CloudDeleteConfirmPanel*>(root.lastChild);
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->flags & ControlFlag::Popup);
    EXPECT_STREQ(confirm->text.GetText(), "Forest");
    Fault("cloud/delete", "refuse");
    EXPECT_FALSE(confirm->PressOk());
    EXPECT_EQ(NewestLog().first, "Deletion failed!");
    EXPECT_TRUE(confirm->PressOk());
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Deletion was successful!"), std::string("Forest")));
    EXPECT_EQ(Cloud::CheckProject("P1"), Cloud::ProjectCheck::NotInCloud);
}

TEST_F(CloudManagerFixture, AccessChangesForgetThePasswordAndTheLoginCheckComparesDigests)
{
    ASSERT_TRUE(manager->Open(&root));
    auto inputs = ChildrenOf<Input>(Find<Panel>(root, "CloudAccessPanel"));
    ASSERT_EQ(inputs.size(), 3u);
    // The password input stores the salted digest, never the typed text.
    SettingsData::Get().CloudPassword.SetText("Secret-42");
    ASSERT_TRUE(inputs[1]->Change());
    const std::string digest = Md5Oracle("Secret-42");
    ASSERT_EQ(digest.size(), 32u);
    EXPECT_EQ(std::string(SettingsData::Get().CloudPassword.GetText()), digest);

    // The login check: the stored name and the digest of the typed password.
    struct Case {
        const char* user;
        const char* typed;
        bool passes;
    } cases[] = {
        {"anna", "Secret-42", true},
        {"ANNA", "Secret-42", true},
        {"anna", "secret-42", false},
        {"eva", "Secret-42", false},
        {"anna", "", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(VerifyLoginPanel::OpenLogin(&root));
        auto* login = dynamic_cast<VerifyLoginPanel*>(root.lastChild);
        ASSERT_NE(login, nullptr);
        EXPECT_STREQ(login->user.GetText(), "anna");
        auto checks = ChildrenOf<VerifyLoginPanel::CheckPasswordInput>(login);
        ASSERT_EQ(checks.size(), 1u);
        login->user.SetText(c.user);
        login->password.SetText(c.typed);
        EXPECT_EQ(checks[0]->Change(), c.passes) << c.user << " " << c.typed;
        RunUiTasks();
        if (c.passes) {
            EXPECT_EQ(dynamic_cast<VerifyLoginPanel*>(root.lastChild), nullptr);
        } else {
            EXPECT_EQ(root.lastChild, login);
            EXPECT_EQ(NewestLog().first, "User name or password is incorrect!");
            EXPECT_STREQ(login->password.GetText(), "");
            login->Destroy(false, false);
        }
    }

    // A changed user name, also an unchanged one, empties the password and
    // writes the settings file.
    const std::string settings = std::string(DataRoot().GetText()) + "Ravolin.settings";
    std::filesystem::remove(settings);
    ASSERT_TRUE(inputs[0]->Change());
    EXPECT_STREQ(SettingsData::Get().CloudPassword.GetText(), "");
    EXPECT_TRUE(std::filesystem::exists(settings));
    SettingsData::Get().CloudPassword.SetText(digest.c_str());
    ASSERT_TRUE(inputs[2]->Change());
    EXPECT_STREQ(SettingsData::Get().CloudPassword.GetText(), "");

    // Closing the panel writes the settings, the digest only sealed. No log,
    // the settings file or the crash log holds the password or its digest.
    SettingsData::Get().CloudPassword.SetText(digest.c_str());
    std::filesystem::remove(settings);
    Find<Panel>(root, "CloudManagerPanel")->Destroy(false, false);
    ASSERT_TRUE(std::filesystem::exists(settings));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DataRoot().GetText())) {
        if (!entry.is_regular_file())
            continue;
        std::string text = ReadAll(entry.path().string());
        EXPECT_EQ(text.find(digest), std::string::npos) << entry.path();
        EXPECT_EQ(text.find("Secret-42"), std::string::npos) << entry.path();
    }
    SetAccount("anna", "5f4dcc3b5aa765d61d8327deb882cf99");
}

TEST_F(CloudManagerFixture, SyncQuestionUploadsOnYesOnlyWithTheBusyFlag)
{
    VectorShpDbf& layer = MakeLayer("sync.shp");
    AddPointFor(layer, "R1", "one", 1, 1, WriteUser);
    AddPointFor(layer, "R2", "two", 2, 2, WriteUser);
    auto open = [&] {
        EXPECT_TRUE(CloudSyncConfirmPanel::Open(3, 2, map.get(), &root));
        auto* question = Find<Panel>(root, "ConfirmCloudSyncPanel");
        EXPECT_NE(question, nullptr);
        return ChildrenOf<CloudSyncConfirmPanel::CloudSyncConfirmButton>(Find<Panel>(*question, "OkCancelPanel"));
    };
    auto buttons = open();
    ASSERT_EQ(buttons.size(), 2u);
    auto* title = dynamic_cast<Button*>(Find<Panel>(root, "ConfirmCloudSyncPanel")->firstChild);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->secondText.GetText(), "Uploading 3 record(s) from 2 layer(s)?");
    EXPECT_EQ(buttons[0]->id, 18);
    EXPECT_EQ(buttons[1]->id, 9);

    // No: the question goes, nothing is sent.
    EXPECT_TRUE(buttons[0]->Click(0, 0));
    EXPECT_EQ(root.FindByName("ConfirmCloudSyncPanel"), nullptr);
    // Yes while another synchronisation holds the flag: a warning, nothing runs.
    TakeBusyFlag();
    EXPECT_TRUE(open()[1]->Click(0, 0));
    EXPECT_EQ(NewestLog().first, "Synchronization is already running!");
    Workers::JoinAll();
    RunUiTasks();
    EXPECT_TRUE(Store().empty());
    ReleaseBusyFlag();
    // Yes: the layers go up on a worker that clears the flag.
    EXPECT_TRUE(open()[1]->Click(0, 0));
    Workers::JoinAll();
    RunUiTasks();
    EXPECT_FALSE(BusyFlagHeld());
    EXPECT_EQ(Store().size(), 2u);
    for (auto& [id, row] : Rows(layer))
        EXPECT_EQ(row.action, "O") << id;
    std::string info = RunOutput("ogrinfo -ro -al -q '" + folder.Slash() + "sync.shp' | grep -c 'RVACTION (String) = O'");
    EXPECT_EQ(info, "2\n");
}

TEST_F(CloudManagerFixture, ReloadAsksAboutPendingRecordsOfACloudProject)
{
    struct Case {
        int records;
        bool answer;
        bool cloud;
        bool posts;
    } cases[] = {
        {3, true, true, true},
        {0, true, true, false},
        {3, false, true, false},
        {3, true, false, false},
    };
    for (const Case& c : cases) {
        core->Clear();
        core->reloadRecords = c.records;
        core->reloadLayers = 2;
        core->answer = c.answer;
        CloudProjectOpen() = c.cloud;
        CloudManager::ReloadTarget target;
        target.map = map.get();
        int records = -1;
        int layers = -1;
        const bool loaded = CloudManager::ReloadMap(&target, records, layers);
        CloudManager::FinishReload(loaded, records, layers);
        EXPECT_EQ(core->Count("ReloadProject"), 1);
        EXPECT_EQ(core->Count("PostRequest 2"), 1);
        EXPECT_EQ(core->Count("PostRequest 5 3_2"), c.posts ? 1 : 0) << c.records;
    }
    CloudProjectOpen() = false;
    core->answer = true;
    int records = -1;
    int layers = -1;
    EXPECT_FALSE(CloudManager::ReloadMap(nullptr, records, layers));
    EXPECT_EQ(records + layers, 0);
}

} // namespace CloudTest

namespace CloudTest {

// The selector the last click opened in root, or null.
CloudManager::TransferFileSelector* OpenSelector(Panel& root)
{
    CloudManager::TransferFileSelector* found = nullptr;
    for (Control* c = root.firstChild; c; c = c->next)
        if (auto* s = dynamic_cast<CloudManager::TransferFileSelector*>(c))
            found = s;
    return found;
}

TEST_F(CloudManagerFixture, SendAndReceivePagesListTheCompanyUsersAndStartTransfers)
{
    TestSupport::TempFolder from, into;
    SettingsData::StoreText(SettingsData::Get().app.workDir, from.Slash().c_str());
    ASSERT_TRUE(manager->Open(&root));
    auto tabs = ChildrenOf<CloudManager::CloudManagerTab>(Find<Panel>(root, "CloudManagerTabPanel"));
    ASSERT_EQ(tabs.size(), 5u);
    // Receive first in a new panel: nobody read yet.
    tabs[4]->Click(0, 0);
    EXPECT_TRUE(ChildrenOf<CloudManager::SenderUserContent>(Find<Panel>(root, "FileReceivingContentPanel")).empty());
    tabs[3]->Click(0, 0);
    auto addressees = ChildrenOf<CloudManager::AddresseeUserContent>(Find<Panel>(root, "FileSendingContentPanel"));
    ASSERT_EQ(addressees.size(), 3u); // the asking user among them
    EXPECT_EQ(addressees[1]->user.id, 12);
    EXPECT_EQ(CountPaths(CheckedBodies(), "cloud/get_company_users"), 1);

    // Two files picked in the work folder go to eva with the message.
    WriteAll(from.Slash() + "a.txt", "first file");
    WriteAll(from.Slash() + "b.bin", std::string(70000, '\x7f'));
    manager->transferMessage.SetText("Both layers");
    ASSERT_TRUE(addressees[1]->Click(0, 0));
    auto* sending = OpenSelector(root);
    ASSERT_NE(sending, nullptr);
    EXPECT_FALSE(sending->folderMode);
    for (const char* name : {"a.txt", "b.bin"}) {
        FolderEntry e;
        e.name.Set(name);
        e.sortName.Set(name);
        e.text3.Set(from.Slash().c_str());
        e.size = int64_t(std::filesystem::file_size(from.Path() / name));
        sending->selection.Add(e);
    }
    ASSERT_TRUE(sending->OpenFile());
    // The worker ends with its message on the interface thread.
    for (int i = 0; i < 2000 && NewestLog().first != "File sending was successful!"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        RunUiTasks();
    }
    EXPECT_EQ(NewestLog().first, "File sending was successful!");

    // eva receives from anna into the folder she picks.
    SetAccount("eva", "pw");
    manager->host->DeleteChildren();
    ASSERT_TRUE(manager->Open(&root));
    tabs = ChildrenOf<CloudManager::CloudManagerTab>(Find<Panel>(root, "CloudManagerTabPanel"));
    tabs[4]->Click(0, 0);
    auto senders = ChildrenOf<CloudManager::SenderUserContent>(Find<Panel>(root, "FileReceivingContentPanel"));
    ASSERT_EQ(senders.size(), 3u);
    ASSERT_TRUE(senders[0]->Click(0, 0));
    auto* receiving = OpenSelector(root);
    ASSERT_NE(receiving, nullptr);
    EXPECT_TRUE(receiving->folderMode);
    FolderEntry folder;
    folder.name.Set(into.Path().filename().string().c_str());
    folder.sortName = folder.name;
    folder.text3.Set((into.Path().parent_path().string() + "/").c_str());
    folder.folder = 1;
    receiving->selection.Add(folder);
    ASSERT_TRUE(receiving->OpenFile());
    for (int i = 0; i < 2000 && NewestLog().first != "File receiving was successful!"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        RunUiTasks();
    }
    EXPECT_EQ(NewestLog().first, "File receiving was successful!");
    EXPECT_EQ(ReadAll(into.Slash() + "a.txt"), "first file");
    EXPECT_EQ(ReadAll(into.Slash() + "b.bin"), std::string(70000, '\x7f'));
    SetAccount("anna", "5f4dcc3b5aa765d61d8327deb882cf99");
    SettingsData::StoreText(SettingsData::Get().app.workDir, "");
}

} // namespace CloudTest
