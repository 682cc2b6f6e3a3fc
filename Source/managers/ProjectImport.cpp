// The project manager's Import page: a KML, map pack, DAT or EXP file read
// into the open project or a new one on the import worker.
#include "managers/ProjectImport.h"

#include "formats/interchange/Kml.h"
#include "formats/interchange/LegacyImports.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/SystemServices.h"
#include "foundation/Translation.h"
#include "layers/Map.h"
#include "managers/LayerManager.h"
#include "managers/ProjectCurrent.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "ui/controls/UiState.h"
#include "foundation/BusyWorker.h"
#include "foundation/UiTasks.h"

#include <chrono>
#include <functional>
#include <memory>

namespace {

bool RealDat(Map* map, MapView*, const char* path)
{
    const bool ok = DAT::Load(map, path);
    DAT::Clear();
    return ok;
}

ProjectImportReaders& Readers()
{
    static ProjectImportReaders readers {KML::LoadKml, SMP::Load, SMP::Parlagfu, RealDat, EXP::Load};
    return readers;
}

// The project file written as the shell's save does, from the worker that
// holds the busy flag (the shell's save would wait for that flag).
void SaveOpenProject(Map* map)
{
    const String path(CurrentProjectPath().GetText());
    if (path.IsEmpty()) {
        PostUiTask([] { LogMessage(LogError, "Project's saving failed!", "There is no loaded project, please load one!"); });
        return;
    }
    if (FileExists(path.GetText()) != 1) {
        PostUiTask([] { LogMessage(LogError, "Project's saving failed!", "Project's folder is missing, please reopen your project!"); });
        return;
    }
    map->SaveProject(path.GetText(), 0);
}

String LowerExtension(const String& path)
{
    String name;
    path.GetAfterLast('/', name);
    String ext;
    if (!name.GetExtension(ext))
        return String();
    std::string lower(ext.GetText());
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return String(lower.c_str());
}

} // namespace

ProjectImportReaders& GetProjectImportReaders()
{
    return Readers();
}

void SetProjectImportReaders(const ProjectImportReaders* readers)
{
    static const ProjectImportReaders real = Readers();
    Readers() = readers ? *readers : real;
}

Panel* ProjectManager::BuildImportPanel()
{
    auto* panel = new Panel;
    panel->name.Set("ImportMainPanel");
    panel->sizeSpec = 100;
    panel->noScrolling = 1;
    Panel* sub = panel->AddPanel(new Panel, 0, "ImportSubPanel", 100, true, false, false);
    const struct {
        int value, icon;
        const char* label;
        const char* text;
    } kRows[] = {{0, 38, "File based project", "Browse for file based projects"}, {5, 77, "Cloud", "Karvello Cloud project"}};
    for (const auto& r : kRows) {
        auto* row = new ImportTypeButton(*this);
        sub->AddButton(row, r.icon, r.label, 1, r.text, r.value, nullptr, 0, 1);
    }
    return panel;
}

bool ProjectManager::ImportTypeButton::Click(int, int)
{
    if (value == 5) {
        if (!IsNetworkAvailable()) {
            LogMessage(LogWarning, "Listing of Cloud projects failed!", "Please check your internet connection!");
            return false;
        }
        if (!manager.host)
            return false;
        Panel* list = manager.BuildCloudProjectPanel();
        if (!manager.host->Open(list, 0, 0, 0, 0, 0)) {
            delete list;
            return false;
        }
        manager.host->Layout();
        manager.host->Draw(nullptr);
        return true;
    }
    return manager.OpenImportFileSelector();
}

bool ProjectManager::OpenImportFileSelector()
{
    if (!host)
        return false;
    auto* selector = new ImportFileSelector(host, *this);
    const String work = WorkFolder();
    if (!selector->SetUp("Import project", "Select a project to import", 1, work.GetText(), work.GetText(),
            work.GetText(), ".kml.smp.dat.exp", false, 0, false, false)) {
        delete selector;
        return false;
    }
    const char* const kFilters[][3] = {{"All projects", "All supported project files", ".kml.smp.dat.exp"},
        {"KML", "KML project files", ".kml"}, {"SMP", "SMP project files", ".smp"},
        {"DAT", "DAT project files", ".dat"}, {"EXP", "EXP project files", ".exp"}};
    for (const auto& f : kFilters)
        selector->AddFilterSelectorItem(false, 0, f[0], f[1], f[2]);
    if (!host->Open(selector, 0, 0, 0, 0, 0)) {
        delete selector;
        return false;
    }
    selector->OpenDriveAuth();
    host->Layout();
    host->Draw(nullptr);
    return true;
}

bool ProjectManager::ImportFileSelector::OpenFile()
{
    if (selection.GetCount() == 0)
        return false;
    const FolderEntry& e = selection[0];
    String path(e.text3.GetText() ? e.text3.GetText() : "");
    path.Append(e.sortName.GetText());
    manager.importPath = path;
    String title(e.sortName.GetText());
    const int dot = title.GetLength() - 1;
    int at = dot;
    while (at >= 0 && title.GetText()[at] != '.')
        --at;
    if (at > 0)
        title.Truncate(at);
    String proposed;
    SetNewProjectName(title.GetText(), proposed);
    manager.PropProjectName.SetText(proposed.GetText());
    return true;
}

bool ProjectManager::ImportFileSelector::Change()
{
    ProjectManager* m = &manager;
    if (m && FileExists(m->importPath.GetText()) == 1) {
        String type;
        if (selection.GetCount() > 0) {
            String ext;
            if (selection[0].sortName.GetExtension(ext))
                type.Set(ext.GetText() + 1);
        } else {
            type = filterText;
        }
        std::string upper(type.GetText() ? type.GetText() : "");
        for (char& c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        Close(false, false);
        delete this;
        m->OpenImportPanel(upper.c_str());
        return true;
    }
    return Destroy(true, true);
}

bool ProjectManager::OpenImportPanel(const char* type)
{
    if (!host)
        return false;
    PropAddCurrent.SetInt(0);
    auto* panel = new Panel;
    panel->name.Set("ImportPanel");
    panel->sizeSpec = 100;
    panel->noScrolling = 1;
    String title(Translation::Lookup("Import"));
    title.Append(" ");
    title.Append(type ? type : "");
    auto* close = new CloseButton;
    panel->AddButton(close, 27, title.GetText(), 1, importPath.GetText(), 0, nullptr, 0, 1);
    close->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
    Panel* sub = panel->AddPanel(new Panel, 0, "ImportSubPanel", 100, true, false, false);
    if (type && CompareText(type, "SMP", false) == 0) {
        sub->AddInput(new Input, 0, 1, &PropProjectName, false, false);
    } else {
        auto* target = new ImportTargetProjectInput(*this);
        sub->AddInput(target, 0, 1, &PropAddCurrent, false, false);
        Panel* fresh = sub->AddPanel(new Panel, 0, "ImpNewProjectPanel", 3, true, false, false);
        fresh->AddButton(new SeparatorButton, 0, "Create new project", 1, "", 0, nullptr, 0, 1);
        fresh->AddInput(new Input, 0, 1, &PropProjectName, false, false);
        auto* projection = new ProjectionContent(&grid, host);
        projection->detailText.Set("New projects proj. system");
        fresh->Add(projection, 76, "Projection", 1);
    }
    auto* start = new ImportButton(*this);
    panel->AddButton(start, 111, "Import", 1, title.GetText(), 0, nullptr, 0, 1);
    start->flags &= ~uint32_t(ControlFlag::TranslateText);
    if (!host->Open(panel, 0, 0, 0, 0, 0)) {
        delete panel;
        return false;
    }
    host->Layout();
    host->Draw(nullptr);
    return true;
}

bool ProjectManager::ImportTargetProjectInput::Draw(Canvas* canvas)
{
    const bool current = property && property->GetInt() != 0;
    name.Set(current ? "Use current" : "Create new");
    extraText.Set("Target project");
    id = current ? 38 : 69;
    return ButtonInput::Draw(canvas);
}

bool ProjectManager::ImportTargetProjectInput::Change()
{
    auto* owner = dynamic_cast<Panel*>(parent);
    Control* fresh = owner ? owner->FindByName("ImpNewProjectPanel") : nullptr;
    if (!fresh)
        return false;
    if (property && property->GetInt() != 0)
        fresh->flags |= ControlFlag::Hidden;
    else
        fresh->flags &= ~uint32_t(ControlFlag::Hidden);
    owner->Layout();
    owner->Draw(nullptr);
    return true;
}

bool ProjectManager::ImportButton::Click(int, int)
{
    auto* panel = dynamic_cast<Panel*>(parent);
    if (!panel)
        return false;
    ProjectManager* m = &manager;
    panel->Close(false, false);
    delete panel; // this button with it
    return m->StartImport();
}

bool ProjectManager::StartImport()
{
    const String ext = LowerExtension(importPath);
    const bool fresh = ext == ".smp" || PropAddCurrent.GetInt() == 0;
    // The open project is written before the worker takes the map, here
    // where the shell's save need not wait for the flag.
    if (fresh)
        LayerManager::SaveCurrentProjectSilently();
    String text(Translation::Lookup("Importing project"));
    text.Append(" (");
    text.Append(ext.GetText());
    text.Append(")");
    ProjectManager* m = this;
    // The end closes the project manager, whose pages save the project: it
    // runs after the flag is released, or the save would wait for itself.
    auto end = std::make_shared<std::function<void()>>();
    const BusyWorker::Outcome started = BusyWorker::Start(
        text.GetText(), ProgressIconCloud, [m, end] { return *end = ImportProjectAsync(m), true; },
        [end](bool) {
            if (*end)
                (*end)();
        });
    if (started == BusyWorker::Busy)
        LogMessage(LogWarning, "Please wait while all background jobs are finished.", nullptr);
    return started == BusyWorker::Started;
}

std::function<void()> ProjectManager::ImportProjectAsync(ProjectManager* m)
{
    InstallCrashHandler();
    CallTrace trace("ProjectManager::ImportProjectAsync");
    const String path(m->importPath.GetText());
    const String ext = LowerExtension(path);
    const ProjectImportReaders readers = Readers();
    bool ok = false;
    bool zoom = false;
    const char* success = nullptr;
    const bool known = ext == ".kml" || ext == ".smp" || ext == ".dat" || ext == ".exp";
    if (known && m->map) {
        const bool fresh = ext == ".smp" || m->PropAddCurrent.GetInt() == 0;
        ok = !fresh || m->CreateNewProject(0, nullptr, false, false);
        if (ok && ext == ".kml") {
            CallTrace kml("KML::Load");
            ok = readers.kml(m->map, m->mapView, path.GetText());
            if (ok) {
                m->map->SaveVectorLayers();
                SaveOpenProject(m->map);
            }
            zoom = true;
            success = "KML import was successful!";
        } else if (ok && ext == ".smp") {
            ok = readers.smp(m->map, m->mapView, path.GetText());
            String file;
            path.GetAfterLast('/', file);
            if (ok && CompareText(file.GetText(), "parlagfu.smp", false) == 0) {
                ok = readers.parlagfu(m->map);
                if (ok)
                    SaveOpenProject(m->map);
            }
            success = "SMP import was successful!";
        } else if (ok && ext == ".dat") {
            ok = readers.dat(m->map, m->mapView, path.GetText());
            zoom = true;
            success = "DAT import was successful!";
        } else if (ok && ext == ".exp") {
            ok = readers.exp(m->map, m->mapView, path.GetText());
            success = "EXP import was successful!";
        }
    }
    double box[4] = {0, 0, 0, 0};
    bool hasBox = false;
    if (ok && zoom) {
        for (double& b : m->map->bound)
            b = 0;
        m->map->CalcBound(0);
        const double* b = m->map->bound;
        hasBox = b[0] != 0 || b[1] != 0 || b[2] != 0 || b[3] != 0;
        for (int k = 0; k < 4; ++k)
            box[k] = b[k];
    }
    const String title(success ? success : "");
    return [m, ok, hasBox, box0 = box[0], box1 = box[1], box2 = box[2], box3 = box[3], title, path] {
        Core& core = GetCore();
        if (!ok) {
            LogMessage(LogError, "Import failed!", path.GetText());
            return;
        }
        if (hasBox)
            core.ZoomTo(box0, box1, box2, box3, 0);
        if (m->host) {
            if (auto* first = dynamic_cast<Panel*>(m->host->firstChild))
                first->Destroy(false, true);
        }
        core.PostRequest(RequestInvoke, "6_2");
        core.PostRequest(RequestInvoke, "2_0");
        core.PostRequest(RequestSidePanel, "1_1_0");
        core.ScheduleRedraw();
        String detail;
        const char* name = m->map ? m->map->Name.GetText() : nullptr;
        if (name && !(m->map->Name.GetKind() != ValueKind::Text && std::strtod(name, nullptr) == -9999.0))
            detail.Set(name);
        LogMessage(LogInformation, title.GetText(), detail.GetText());
    };
}
