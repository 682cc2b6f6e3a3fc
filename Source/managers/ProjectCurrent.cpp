// The project manager's Current page: the open project's rows, its
// coordinate system, and the export, template, save-as and delete actions.
#include "managers/ProjectCurrent.h"

#include "coords/GridItem.h"
#include "features/GeometryTransform.h"
#include "features/CodeList.h"
#include "formats/vector/VectorGeoJson.h"
#include "formats/vector/VectorMifMid.h"
#include "formats/vector/VectorSave.h"
#include "formats/vector/VectorShpDbf.h"
#include "formats/interchange/Kml.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/DateTime.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/Map.h"
#include "managers/LayerManager.h"
#include "mapview/MapView.h"
#include "platform/FileSystem.h"
#include "raster/LayerRaster.h"
#include "services/RasterTms.h"
#include "services/RasterWms.h"
#include "settings/SettingsData.h"
#include "ui/controls/Input.h"
#include "ui/controls/UiState.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <cstring>
#include <string>
#include <vector>
#include <ctime>
#include <functional>
#include <filesystem>
#include <system_error>

namespace {

constexpr int kPopupFlag = 0x80;

// The text form of a map property; a null number or -9999 shows nothing.
String PropertyText(const Property& p)
{
    String out;
    const char* t = p.GetText();
    if (!t)
        return out;
    if (p.GetKind() != ValueKind::Text && std::strtod(t, nullptr) == -9999.0)
        return out;
    out.Set(t);
    return out;
}

bool IsCloudProject(const Map* map)
{
    return map && map->LastRefreshTime.GetReal() > 0;
}

// The open project file, answering with the saving messages of the shell
// when there is none to write to.
bool CheckOpenProject()
{
    const String path(CurrentProjectPath().GetText());
    if (path.GetLength() <= 1) {
        LogMessage(LogError, "Project's saving failed!", "There is no loaded project, please load one!");
        return false;
    }
    if (FileExists(path.GetText()) != 1) {
        LogMessage(LogError, "Project's saving failed!", "Project's folder is missing, please reopen your project!");
        return false;
    }
    return true;
}

// A typed name made safe; false after a message when nothing usable is left.
bool SafeTypedName(const Property& p, String& out)
{
    out.Set(p.GetText() ? p.GetText() : "");
    out.MakeSafeName();
    if (out.IsEmpty()) {
        LogMessage(LogError, "Name is empty!", nullptr);
        return false;
    }
    if (!IsSafeFileName(out.GetText())) {
        LogMessage(LogError, "Projectfile is already exists!", "Please modify your project's name!");
        return false;
    }
    return true;
}

Panel* TopPanel(Control* c)
{
    Control* top = c;
    while (top->parent)
        top = top->parent;
    return dynamic_cast<Panel*>(top);
}

bool IsPlacedRaster(const Layer* layer)
{
    return dynamic_cast<const LayerRaster*>(layer) && !dynamic_cast<const RasterWMS*>(layer)
        && !dynamic_cast<const RasterTMS*>(layer);
}

std::filesystem::path Resolved(const char* path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
    if (ec)
        return {};
    // No trailing separator, so that comparisons go by whole components.
    if (p.has_relative_path() && p.filename().empty())
        p = p.parent_path();
    return p;
}

// Whether inner lies at or below outer, by whole path components.
bool IsPathWithin(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

void DetachFromCloud(LayerGroup* group)
{
    for (Layer* layer : group->layers) {
        layer->LastRefreshTime.SetReal(0);
        if (auto* inner = dynamic_cast<LayerGroup*>(layer))
            DetachFromCloud(inner);
    }
}

bool ReportJobsRunning()
{
    LogMessage(LogWarning, "Please wait while all background jobs are finished.", nullptr);
    return false;
}

} // namespace

// The page -------------------------------------------------------------------

ProjectManager::CurrentProjectPanel::~CurrentProjectPanel()
{
    if (manager.currentProjectPanel == this)
        manager.currentProjectPanel = nullptr;
    if (!manager.closing)
        LayerManager::SaveCurrentProject();
}

bool ProjectManager::BuildCurrentProjectPanel()
{
    CallTrace trace("ProjectManager::BuildCurrentProjectPanel");
    if (!map)
        return false;
    Panel* page = currentProjectPanel;
    if (!page) {
        auto* made = new CurrentProjectPanel(*this);
        made->name.Set("CurrentProjectPanel");
        made->sizeSpec = 100;
        made->noScrolling = 1;
        page = made;
        currentProjectPanel = page;
    } else {
        page->DeleteChildren();
    }
    Panel* data = page->AddPanel(new Panel, 0, "CurrentProjectDataPanel", 100, true, false, false);
    data->AddInput(new Input, 0, 1, &map->Name, false, false);

    auto* guid = new GuidContent;
    guid->detailText = PropertyText(map->ID);
    data->Add(guid, 0, "GUID", 1);
    guid->flags &= ~uint32_t(ControlFlag::TranslateText);

    const String work = WorkFolder();
    String source;
    const String& path = CurrentProjectPath();
    if (!path.IsEmpty() && FileExists(path.GetText()) == 1) {
        source.Set(path.GetText());
        source.MakeRelativePath(work.GetText(), path.GetText());
    }
    auto* sourceRow = new Content;
    sourceRow->detailText = source;
    data->Add(sourceRow, 0, "Source", 1);
    sourceRow->flags &= ~uint32_t(ControlFlag::TranslateText);

    auto* cloudRow = new Content;
    const bool cloud = IsCloudProject(map);
    cloudRow->secondIcon = cloud ? 9 : 1;
    cloudRow->detailText.Set(cloud ? "It's a Cloud project" : "It's not a Cloud project");
    data->Add(cloudRow, 0, "Cloud project", 1);

    auto* modified = new Content;
    const double when = source.IsEmpty() ? NoTime : GetFileModifiedTime(path.GetText());
    if (when != NoTime)
        FormatDateTime(when, modified->detailText, 3, DateOrder(), DateSeparator());
    data->Add(modified, 0, "Last modification", 1);
    modified->flags &= ~uint32_t(ControlFlag::TranslateText);

    data->AddInput(new Input, 0, 1, &map->GeomDec, false, false);

    auto* projection = new ProjectionAccordion(*this);
    projection->expandable = 0;
    data->Add(projection, 76, "Projection", 2);
    projection->UpdateText(true);
    projection->flags &= ~uint32_t(ControlFlag::TranslateText);

    auto* cdt = new CdtFileInput(*this);
    data->AddInput(cdt, 0, 1, &map->CdtFile, false, false);

    const bool online = IsNetworkAvailable();
    if (cloud && online)
        data->AddButton(new MediaRefreshButton, 82, "Refresh media files", 1, "", 0, nullptr, 0, 1);

    Panel* bar = page->AddPanel(new Panel, 0, "ButtonBarPanel", 1, false, false, false);
    auto* templ = new OpenSaveTemplateButton(*this);
    bar->AddButton(templ, 74, "Template", 1, "Save as template", 0, nullptr, 0, 1);
    auto* saveAs = new OpenSaveAsPanelButton(*this);
    bar->AddButton(saveAs, 74, "Save as", 1, "Save as", 0, nullptr, 0, 1);
    auto* del = new OpenDeleteConfirmPanelButton(*this);
    bar->AddButton(del, 18, "Delete", 1, "Delete", 0, nullptr, 0, 1);

    String owner = PropertyText(map->OwnerUser);
    const String user = GetCore().GetCloudUser();
    const bool own = cloud && CompareText(owner.GetText(), user.GetText() ? user.GetText() : "", false) == 0;
    struct CloudRow {
        int value, icon;
        const char* label;
    };
    std::vector<CloudRow> cloudButtons;
    if (online) {
        if (own)
            cloudButtons = {{0, 77, "Upload"}, {1, 78, "Stop sharing"}};
        else if (!cloud)
            cloudButtons = {{2, 77, "Share"}};
        else
            cloudButtons = {{3, 77, "Download"}, {1, 81, "Make offline"}};
    } else if (cloud && !own) {
        cloudButtons = {{1, 81, "Make offline"}};
    }
    for (const CloudRow& c : cloudButtons) {
        auto* b = new CloudButton(*this);
        bar->AddButton(b, c.icon, c.label, 1, "", c.value, nullptr, 0, 1);
    }
    auto* exportButton = new ExportButton(*this);
    bar->AddButton(exportButton, 110, "Export", 1, "", 0, nullptr, 0, 1);
    page->Layout();
    return true;
}

// The coordinate system ---------------------------------------------------------

namespace {

std::string ReadHead(const std::string& path, int limit)
{
    std::string out;
    File file;
    if (path.empty() || !file.Open(path.c_str(), File::kRead, 0))
        return out;
    char buffer[4096];
    int n;
    while (int(out.size()) < limit && (n = file.Read(buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    file.Close();
    return out;
}

std::string Lowered(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool Close(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

String ReadableName(const std::string& name)
{
    String out;
    for (char c : name)
        out.AppendChar(c == '_' ? ' ' : c);
    return out;
}

// The words and numbers of a CoordSys clause, compared one by one.
bool SameCoordSys(const std::string& a, const std::string& b)
{
    auto items = [](const std::string& line) {
        std::vector<std::string> out;
        std::string word;
        for (char c : line) {
            if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
                if (!word.empty())
                    out.push_back(Lowered(word));
                word.clear();
            } else {
                word += c;
            }
        }
        if (!word.empty())
            out.push_back(Lowered(word));
        return out;
    };
    const auto x = items(a), y = items(b);
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i) {
        char* ex = nullptr;
        char* ey = nullptr;
        const double vx = std::strtod(x[i].c_str(), &ex);
        const double vy = std::strtod(y[i].c_str(), &ey);
        const bool numbers = *ex == 0 && *ey == 0 && ex != x[i].c_str() && ey != y[i].c_str();
        if (numbers ? !Close(vx, vy, 1e-9) : x[i] != y[i])
            return false;
    }
    return true;
}

// A named layer's file written anew in the map's system: read again from
// its own digits into the map grid (at a precision that keeps them), written
// as the map's, then read again at the layer's precision.
bool RewriteInMapSystem(LayerVector& layer, const std::function<void()>& dropOwnSystem)
{
    // A tenth of a micrometre, in metres or in degrees.
    const Grid* grid = layer.GetGrid();
    const int exact = grid && grid->projectionType == ProjGeographic ? 12 : 7;
    const int decimals = layer.table.precision;
    layer.table.precision = std::max(decimals, exact);
    bool ok = layer.Reload();
    if (ok) {
        dropOwnSystem();
        ok = layer.Save();
    }
    layer.table.precision = decimals;
    return layer.Reload() && ok;
}

// After the map's system changed to after: every vector layer whose file
// declares its system is read again into it. The named ones are written
// anew in the new system (the formats keep the old files as backups); a
// GeoJSON stays in WGS 84 degrees, as the format wants, and is only read.
void MoveDeclaredLayers(LayerGroup* group, Grid& after, const std::vector<Layer*>& named)
{
    if (!group)
        return;
    for (int i = 0; i < group->layers.GetCount(); ++i) {
        Layer* layer = group->layers[i];
        if (auto* inner = dynamic_cast<LayerGroup*>(layer)) {
            MoveDeclaredLayers(inner, after, named);
            continue;
        }
        const bool rewrite = std::find(named.begin(), named.end(), layer) != named.end();
        bool moved = true;
        if (auto* shp = dynamic_cast<VectorShpDbf*>(layer)) {
            const char* source = shp->Source.GetText();
            if (shp->type != TypeVectorShp || !source || !*source
                || FileExists(WithExtension(source, ".prj").c_str()) != 1)
                continue;
            moved = rewrite ? RewriteInMapSystem(*shp, [shp] {
                shp->state.known = false;
                shp->state.fileGrid.reset();
            }) && shp->SavePrjFile(&after)
                            : shp->Reload();
        } else if (auto* mif = dynamic_cast<VectorMifMid*>(layer)) {
            Grid declared;
            if (!mif->state.known
                || !(mif->state.fileGrid || mif->state.lonLatFile || MifGridFromCoordSys(mif->state.coordSys, declared)))
                continue;
            moved = rewrite ? RewriteInMapSystem(*mif, [mif] {
                mif->state.known = false;
                mif->state.coordSys.clear();
                mif->state.fileGrid.reset();
            })
                            : mif->Reload();
        } else if (auto* json = dynamic_cast<VectorGeoJson*>(layer)) {
            if (!json->plainCoordinates)
                moved = json->Reload();
            continue;
        } else {
            continue;
        }
        if (!moved)
            LogMessage(LogError, "Layer cannot be reprojected!", layer->Name.GetText() ? layer->Name.GetText() : "");
    }
}

} // namespace

void ProjectManager::FindStrandedLayers(LayerGroup* group, const Grid& target, Array<StrandedLayer>& out)
{
    if (!group)
        return;
    std::string targetWkt;
    const bool targetHasWkt = EsriWkt(target, targetWkt);
    const double noBounds[4] = {0, 0, 0, 0};
    const std::string targetMif = MifCoordSys(&target, noBounds);
    for (int i = 0; i < group->layers.GetCount(); ++i) {
        Layer* layer = group->layers[i];
        if (auto* inner = dynamic_cast<LayerGroup*>(layer)) {
            FindStrandedLayers(inner, target, out);
            continue;
        }
        StrandedLayer found;
        if (auto* shp = dynamic_cast<VectorShpDbf*>(layer)) {
            if (shp->type != TypeVectorShp || shp->state.path.empty())
                continue;
            std::string prj = shp->state.path;
            const size_t dot = prj.find_last_of('.');
            if (dot == std::string::npos || prj.find('/', dot) != std::string::npos)
                continue;
            prj = prj.substr(0, dot) + ".prj";
            if (FileExists(prj.c_str()) != 1)
                continue;
            const std::string text = ReadHead(prj, 1 << 16);
            const PrjSystem declared = ParsePrj(text);
            if (targetHasWkt && SamePrjSystem(declared, ParsePrj(targetWkt)))
                continue;
            found.system = declared.parsed ? ReadableName(declared.name)
                                           : String(Translation::Lookup("a system that is not recognised"));
        } else if (auto* mif = dynamic_cast<VectorMifMid*>(layer)) {
            if (!mif->state.known)
                continue;
            // Longitude and latitude were converted into the map's system on
            // reading: any change leaves them behind.
            if (!mif->state.lonLatFile) {
                const std::string& line = mif->state.coordSys;
                if (line.empty() || Lowered(line).find("nonearth") != std::string::npos
                    || SameCoordSys(line, targetMif))
                    continue;
            }
            const std::string line = mif->state.coordSys.empty() ? "Longitude and latitude" : mif->state.coordSys;
            found.system.Set(line.c_str());
        } else if (auto* json = dynamic_cast<VectorGeoJson*>(layer)) {
            // Read into the map's system from its own: any change leaves it behind.
            if (json->plainCoordinates)
                continue;
            found.system.Set(Translation::Lookup("Longitude and latitude"));
        } else {
            continue;
        }
        found.name.Set(layer->Name.GetText() ? layer->Name.GetText() : "");
        found.layer = layer;
        out.Add(found);
    }
}


void ProjectManager::ProjectionAccordion::UpdateText(bool detail)
{
    detailText.Clear();
    if (!manager.map)
        return;
    GridItem item;
    manager.map->projection.grid.GetGridItem(item);
    detailText.Set(item.gridName.GetText() ? item.gridName.GetText() : "");
    if (!detail)
        return;
    detailText.Append(" - ");
    detailText.Append(item.datumName.GetText() ? item.datumName.GetText() : "");
    detailText.AppendChar('\n');
    if (item.epsgCode != 0) {
        detailText.Append("Epsg: ");
        detailText.AppendInt(item.epsgCode);
        detailText.AppendChar('\n');
    }
    detailText.Append(item.region.GetText() ? item.region.GetText() : "");
    detailText.Append(" - ");
    detailText.Append(item.country.GetText() ? item.country.GetText() : "");
}

bool ProjectManager::ProjectionAccordion::Click(int, int)
{
    CallTrace trace("ProjectManager::ProjectionAccordion::Click");
    if (!manager.map || !manager.host)
        return false;
    Map* map = manager.map;
    if (manager.mapView)
        manager.mapView->Transform().VisibleExtent(openedExtent);
    openedGridId = map->projection.grid.gridId;
    for (int i = 0; i < map->layers.GetCount(); ++i) {
        auto* raster = dynamic_cast<LayerRaster*>(map->layers[i]);
        if (!IsPlacedRaster(raster))
            continue;
        if (raster->GridAct.GetInt() == 0)
            raster->GridAct.SetInt(openedGridId);
        if (raster->GridOrig.GetInt() == 0)
            raster->GridOrig.SetInt(openedGridId);
    }
    GridItem item;
    map->projection.grid.GetGridItem(item);
    auto* editor = new CurrentProjectionManager(manager, *this, &map->projection.grid, item.gridName.GetText());
    if (!manager.host->Open(editor, 0, 0, 0, 0, 0)) {
        delete editor;
        return false;
    }
    manager.host->Layout();
    manager.host->Draw(nullptr);
    return true;
}

bool ProjectManager::CurrentProjectionManager::Close(bool redraw, bool relayout)
{
    // Destroy closes too; the change is applied once.
    SystemChangeConfirmPanel* ask = nullptr;
    if (!closed) {
        closed = true;
        const bool typed = target && ClosesOnSelect() && Modified();
        if (typed) {
            GridItem item;
            TypedSystem(item);
            item.gridId = 9999;
            target->SetGridItem(item);
        }
        // A chosen system is in the target already; typed ones are now.
        Array<StrandedLayer> stranded;
        if (target && manager.map && !target->CompareGrid(before))
            FindStrandedLayers(manager.map, *target, stranded);
        if (stranded.GetCount() > 0 && manager.host) {
            // Nothing changes until the user has seen which layers stay behind.
            GridItem system;
            target->GetGridItem(system);
            ask = new SystemChangeConfirmPanel(
                manager, system, stranded, row.OpenedGridId(), row.OpenedExtent());
            target->CopyFrom(before);
        } else {
            row.Change();
            if (typed)
                GetCore().Invoke(ShellSaveProject, 0, 0, nullptr);
        }
        ForgetEdits();
    }
    const bool done = Panel::Close(redraw, relayout);
    if (ask) {
        const int rows = ask->Build("Change system?", "These layers are reprojected into it:", 76, 9, 18);
        Panel* host = manager.host;
        if (rows <= 0 || !host->Open(ask, kPopupFlag, 8, rows, 0, 0)) {
            delete ask;
            return done;
        }
        host->Draw(nullptr);
    }
    return done;
}

bool ProjectManager::ProjectionAccordion::Change()
{
    if (!manager.map)
        return false;
    if (manager.map->projection.grid.gridId == openedGridId)
        return true;
    UpdateText(true);
    manager.FollowSystemChange(openedGridId, openedExtent);
    return true;
}

void ProjectManager::FollowSystemChange(int openedGridId, const double openedExtent[4])
{
    if (!map)
        return;
    for (int i = 0; i < map->layers.GetCount(); ++i) {
        Layer* layer = map->layers[i];
        if (auto* wms = dynamic_cast<RasterWMS*>(layer))
            wms->ReprocessWMSmeta();
        else if (auto* tms = dynamic_cast<RasterTMS*>(layer))
            tms->RefreshProjectionBoundray();
        else if (auto* raster = dynamic_cast<LayerRaster*>(layer))
            raster->ReprojectWorld();
    }
    for (double& b : map->bound)
        b = 0;
    map->CalcBound(0);
    const double* e = openedExtent;
    GridItem item;
    if ((e[0] != 0 || e[1] != 0 || e[2] != 0 || e[3] != 0) && Grid::FindById(openedGridId, item)) {
        Grid before;
        if (before.SetGridItem(item) && mapView) {
            Point a, b;
            a.x = e[0], a.y = e[1];
            b.x = e[2], b.y = e[3];
            Grid::Tran(before, map->projection.grid, a, false);
            Grid::Tran(before, map->projection.grid, b, false);
            const double box[4] = {a.x, a.y, b.x, b.y};
            mapView->ZoomToWindow(box, false);
            // The project takes the view now, not at the next frame: a save
            // before it would write the old system's centre.
            const ViewTransform& shown = mapView->Transform();
            map->East.SetReal(shown.mapCentreX);
            map->North.SetReal(shown.mapCentreY);
            map->Scale.SetReal(shown.scale);
        }
    }
    GetCore().ScheduleRedraw();
}

int ProjectManager::SystemChangeConfirmPanel::BuildRows()
{
    // One row a layer, a few at most; the rest are counted.
    constexpr int kShown = 5;
    const int count = layers.GetCount();
    const int shown = count > kShown ? kShown - 1 : count;
    Panel* list = AddPanel(new Panel, 0, "StrandedLayersPanel", shown + (count > shown ? 1 : 0), true, false, true);
    for (int i = 0; i < shown; ++i) {
        auto* line = new Content;
        line->detailText = layers[i].system;
        list->Add(line, 0, layers[i].name.GetText(), 1);
        line->flags &= ~uint32_t(ControlFlag::TranslateText);
    }
    if (count > shown) {
        auto* more = new Content;
        String label;
        label.AppendInt(count - shown);
        label.Append(" ");
        label.Append(Translation::Lookup("more layers"));
        list->Add(more, 0, label.GetText(), 1);
        more->flags &= ~uint32_t(ControlFlag::TranslateText);
    }
    return shown + (count > shown ? 1 : 0);
}

bool ProjectManager::SystemChangeConfirmPanel::PressOk()
{
    if (!manager.map)
        return true;
    Map* map = manager.map;
    map->projection.grid.SetGridItem(item);
    std::vector<Layer*> named;
    for (const StrandedLayer& layer : layers)
        named.push_back(layer.layer);
    MoveDeclaredLayers(map, map->projection.grid, named);
    // The page may have been rebuilt while the question stood: its row is
    // looked up again for the text.
    if (manager.currentProjectPanel) {
        if (auto* row = dynamic_cast<ProjectionAccordion*>(manager.currentProjectPanel->FindByName("Projection"))) {
            row->UpdateText(true);
            row->TakeSystem(map->projection.grid.gridId);
        }
    }
    manager.FollowSystemChange(openedGridId, openedExtent);
    // Saved once the view follows: a project in the new system never keeps
    // the old system's centre.
    GetCore().Invoke(ShellSaveProject, 0, 0, nullptr);
    return true;
}

bool ProjectManager::CdtFileInput::Change()
{
    if (!manager.map)
        return false;
    const char* path = manager.map->CdtFile.GetText();
    if (!path || !*path)
        return false;
    // The load takes the lists' lock itself.
    return GetGlobalEnums().Load(path);
}

bool ProjectManager::MediaRefreshButton::Click(int, int)
{
    return GetCore().ExecToolCommand(CommandOpenMediaRefresh, 0, nullptr) != 0;
}

// Export -----------------------------------------------------------------------------

bool ProjectManager::ExportButton::Click(int, int)
{
    if (!manager.host)
        return false;
    Panel* panel = manager.BuildExportPanel();
    if (!panel)
        return false;
    if (!manager.host->Open(panel, 0, 0, 0, 0, 0)) {
        delete panel;
        return false;
    }
    manager.host->Layout();
    manager.host->Draw(nullptr);
    return true;
}

Panel* ProjectManager::BuildExportPanel()
{
    if (!map)
        return nullptr;
    auto* panel = new Panel;
    panel->name.Set("ExportMainPanel");
    panel->sizeSpec = 100;
    panel->noScrolling = 1;
    auto* header = new ExportHeader(*this);
    header->cancelIcon = 18;
    header->saveIcon = 9;
    panel->AddButton(header, 0, "Export", 1, map->Name.GetText() ? map->Name.GetText() : "", 0, nullptr, 0, 1);
    header->flags &= ~uint32_t(ControlFlag::TranslateText);
    Panel* sub = panel->AddPanel(new Panel, 0, "ExportSubPanel", 100, true, false, false);
    String proposed;
    SetNewProjectName(map->Name.GetText(), proposed);
    PropExportName.SetText(proposed.GetText());
    sub->AddInput(new Input, 0, 1, &PropExportName, false, false);
    sub->AddInput(new Input, 38, 1, &PropExportFormat, false, false);
    return panel;
}

bool ProjectManager::ExportKml()
{
    String folder;
    if (!map || !map->GetProjectFolder(&folder) || folder.IsEmpty()) {
        LogMessage(LogError, "Project's saving failed!", "There is no loaded project, please load one!");
        return false;
    }
    String name;
    if (!SafeTypedName(PropExportName, name))
        return false;
    String path(folder.GetText());
    path.Append(name.GetText());
    path.Append(".kml");
    if (FileExists(path.GetText()) != 0) {
        LogMessage(LogWarning, "File already exists!", path.GetText());
        return false;
    }
    if (!KML::Save(map, mapView, path.GetText()))
        return false;
    LogMessage(LogInformation, "KML export was successful!", path.GetText());
    return true;
}

bool ProjectManager::ExportHeader::PressSave()
{
    auto* panel = dynamic_cast<Panel*>(parent);
    const char* format = manager.PropExportFormat.GetText();
    if (!format || CompareText(format, "KML", false) != 0)
        return panel ? panel->Destroy(false, true) : false;
    if (!manager.ExportKml())
        return false;
    return panel ? panel->Destroy(true, true) : true;
}

// Templates and save as ---------------------------------------------------------------

namespace {

bool OpenNamePopup(Control* clicked, Property* nameInput, const char* panelName, const char* title,
    const char* titleText, bool translateTitleText, Button* save, const char* saveText)
{
    Panel* root = TopPanel(clicked);
    if (!root)
        return false;
    auto* popup = new Panel;
    popup->name.Set(panelName);
    popup->sizeSpec = 1;
    popup->noScrolling = 1;
    auto* close = new CloseButton;
    popup->AddButton(close, 18, title, 1, titleText, 0, nullptr, 0, 1);
    if (!translateTitleText)
        close->flags &= ~uint32_t(ControlFlag::TranslateText);
    popup->AddInput(new Input, 0, 1, nameInput, false, false);
    popup->AddButton(save, 74, "Save", 1, saveText, 0, nullptr, 0, 1);
    if (!root->Open(popup, kPopupFlag, 8, 3, 0, 0)) {
        delete popup;
        return false;
    }
    root->Draw(nullptr);
    return true;
}

} // namespace

bool ProjectManager::OpenSaveTemplateButton::Click(int, int)
{
    if (!manager.map)
        return false;
    String name(manager.map->Name.GetText() ? manager.map->Name.GetText() : "");
    name.Append("_templ");
    manager.PropProjectName.SetText(name.GetText());
    auto* save = new SaveTemplateButton(manager);
    return OpenNamePopup(this, &manager.PropProjectName, "SaveTemplatePanel", "Save as template",
        manager.map->Name.GetText() ? manager.map->Name.GetText() : "", false, save, "Save as template");
}

bool ProjectManager::SaveTemplate()
{
    String folder(WorkFolder().GetText());
    folder.Append("Templates");
    const int kind = FileExists(folder.GetText());
    if (kind != 2 && (kind != 0 || CreateFolders(folder.GetText()) != 1)) {
        LogMessage(LogError, "Folder creation error!", "Make sure that the storage device is not full or write protected!");
        return false;
    }
    String name;
    if (!SafeTypedName(PropProjectName, name))
        return false;
    String path(folder.GetText());
    path.AppendChar('/');
    path.Append(name.GetText());
    path.Append(".rvp");
    if (FileExists(path.GetText()) != 0) {
        LogMessage(LogError, "Projectfile is already exists!", "Please modify your project's name!");
        return false;
    }
    if (!CheckOpenProject())
        return true; // reported; the popup goes
    if (map->SaveProject(path.GetText(), 1))
        LogMessage(LogInformation, "Template is saved successfully!", path.GetText());
    return true;
}

bool ProjectManager::SaveTemplateButton::Click(int, int)
{
    if (!manager.map)
        return false;
    auto* popup = dynamic_cast<Panel*>(parent);
    if (!popup)
        return false;
    ProjectManager* m = &manager;
    if (!m->SaveTemplate())
        return false;
    m->BuildNewProjectListPanel(m->templateListPanel);
    if (m->templateListPanel)
        m->templateListPanel->Layout();
    // Destroying the popup deletes this button.
    return popup->Destroy(true, true);
}

String ProjectManager::NextNumberedName(const char* name)
{
    String out(name ? name : "");
    const int length = out.GetLength();
    if (length < 1 || length > 62)
        return out;
    const char* t = out.GetText();
    int start = length;
    while (start > 1 && t[start - 1] >= '0' && t[start - 1] <= '9')
        --start;
    long long n = 1;
    if (start < length)
        n = std::strtoll(t + start, nullptr, 10);
    out.Truncate(start);
    out.AppendInt64(n + 1);
    return out;
}

bool ProjectManager::OpenSaveAsPanelButton::Click(int, int)
{
    if (!manager.map)
        return false;
    const String proposed = NextNumberedName(manager.map->Name.GetText());
    manager.PropProjectName.SetText(proposed.GetText());
    auto* save = new SaveAsButton(manager);
    return OpenNamePopup(
        this, &manager.PropProjectName, "SaveAsPanel", "Save as", "Save project as", true, save, "Save as");
}

bool ProjectManager::SaveAs()
{
    CallTrace trace("ProjectManager::SaveAs");
    if (!map)
        return false;
    if (!CheckOpenProject())
        return false;
    String name;
    if (!SafeTypedName(PropProjectName, name))
        return false;
    String folder;
    map->GetProjectFolder(&folder);
    String path(folder.GetText());
    path.Append(name.GetText());
    path.Append(".rvp");
    if (FileExists(path.GetText()) != 0) {
        LogMessage(LogError, "Projectfile is already exists!", "Please modify your project's name!");
        return false;
    }
    if (!map->SaveProject(CurrentProjectPath().GetText(), 0))
        return false;
    {
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        CurrentProjectPath().Set(path.GetText());
    }
    map->Name.SetText(name.GetText());
    if (map->OwnerUser.GetKind() == ValueKind::Text)
        map->OwnerUser.SetText("");
    else
        map->OwnerUser.SetReal(-9999);
    map->LastRefreshTime.SetReal(0);
    // No layer of the copy stays tied to the cloud project either.
    DetachFromCloud(map);
    String id;
    NewGuid(id);
    map->ID.SetText(id.GetText());
    if (map->SaveProject(path.GetText(), 0))
        LogMessage(LogInformation, "Project is saved successfully!", path.GetText());
    SettingsData::SaveSettings();
    return true;
}

bool ProjectManager::SaveAsButton::Click(int, int)
{
    auto* popup = dynamic_cast<Panel*>(parent);
    if (!popup)
        return false;
    ProjectManager* m = &manager;
    // A taken name keeps the popup open for another.
    String name(m->PropProjectName.GetText() ? m->PropProjectName.GetText() : "");
    name.MakeSafeName();
    String folder;
    if (m->map && m->map->GetProjectFolder(&folder) && !name.IsEmpty()) {
        String path(folder.GetText());
        path.Append(name.GetText());
        path.Append(".rvp");
        if (FileExists(path.GetText()) != 0) {
            LogMessage(LogError, "Projectfile is already exists!", "Please modify your project's name!");
            return false;
        }
    }
    popup->Close(false, false);
    m->SaveAs();
    if (m->currentProjectPanel)
        m->BuildCurrentProjectPanel();
    if (m->listPanel)
        m->BuildProjectList(m->listPanel);
    delete popup; // this button with it
    if (m->host) {
        m->host->Layout();
        m->host->Draw(nullptr);
    }
    return true;
}

// Delete -------------------------------------------------------------------------------

void ProjectManager::CountMediaFiles(const char* folder, int64_t& photos, int64_t& pdfs)
{
    if (!folder || !*folder)
        return;
    std::string base(folder);
    if (base.back() != '/')
        base.push_back('/');
    // Only the files that can count are examined; folders are gathered and
    // walked after the listing.
    auto media = [](const char* name) {
        const char* dot = std::strrchr(name, '.');
        return dot && (CompareText(dot, ".jpg", false) == 0 || CompareText(dot, ".jpeg", false) == 0
                          || CompareText(dot, ".pdf", false) == 0);
    };
    std::vector<std::string> subfolders;
    Platform::ListFolder(base, [&](const Platform::FolderEntry& e) {
        if (e.stat.folder) {
            subfolders.push_back(e.name);
            return;
        }
        if (!media(e.name.c_str()))
            return;
        const String name(e.name.c_str());
        if (name.FindNoCase(".jpg") >= 0 || name.FindNoCase(".jpeg") >= 0)
            photos += e.stat.size;
        else if (name.FindNoCase(".pdf") >= 0)
            pdfs += e.stat.size;
    }, [&](const char* name, bool isFolder) { return isFolder || media(name); });
    for (const std::string& name : subfolders) {
        if (CompareText(name.c_str(), "Shared", false) == 0)
            continue;
        const std::string sub = base + name;
        // A link may lead anywhere, even back up: the delete leaves what it
        // points at, so it is not counted.
        if (Platform::IsSymbolicLink(sub))
            continue;
        CountMediaFiles((sub + "/").c_str(), photos, pdfs);
    }
}

String MediaSizesText(int64_t photos, int64_t pdfs)
{
    String text;
    if (photos <= 1000 && pdfs <= 1000)
        return text;
    if (photos != 0) {
        text.Append(Translation::Lookup("Jpeg files:"));
        text.Append(" ");
        text.AppendInt64(photos / 1000);
        text.Append(" Kbyte");
    }
    if (pdfs != 0) {
        if (!text.IsEmpty())
            text.Append(", ");
        text.Append(Translation::Lookup("PDF files:"));
        text.Append(" ");
        text.AppendInt64(pdfs / 1000);
        text.Append(" Kbyte");
    }
    return text;
}

bool ProjectManager::IsDeletableProjectFolder(const char* folder)
{
    if (!folder || !*folder)
        return false;
    const String work = WorkFolder();
    if (work.IsEmpty())
        return false;
    // The folder itself must not be a link: its target is someone else's.
    String bare(folder);
    while (bare.GetLength() > 1 && bare.GetText()[bare.GetLength() - 1] == '/')
        bare.RemoveLastChar();
    if (Platform::IsSymbolicLink(bare.GetText()))
        return false;
    const std::filesystem::path target = Resolved(folder);
    const std::filesystem::path base = Resolved(work.GetText());
    if (target.empty() || base.empty() || target == base || !IsPathWithin(target, base))
        return false;
    std::vector<std::filesystem::path> kept = {base, std::filesystem::path("/")};
    if (!DataRoot().IsEmpty())
        kept.push_back(Resolved(DataRoot().GetText()));
    if (const char* home = std::getenv("HOME"); home && *home)
        kept.push_back(Resolved(home));
    for (const auto& k : kept) {
        if (!k.empty() && IsPathWithin(k, target))
            return false;
    }
    return true;
}

bool ProjectManager::OpenDeleteConfirmPanelButton::Click(int, int)
{
    Panel* host = TopPanel(this);
    if (!host)
        return false;
    auto* panel = new DeleteConfirmPanel(manager);
    panel->SetButtonTexts("Delete", "Cancel");
    const int rows = panel->Build("Delete project!", "Project folder and its contents will be deleted!", 18, 9, 18);
    if (rows <= 0 || !host->Open(panel, kPopupFlag, 8, rows, 0, 0)) {
        delete panel;
        return false;
    }
    host->Draw(nullptr);
    return true;
}

int ProjectManager::OpenDeleteConfirmPanelButton::DeleteConfirmPanel::Build(const char* newTitle,
    const char* newText, int newHeaderIcon, int newOkIcon, int newCancelIcon)
{
    title.Set(newTitle);
    text.Set(newText);
    headerIcon = newHeaderIcon;
    okIcon = newOkIcon;
    cancelIcon = newCancelIcon;
    photos = pdfs = 0;
    String folder;
    if (manager.map && manager.map->GetProjectFolder(&folder))
        CountMediaFiles(folder.GetText(), photos, pdfs);
    const String media = MediaSizesText(photos, pdfs);
    const int headerRows = media.IsEmpty() ? 1 : 2;
    Panel* header = AddPanel(new Panel, 0, "HeaderPanel", headerRows, true, false, true);
    auto* close = new ConfirmCloseButton;
    close->owner = this;
    header->AddButton(close, headerIcon, title.GetText(), 1, text.GetText(), 0, nullptr, 0, 1);
    if (headerRows == 2) {
        auto* line = new Content;
        line->detailText = media;
        header->Add(line, 86, "Media files detected!", 1);
        line->flags &= ~uint32_t(ControlFlag::TranslateText);
    }
    Panel* buttons = AddPanel(new Panel, 0, "OkCancelPanel", 1, false, false, true);
    auto* ok = new OkButton;
    ok->owner = this;
    buttons->AddButton(ok, okIcon, okText.GetText(), 50, "", 0, nullptr, 0, 1);
    auto* cancel = new Cancelbutton;
    cancel->owner = this;
    buttons->AddButton(cancel, cancelIcon, cancelText.GetText(), 50, "", 0, nullptr, 0, 1);
    return headerRows + 1;
}

bool ProjectManager::DeleteCurrentProject()
{
    CallTrace trace("ProjectManager::DeleteCurrentProject");
    String folder;
    if (!map || !map->GetProjectFolder(&folder) || !IsDeletableProjectFolder(folder.GetText())) {
        LogMessage(LogError, "Project folder cannot be deleted!",
            folder.IsEmpty() ? "There is no loaded project, please load one!" : folder.GetText());
        return false;
    }
    if (BusyFlagHeld())
        return ReportJobsRunning();
    // The folder goes aside in one step first: a delete that cannot even
    // start leaves the project whole and says so.
    std::string bare(folder.GetText());
    while (bare.size() > 1 && bare.back() == '/')
        bare.pop_back();
    const size_t slash = bare.find_last_of('/');
    const std::string aside = bare.substr(0, slash + 1) + "." + bare.substr(slash + 1) + ".deleted";
    if (FileExists(aside.c_str()) != 0)
        DeletePath(aside.c_str());
    if (!Platform::MoveNoReplace(bare, aside)) {
        LogMessage(LogError, "Project folder cannot be deleted!", bare.c_str());
        return false;
    }
    if (!DeletePath(aside.c_str()))
        LogMessage(LogWarning, "Some files of the deleted project could not be removed!", aside.c_str());
    Core& core = GetCore();
    core.ShowToolPanel(ToolPanelHide, true);
    browseFolder = WorkFolder();
    ListWorkProjects(true);
    if (projects.GetCount() > 1)
        projects.Sort(0, projects.GetCount() - 1, ProjectListItem::Compare);
    bool opened = false;
    String first;
    for (int i = 0; i < projects.GetCount() && first.IsEmpty(); ++i) {
        const ProjectListItem& e = projects[i];
        if (!e.flag && e.path.FindNoCase("/Templates/") < 0)
            first = e.path;
    }
    String sample(DataRoot().GetText());
    if (sample.IsEmpty() || sample.GetText()[sample.GetLength() - 1] != '/')
        sample.AppendChar('/');
    sample.Append("SampleProject/SampleProject.rvp");
    if (!first.IsEmpty() && FileExists(first.GetText()) == 1) {
        opened = OpenProject(first.GetText(), false);
    } else if (FileExists(sample.GetText()) == 1) {
        opened = OpenProject(sample.GetText(), false);
    } else {
        const std::time_t now = std::time(nullptr);
        std::tm local {};
        localtime_r(&now, &local);
        char name[64];
        std::snprintf(name, sizeof name, "NewProject_%02d%02d%02d-%02d%02d", local.tm_year % 100, local.tm_mon + 1,
            local.tm_mday, local.tm_hour, local.tm_min);
        PropProjectName.SetText(name);
        opened = CreateNewProject(0, nullptr, false, true);
    }
    if (!opened)
        return false;
    // A project opened by the loading worker rebuilds the page when it is
    // in; asking now would only meet the busy flag.
    if (!BusyFlagHeld())
        core.PostRequest(RequestBuildCurrentProjectPanel, 0);
    core.ScheduleRedraw();
    return true;
}

bool ProjectManager::OpenDeleteConfirmPanelButton::DeleteConfirmPanel::PressOk()
{
    // A delete that failed has said why; the question goes either way.
    manager.DeleteCurrentProject();
    return true;
}
