#include "cloud/CloudManager.h"

#include "cloud/CloudTransfer.h"
#include "cloud/FileSync.h"
#include "foundation/CoreCodes.h"
#include "foundation/TransferLists.h"
#include "layers/LayerGroup.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"
#include "foundation/Workers.h"
#include "foundation/BusyWorker.h"
#include "foundation/UiTasks.h"
#include "ui/widgets/SectionWidgets.h"
#include "ui/controls/Button.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Names and texts that come from the service are shown as they are.
void ShowAsGiven(Control* control)
{
    control->flags &= ~(ControlFlag::TranslateName | ControlFlag::TranslateText);
}

String Caption(const CloudProjectInfo& project)
{
    String caption;
    caption.SetDateTime(project.lastChange, 3, DateOrder(), DateSeparator());
    caption.Append(" - ");
    caption.Append(project.owner.GetText());
    return caption;
}

int RightIcon(int right)
{
    return right == 1 ? 9 : 1;
}

// The settings file after a change of the account.
void ForgetPassword()
{
    {
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        SettingsData::Get().CloudPassword.SetText("");
    }
    SettingsData::SaveSettings();
}

} // namespace

// The manager ------------------------------------------------------------------

CloudManager::CloudManager(Panel* newApp, Map* newMap, MapView* newMapView)
    : map(newMap), mapView(newMapView), app(newApp)
{
    transferMessage.DefineText(ValueString, "", "FileTransferMessage", "Message to addressee", "", nullptr);
}

namespace {
// The manager a listing worker may still hand its result to.
std::atomic<CloudManager*> liveManager { nullptr };
} // namespace

CloudManager::~CloudManager()
{
    CloudManager* self = this;
    liveManager.compare_exchange_strong(self, nullptr);
    // Only work still running holds an entry here.
    ProgressEntry::Finish(&fileSyncProgress);
    ProgressEntry::Finish(&storageProgress);
    ProgressEntry::Finish(&rightsProgress);
    ProgressEntry::Finish(&rightsWriteProgress);
    if (openPanel)
        openPanel->manager = nullptr;
}

void CloudManager::Forget(CloudManagerPanel* panel)
{
    if (panel != openPanel)
        return;
    openPanel = nullptr;
    contentPanel = storagePage = fileSyncPage = sendingPage = receivingPage = nullptr;
}

CloudManager::CloudManagerPanel::~CloudManagerPanel()
{
    if (manager)
        manager->Forget(this);
}

bool CloudManager::CloudManagerPanel::Close(bool redraw, bool relayout)
{
    const bool closed = Panel::Close(redraw, relayout);
    SettingsData::SaveSettings();
    return closed;
}

bool CloudManager::Open(Panel* newHost)
{
    CallTrace trace("CloudManager::Open");
    host = newHost;
    selectedTab = 0;
    if (!host)
        return false;
    auto* open = dynamic_cast<CloudManagerPanel*>(host->FindByName("CloudManagerPanel"));
    if (open && open == openPanel && contentPanel) {
        contentPanel->ScrollToChild(selectedTab);
        return true;
    }
    if (open) {
        // A panel of another run of this object: built anew.
        open->Destroy(false, false);
    }

    auto* panel = new CloudManagerPanel;
    panel->manager = this;
    panel->name.Set("CloudManagerPanel");
    panel->sizeSpec = 100;
    panel->noScrolling = 0;
    panel->AddButton(new CloseButton, 27, "Cloud", 1, "", 0, nullptr, 0, 1);
    // The bar scrolls: five tabs do not fit the side panel's width, and the
    // last one must stay reachable.
    Panel* tabs = panel->AddPanel(new Panel, 0, "CloudManagerTabPanel", 1, false, false, false);
    const bool online = IsNetworkAvailable();
    struct TabDef {
        int icon;
        const char* name;
    };
    static const TabDef kTabs[] = {
        {77, "Access"}, {38, "Storage"}, {82, "File sync"}, {110, "Send"}, {111, "Receive"}};
    for (int k = 0; k < (online ? 5 : 1); ++k) {
        auto* tab = new CloudManagerTab;
        tab->manager = this;
        tabs->AddButton(tab, kTabs[k].icon, kTabs[k].name, 25, "", k, &selectedTab, 1, 1);
    }
    contentPanel = panel->AddPanel(new Panel, 0, "CloudManagerContentPanel", 100, false, false, false);

    Panel* access = contentPanel->AddPanel(new Panel, 0, "CloudAccessPanel", 100, true, false, true);
    SettingsData& settings = SettingsData::Get();
    auto* userInput = new CloudUserInput;
    userInput->manager = this;
    access->AddInput(userInput, 0, 1, &settings.CloudUser, false, false);
    auto* passwordInput = new CloudPasswordInput;
    passwordInput->manager = this;
    access->AddInput(passwordInput, 0, 1, &settings.CloudPassword, false, false);
    auto* separator = new SeparatorButton;
    access->AddButton(separator, 77, "Settings", 1, "", 0, nullptr, 0, 1);
    separator->expanded = 0;
    auto* urlInput = new CloudUrlInput;
    urlInput->manager = this;
    access->AddInput(urlInput, 0, 1, &settings.app.CloudBaseUrl, false, false);
    urlInput->flags |= ControlFlag::Hidden;

    storagePage = fileSyncPage = sendingPage = receivingPage = nullptr;
    if (online) {
        storagePage = contentPanel->AddPanel(new Panel, 0, "CloudStoragePanel", 100, true, false, false);
        fileSyncPage = contentPanel->AddPanel(new Panel, 0, "FileSyncPanel", 100, true, false, false);
        sendingPage = contentPanel->AddPanel(new Panel, 0, "FileSendingPanel", 100, true, false, false);
        receivingPage = contentPanel->AddPanel(new Panel, 0, "FileReceivingPanel", 100, true, false, false);
    }
    if (openPanel && openPanel != panel)
        openPanel->manager = nullptr;
    openPanel = panel;
    if (!host->Open(panel, 0, 0, 0, 0, 0))
        return false;
    contentPanel->ScrollToChild(selectedTab);
    return true;
}

bool CloudManager::CloudManagerTab::Click(int x, int y)
{
    CallTrace trace("CloudManager::CloudManagerTab::Click");
    if (!manager)
        return false;
    CloudManager& m = *manager;
    const int n = value;
    if (n == 1 && m.storagePage && !m.storagePage->firstChild) {
        auto* list = new Panel;
        m.BuildCloudProjectsList(list);
        m.storagePage->AddPanel(list, 0, "CloudProjectListPanel", 100, true, false, true);
        m.storagePage->Layout();
    }
    if (n == 2 && m.fileSyncPage && !m.fileSyncPage->firstChild) {
        auto* list = new Panel;
        m.BuildFileSyncContentPanel(list);
        m.fileSyncPage->AddPanel(list, 0, "FileSyncContentPanel", 100, true, false, false);
        m.fileSyncPage->Layout();
    }
    if (n == 3 && m.sendingPage && !m.sendingPage->firstChild)
        m.BuildSendingPage();
    if (n == 4 && m.receivingPage && !m.receivingPage->firstChild)
        m.BuildReceivingPage();
    Button::Click(x, y);
    m.selectedTab = n;
    if (m.contentPanel)
        m.contentPanel->ScrollToChild(n);
    return true;
}

bool CloudManager::BuildFileSyncContentPanel(Panel* panel)
{
    CallTrace trace("CloudManager::BuildFileSyncContentPanel");
    if (!panel)
        return false;
    if (!fileSyncListed) {
        // The catalogues are fetched on a worker behind a stoppable progress
        // row; its result comes back here through the list's refresh.
        if (fileSyncListing)
            return true;
        Array<Layer*> layers;
        if (map) {
            CallTrace walk("LayerGroup::EnumLayers");
            for (Layer* child : map->layers) {
                if (!child)
                    continue;
                if (IsGroupType(child->type))
                    static_cast<LayerGroup*>(child)->EnumLayers(&layers, TypeLayerAll, 0, false);
                else
                    layers.Add(child);
            }
        }
        auto linked = std::make_shared<std::vector<FileSync::LinkedLayer>>(FileSync::LinkedLayers(layers));
        if (linked->empty() && !FileSyncBusy().load()) {
            // No layer links a remote folder: nothing to fetch, the empty
            // list at once.
            FileSyncItems().Clear();
            fileSyncListed = true;
            return BuildFileSyncContentPanel(panel);
        }
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        ProgressEntry::Start(&fileSyncProgress, Translation::Lookup("File sync"), 1, ProgressIconDownload, 0, true, cancel);
        liveManager = this;
        fileSyncListing = true;
        {
            const bool started = Workers::Start([this, linked, cancel] {
                InstallCrashHandler();
                auto items = std::make_shared<Array<FileSyncItem>>();
                const bool ok = FileSync::CollectRefreshableFiles(*linked, *items, cancel.get());
                PostUiTask([this, items, ok, cancel] {
                    if (liveManager.load() != this)
                        return;
                    ProgressEntry::Finish(&fileSyncProgress);
                    fileSyncListing = false;
                    if (FileSyncBusy().load())
                        return;
                    if (!ok && !cancel->load())
                        LogMessage(LogWarning, "The file list could not be read!",
                            "A linked folder did not answer; nothing was changed.");
                    if (!ok)
                        return;
                    FileSyncItems().Clear();
                    for (const FileSyncItem& item : *items)
                        FileSyncItems().Add(item);
                    fileSyncListed = true;
                    GetCore().PostRequest(RequestRefreshFileSync, 0);
                });
            });
            if (!started) {
                ProgressEntry::Finish(&fileSyncProgress);
                fileSyncListing = false;
            }
        }
        return true;
    }
    fileSyncListed = false;
    panel->DeleteChildren();
    Panel* entries = panel->AddPanel(new Panel, 0, "FileSyncEntryPanel", 100, true, false, false);
    for (int k = 0; k < FileSyncItems().GetCount(); ++k) {
        auto* row = new FileSyncContent;
        row->manager = this;
        row->index = k;
        row->sizeText.Set(Translation::Lookup("Size"));
        row->sizeText.Append(": ");
        row->sizeText.AppendInt(FileSyncItems()[k].number);
        row->sizeText.Append(" ");
        row->sizeText.Append(Translation::Lookup("bytes"));
        entries->Add(row, 0, FileSyncItems()[k].text4.GetText(), 1);
        ShowAsGiven(row);
    }
    if (FileSyncItems().GetCount() > 0) {
        auto* all = new SelectAllButton;
        all->manager = this;
        all->rows = entries;
        panel->AddButton(all, 0, "Select all", 1, "", 0, nullptr, 0, 1);
        panel->AddButton(new FileSyncButton, 0, "Synchronize files", 1, "Download latest version of selected files", 0,
            nullptr, 0, 1);
        panel->Layout();
    } else {
        LogMessage(LogInformation, "There aren't layers to synchronize!", "");
    }
    return true;
}

bool CloudManager::FileSyncContent::Draw(Canvas* canvas)
{
    const bool inList = index >= 0 && index < FileSyncItems().GetCount();
    SetChecked(inList && FileSyncItems()[index].selected.load());
    detailText = sizeText;
    const int received = inList ? FileSyncItems()[index].receivedBytes.load() : -1;
    if (inList && received >= 0) {
        const int size = FileSyncItems()[index].number;
        detailText.Append("; ");
        detailText.AppendInt(size > 0 ? int(double(received) * 100.0 / double(size)) : 0);
        detailText.Append(" %");
    }
    return CheckContent::Draw(canvas);
}

void CloudManager::FileSyncContent::SetChecked(bool checked)
{
    secondIcon = CheckBoxIcon(checked);
}

bool CloudManager::FileSyncContent::IsChecked() const
{
    return secondIcon == CheckBoxIcon(true);
}

bool CloudManager::FileSyncContent::Click(int, int)
{
    if (index < 0 || index >= FileSyncItems().GetCount())
        return false;
    FileSyncItem& item = FileSyncItems()[index];
    item.selected = item.selected.load() ? 0 : 1;
    SetChecked(item.selected.load());
    Draw(nullptr);
    return true;
}

namespace {
bool AnyTicked(Panel* rows)
{
    for (Control* c = rows ? rows->firstChild : nullptr; c; c = c->next) {
        auto* row = dynamic_cast<CloudManager::FileSyncContent*>(c);
        if (row && row->index >= 0 && row->index < FileSyncItems().GetCount()
            && FileSyncItems()[row->index].selected.load())
            return true;
    }
    return false;
}
} // namespace

bool CloudManager::SelectAllButton::Draw(Canvas* canvas)
{
    const bool ticked = AnyTicked(rows);
    id = ticked ? 1 : 9;
    name.Set(ticked ? "Deselect all" : "Select all");
    return Button::Draw(canvas);
}

bool CloudManager::SelectAllButton::Click(int, int)
{
    CallTrace trace("CloudManager::SelectAllButton::Click");
    const uint8_t tick = AnyTicked(rows) ? 0 : 1;
    for (int k = 0; k < FileSyncItems().GetCount(); ++k)
        FileSyncItems()[k].selected = tick;
    if (rows && rows->parent)
        rows->parent->Draw(nullptr);
    return true;
}

bool CloudManager::FileSyncButton::Click(int, int)
{
    CallTrace trace("CloudManager::FileSyncButton::Click");
    GetCore().ShowToolPanel(ToolPanelHide, true);
    return FileSync::StartRefresh();
}

bool CloudManager::BuildSendingPage()
{
    CallTrace trace("CloudManager::BuildSendingPage");
    auto* panel = new Panel;
    panel->AddInput(new Input, 0, 1, &transferMessage, false, false);
    panel->AddButton(new Button, 45, "Addressee", 1, "Whom you want to send files to", 0, nullptr, 0, 1);
    const String user = SettingsData::CopyText(SettingsData::Get().CloudUser);
    const String password = SettingsData::CopyText(SettingsData::Get().CloudPassword);
    if (user.IsEmpty() || password.IsEmpty()) {
        users.Clear();
    } else {
        Cloud::GetOwnCompanyUsers(users);
        // The list holds the asking user too.
        if (users.GetCount() <= 1)
            LogMessage(LogInformation, "There aren't other Cloud users!", "You can't transfer files.");
    }
    for (int k = 0; k < users.GetCount(); ++k) {
        auto* row = new AddresseeUserContent;
        row->manager = this;
        row->user.id = users[k].id;
        row->user.name = users[k].name;
        panel->Add(row, 0, users[k].name.GetText(), 1);
        ShowAsGiven(row);
    }
    sendingPage->AddPanel(panel, 0, "FileSendingContentPanel", 100, true, false, false);
    sendingPage->Layout();
    return true;
}

bool CloudManager::BuildReceivingPage()
{
    CallTrace trace("CloudManager::BuildReceivingPage");
    auto* panel = new Panel;
    panel->AddButton(new Button, 45, "Select a sender", 1, "Whom you want to receive files from", 0, nullptr, 0, 1);
    // The users the send page read; this page asks the service for none.
    for (int k = 0; k < users.GetCount(); ++k) {
        auto* row = new SenderUserContent;
        row->manager = this;
        row->user.id = users[k].id;
        row->user.name = users[k].name;
        panel->Add(row, 0, users[k].name.GetText(), 1);
        ShowAsGiven(row);
    }
    receivingPage->AddPanel(panel, 0, "FileReceivingContentPanel", 100, true, false, false);
    receivingPage->Layout();
    return true;
}

bool CloudManager::OpenTransferSelector(const IdName& user, bool receive)
{
    if (!host)
        return false;
    auto* selector = new TransferFileSelector(host);
    selector->manager = this;
    selector->userId = user.id;
    String subtitle;
    if (receive) {
        subtitle.Set(Translation::Lookup("From"));
        subtitle.Append(" ");
        subtitle.Append(user.name.GetText());
        subtitle.Append(" ");
        subtitle.Append(Translation::Lookup("into selected folder"));
    } else {
        subtitle.Set(Translation::Lookup("Send selected files to"));
        subtitle.Append(" ");
        subtitle.Append(user.name.GetText());
    }
    String start = SettingsData::CopyText(SettingsData::Get().app.workDir);
    if (start.IsEmpty())
        start.Set(DataRoot().GetText());
    if (!selector->SetUp(receive ? "Receive files" : "Send files", subtitle.GetText(), 1, start.GetText(),
            start.GetText(), nullptr, "", false, 0, receive, !receive)) {
        delete selector;
        return false;
    }
    if (!host->Open(selector, 0, 0, 0, 0, 0))
        return false;
    return selector->OpenDriveAuth();
}

bool CloudManager::AddresseeUserContent::Click(int, int)
{
    CallTrace trace("CloudManager::AddresseeUserContent::Click");
    return manager && manager->OpenTransferSelector(user, false);
}

bool CloudManager::SenderUserContent::Click(int, int)
{
    CallTrace trace("CloudManager::SenderUserContent::Click");
    return manager && manager->OpenTransferSelector(user, true);
}

bool CloudManager::TransferFileSelector::OpenFile()
{
    CallTrace trace("CloudManager::TransferFileSelector::OpenFile");
    // Transfers read and write local folders only.
    if (source != 1)
        return false;
    if (started) {
        // The folder's box opens the pick at once and the confirm mark
        // again: the transfer already runs for it.
        LogMessage(LogInformation, "The transfer of this pick has started already.",
            "Open the selector again for another transfer.");
        return true;
    }
    String current;
    GetListPath(current);
    if (!current.IsEmpty() && current.GetText()[0] != '/') {
        String rooted("/");
        rooted.Append(current.GetText());
        current = rooted;
    }
    if (folderMode) {
        auto* request = new FileReceiveRequest;
        request->senderId = userId;
        if (selection.GetCount() > 0) {
            request->localRoot.Set(selection[0].text3.GetText());
            request->localRoot.Append(selection[0].sortName.GetText());
            request->localRoot.Append("/");
        } else {
            request->localRoot = current;
        }
        started = Cloud::StartReceiveFiles(request);
        return true;
    }
    if (selection.GetCount() == 0)
        return false;
    auto* request = new FileSendRequest;
    request->receiverId = userId;
    request->rootPath = current;
    request->message.Set(manager ? manager->transferMessage.GetText() : "");
    for (const FolderEntry& picked : selection) {
        FileInfo entry = picked;
        // The folder below the root the file is read from, and kept under at
        // the receiver.
        String folder(picked.text3.GetText());
        String relative;
        if (std::strncmp(folder.GetText(), current.GetText(), size_t(current.GetLength())) == 0)
            relative.Set(folder.GetText() + current.GetLength());
        entry.text4 = relative;
        entry.text3 = relative;
        entry.name.Set(picked.sortName.IsEmpty() ? picked.name.GetText() : picked.sortName.GetText());
        request->files.Add(entry);
    }
    started = Cloud::StartSendFiles(request);
    return true;
}

String CloudManager::QuotaLine(double v)
{
    String line;
    if (!std::isfinite(v))
        return line;
    const double used = std::round(v);
    const double rest = v - used;
    const double usedMB = std::round(used * 0.00001) / 10 + 0.0; // no "-0"
    line.AppendReal(usedMB, 12, false);
    const double reciprocal = rest > 0 ? 1 / rest : 0;
    // The fraction carries the reciprocal of the limit; without a usable one
    // there is no limit to show.
    if (rest > 0 && std::isfinite(reciprocal) && std::round(reciprocal) >= 1) {
        const double total = std::round(reciprocal);
        const double percent = std::round(usedMB / total * 100);
        line.Append("MB/ ");
        line.AppendReal(total, 12, false);
        line.Append("MB");
        line.Append("(");
        line.AppendReal(percent, 12, false);
        line.Append("%) ");
    } else {
        line.Append("MB ");
    }
    line.Append(Translation::Lookup("Used"));
    return line;
}

bool CloudManager::BuildCloudProjectsList(Panel* page)
{
    CallTrace trace("CloudManager::BuildCloudProjectsList");
    if (!page)
        return false;
    page->DeleteChildren();
    // Three requests: on a worker behind a progress row, the list filled
    // when they are in, so that a slow service leaves the window drawing.
    if (storageListing)
        return true;
    struct Fetched {
        Array<CloudProjectInfo> projects;
        Array<ProjectRight> rights;
        double occupied = NoRealValue;
        bool ok = false;
        std::string failure;
    };
    ProgressEntry::Start(&storageProgress, Translation::Lookup("Cloud Storage"), 1, ProgressIconLayers, 0, true);
    liveManager = this;
    storageListing = true;
    {
        const bool started = Workers::Start([this] {
            InstallCrashHandler();
            auto fetched = std::make_shared<Fetched>();
            fetched->ok = Cloud::GetProjects(fetched->projects);
            if (!fetched->ok)
                fetched->failure = Cloud::LastFailure();
            Cloud::GetProjectRights(fetched->rights);
            if (!Cloud::GetCloudQuotaInfo(fetched->occupied))
                fetched->occupied = NoRealValue;
            PostUiTask([this, fetched] {
                if (liveManager.load() != this)
                    return;
                ProgressEntry::Finish(&storageProgress);
                storageListing = false;
                rights = fetched->rights;
                Panel* list = storagePage ? dynamic_cast<Panel*>(storagePage->FindByName("CloudProjectListPanel"))
                                          : nullptr;
                if (!fetched->ok) {
                    LogMessage(LogWarning, "The cloud projects could not be read!",
                        fetched->failure.empty() ? "The cloud service did not answer." : fetched->failure.c_str());
                    return;
                }
                if (list) {
                    FillCloudProjectsList(list, fetched->projects, fetched->occupied);
                    storagePage->Layout();
                    GetCore().ScheduleRedraw();
                }
            });
        });
        if (!started) {
            ProgressEntry::Finish(&storageProgress);
            storageListing = false;
            return false;
        }
    }
    return true;
}

bool CloudManager::FillCloudProjectsList(Panel* page, const Array<CloudProjectInfo>& projects, double occupied)
{
    if (!page)
        return false;
    page->DeleteChildren();
    if (occupied != NoRealValue) {
        String line = QuotaLine(occupied);
        if (!line.IsEmpty()) {
            Button* storage = page->AddButton(new Button, 12, "Cloud Storage", 1, line.GetText(), 0, nullptr, 0, 1);
            storage->flags &= ~ControlFlag::TranslateText;
        }
    }
    const String user = SettingsData::CopyText(SettingsData::Get().CloudUser);
    for (int k = 0; k < projects.GetCount(); ++k) {
        const CloudProjectInfo& project = projects[k];
        if (CompareText(project.owner.GetText(), user.GetText(), false) != 0)
            continue;
        auto* row = new ProjectContent;
        row->manager = this;
        row->project = project;
        row->caption = Caption(project);
        page->Add(row, 77, nullptr, 1);
        ShowAsGiven(row);
        row->secondIcon = 28;
    }
    if (projects.GetCount() == 0)
        LogMessage(LogInformation, "There aren't Cloud projects!", "Available Cloud project cannot be found.");
    page->Layout();
    return true;
}

bool CloudManager::ProjectContent::Draw(Canvas* canvas)
{
    name.Set(project.name.GetText());
    detailText.Set(caption.GetText());
    return Content::Draw(canvas);
}

bool CloudManager::ProjectContent::Click(int, int)
{
    CallTrace trace("CloudManager::ProjectContent::Click");
    if (!manager || !manager->host)
        return false;
    auto* panel = new Panel;
    panel->name.Set("CloudProjectPanel");
    panel->sizeSpec = 100;
    panel->noScrolling = 0;
    panel->AddButton(new CloseButton, 27, "Manage", 1, "Manage Cloud project", 0, nullptr, 0, 1);
    Panel* about = panel->AddPanel(new Panel, 0, "CloudProjectPanel1", 100, true, false, true);
    auto* row = new Content;
    about->Add(row, 0, project.name.GetText(), 1);
    row->detailText = caption;
    ShowAsGiven(row);
    Panel* buttons = panel->AddPanel(new Panel, 0, "CloudProjectButtonsPanel", 1, false, false, false);
    struct Def {
        int icon;
        const char* name;
        int size;
    };
    static const Def kButtons[] = {{45, "Rights", 34}, {128, "Compress", 33}, {18, "Delete", 33}};
    for (int mode = 0; mode < 3; ++mode) {
        auto* button = new ManageButton;
        button->manager = manager;
        button->project = project;
        buttons->AddButton(button, kButtons[mode].icon, kButtons[mode].name, kButtons[mode].size, "", mode, nullptr,
            0, 1);
    }
    return manager->host->Open(panel, 0, 0, 0, 0, 0);
}

bool CloudManager::ManageButton::Click(int, int)
{
    CallTrace trace("Cloudmanager::ManageButton::Click");
    if (!manager)
        return false;
    switch (value) {
    case 0:
        return manager->OpenCloudProjectUserList(manager->host, project.name.GetText(), project.id.GetText(), false);
    case 1:
        if (Cloud::CleanUpProject(project.id.GetText())) {
            LogMessage(LogInformation, "Compression was successful!", nullptr);
            return true;
        }
        LogMessage(LogError, "Compression failed!", nullptr);
        return false;
    case 2: {
        CallTrace sub("CloudManager::CloudDeleteButton::Click");
        auto* root = dynamic_cast<Panel*>(GetRoot());
        if (!root)
            return false;
        auto* confirm = new CloudDeleteConfirmPanel;
        confirm->manager = manager;
        confirm->project = project;
        confirm->Build("Delete the project from the cloud storage?", project.name.GetText(), 18, 9, 18);
        return root->Open(confirm, ControlFlag::Popup, 8, 3, 0, 0);
    }
    default:
        return false;
    }
}

bool CloudManager::ManageButton::CloudDeleteConfirmPanel::PressOk()
{
    if (Cloud::DeleteProject(project.id.GetText())) {
        LogMessage(LogInformation, "Deletion was successful!", PeerText(project.name.GetText()).GetText());
        return true;
    }
    LogMessage(LogError, "Deletion failed!", nullptr);
    return false;
}

ProjectRight* CloudManager::FindRight(const char* projectId, int userId)
{
    for (int k = 0; k < rights.GetCount(); ++k) {
        ProjectRight& r = rights[k];
        if (r.userId == userId && CompareText(r.projectId.GetText(), projectId, false) == 0)
            return &r;
    }
    return nullptr;
}

bool CloudManager::OpenCloudProjectUserList(Panel* listHost, const char* projectName, const char* projectId,
    bool reload)
{
    CallTrace trace("CloudManager::OpenCloudProjectUserList");
    if (!listHost)
        return false;
    if (!reload)
        return BuildUserList(listHost, projectName, projectId);
    // The service may keep the window waiting: the rights are read on a
    // worker behind a stoppable progress row and the list is built from
    // them on the interface thread.
    if (rightsReading)
        return true;
    struct Fetched {
        Array<ProjectRight> rights;
        bool ok = false;
        std::string failure;
    };
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    ProgressEntry::Start(&rightsProgress, Translation::Lookup("Cloud users"), 1, ProgressIconCloud, 0, true, cancel);
    liveManager = this;
    rightsReading = true;
    const std::string name(projectName ? projectName : "");
    const std::string id(projectId ? projectId : "");
    const bool started = Workers::Start([this, cancel, listHost, name, id] {
        InstallCrashHandler();
        CallTrace work("CloudManager::ReadProjectRights");
        auto fetched = std::make_shared<Fetched>();
        fetched->ok = Cloud::GetProjectRights(fetched->rights, cancel.get());
        if (!fetched->ok)
            fetched->failure = Cloud::LastFailure();
        PostUiTask([this, cancel, listHost, name, id, fetched] {
            if (liveManager.load() != this)
                return;
            ProgressEntry::Finish(&rightsProgress);
            rightsReading = false;
            if (cancel->load()) {
                LogMessage(LogWarning, "The cloud users were not read!", "The reading was stopped; no list was opened.");
                return;
            }
            if (!fetched->ok) {
                LogMessage(LogWarning, "The cloud users could not be read!",
                    fetched->failure.empty() ? "The cloud service did not answer." : fetched->failure.c_str());
                return;
            }
            rights = fetched->rights;
            BuildUserList(listHost, name.c_str(), id.c_str());
            GetCore().ScheduleRedraw();
        });
    });
    if (!started) {
        ProgressEntry::Finish(&rightsProgress);
        rightsReading = false;
        return false;
    }
    return true;
}

bool CloudManager::BuildUserList(Panel* listHost, const char* projectName, const char* projectId)
{
    auto* panel = new ProjectUsersPanel;
    panel->name.Set("CloudUsers");
    panel->sizeSpec = 100;
    panel->noScrolling = 0;
    Button* close = panel->AddButton(new CloseButton(3, 3, 1), 27, "Cloud users", 1, projectName ? projectName : "", 0,
        nullptr, 0, 1);
    close->flags &= ~ControlFlag::TranslateText;
    Panel* list = panel->AddPanel(new Panel, 0, "CloudProjListPanel", 100, true, false, true);
    for (int k = 0; k < rights.GetCount(); ++k) {
        const ProjectRight& r = rights[k];
        if (r.right == 2 || CompareText(r.projectId.GetText(), projectId, false) != 0)
            continue;
        auto* row = new ProjectUserContent;
        row->manager = this;
        row->projectId.Set(r.projectId.GetText());
        row->userId = r.userId;
        list->Add(row, 0, r.userName.GetText(), 1);
        ShowAsGiven(row);
        row->secondIcon = RightIcon(r.right);
    }
    auto* set = new SetProjectRightsButton;
    set->manager = this;
    panel->AddButton(set, 77, "Set Cloud rights", 1, "Assign selected users to the project", 0, nullptr, 0, 1);
    return listHost->Open(panel, 0, 0, 0, 0, 0);
}

bool CloudManager::ProjectUserContent::Click(int, int)
{
    if (!manager)
        return false;
    ProjectRight* r = manager->FindRight(projectId.GetText(), userId);
    // The list was read again since the row was made without this right.
    if (!r || r->right == 2)
        return false;
    r->right = r->right == 0 ? 1 : 0;
    secondIcon = RightIcon(r->right);
    return true;
}

bool CloudManager::SetProjectRightsButton::Click(int, int)
{
    CallTrace trace("CloudManager::SetProjectRightsButton::Click");
    if (!manager)
        return false;
    CloudManager* owner = manager;
    // One press, one write: a press while the write runs adds none.
    if (owner->rightsWriting)
        return true;
    auto* list = dynamic_cast<ProjectUsersPanel*>(parent);
    std::weak_ptr<int> alive = list ? std::weak_ptr<int>(list->life) : std::weak_ptr<int>();
    // The list as pressed is sent; the rows may be toggled on meanwhile.
    auto sent = std::make_shared<Array<ProjectRight>>(owner->rights);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    ProgressEntry::Start(&owner->rightsWriteProgress, Translation::Lookup("Set Cloud rights"), 1, ProgressIconCloud,
        0, true, cancel);
    liveManager = owner;
    owner->rightsWriting = true;
    const bool started = Workers::Start([owner, list, alive, sent, cancel] {
        InstallCrashHandler();
        CallTrace work("CloudManager::WriteProjectRights");
        const bool ok = Cloud::SetProjectRights(*sent, cancel.get());
        const std::string failure = ok ? std::string() : std::string(Cloud::LastFailure());
        PostUiTask([owner, list, alive, ok, failure, cancel] {
            if (liveManager.load() != owner)
                return;
            ProgressEntry::Finish(&owner->rightsWriteProgress);
            owner->rightsWriting = false;
            // A stop that came after the service took the list changes nothing.
            if (ok) {
                // Closed by the user meanwhile: nothing left to close.
                if (list && !alive.expired())
                    list->Destroy(false, true);
                GetCore().ScheduleRedraw();
                return;
            }
            // The list stays open with the user's choices for another try.
            if (cancel->load())
                LogMessage(LogWarning, "The cloud rights may not be set!",
                    "The writing was stopped; press Set Cloud rights again to send them.");
            else
                LogMessage(LogWarning, "The cloud rights could not be set!",
                    failure.empty() ? "The cloud service refused them; the list keeps your choices."
                                    : failure.c_str());
        });
    });
    if (!started) {
        ProgressEntry::Finish(&owner->rightsWriteProgress);
        owner->rightsWriting = false;
        return false;
    }
    return true;
}

bool CloudManager::CloudUserInput::Change()
{
    ForgetPassword();
    return true;
}

bool CloudManager::CloudUrlInput::Change()
{
    ForgetPassword();
    return true;
}

bool CloudManager::ReloadMap(const ReloadTarget* target, int& records, int& layers)
{
    InstallCrashHandler();
    CallTrace trace("CloudManager::ReloadMapAsync");
    records = layers = 0;
    if (!target || !target->map)
        return false;
    // A remote folder typed in a layer's panel is not in the project file
    // yet: it is carried over the reload by the layer's name.
    std::vector<std::pair<std::string, std::string>> links;
    {
        Array<Layer*> all;
        target->map->EnumLayers(&all);
        for (Layer* layer : all) {
            const char* link = layer ? layer->RemoteFolderLink.GetText() : nullptr;
            if (link && *link)
                links.emplace_back(layer->Name.GetText(), link);
        }
    }
    const bool loaded = GetCoreHost().ReloadProject(records, layers);
    if (loaded) {
        Array<Layer*> all;
        target->map->EnumLayers(&all);
        for (Layer* layer : all) {
            const char* own = layer ? layer->RemoteFolderLink.GetText() : nullptr;
            if (!layer || (own && *own))
                continue;
            for (const auto& [name, link] : links) {
                if (name == layer->Name.GetText()) {
                    layer->RemoteFolderLink.SetText(link.c_str());
                    break;
                }
            }
        }
    }
    return loaded;
}

void CloudManager::FinishReload(bool loaded, int records, int layers)
{
    Core& core = GetCore();
    core.PostRequest(RequestModuleUiRefresh, 0);
    core.ScheduleRedraw();
    if (loaded && IsNetworkAvailable() && CloudProjectOpen() && records > 0) {
        String text;
        text.AppendInt(records);
        text.Append("_");
        text.AppendInt(layers);
        core.PostRequest(RequestOpenCloudSyncConfirmPanel, text.GetText());
    }
}

// The synchronisation question ------------------------------------------------

bool CloudSyncConfirmPanel::Open(int records, int layers, LayerGroup* group, Panel* host)
{
    CallTrace trace("CloudSyncConfirmPanel::Open");
    if (!host)
        return false;
    auto* panel = new Panel;
    panel->name.Set("ConfirmCloudSyncPanel");
    panel->sizeSpec = 100;
    panel->flags |= ControlFlag::Popup | ControlFlag::Exclusive;
    String question(Translation::Lookup("Uploading"));
    question.Append(" ");
    question.AppendInt(records);
    question.Append(" ");
    question.Append(Translation::Lookup("record(s) from"));
    question.Append(" ");
    question.AppendInt(layers);
    question.Append(" ");
    question.Append(Translation::Lookup("layer(s)?"));
    Button* title = panel->AddButton(new Button, 0, "Cloud synchronization", 1, question.GetText(), 0, nullptr, 0, 1);
    // Each part is translated already; the numbers never are.
    title->flags &= ~ControlFlag::TranslateText;
    Panel* row = panel->AddPanel(new Panel, 0, "OkCancelPanel", 1, false, false, false);
    const struct {
        int id;
        const char* name;
    } kButtons[] = {{18, "No"}, {9, "Yes"}};
    for (const auto& b : kButtons) {
        auto* button = new CloudSyncConfirmButton;
        button->records = records;
        button->layers = layers;
        button->group = group;
        row->AddButton(button, b.id, b.name, 50, "", 0, nullptr, 0, 1);
    }
    return host->Open(panel, ControlFlag::Popup, 8, 5, 0, 0);
}

bool CloudSyncConfirmPanel::CloudSyncConfirmButton::Click(int, int)
{
    CallTrace trace("CloudSyncConfirmPanel::CloudSyncConfirmButton::Click");
    Panel* question = parent ? dynamic_cast<Panel*>(parent->parent) : nullptr;
    if (!question)
        return false;
    const bool yes = id == 9;
    LayerGroup* target = group;
    question->Close(false, true);
    if (yes) {
        // One refresh at a time on the same layers: the busy flag is taken
        // before the worker exists.
        const BusyWorker::Outcome started = BusyWorker::Start("Refreshing", ProgressIconCloud,
            [target] { return StartCloudRefreshLayersAsync(target), true; }, [](bool) { GetCore().ScheduleRedraw(); });
        if (started == BusyWorker::Busy)
            LogMessage(LogWarning, "Synchronization is already running!", nullptr);
        else if (started == BusyWorker::NotStarted)
            LogMessage(LogError, "Synchronization failed!", "The refresh could not be started.");
    }
    // The button goes with its panel.
    delete question;
    return true;
}

int CloudSyncConfirmPanel::CloudSyncConfirmButton::StartCloudRefreshLayersAsync(LayerGroup* group)
{
    InstallCrashHandler();
    CallTrace trace("CloudSyncConfirmPanel::CloudSyncConfirmButton::StartCloudRefreshLayersAsync");
    if (group) {
        SyncFieldIndex index;
        Cloud::RefreshLayers(index, group);
    }
    return 0;
}

// The login check --------------------------------------------------------------

VerifyLoginPanel::VerifyLoginPanel()
{
    const String stored = SettingsData::CopyText(SettingsData::Get().CloudUser);
    user.DefineText(ValueString, stored.GetText() ? stored.GetText() : "", "CloudUser", "User", "Cloud user name",
        nullptr);
    password.DefineText(ValuePassword, "", "CloudPassword", "Password", "Cloud password", nullptr);
}

bool VerifyLoginPanel::OpenLogin(Panel* root)
{
    CallTrace trace("VerifyLoginPanel::OpenLogin");
    if (!root)
        return false;
    auto* panel = new VerifyLoginPanel;
    panel->AddButton(new Button, 77, "Please log in!", 1, "", 0, nullptr, 0, 1);
    panel->AddInput(new Input, 0, 1, &panel->user, false, false);
    auto* check = new CheckPasswordInput;
    check->panel = panel;
    panel->AddInput(check, 0, 1, &panel->password, false, false);
    panel->noScrolling = 0;
    panel->flags |= ControlFlag::Exclusive;
    return root->Open(panel, ControlFlag::Popup, 8, 5, 0, 0);
}

bool VerifyLoginPanel::CheckPasswordInput::Change()
{
    CallTrace trace("VerifyLoginPanel::CheckPasswordInput::Change");
    if (!panel)
        return false;
    String storedDigest, storedUser;
    {
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        storedDigest = SettingsData::CopyText(SettingsData::Get().CloudPassword);
        storedUser = SettingsData::CopyText(SettingsData::Get().CloudUser);
    }
    PasswordInput::Change();
    const bool passwordOk = CompareText(panel->password.GetText(), storedDigest.GetText(), false) == 0;
    const bool userOk = CompareText(panel->user.GetText(), storedUser.GetText(), false) == 0;
    if (passwordOk && userOk) {
        // The editor still holds this input: the panel leaves the tree now
        // and is deleted once the edit is over.
        VerifyLoginPanel* passed = panel;
        passed->Close(false, true);
        if (!PostUiTask([passed] { delete passed; }))
            delete passed;
        return true;
    }
    LogMessage(LogWarning, "User name or password is incorrect!", nullptr);
    panel->password.SetText("");
    return false;
}
