// The project manager: its panel, the project list of the working folder,
// opening a project on the load worker and creating new projects.
#include "managers/ProjectManager.h"

#include "cloud/Cloud.h"
#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "foundation/BusyWorker.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/DateTime.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/SystemServices.h"
#include "foundation/Translation.h"
#include "gfx/canvas/Canvas.h"
#include "layers/EditLayers.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "managers/LayerManager.h"
#include "mapview/MapView.h"
#include "mapview/ProjectionManager.h"
#include "platform/FileSystem.h"
#include "settings/SettingsData.h"
#include "ui/controls/ButtonBox.h"
#include "ui/controls/Input.h"
#include "ui/controls/UiState.h"
#include "ui/files/FileSelector.h"

#include <mutex>

namespace {

constexpr int kProjectsCloseIcon = 27;
constexpr int kGeographicGrid = 100;

struct ProjectKind {
    int icon;
    const char* label;
    const char* description;
    const char* layer;
};
const ProjectKind kKinds[] = {
    {69, "Empty project", "Create an empty project with no layers", nullptr},
    {21, "Point survey", "Survey of point type objects", "Point"},
    {22, "Line survey", "Survey of line type objects", "Line"},
    {23, "Area survey", "Survey of area type objects", "Area"},
};

bool HasTemplatesPart(const String& path)
{
    return path.FindNoCase("/Templates/") >= 0;
}

// The "Please wait" answer of an opening while another job holds the map.
bool ReportBusy()
{
    LogMessage(LogWarning, "Please wait while all background jobs are finished.", nullptr);
    return false;
}

} // namespace

// The panel of the manager: when it goes, the borrowed page pointers go too.
class ProjectManager::ProjectsPanel : public Panel {
public:
    explicit ProjectsPanel(ProjectManager& owner) : manager(owner) { }
    ~ProjectsPanel() override
    {
        manager.pagesPanel = nullptr;
        manager.listPanel = nullptr;
        manager.templateListPanel = nullptr;
    }

private:
    ProjectManager& manager;
};

int ProjectListItem::Compare(const ProjectListItem* a, const ProjectListItem* b)
{
    if (a->flag != b->flag)
        return a->flag ? -1 : 1;
    return CompareTextPtrNoCase(&a->name, &b->name);
}

ProjectManager::ProjectManager(Map* map_, MapView* mapView_)
    : map(map_), mapView(mapView_)
{
    if (map)
        grid.CopyFrom(map->projection.grid);
    browseFolder = WorkFolder();
    PropProjectName.DefineText(ValueString, "Project", "PropProjectName", "Project name", "Project name", &PropNewLayerType);
    PropNewLayerType.DefineInt(ValueEnumByValue, 4, "PropNewLayerType", "Format", "Format of new layer", &PropAddCurrent);
    for (int code : {TypeVectorMap, TypeVectorShp, TypeVectorDxf, TypeVectorStrata}) {
        const LayerTypeInfo* info = GetLayerTypeInfo(code);
        if (info)
            PropNewLayerType.AddEnumItem(code, info->shortName, info->description, 0, nullptr);
    }
    PropAddCurrent.DefineInt(ValueBool, 1, "PropAddCurrent", "Add to current project", "Add to current project", &PropExportName);
    PropExportName.DefineText(ValueString, "", "PropExportName", "Name", "Project name", &PropExportFormat);
    PropExportFormat.DefineText(ValueEnumByName, "KML", "PropExportFormat", "Format", "Project format", nullptr);
    PropExportFormat.AddEnumItem(0, "KML", "Keyhole Markup Language", 0, nullptr);
    PropSearch.DefineText(ValueString, "", "PropSearch", "Search", "", nullptr);
}

String ProjectManager::WorkFolder()
{
    String w = SettingsData::CopyText(SettingsData::Get().app.workDir);
    if (!w.IsEmpty() && w.GetText()[w.GetLength() - 1] != '/')
        w.AppendChar('/');
    return w;
}

String ProjectManager::MapTitle() const
{
    String title;
    if (!map)
        return title;
    title.Set(map->Name.GetText());
    if (map->LastRefreshTime.GetReal() > 0)
        title.Append(" (Cloud)");
    return title;
}

// The panel ------------------------------------------------------------------

bool ProjectManager::Open(Panel* hostPanel)
{
    CallTrace trace("ProjectManager::Open");
    if (!hostPanel)
        return false;
    auto* panel = new ProjectsPanel(*this);
    panel->name.Set("ProjectsPanel");
    panel->sizeSpec = 100;
    {
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        const int value = SettingsData::Get().map.NewLayerTypeEnum.GetInt();
        PropNewLayerType.SetInt(value > 0 ? value : 4);
    }
    auto* close = new ProjectPanelCloseButton(*this);
    String title = MapTitle();
    panel->AddButton(close, kProjectsCloseIcon, "Projects", 1, title.GetText(), 0, nullptr, 0, 1);
    Panel* tabs = panel->AddPanel(new Panel, 0, "ProjectTabsPanel", 1, false, false, false);
    const struct {
        int value, icon;
        const char* label;
    } kTabs[] = {{0, 69, "New"}, {1, 41, "Open"}, {2, 111, "Import"}, {3, 38, "Current"}};
    for (const auto& t : kTabs) {
        auto* tab = new ProjectTab(*this);
        tabs->AddButton(tab, t.icon, t.label, 25, "", t.value, &currentTab, 1, 1);
    }
    pagesPanel = panel->AddPanel(new Panel, 0, "Projects", 100, true, false, false);
    Panel* newPage = pagesPanel->AddPanel(new Panel, 0, "NewProjectPanel", 100, true, false, false);
    templateListPanel = newPage->AddPanel(new Panel, 0, "TempleteListPanel", 100, true, false, false);
    BuildNewProjectListPanel(templateListPanel);
    listPanel = new Panel;
    browseFolder = WorkFolder();
    ListWorkProjects(true);
    BuildProjectList(listPanel);
    pagesPanel->AddPanel(listPanel, 0, "OpenSortNamePanel", 100, true, false, false);
    Panel* importPage = pagesPanel->AddPanel(new Panel, 0, "ImportProjectPanel", 100, true, false, false);
    importPage->AddPanel(BuildImportPanel(), 0, "ImportMainPanel", 100, true, false, true);
    currentProjectPanel = nullptr;
    BuildCurrentProjectPanel();
    if (currentProjectPanel)
        pagesPanel->AddPanel(currentProjectPanel, 0, "CurrentProjectPanel", 100, true, false, true);
    if (!hostPanel->Open(panel, 0, 0, 0, 0, 0)) {
        delete panel;
        return false;
    }
    host = hostPanel;
    hostPanel->Layout();
    pagesPanel->ScrollToChild(currentTab);
    hostPanel->Draw(nullptr);
    return true;
}

bool ProjectManager::ProjectTab::Click(int, int)
{
    if (value == 1 && manager.listPanel) {
        manager.ListWorkProjects(true);
        manager.BuildProjectList(manager.listPanel);
    }
    if (value == 3 && manager.currentProjectPanel)
        manager.BuildCurrentProjectPanel();
    manager.currentTab = value;
    if (manager.pagesPanel) {
        manager.pagesPanel->ScrollToChild(value);
        if (Panel* top = dynamic_cast<Panel*>(manager.pagesPanel->parent))
            top->Draw(nullptr);
    }
    return true;
}

bool ProjectManager::ProjectPanelCloseButton::Draw(Canvas* canvas)
{
    secondText = manager.MapTitle();
    return CloseButton::Draw(canvas);
}

// The project list -------------------------------------------------------------

namespace {

// The entries one subfolder of folder adds to a list: its project files, or
// the subfolder itself when it holds only further folders. Without
// timeKnown, sub's modification is read only for that.
void ListSubfolder(
    const String& parent, const FileInfo& sub, Array<ProjectListItem>& out, bool timeKnown = true)
{
    String folder(parent.GetText());
    folder.Append(sub.name.GetText());
    folder.AppendChar('/');
    Array<FileInfo> inner;
    if (!ListFolderFiles(folder.GetText(), inner, ".rvp;.rvj"))
        return; // unreadable: left out
    bool hasFolder = false;
    bool hasProject = false;
    for (int j = 0; j < inner.GetCount(); ++j) {
        const FileInfo& f = inner[j];
        if (f.folder) {
            hasFolder = true;
            continue;
        }
        // A dot-named folder is listed as a file; only real project files
        // count (the one look more a dot-name costs).
        String path(folder.GetText());
        path.Append(f.name.GetText());
        if (f.name.GetText()[0] == '.' && FileExists(path.GetText()) != 1)
            continue;
        String ext;
        if (!f.name.GetExtension(ext) || (CompareText(ext.GetText(), ".rvp", false) != 0
                && CompareText(ext.GetText(), ".rvj", false) != 0))
            continue;
        ProjectListItem item;
        item.flag = 0;
        item.name.Set(f.name.GetText());
        const int dot = item.name.GetLength() - ext.GetLength();
        if (dot > 0)
            item.name.Truncate(dot);
        item.path = path;
        item.time = f.modified;
        out.Add(std::move(item));
        hasProject = true;
    }
    if (hasFolder && !hasProject) {
        ProjectListItem item;
        item.flag = 1;
        item.name.Set(sub.name.GetText());
        item.path = folder;
        item.time = timeKnown ? sub.modified : GetFileModifiedTime(folder.GetText());
        out.Add(std::move(item));
    }
}

// The user templates a listing of folder would hold: the project files
// whose path has "/Templates/" in it. Only a subfolder named Templates can
// give one (or every subfolder, when folder lies in one), so the others
// are not looked into.
void ListTemplates(const String& folder, Array<ProjectListItem>& out)
{
    Array<FileInfo> entries;
    if (folder.IsEmpty())
        return;
    const bool inside = HasTemplatesPart(folder);
    if (inside) {
        if (!ListFolderFiles(folder.GetText(), entries, nullptr))
            return;
    } else {
        // A working folder of 10,000 projects holds one Templates folder
        // at most: the others are passed over by name, not examined.
        const auto named = [](const char* name) { return CompareText(name, "Templates", false) == 0; };
        const bool listed = Platform::ListFolder(
            folder.GetText(),
            [&](const Platform::FolderEntry& entry) {
                if (!entry.stat.folder || !named(entry.name.c_str()))
                    return;
                std::string path = std::string(folder.GetText()) + entry.name;
                FileInfo* info = entries.AddEmpty();
                if (!info)
                    return;
                *info = FileInfo();
                info->name.Set(entry.name.c_str());
                info->sortName.Set(entry.name.c_str());
                info->modified = GetFileModifiedTime(path.c_str());
                info->folder = 1;
            },
            [&](const char* name, bool isFolder) { return isFolder && named(name); });
        if (!listed)
            return;
        if (entries.GetCount() > 1)
            entries.Sort(0, entries.GetCount() - 1, CompareFileInfo);
    }
    for (int i = 0; i < entries.GetCount(); ++i) {
        if (entries[i].folder && (inside || CompareText(entries[i].name.GetText(), "Templates", false) == 0))
            ListSubfolder(folder, entries[i], out);
    }
}

} // namespace

bool ProjectManager::ListWorkProjects(bool clear)
{
    if (clear)
        projects.Clear();
    Array<FileInfo> entries;
    // The subfolders by name and kind: each is looked into anyway, so the
    // 10,000 of a large working folder are not examined one more time each.
    const auto subfolder = [&](const char* name, bool folder) {
        if (!folder || name[0] == '.')
            return;
        if (FileInfo* info = entries.AddEmpty()) {
            *info = FileInfo();
            info->name.Set(name);
            info->sortName.Set(name);
            info->folder = 1;
        }
    };
    if (!browseFolder.IsEmpty() && !Platform::ListFolderKinds(browseFolder.GetText(), subfolder))
        browseFolder.Clear();
    if (!browseFolder.IsEmpty()) {
        if (entries.GetCount() > 1)
            entries.Sort(0, entries.GetCount() - 1, CompareFileInfo);
        for (int i = 0; i < entries.GetCount(); ++i)
            ListSubfolder(browseFolder, entries[i], projects, false);
        return true;
    }
    String drives;
    ListDrives(drives);
    const char* p = drives.GetText();
    while (*p) {
        const char* end = p;
        while (*end && *end != ';')
            ++end;
        if (end > p) {
            ProjectListItem item;
            item.flag = 1;
            item.name.Set(std::string(p, end).c_str());
            item.path = item.name;
            if (item.path.GetText()[item.path.GetLength() - 1] != '/')
                item.path.AppendChar('/');
            projects.Add(std::move(item));
        }
        p = *end ? end + 1 : end;
    }
    ProjectListItem work;
    work.flag = 1;
    work.name.Set("Working folder");
    work.path = WorkFolder();
    projects.Add(std::move(work));
    return true;
}

bool ProjectManager::BuildProjectList(Panel* page)
{
    if (!page)
        return false;
    page->DeleteChildren();
    auto* parentButton = new ParentDirButton(*this);
    page->AddButton(parentButton, 42, "Parent folder", 1, "", 0, nullptr, 0, 1);
    parentButton->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
    auto* search = new SearchButtonInput(*this);
    page->AddInput(search, 84, 1, &PropSearch, false, false);
    if (!searchShown)
        search->flags |= ControlFlag::Hidden;
    page->AddPanel(BuildProjectRows(), 0, "ProjectListPanel", 100, true, false, false);
    page->Layout();
    return true;
}

Panel* ProjectManager::BuildProjectRows()
{
    if (projects.GetCount() > 1)
        projects.Sort(0, projects.GetCount() - 1, ProjectListItem::Compare);
    auto* rows = new Panel;
    const String phrase(PropSearch.GetText());
    const String label(Translation::Lookup("Last modification"));
    for (int i = 0; i < projects.GetCount(); ++i) {
        const ProjectListItem& e = projects[i];
        if (HasTemplatesPart(e.path))
            continue;
        int icon = 41;
        String second;
        if (!e.flag) {
            if (searchShown && !phrase.IsEmpty() && e.name.FindNoCase(phrase.GetText()) < 0)
                continue;
            icon = 38;
            second.Set(label.GetText());
            second.Append(": ");
            String when;
            if (e.time != NoTime && FormatDateTime(e.time, when, 3, DateOrder(), DateSeparator()))
                second.Append(when.GetText());
        }
        auto* row = new ProjectListContent(*this, i);
        row->detailText = second;
        rows->Add(row, icon, e.name.GetText(), 1);
        if (CompareText(e.name.GetText(), "Working folder", false) != 0)
            row->flags &= ~uint32_t(ControlFlag::TranslateName);
        row->flags &= ~uint32_t(ControlFlag::TranslateText);
    }
    return rows;
}

bool ProjectManager::SearchButtonInput::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    DrawChosenBox(c, width, height, flags, false, ControlFlag::Pressed);
    const char* phrase = property ? property->GetText() : "";
    const char* shown = phrase && *phrase ? phrase : Translation::Lookup("Enter search phrase...");
    DrawButtonContent(c, width, height, id, ShownText(name, flags & ControlFlag::TranslateName), shown, wideLayout);
    return true;
}

bool ProjectManager::SearchButtonInput::Change()
{
    // Only the rows are rebuilt: the editor that called this still refers
    // to this input, so it must outlive the change.
    Panel* page = manager.listPanel;
    if (!page)
        return false;
    if (auto* old = dynamic_cast<Panel*>(page->FindByName("ProjectListPanel")))
        old->Destroy(false, false);
    page->AddPanel(manager.BuildProjectRows(), 0, "ProjectListPanel", 100, true, false, false);
    page->Layout();
    page->Draw(nullptr);
    return true;
}

bool ProjectManager::RefreshProjectList()
{
    if (!host || !listPanel || !host->FindByName("OpenSortNamePanel"))
        return false;
    ListWorkProjects(true);
    BuildProjectList(listPanel);
    listPanel->Draw(nullptr);
    return true;
}

bool ProjectManager::ParentDirButton::Draw(Canvas* canvas)
{
    const String& f = manager.browseFolder;
    if (f.GetLength() > 1) {
        String trimmed(f.GetText());
        trimmed.RemoveLastChar();
        String last;
        trimmed.GetAfterLast('/', last);
        name = last;
        secondText = f;
        id = 42;
    } else {
        name.Clear();
        secondText.Set(Translation::Lookup("Select data source"));
        id = 0;
    }
    canvas = DrawingCanvas(canvas);
    if (!canvas || !Button::Draw(canvas))
        return false;
    // The menu square: only once a folder is set, as the root offers the
    // data sources in its rows already.
    if (manager.browseFolder.GetLength() > 1) {
        const int m = BoxMargin(*canvas);
        canvas->FillGradient(width - height, 0, height, height, 0x80808080, 0x80808080, 0);
        canvas->DrawIcon(width - height + m, m, height - 2 * m, height - 2 * m, 93, SlotButtonText, 0);
    }
    return true;
}

bool ProjectManager::ParentDirButton::Click(int x, int y)
{
    if (x > width - height) {
        // The menu opens where it was asked for, over the whole window.
        int ax = x, ay = y;
        Control* top = this;
        for (; top->parent; top = top->parent) {
            ax += top->x, ay += top->y;
            // The pages scroll: a control's place is within the scrolled content.
            if (auto* p = dynamic_cast<Panel*>(top->parent))
                (p->vertical ? ay : ax) -= p->scrollOffset;
        }
        auto* root = dynamic_cast<Panel*>(top);
        if (!root)
            return false;
        if (auto* old = dynamic_cast<Panel*>(root->FindByName("ProjectManagerMenuPanel")); old && old->parent == root)
            old->Destroy(false, false);
        auto* menu = new Panel;
        menu->name.Set("ProjectManagerMenuPanel");
        menu->noScrolling = 1;
        const struct {
            int icon;
            const char* label;
        } kItems[] = {{0, "Select data source"}, {84, "Search"}};
        for (const auto& k : kItems) {
            auto* item = new MenuItemContent(manager);
            menu->Add(item, k.icon, k.label, 1);
        }
        if (root->Open(menu, ControlFlag::Popup | ControlFlag::NoDim | ControlFlag::AtStoredPosition, 4, 2, ax, ay))
            return true;
        delete menu;
        return false;
    }
    ProjectManager* m = &manager; // the rebuild below deletes this button
    String& f = m->browseFolder;
    if (f.GetLength() <= 1) {
        // The parent of "/" is the data-source root.
        if (f == "/")
            f.Clear();
        else
            return true;
    } else {
        f.RemoveLastChar();
        int slash = f.GetLength() - 1;
        while (slash >= 0 && f.GetText()[slash] != '/')
            --slash;
        if (slash < 0)
            f.Clear();
        else
            f.Truncate(slash + 1);
    }
    m->ListWorkProjects(true);
    m->BuildProjectList(m->listPanel);
    if (m->listPanel)
        m->listPanel->Draw(nullptr);
    return true;
}

bool ProjectManager::MenuItemContent::Draw(Canvas* canvas)
{
    if (id == 84)
        name.Set(manager.searchShown ? "Hide search" : "Show search");
    return Content::Draw(canvas);
}

bool ProjectManager::MenuItemContent::Click(int, int)
{
    ProjectManager* m = &manager;
    if (id == 84) {
        m->searchShown = !m->searchShown;
    } else {
        m->browseFolder.Clear();
        m->ListWorkProjects(true);
    }
    if (auto* menu = dynamic_cast<Panel*>(parent))
        menu->Destroy(true, true); // this item is gone after this
    m->BuildProjectList(m->listPanel);
    if (m->listPanel)
        m->listPanel->Draw(nullptr);
    return true;
}

// Opening ----------------------------------------------------------------------

bool ProjectManager::ProjectListContent::Click(int, int)
{
    if (index < 0 || index >= manager.projects.GetCount())
        return false;
    ProjectManager* m = &manager;
    const ProjectListItem& e = m->projects[index];
    if (e.flag) {
        m->browseFolder = e.path;
        m->ListWorkProjects(true);
        m->BuildProjectList(m->listPanel); // this row is gone after this
        if (m->listPanel)
            m->listPanel->Draw(nullptr);
        return true;
    }
    const String path(e.path.GetText());
    const String name(e.name.GetText());
    LayerManager::SaveCurrentProjectSilently();
    return m->StartLoad(path.GetText(), name.GetText());
}

bool ProjectManager::OpenProject(const char* path, bool saveCurrent)
{
    CallTrace trace("ProjectManager::OpenProject");
    if (!path || FileExists(path) != 1)
        return false;
    String p(path);
    p.BackslashToSlash();
    if (saveCurrent)
        LayerManager::SaveCurrentProjectSilently();
    String name;
    p.GetFileTitle('/', name);
    return StartLoad(p.GetText(), name.GetText());
}

bool ProjectManager::StartLoad(const char* path, const char* name)
{
    Core& core = GetCore();
    // The worker empties and fills the map: it runs only with the busy flag its own.
    BusyWorker::Progress progress;
    progress.text = "Loading Project";
    progress.icon = ProgressIconCloud;
    const String where(path);
    progress.prepare = [&core, where] {
        core.Invoke(ShellSelectToolSet, 2, 8, nullptr);
        core.ShowToolPanel(ToolPanelHide, true); // hidden, cleared first
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        CurrentProjectPath().Set(where.GetText());
    };
    ProjectManager* m = this;
    auto load = std::make_shared<LoadResult>();
    const String title(name);
    switch (BusyWorker::Start(progress, [m, where, title, load] { return LoadProject(m, where, title, *load); },
        [m, where, load](bool loaded) { FinishLoad(m, where, loaded, *load); })) {
    case BusyWorker::Started:
        return true;
    case BusyWorker::Busy:
        return ReportBusy();
    default:
        return false;
    }
}

bool ProjectManager::LoadProject(ProjectManager* m, const String& path, const String& name, LoadResult& out)
{
    InstallCrashHandler();
    CallTrace trace("ProjectManager::ProjectListContent::LoadProjectFromListAsync");
    bool loaded = false;
    if (m->map) {
        m->map->Erase(name.GetText());
        if (m->mapView)
            m->mapView->Reset(true, 0);
        SetParcelLayer(nullptr);
        const int logged = LogEntryCount();
        loaded = FileExists(path.GetText()) == 1 && m->map->LoadProject(path.GetText(), &out.records, &out.layers, 0);
        out.said = !loaded && LogEntryCount() != logged;
        // The emptied map must never be saved over the file that failed.
        if (!loaded)
            GetCoreHost().MarkProjectFailed(path.GetText());
        // The view goes back under the flag: once it is cleared a click may
        // save the project silently, and that save writes the view it finds.
        if (loaded && m->mapView)
            m->mapView->SetView(m->map->East.GetReal(), m->map->North.GetReal(), m->map->Scale.GetReal(), false);
    }
    out.cloud = loaded && IsNetworkAvailable() && m->map->LastRefreshTime.GetReal() > 0;
    {
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        String folder;
        if (m->map && m->map->GetProjectFolder(&folder))
            SettingsData::Get().app.lastDir.SetText(folder.GetText());
    }
    SettingsData::SaveSettings();
    return loaded;
}

void ProjectManager::FinishLoad(ProjectManager* m, const String& path, bool loaded, const LoadResult& load)
{
    if (!loaded) {
        // The reader's message names the file and the line: the card shows it.
        if (!load.said)
            LogMessage(LogError, "Project loading failed!", path.GetText());
        GetCoreHost().SendRedrawMessage();
        return;
    }
    m->grid.CopyFrom(m->map->projection.grid);
    // The Current page, when shown, follows the project now in the map.
    GetCore().PostRequest(RequestBuildCurrentProjectPanel, 0);
    if (!load.cloud) {
        GetCore().ScheduleRedraw();
        return;
    }
    // The cloud step takes the flag again under its own progress entry; a
    // job that took the flag in between keeps it, and the project stays as
    // loaded.
    BusyWorker::Progress progress;
    progress.text = "Cloud Syncing";
    progress.icon = ProgressIconCloud;
    progress.flag = 0;
    const auto asked = [load](bool) { AskAfterCloudLoad(load); };
    if (BusyWorker::Start(progress, [m, path] { return Cloud::RefreshProject(path.GetText(), m->map), true; }, asked)
        != BusyWorker::Started)
        asked(false);
}

void ProjectManager::AskAfterCloudLoad(const LoadResult& load)
{
    GetCore().ScheduleRedraw();
    if (load.records == 0) {
        String command;
        command.AppendInt(CommandOpenMediaRefresh);
        GetCore().PostRequest(RequestExecToolCommand, command.GetText());
    } else {
        String text;
        text.AppendInt(load.records);
        text.Append("_");
        text.AppendInt(load.layers);
        GetCore().PostRequest(RequestOpenCloudSyncConfirmPanel, text.GetText());
    }
}

// Creating -----------------------------------------------------------------------

bool ProjectManager::BuildNewProjectListPanel(Panel* panel)
{
    if (!panel)
        return false;
    panel->DeleteChildren();
    Panel* rows = panel->AddPanel(new Panel, 0, "NewProjectListPanel", 100, true, false, false);
    for (int kind = 0; kind < 4; ++kind) {
        auto* row = new NewProjectContent(*this, kind, "");
        row->secondIcon = 28;
        row->detailText.Set(kKinds[kind].description);
        rows->Add(row, kKinds[kind].icon, kKinds[kind].label, 1);
    }
    // Collected apart from projects, which backs the Open page's rows.
    Array<ProjectListItem> templates;
    ListTemplates(DataRoot(), templates);
    if (CompareText(browseFolder.GetText(), DataRoot().GetText(), false) != 0)
        ListTemplates(browseFolder, templates);
    bool first = true;
    for (int i = 0; i < templates.GetCount(); ++i) {
        const ProjectListItem& e = templates[i];
        if (e.flag || !HasTemplatesPart(e.path))
            continue;
        if (first) {
            rows->AddButton(new SeparatorButton, 0, "User templates", 1, "", 0, nullptr, 0, 1);
            first = false;
        }
        String file;
        e.path.GetAfterLast('/', file);
        auto* row = new NewProjectContent(*this, 0, e.path.GetText());
        row->secondIcon = 28;
        row->detailText = file;
        rows->Add(row, 26, file.GetText(), 1);
        row->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
    }
    return true;
}

bool ProjectManager::SetNewProjectName(const char* base, String& out)
{
    out.Clear();
    if (!base || !*base)
        return false;
    String candidate(base);
    Array<FileInfo> list;
    ListFolderFiles(WorkFolder().GetText(), list, nullptr);
    for (int round = 0; round < 100000; ++round) {
        bool taken = false;
        for (int i = 0; i < list.GetCount() && !taken; ++i)
            taken = list[i].folder && CompareText(list[i].name.GetText(), candidate.GetText(), false) == 0;
        if (!taken)
            break;
        // Long names are numbered too: the count goes on the end.
        const char* t = candidate.GetText();
        int end = candidate.GetLength();
        int start = end;
        while (start > 1 && t[start - 1] >= '0' && t[start - 1] <= '9')
            --start;
        long n = start < end ? std::atol(t + start) : 1;
        candidate.Truncate(start);
        candidate.AppendInt(static_cast<int>(n + 1));
    }
    out = candidate;
    return true;
}

bool ProjectManager::NewProjectContent::Click(int, int)
{
    return manager.OpenNewProjectPanel(kind, templatePath.GetText(), name.GetText());
}

bool ProjectManager::OpenNewProjectPanel(int kind, const char* templatePath, const char* rowLabel)
{
    if (!host)
        return false;
    String first;
    SetNewProjectName("NewProject", first);
    PropProjectName.SetText(first.GetText());
    auto* panel = new Panel;
    panel->name.Set("CreateProjectPanel");
    panel->sizeSpec = 100;
    auto* header = new CreateProjectHeader(*this, kind, templatePath ? templatePath : "");
    panel->AddButton(header, 0, "Create Project", 1, rowLabel ? rowLabel : "", 0, nullptr, 0, 1);
    Panel* props = panel->AddPanel(new Panel, 0, "PropsPanel", 100, true, false, false);
    props->AddInput(new Input, 69, 1, &PropProjectName, false, false);
    if (kind != 0)
        props->AddInput(new Input, 39, 1, &PropNewLayerType, false, false);
    if (!templatePath || !*templatePath) {
        auto* projection = new ProjectionContent(&grid, host);
        projection->secondIcon = 28;
        projection->detailText.Set("New projects proj. system");
        props->Add(projection, 76, "Projection", 1);
    }
    if (!host->Open(panel, 0, 0, 0, 0, 0)) {
        delete panel;
        return false;
    }
    host->Layout();
    host->Draw(nullptr);
    return true;
}

bool ProjectManager::CreateProjectHeader::PressSave()
{
    ProjectManager* m = &manager;
    Core& core = GetCore();
    core.ShowToolPanel(ToolPanelHide, true); // hidden, cleared first
    if (!m->CreateNewProject(kind, templatePath.GetText(), true, true))
        return false;
    LogMessage(LogInformation, "Project is successfully created!", m->map ? m->map->Name.GetText() : "");
    Panel* panel = dynamic_cast<Panel*>(parent);
    Panel* hostPanel = m->host;
    if (!panel || !hostPanel)
        return true;
    core.Invoke(ShellSelectToolSet, 2, 0, nullptr);
    panel->Close(false, false);
    if (auto* projects = dynamic_cast<Panel*>(hostPanel->firstChild))
        projects->Destroy(false, false);
    // Deleting the panel deletes this header: nothing of it is used after.
    delete panel;
    core.Invoke(ShellOpenLayerManager, 0, 0, nullptr);
    return true;
}

bool ProjectManager::CreateNewProject(int kind, const char* templatePath, bool saveCurrent, bool zoom)
{
    CallTrace trace("ProjectManager::CreateNewProject");
    if (!map)
        return false;
    String name(PropProjectName.GetText());
    name.MakeSafeName();
    if (name.IsEmpty()) {
        LogMessage(LogError, "Name is empty!", nullptr);
        return false;
    }
    if (!IsSafeFileName(name.GetText())) {
        LogMessage(LogError, "Folder creation error!", "The project's name cannot stand as a folder name!");
        return false;
    }
    const bool fromTemplate = templatePath && *templatePath;
    // The template is checked before anything is saved or erased.
    if (fromTemplate && FileExists(templatePath) != 1)
        return false;
    const String work = WorkFolder();
    String folder(work.GetText());
    folder.Append(name.GetText());
    String file(folder.GetText());
    file.AppendChar('/');
    file.Append(name.GetText());
    file.Append(".rvp");
    const int made = CreateFolders(folder.GetText());
    if (made < 0 || (made == 0 && FileExists(folder.GetText()) != 2)) {
        LogMessage(LogError, "Folder creation error!", "Make sure that the storage device is not full or write protected!");
        return false;
    }
    if (GetFileSize(file.GetText()) > 0 || (made == 0 && FileExists(file.GetText()) == 1)) {
        LogMessage(LogError, "Projectfile is already exists!", "Please modify your project's name!");
        return false;
    }
    folder.AppendChar('/');
    const bool geographic = grid.projectionType == kGeographicGrid;
    Layer* first = nullptr;
    if (kind >= 1 && kind <= 3) {
        const int format = PropNewLayerType.GetInt();
        const LayerTypeInfo* info = GetLayerTypeInfo(format);
        if (info && info->keyword && (format == TypeVectorMap || format == TypeVectorShp
                || format == TypeVectorDxf || format == TypeVectorStrata))
            first = CreateLayer(info->keyword, nullptr);
        auto* vector = dynamic_cast<LayerVector*>(first);
        if (!vector) {
            delete first;
            LogMessage(LogError, "Layer creation failed!", info ? info->shortName : nullptr);
            return false;
        }
        String ext(info->extensions);
        const int semi = ext.Find(';');
        if (semi > 0)
            ext.Truncate(semi);
        String layerFile(folder.GetText());
        layerFile.Append(kKinds[kind].layer);
        layerFile.Append(ext.GetText());
        vector->geomType = kind;
        vector->Source.SetText(layerFile.GetText());
        vector->Name.SetText(kKinds[kind].layer);
        vector->Edit.SetInt(1);
        if (geographic)
            vector->SetGeomDec(8);
        vector->CreateDefaultFields(geographic);
        if (!vector->Save()) {
            delete first;
            LogMessage(LogError, "Layer creation failed!", layerFile.GetText());
            return false;
        }
    }
    if (saveCurrent)
        LayerManager::SaveCurrentProjectSilently();
    // A new project starts from an erased map: a new identifier, no cloud
    // marks and no code list of the old one.
    map->Erase("");
    if (mapView)
        mapView->Reset(true, 0);
    SetParcelLayer(nullptr);
    auto fail = [&](const char* what) {
        GetCoreHost().MarkProjectFailed(file.GetText());
        LogMessage(LogError, what, file.GetText());
        return false;
    };
    if (fromTemplate) {
        delete first;
        if (!CopyPath(templatePath, file.GetText()) || FileExists(file.GetText()) != 1)
            return fail("Project creation failed!");
        int records = 0, layers = 0;
        if (!map->LoadProject(file.GetText(), &records, &layers, 1))
            return fail("Project loading failed!");
        Cloud::RefreshProject(file.GetText(), map);
        map->Name.SetText(name.GetText());
        map->SetProjectPath(file.GetText());
        SettingsData::SaveSettings();
        LayerManager::SaveCurrentProject();
        grid.CopyFrom(map->projection.grid);
        if (mapView)
            mapView->SetView(map->East.GetReal(), map->North.GetReal(), map->Scale.GetReal(), false);
        // The map was erased and filled anew: nothing else asks for a drawing.
        GetCore().ScheduleRedraw();
        return true;
    }
    if (first) {
        map->Append(first);
        static_cast<LayerVector*>(first)->CreateDefaultClass();
    }
    GridItem item;
    const bool known = Grid::FindById(grid.gridId, item);
    if (known)
        grid.SetGridItem(item);
    map->projection.grid.CopyFrom(grid);
    if (known) {
        SettingsData::AddRecentProjection(grid.gridId);
        item.ToProperties(map->projection.GetFirst());
    }
    map->Name.SetText(name.GetText());
    const int dec = map->GeomDec.GetInt();
    if (geographic && dec < 8)
        map->GeomDec.SetInt(8);
    else if (!geographic && dec > 3)
        map->GeomDec.SetInt(3);
    if (!map->SaveProject(file.GetText(), 0))
        return fail("Project's saving failed!");
    map->SetProjectPath(file.GetText());
    SettingsData::SaveSettings();
    grid.CopyFrom(map->projection.grid);
    if (zoom && mapView) {
        double box[4];
        GridWindow(grid, box);
        mapView->ZoomToWindow(box, false);
    }
    GetCore().ScheduleRedraw();
    return true;
}

void ProjectManager::GridWindow(Grid& g, double box[4])
{
    if (g.projectionType == kGeographicGrid) {
        box[0] = -180, box[1] = -90, box[2] = 180, box[3] = 90;
        return;
    }
    if (g.westBound == 0 && g.southBound == 0 && g.eastBound == 0 && g.northBound == 0) {
        box[0] = -100000, box[1] = -50000, box[2] = 100000, box[3] = 50000;
        return;
    }
    Grid wgs;
    Point a;
    a.x = g.westBound, a.y = g.southBound;
    Point b;
    b.x = g.eastBound, b.y = g.northBound;
    Grid::Tran(wgs, g, a, false);
    Grid::Tran(wgs, g, b, false);
    box[0] = a.x, box[1] = a.y, box[2] = b.x, box[3] = b.y;
}

// The first project ---------------------------------------------------------------

// The pop-up: when it goes, the manager forgets it.
class ProjectManager::FirstProjectPanel : public Panel {
public:
    explicit FirstProjectPanel(ProjectManager& owner) : manager(owner) { }
    ~FirstProjectPanel() override
    {
        if (manager.firstProjectPanel == this)
            manager.firstProjectPanel = nullptr;
    }

private:
    ProjectManager& manager;
};

bool ProjectManager::OpenFirstProject(Panel* appRoot)
{
    CallTrace trace("ProjectManager::OpenFirstProject");
    if (!appRoot)
        return false;
    auto* popup = new FirstProjectPanel(*this);
    popup->name.Set("FirstProjectPanel");
    popup->sizeSpec = 1;
    Panel* sub = popup->AddPanel(new Panel, 0, "FirstProjectSubPanel", 100, true, false, false);
    sub->AddButton(new Button, 12, "Create new project", 1, "Please create your first Project!", 0, nullptr, 0, 1);
    for (int kind = 0; kind < 4; ++kind) {
        auto* row = new FirstProjectContent(*this, kind);
        row->secondIcon = 28;
        row->detailText.Set(kKinds[kind].description);
        sub->Add(row, kKinds[kind].icon, kKinds[kind].label, 1);
    }
    if (!appRoot->Open(popup, ControlFlag::Popup, 5, 8, 0, 0)) {
        delete popup;
        return false;
    }
    firstProjectPanel = popup;
    return true;
}

bool ProjectManager::FirstProjectContent::Click(int, int)
{
    return manager.OpenFirstProjectCreatePanel(kind);
}

bool ProjectManager::OpenFirstProjectCreatePanel(int kind)
{
    if (!firstProjectPanel)
        return false;
    String first;
    SetNewProjectName("NewProject", first);
    PropProjectName.SetText(first.GetText());
    auto* panel = new Panel;
    panel->name.Set("CreateProjectPanel");
    panel->sizeSpec = 100;
    panel->AddButton(new CloseButton, kProjectsCloseIcon, "Create Project", 1, "", 0, nullptr, 0, 1);
    Panel* props = panel->AddPanel(new Panel, 0, "PropsPanel", 100, true, false, false);
    props->AddInput(new Input, 69, 1, &PropProjectName, false, false);
    if (kind != 0)
        props->AddInput(new Input, 39, 1, &PropNewLayerType, false, false);
    auto* projection = new ProjectionContent(&grid, firstProjectPanel);
    projection->secondIcon = 28;
    projection->detailText.Set("New projects proj. system");
    props->Add(projection, 76, "Projection", 1);
    auto* create = new CreateFirstProjectButton(*this, kind);
    panel->AddButton(create, 69, "Create", 1, "", 0, nullptr, 0, 1);
    if (!firstProjectPanel->Open(panel, 0, 0, 0, 0, 0)) {
        delete panel;
        return false;
    }
    firstProjectPanel->Layout();
    firstProjectPanel->Draw(nullptr);
    return true;
}

bool ProjectManager::CreateFirstProjectButton::Click(int, int)
{
    ProjectManager* m = &manager;
    if (!m->CreateNewProject(kind, nullptr, false, true))
        return false;
    LogMessage(LogInformation, "Project is successfully created!", m->map ? m->map->Name.GetText() : "");
    Panel* popup = m->firstProjectPanel;
    if (!popup)
        return true;
    Core& core = GetCore();
    core.Invoke(ShellRebuildMenu, 0, 0, nullptr);
    core.Invoke(ShellSelectToolSet, 2, 0, nullptr);
    core.Invoke(ShellOpenLayerManager, 0, 0, nullptr);
    core.ShowToolPanel(ToolPanelHide, false);
    // Destroying the pop-up deletes this button: nothing of it is used after.
    popup->Destroy(true, true);
    return true;
}
