#pragma once

#include "cloud/Cloud.h"
#include "cloud/CloudAccount.h"
#include "foundation/Property.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"
#include "ui/files/FileSelector.h"
#include "ui/widgets/CheckList.h"
#include "ui/surface/ConfirmPanel.h"
#include "ui/widgets/SettingInputs.h"

#include <functional>
#include <memory>

class LayerGroup;
class Map;
class MapView;

// The user's window onto the cloud service: the account, the own projects
// with their rights, compression and deletion. One lives for the whole run;
// it only points at the panels it builds, which the control tree owns.
class CloudManager {
public:
    class CloudManagerPanel : public Panel {
    public:
        ~CloudManagerPanel() override;
        // Closing keeps the login changes made on the Access page.
        bool Close(bool redraw, bool relayout) override;
        CloudManager* manager = nullptr;
    };
    class CloudManagerTab : public Button {
    public:
        bool Click(int x, int y) override;
        CloudManager* manager = nullptr;
    };
    class ProjectContent : public Content {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
        CloudManager* manager = nullptr;
        CloudProjectInfo project;
        String caption;
    };
    class ManageButton : public Button {
    public:
        class CloudDeleteConfirmPanel : public ConfirmPanel {
        public:
            bool PressOk() override;
            CloudManager* manager = nullptr;
            CloudProjectInfo project;
        };
        bool Click(int x, int y) override; // value: 0 rights, 1 compress, 2 delete
        CloudManager* manager = nullptr;
        CloudProjectInfo project;
    };
    // A user's row of the rights list. It keeps the project and the user,
    // not the element: the list is read anew while rows may still be open.
    class ProjectUserContent : public Content {
    public:
        bool Click(int x, int y) override;
        CloudManager* manager = nullptr;
        String projectId;
        int userId = 0;
    };
    // The rights list; a write handed back after it was closed finds its
    // life gone.
    class ProjectUsersPanel : public Panel {
    public:
        std::shared_ptr<int> life = std::make_shared<int>(0);
    };
    // Writes the list on a worker; the list closes once the service took it.
    class SetProjectRightsButton : public Button {
    public:
        bool Click(int x, int y) override;
        CloudManager* manager = nullptr;
    };
    // The Access inputs: a new account or service needs the password again.
    class CloudUserInput : public Input {
    public:
        bool Change() override;
        CloudManager* manager = nullptr;
    };
    class CloudUrlInput : public Input {
    public:
        bool Change() override;
        CloudManager* manager = nullptr;
    };
    class CloudPasswordInput : public PasswordInput {
    public:
        CloudManager* manager = nullptr;
    };
    // A row of the file sync list: entry of FileSyncItems(), ticked to download.
    class FileSyncContent : public CheckContent {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
        // A ticked box or an empty one, as the entry will be fetched or not.
        void SetChecked(bool checked) override;
        bool IsChecked() const override;
        CloudManager* manager = nullptr;
        int index = 0;
        String sizeText;
    };
    // Ticks every row, or none when one is ticked.
    class SelectAllButton : public Button {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
        CloudManager* manager = nullptr;
        Panel* rows = nullptr;
    };
    // Downloads the ticked files on a worker.
    class FileSyncButton : public Button {
    public:
        bool Click(int x, int y) override;
    };
    // A user of the send page: files go to them.
    class AddresseeUserContent : public Content {
    public:
        bool Click(int x, int y) override;
        CloudManager* manager = nullptr;
        IdName user {0, String()};
    };
    // A user of the receive page: what they sent comes into a folder.
    class SenderUserContent : public Content {
    public:
        bool Click(int x, int y) override;
        CloudManager* manager = nullptr;
        IdName user {0, String()};
    };
    // The selector of the files to send (file mode) or of the folder to
    // receive into (folder mode); its pick starts the transfer.
    class TransferFileSelector : public FileSelector {
    public:
        explicit TransferFileSelector(Panel* host) : FileSelector(host) { }
        bool OpenFile() override;
        CloudManager* manager = nullptr;
        int userId = 0;
        // One pick, one transfer: the folder's box and the confirm both
        // open the pick.
        bool started = false;
    };

    // What the reload worker works on.
    struct ReloadTarget {
        Map* map = nullptr;
        MapView* mapView = nullptr;
    };

    CloudManager(Panel* app, Map* map, MapView* mapView);
    ~CloudManager();
    CloudManager(const CloudManager&) = delete;
    CloudManager& operator=(const CloudManager&) = delete;

    // Builds the panel in host, or shows the Access page of the one open there.
    bool Open(Panel* host);
    // Fills the storage page: quota line and the user's own projects.
    bool BuildCloudProjectsList(Panel* page);
    // The page from the replies read: the quota line (none for NoRealValue)
    // and a row per project the user owns.
    bool FillCloudProjectsList(Panel* page, const Array<CloudProjectInfo>& projects, double occupied);
    // Fills panel with the layer files that have a newer remote version;
    // false without a panel. Also run by request 15.
    bool BuildFileSyncContentPanel(Panel* panel);
    // The send and receive pages, built on the first click of their tab.
    bool BuildSendingPage();
    bool BuildReceivingPage();
    // Opens the selector of a transfer with the other user; false when it
    // could not be set up.
    bool OpenTransferSelector(const IdName& user, bool receive);
    // The rights list of one project. With reload the rights are read first
    // on a worker and the list opens when they are in (true: the reading
    // started); a stopped or failed reading says so and opens no list.
    bool OpenCloudProjectUserList(Panel* host, const char* projectName, const char* projectId, bool reload);

    // Worker body, under the busy flag: reloads the project through the
    // shell, counting the records with a pending cloud action and their
    // layers. False when nothing loaded.
    static bool ReloadMap(const ReloadTarget* target, int& records, int& layers);
    // Its completion on the interface thread: the modules refreshed, then
    // the question about pending records of a cloud project.
    static void FinishReload(bool loaded, int records, int layers);

    // The element of rights for a project and user; null when the list no
    // longer holds it.
    ProjectRight* FindRight(const char* projectId, int userId);

    // The storage line of an occupied-bytes value (empty when there is none
    // to show).
    static String QuotaLine(double occupiedBytes);

    Map* map = nullptr;
    MapView* mapView = nullptr;
    Panel* app = nullptr;
    Panel* host = nullptr;
    Panel* contentPanel = nullptr;
    Panel* storagePage = nullptr;
    Panel* fileSyncPage = nullptr;
    Panel* sendingPage = nullptr;
    Panel* receivingPage = nullptr;
    Array<ProjectRight> rights;
    Array<IdName> users;
    int selectedTab = 0;
    // The file-sync listing runs on a worker: its progress row, and whether
    // its result waits to be shown.
    ProgressEntry* fileSyncProgress = nullptr;
    bool fileSyncListing = false;
    bool fileSyncListed = false;
    // The same for the Storage page's project list.
    ProgressEntry* storageProgress = nullptr;
    bool storageListing = false;
    // The rights list's reading and writing on workers.
    ProgressEntry* rightsProgress = nullptr;
    bool rightsReading = false;
    ProgressEntry* rightsWriteProgress = nullptr;
    bool rightsWriting = false;
    Property transferMessage;

private:
    // The list from the rights held now.
    bool BuildUserList(Panel* host, const char* projectName, const char* projectId);
    // Forgets the pages of a panel that is gone.
    void Forget(CloudManagerPanel* panel);
    CloudManagerPanel* openPanel = nullptr;
};

// The question after a load with pending records: upload them now?
class CloudSyncConfirmPanel {
public:
    class CloudSyncConfirmButton : public Button {
    public:
        bool Click(int x, int y) override; // id 9 "Yes", 18 "No"
        static int StartCloudRefreshLayersAsync(LayerGroup* group);
        int records = 0;
        int layers = 0;
        LayerGroup* group = nullptr;
    };
    static bool Open(int records, int layers, LayerGroup* group, Panel* host);
};

// The check of the cloud password at start.
class VerifyLoginPanel : public Panel {
public:
    class CheckPasswordInput : public PasswordInput {
    public:
        bool Change() override;
        VerifyLoginPanel* panel = nullptr;
    };
    VerifyLoginPanel();
    // Builds the pop-up on root; false when it cannot open.
    static bool OpenLogin(Panel* root);

    Property user;
    Property password;
};

