// The raster panel's Georef page: the six world parameters, the coordinate
// system of the original georeference, and loading, saving and resetting
// the world file.
#include "managers/LayerRasterPanel.h"

#include "coords/GridItem.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "layers/Map.h"
#include "raster/LayerRaster.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kGeorefLimit = 100000000.0;
constexpr int kGeorefHandEdited = 9999;

// C and F name the centre of the upper-left pixel; SetWorld wants its corner.
void ApplyWorldProperties(LayerRaster* layer)
{
    const double a = layer->World_A.GetReal();
    const double b = layer->World_B.GetReal();
    const double d = layer->World_D.GetReal();
    const double e = layer->World_E.GetReal();
    layer->SetWorld(a, b, layer->World_C.GetReal() - (a + b) / 2, d, e, layer->World_F.GetReal() - (d + e) / 2);
}

bool WorldPropertiesFinite(const LayerRaster* layer)
{
    for (const Property* p :
        {&layer->World_A, &layer->World_B, &layer->World_C, &layer->World_D, &layer->World_E, &layer->World_F})
        if (!std::isfinite(p->GetReal()))
            return false;
    return true;
}

// WorldOrig ("A;D;B;E;C;F") into the world properties; false, the
// properties untouched, unless it holds six finite numbers.
bool ReadWorldOrig(LayerRaster* layer)
{
    const char* cursor = layer->WorldOrig.GetText() ? layer->WorldOrig.GetText() : "";
    double v[6];
    for (int k = 0; k < 6; ++k) {
        char* end = nullptr;
        v[k] = std::strtod(cursor, &end);
        if (end == cursor || !std::isfinite(v[k]))
            return false;
        while (*end == ' ')
            ++end;
        if (k < 5 && *end != ';')
            return false;
        cursor = end + (k < 5 ? 1 : 0);
    }
    layer->World_A.SetReal(v[0]);
    layer->World_D.SetReal(v[1]);
    layer->World_B.SetReal(v[2]);
    layer->World_E.SetReal(v[3]);
    layer->World_C.SetReal(v[4]);
    layer->World_F.SetReal(v[5]);
    return true;
}

void ClearBound(LayerRaster* layer)
{
    double* b = layer->GetBound();
    for (int i = 0; i < 4; ++i)
        b[i] = 0;
}

bool BoundInRange(LayerRaster* layer)
{
    const double* b = layer->GetBound();
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(b[i]))
            return false;
    return b[0] >= -kGeorefLimit && b[2] <= kGeorefLimit && b[1] >= -kGeorefLimit && b[3] <= kGeorefLimit;
}

// The layer's slots released, the view on the layer, drawn again.
void Refocus(LayerManager* manager, LayerRaster* layer)
{
    layer->ReleaseBlocks();
    const double* b = layer->GetBound();
    GetCore().ZoomTo(b[0], b[1], b[2], b[3], 1);
    if (manager)
        manager->RenderMap();
}

void ReportWorldSave(bool saved, const String& path)
{
    if (saved)
        LogMessage(LogInformation, "Raster World file is saved.", path.GetText());
    else
        LogMessage(LogError, "Failed to save raster World file.", path.GetText());
}

} // namespace

bool LayerManager::LayerRasterWorldParameter::Change()
{
    CallTrace trace("LayerRaster::LayerRasterWorldParameter::Change");
    if (!layer)
        return true;
    // A value that is not finite would poison every later transform.
    if (!WorldPropertiesFinite(layer)) {
        layer->CopyWorldToProperties();
        return true;
    }
    ApplyWorldProperties(layer);
    Refocus(&manager, layer);
    return true;
}

LayerManager::LayerRasterProjectionAccordion::LayerRasterProjectionAccordion(LayerManager& owner, LayerRaster* raster)
    : manager(owner), layer(raster)
{
    Grid* mapGrid = raster ? raster->GetGrid() : nullptr;
    mapGridId = mapGrid ? mapGrid->gridId : 0;
    if (!raster)
        return;
    if (raster->GridAct.GetInt() == 0)
        raster->GridAct.SetInt(mapGridId);
    if (raster->GridOrig.GetInt() == 0)
        raster->GridOrig.SetInt(mapGridId);
}

void LayerManager::LayerRasterProjectionAccordion::UpdateText(String& text, bool details)
{
    text.Clear();
    GridItem item;
    if (!layer || !Grid::FindById(layer->GridAct.GetInt(), item))
        return;
    grid.SetGridItem(item);
    text.Set(item.gridName.GetText() ? item.gridName.GetText() : "");
    if (!details)
        return;
    text.Append(" - ");
    text.Append(item.datumName.GetText() ? item.datumName.GetText() : "");
    text.AppendChar('\n');
    if (item.epsgCode != 0) {
        text.Append("Epsg: ");
        text.AppendInt(item.epsgCode);
        text.AppendChar('\n');
    }
    text.Append(item.region.GetText() ? item.region.GetText() : "");
    text.Append(" - ");
    text.Append(item.country.GetText() ? item.country.GetText() : "");
}

bool LayerManager::LayerRasterProjectionAccordion::Click(int, int)
{
    CallTrace trace("LayerProjectionAccordion::Click");
    if (!layer)
        return false;
    GridItem item;
    Grid::FindById(layer->GridAct.GetInt(), item);
    grid.SetGridItem(item);
    String title;
    UpdateText(title, false);
    auto* editor = new LayerRasterProjectionManager(*this, &grid, title.GetText());
    Panel* host = manager.Host();
    if (!host || !host->Open(editor, 0, 0, 0, 0, 0))
        delete editor;
    return false;
}

bool LayerManager::LayerRasterProjectionManager::Close(bool redraw, bool relayout)
{
    // Destroy closes too; the choice is applied once.
    if (!closed) {
        closed = true;
        if (Modified()) {
            GridItem item;
            TypedSystem(item);
            item.gridId = kGeorefHandEdited;
            accordion.TakeChoice(&item, openedGridId);
        } else {
            accordion.TakeChoice(nullptr, openedGridId);
        }
        ForgetEdits();
    }
    return Panel::Close(redraw, relayout);
}

void LayerManager::LayerRasterProjectionAccordion::TakeChoice(const GridItem* handEdited, int openedGridId)
{
    if (!layer)
        return;
    if (handEdited)
        grid.SetGridItem(*handEdited);
    // Closed unchanged, hand-edited world parameters stay; so they do when
    // the system in use is unknown and none was chosen.
    if (handEdited || (grid.gridId != openedGridId && grid.gridId != layer->GridAct.GetInt()))
        Change();
}

bool LayerManager::LayerRasterProjectionAccordion::Change()
{
    if (!layer)
        return false;
    Grid* target = layer->GetGrid();
    // The catalogue's record of the chosen system, or the hand-edited one;
    // an id the catalogue does not hold gives no system at all.
    Grid source;
    GridItem item;
    bool known = false;
    if (Grid::FindById(grid.gridId, item))
        known = (source.SetGridItem(item), true);
    else if (grid.gridId == kGeorefHandEdited && !grid.IsEmpty())
        known = (source.CopyFrom(grid), true);
    const double a0 = layer->geoX[0], b0 = layer->geoX[1], c0 = layer->geoX[2];
    const double d0 = layer->geoY[0], e0 = layer->geoY[1], f0 = layer->geoY[2];
    auto fail = [&](bool original) {
        LogMessage(LogError, "Projection Error!", "The layer can't be transformed into the selected projection.");
        ClearBound(layer);
        if (original) {
            ApplyWorldProperties(layer);
        } else {
            layer->SetWorld(a0, b0, c0, d0, e0, f0);
            layer->CopyWorldToProperties();
        }
        return false;
    };
    if (!target || !known || !ReadWorldOrig(layer))
        return fail(false);
    ClearBound(layer);
    ApplyWorldProperties(layer);
    ClearBound(layer);
    const double a = layer->geoX[0], b = layer->geoX[1], c = layer->geoX[2];
    const double d = layer->geoY[0], e = layer->geoY[1], f = layer->geoY[2];
    Point p0{c, f, 0};
    Point p1{c + a, f + d, 0};
    Point p2{c + b, f + e, 0};
    if (!Grid::Tran(source, *target, p0, false) || !Grid::Tran(source, *target, p1, false)
        || !Grid::Tran(source, *target, p2, false))
        return fail(true);
    layer->SetWorld(p1.x - p0.x, p2.x - p0.x, p0.x, p1.y - p0.y, p2.y - p0.y, p0.y);
    if (!BoundInRange(layer)) {
        ReadWorldOrig(layer);
        return fail(true);
    }
    layer->GridAct.SetInt(grid.gridId);
    UpdateText(detailText, true);
    layer->CopyWorldToProperties();
    Refocus(&manager, layer);
    SaveCurrentProject();
    return true;
}

bool LayerManager::OpenSaveResetUpdateGeorefButton::Click(int, int)
{
    CallTrace trace("LayerRaster::OpenSaveResetGeorefButton::Click");
    if (!layer)
        return false;
    Panel* host = manager.Host();
    if (value == 0) {
        if (!host)
            return false;
        String folder;
        if (manager.GetMap())
            manager.GetMap()->GetProjectFolder(&folder);
        auto* selector = new WorldFileSelector(host, manager);
        if (!selector->SetUp("World file", "Select a raster World file:", 1, folder.GetText(), folder.GetText(),
                nullptr, WorldLoadFilter(layer->type), false, 0, false, false)) {
            delete selector;
            return false;
        }
        return host->Open(selector, 0, 0, 0, 0, 0);
    }
    if (value == 1) {
        const char* extension = WorldSaveExtension(layer->type);
        const String path = layer->CompanionPath(extension);
        if (!path.IsEmpty() && FileExists(path.GetText()) == 1) {
            Control* root = host ? host->GetRoot() : nullptr;
            auto* rootPanel = dynamic_cast<Panel*>(root);
            if (!rootPanel)
                return false;
            auto* question = new OverwriteWorldFilePanel(manager, layer, extension);
            question->Build("Overwrite?", "File already exists!", 18, 9, 18);
            question->name.Set("OverwriteWorldFilePanel");
            if (!rootPanel->Open(question, ControlFlag::Popup, 5, 2, 0, 0)) {
                delete question;
                return false;
            }
            return true;
        }
        ReportWorldSave(!path.IsEmpty() && layer->SaveWorldFile(extension, false), path);
        return false;
    }
    if (value == 2) {
        // A WorldOrig that is no six numbers keeps the georeference in use.
        if (!ReadWorldOrig(layer)) {
            LogMessage(LogError, "Projection Error!", "The layer can't be transformed into the selected projection.");
            return false;
        }
        ApplyWorldProperties(layer);
        layer->GridAct.SetInt(layer->GridOrig.GetInt());
        if (manager.Page().Pages())
            if (auto* accordion = dynamic_cast<LayerRasterProjectionAccordion*>(manager.Page().Pages()->FindByName("Projection")))
                accordion->UpdateText(accordion->detailText, true);
    }
    layer->CalcBound(0);
    Refocus(&manager, layer);
    SaveCurrentProject();
    return false;
}

bool LayerManager::WorldFileSelector::OpenFile()
{
    CallTrace trace("LayerManager::WorldFileSelector::OpenFile");
    auto* layer = dynamic_cast<LayerRaster*>(manager.GetOpenedLayer());
    if (!layer || selection.GetCount() == 0)
        return false;
    const FolderEntry& pick = selection[0];
    chosenPath.Set(pick.text3.GetText() ? pick.text3.GetText() : "");
    chosenPath.Append(pick.sortName.GetText());
    // The file the user chose, wherever it lies and whatever its name.
    if (!layer->LoadWorldFileAt(chosenPath.GetText())) {
        LogMessage(LogError, "Failed to load raster World file!", chosenPath.GetText());
        return false;
    }
    layer->CopyWorldToProperties();
    layer->ReleaseBlocks();
    layer->CalcBound(0);
    const double* b = layer->GetBound();
    GetCore().ZoomTo(b[0], b[1], b[2], b[3], 1);
    manager.RenderMap();
    SaveCurrentProject();
    return true;
}

bool LayerManager::WorldFileSelector::Change()
{
    CallTrace trace("LayerManager::WorldFileSelector::Change");
    return Destroy(true, true);
}

bool LayerManager::OverwriteWorldFilePanel::PressOk()
{
    if (!layer)
        return true;
    const String path = layer->CompanionPath(extension.GetText());
    ReportWorldSave(!path.IsEmpty() && layer->SaveWorldFile(extension.GetText(), false), path);
    return true;
}
