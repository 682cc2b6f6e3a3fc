#pragma once

#include "cloud/Cloud.h"
#include "coords/Grid.h"
#include "foundation/Array.h"
#include "foundation/Property.h"
#include "foundation/String.h"
#include "ui/controls/Button.h"
#include "ui/controls/Panel.h"
#include "ui/input/InputManager.h"
#include "ui/widgets/SectionWidgets.h"

#include <functional>

class LayerGroup;
class Map;
class MapView;

// One entry of the project list: a project file, or a folder to browse into.
struct ProjectListItem {
    int flag = 0; // 1 folder, 0 project file
    String name;
    String path; // folders end with "/"
    double time = 0;

    static int Compare(const ProjectListItem* a, const ProjectListItem* b);
};

// The project manager: lists, opens and creates the projects of the working
// folder in the left side panel. The shell makes one at start and keeps it;
// its panels belong to the host's control tree and are only borrowed here.
class ProjectManager {
public:
    ProjectManager(Map* map, MapView* mapView);
    virtual ~ProjectManager() = default;
    ProjectManager(const ProjectManager&) = delete;
    ProjectManager& operator=(const ProjectManager&) = delete;

    // Builds "ProjectsPanel" in host on the tab chosen last.
    virtual bool Open(Panel* host);

    // The Open page.
    bool ListWorkProjects(bool clear);
    bool BuildProjectList(Panel* page);
    // The rows of the list, from projects as they stand (no relisting).
    Panel* BuildProjectRows();
    bool RefreshProjectList();
    // Opens the project file at path on the load worker; false, touching
    // nothing, when it is not an existing file or a job is running.
    bool OpenProject(const char* path, bool saveCurrent);
    // Steps of a project opening after the path is known: the busy flag,
    // the Info tool, the current path, then the worker.
    bool StartLoad(const char* path, const char* name);
    // The worker's body; the busy flag is held by the caller.
    // What a load counted: records with a pending cloud action, their layers,
    // and whether the cloud step follows.
    struct LoadResult {
        int records = 0;
        int layers = 0;
        bool cloud = false;
        bool said = false; // a failed load said its cause itself
    };
    // Worker body of StartLoad, under the busy flag: empties the map and
    // loads the project; false when it did not load.
    static bool LoadProject(ProjectManager* manager, const String& path, const String& name, LoadResult& out);
    // Its completion on the interface thread; the cloud step after it.
    static void FinishLoad(ProjectManager* manager, const String& path, bool loaded, const LoadResult& load);
    static void AskAfterCloudLoad(const LoadResult& load);

    // The New page and creating.
    bool BuildNewProjectListPanel(Panel* panel);
    static bool SetNewProjectName(const char* base, String& out);
    bool OpenNewProjectPanel(int kind, const char* templatePath, const char* rowLabel);
    bool CreateNewProject(int kind, const char* templatePath, bool saveCurrent, bool zoom);
    // The pop-up asking for a first project, over the application's root.
    bool OpenFirstProject(Panel* appRoot);
    bool OpenFirstProjectCreatePanel(int kind);

    // The map title of the headers: MapName, plus " (Cloud)" for a cloud project.
    String MapTitle() const;
    // The window a new project's view opens on: the whole world for a
    // geographic grid, a fixed window for a grid without bounds, else the
    // grid's bounds taken from WGS84 degrees into the grid.
    static void GridWindow(Grid& grid, double box[4]);
    // Working folder with a trailing "/".
    static String WorkFolder();

    class ProjectTab;
    class ProjectPanelCloseButton;
    class ParentDirButton;
    class MenuItemContent;
    class SearchButtonInput;
    class ProjectListContent;
    class NewProjectContent;
    class CreateProjectHeader;
    class FirstProjectContent;
    class CreateFirstProjectButton;

    // The Current page and what its buttons do (ProjectCurrent.cpp).
    bool BuildCurrentProjectPanel();
    Panel* BuildExportPanel();
    bool ExportKml();
    bool SaveTemplate();
    bool SaveAs();
    // The save-as proposal: the number ending the name (never its first
    // character) plus one; empty names and names past 62 characters stay.
    static String NextNumberedName(const char* name);
    // Adds the byte sizes of the photos and PDF files below folder, "Shared"
    // folders and links left out.
    static void CountMediaFiles(const char* folder, int64_t& photos, int64_t& pdfs);
    // True when folder may be deleted as a project folder: it lies strictly
    // inside the working folder (links resolved) and holds none of the
    // places a user keeps other data in.
    static bool IsDeletableProjectFolder(const char* folder);
    // Deletes the open project's folder, then opens the next project.
    bool DeleteCurrentProject();
    // A vector layer a change of the map's system would leave where it is:
    // its file declares another system than the new one, or its numbers were
    // converted on reading into the system the map has now.
    struct StrandedLayer {
        String name;
        String system; // what the file declares
        Layer* layer = nullptr; // not owned
    };
    static void FindStrandedLayers(LayerGroup* group, const Grid& target, Array<StrandedLayer>& out);
    // After the map's system changed from the one with openedGridId: the
    // rasters and services follow, the bound is recomputed and the view
    // keeps the area of openedExtent.
    void FollowSystemChange(int openedGridId, const double openedExtent[4]);
    // The Import page and the import worker (ProjectImport.cpp).
    Panel* BuildImportPanel();
    bool OpenImportFileSelector();
    bool OpenImportPanel(const char* type);
    bool StartImport();
    // Reads the file on the worker; answers the end to run on the
    // interface thread once the busy flag is free again.
    static std::function<void()> ImportProjectAsync(ProjectManager* manager);

    class CurrentProjectPanel;
    class GuidContent;
    class ProjectionAccordion;
    class CurrentProjectionManager;
    class SystemChangeConfirmPanel;
    class CdtFileInput;
    class MediaRefreshButton;
    class CloudButton;
    class ExportButton;
    class ExportHeader;
    class OpenSaveTemplateButton;
    class SaveTemplateButton;
    class OpenSaveAsPanelButton;
    class SaveAsButton;
    class OpenDeleteConfirmPanelButton;
    class ImportTypeButton;
    class ImportFileSelector;
    class ImportTargetProjectInput;
    class ImportButton;

    // Cloud projects: the list and download (ProjectCloudDownload.cpp), the
    // sharing of the open project (ProjectCloud.cpp).
    class CloudTask;
    class CloudProjectContent;
    class MakeOfflinePanel;
    Panel* BuildCloudProjectPanel();
    // The workers' bodies, run by the busy worker the click started; its
    // completion clears the busy flag.
    static int CloudProjectImportAsync(const CloudTask& task);
    static int CloudButtonAsync(const CloudTask& task);
    bool UploadProjectToCloud(const char* name);
    bool UpdateFromCloud(const char* name, const char* cloudId);
    // Downloads cloud project cloudId into the new folder (ending in "/") as
    // name + ".rvp" and opens it. Any failure deletes the folder and opens
    // previous again: Refused. Otherwise the last layer's records result.
    Cloud::RecordsDownload DownloadCloudProject(
        const char* folder, const char* name, const char* cloudId, const char* previous, bool textFile);

    // The shell's map and view; a test may hand others in.
    Map* GetMap() const { return map; }
    MapView* GetMapView() const { return mapView; }
    void UseMap(Map* other) { map = other; }
    void UseMapView(MapView* view) { mapView = view; }
    // The panel the pages and pop-ups open in; Open sets it.
    void UseHost(Panel* hostPanel) { host = hostPanel; }
    // The pages while they stand, else nullptr.
    Panel* CurrentPage() const { return currentProjectPanel; }
    Panel* ListPage() const { return listPanel; }
    Panel* FirstProjectPopup() const { return firstProjectPanel; }
    // Gives a manager that was never opened a list page to build into.
    void UseListPage(Panel* page) { listPanel = page; }
    // Said by the shell before it takes its panels down: the Current page
    // then no longer saves on going.
    void BeginClosing() { closing = true; }

    // The folder the Open page lists and what it found there.
    const String& BrowseFolder() const { return browseFolder; }
    void BrowseTo(const char* folder) { browseFolder.Set(folder); }
    const Array<ProjectListItem>& Projects() const { return projects; }
    // The grid a new project is made in.
    const Grid& NewProjectGrid() const { return grid; }
    void ChooseGrid(const GridItem& item) { grid.SetGridItem(item); }

    // The inputs of the pages, as the user types or picks them.
    const char* ProjectName() const { return PropProjectName.GetText(); }
    void EnterProjectName(const char* name) { PropProjectName.SetText(name); }
    void ChooseNewLayerType(int type) { PropNewLayerType.SetInt(type); }
    void EnterExportName(const char* name) { PropExportName.SetText(name); }
    bool AddsToCurrent() const { return PropAddCurrent.GetInt() != 0; }
    void ChooseAddToCurrent(bool on) { PropAddCurrent.SetInt(on ? 1 : 0); }
    const String& ImportPath() const { return importPath; }
    void ChooseImportFile(const char* path) { importPath.Set(path); }
    void ShowSearch(bool on) { searchShown = on; }
    void EnterSearch(const char* phrase) { PropSearch.SetText(phrase); }

private:
    // The panels that forget their page pointers when they go.
    class ProjectsPanel;
    class FirstProjectPanel;

    Panel* currentProjectPanel = nullptr;
    Panel* importHost = nullptr;
    String importPath;
    // Set by the shell before it takes its panels down: the page then no
    // longer saves on going.
    bool closing = false;

    Map* map = nullptr; // not owned
    MapView* mapView = nullptr; // not owned
    Grid grid;
    String browseFolder;
    Array<ProjectListItem> projects;
    int currentTab = 1;
    Panel* host = nullptr;
    Panel* pagesPanel = nullptr;
    Panel* listPanel = nullptr;
    Panel* templateListPanel = nullptr;
    Panel* firstProjectPanel = nullptr;
    Property PropProjectName;
    Property PropNewLayerType;
    Property PropAddCurrent;
    Property PropExportName;
    Property PropExportFormat;
    bool searchShown = false;
    Property PropSearch;
};

class ProjectManager::ProjectTab : public Button {
public:
    explicit ProjectTab(ProjectManager& owner) : manager(owner) { }
    bool Click(int x, int y) override;

private:
    ProjectManager& manager;
};

class ProjectManager::ProjectPanelCloseButton : public CloseButton {
public:
    explicit ProjectPanelCloseButton(ProjectManager& owner) : CloseButton(1, 0, 0), manager(owner) { }
    bool Draw(Canvas* canvas) override;

private:
    ProjectManager& manager;
};

// The folder button: its right square opens the data-source menu, the rest
// goes to the parent folder.
class ProjectManager::ParentDirButton : public Button {
public:
    explicit ParentDirButton(ProjectManager& owner) : manager(owner) { }
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

private:
    ProjectManager& manager;
};

class ProjectManager::MenuItemContent : public Content {
public:
    explicit MenuItemContent(ProjectManager& owner) : manager(owner) { }
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

private:
    ProjectManager& manager;
};

// The search phrase above the list; a change filters the rows again.
class ProjectManager::SearchButtonInput : public ButtonInput {
public:
    explicit SearchButtonInput(ProjectManager& owner) : manager(owner) { }
    bool Draw(Canvas* canvas) override;
    bool Change() override;

private:
    ProjectManager& manager;
};

class ProjectManager::ProjectListContent : public Content {
public:
    // entry: the row's place in the manager's project list.
    ProjectListContent(ProjectManager& owner, int entry) : manager(owner), index(entry) { }
    bool Click(int x, int y) override;

private:
    ProjectManager& manager;
    int index = -1;
};

class ProjectManager::NewProjectContent : public Content {
public:
    // A row of a kind, or of a template (path) when path is not empty.
    NewProjectContent(ProjectManager& owner, int projectKind, const char* path)
        : manager(owner), kind(projectKind), templatePath(path) { }
    bool Click(int x, int y) override;

private:
    ProjectManager& manager;
    int kind = 0;
    String templatePath;
};

class ProjectManager::CreateProjectHeader : public SaveCancelHeaderButton {
public:
    CreateProjectHeader(ProjectManager& owner, int projectKind, const char* path)
        : manager(owner), kind(projectKind), templatePath(path) { }
    bool PressSave() override;

private:
    ProjectManager& manager;
    int kind = 0;
    String templatePath;
};

class ProjectManager::FirstProjectContent : public Content {
public:
    FirstProjectContent(ProjectManager& owner, int projectKind) : manager(owner), kind(projectKind) { }
    bool Click(int x, int y) override;

private:
    ProjectManager& manager;
    int kind = 0;
};

class ProjectManager::CreateFirstProjectButton : public Button {
public:
    CreateFirstProjectButton(ProjectManager& owner, int projectKind) : manager(owner), kind(projectKind) { }
    bool Click(int x, int y) override;

private:
    ProjectManager& manager;
    int kind = 0;
};
