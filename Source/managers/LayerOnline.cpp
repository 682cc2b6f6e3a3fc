// The online panel with its service lists, the online layers of the
// creation panel, and the file-bound controls of the layer panels: the
// class file selector, the source input and the code page input.
#include "managers/LayerManager.h"
#include "managers/LayerClassPanels.h"
#include "managers/LayerFieldListPanel.h"

#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "services/RasterTms.h"
#include "services/RasterWms.h"
#include "services/TmsData.h"
#include "services/VectorWfs.h"
#include "services/WfsStorage.h"
#include "services/WmsData.h"
#include "settings/SettingsData.h"
#include "ui/widgets/SectionWidgets.h"

namespace {

constexpr int kIconAddLayer = 27;
constexpr int kIconServer = 76;

AccordionPanel* AddSection(Panel* list, const char* name, const char* shortText, const char* title)
{
    auto* section = new AccordionPanel;
    if (!section->header || !section->subPanel) {
        delete section;
        return nullptr;
    }
    list->AddPanel(section, 0, name, 1, true, false, true);
    section->header->SetIdentity(kIconServer, shortText, 1);
    section->header->detailText.Set(title);
    return section;
}

// A list entry's button: its name and second text, translated or as typed.
void AddServerButton(Panel* section, Button* button, int type, int icon, const char* name, const char* second,
    bool translate)
{
    section->AddButton(button, icon, name ? name : "", 1, second ? second : "", type, nullptr, 0, 1);
    button->ChangeFlags(ControlFlag::TranslateName, translate ? 1 : 0);
    button->ChangeFlags(ControlFlag::TranslateText, translate ? 1 : 0);
}

} // namespace

namespace {

// The online panel "AddOnlineLayerPanel": the built-in tile services and the
// entries of the tile, WMS and WFS server lists, one section each.
class AddOnlineLayerPanel final : public Panel {
public:
    explicit AddOnlineLayerPanel(LayerManager& manager)
    {
        SetIdentity(0, "AddOnlineLayerPanel", 100);
        AddButton(new CloseButton(1, 0), kIconAddLayer, "Add layer", 1, manager.MapTitle().GetText(), 0, nullptr, 0, 1);
        Panel* list = AddPanel(new Panel, 0, "AddLayer", 100, true, false, true);
        AccordionPanel* tms = AddSection(list, "AccPanelTMS", "TMS", "Tile Map Service");
        if (!tms)
            return;
        for (int code = TypeRasterTMS + 1; code < TypeTmsXYZ; ++code) {
            const LayerTypeInfo& row = kLayerTypeInfo[code];
            AddServerButton(tms, new LayerManager::AddTMSLayerButton(manager, code, -1), code, row.icon, row.shortName,
                row.description, true);
        }
        const LayerTypeInfo& xyz = kLayerTypeInfo[TypeTmsXYZ];
        const Array<TMSDataItem>& tiles = TMSData::GetList();
        for (int i = 0; i < tiles.GetCount(); ++i)
            AddServerButton(tms, new LayerManager::AddTMSLayerButton(manager, TypeTmsXYZ, i), TypeTmsXYZ, xyz.icon,
                tiles[i].Name.GetText(), xyz.description, true);
        AccordionPanel* wms = AddSection(list, "AccPanelWMS", "WMS", "Web Map Service");
        if (!wms)
            return;
        const Array<WMSDataItem>& servers = WMSData::GetList();
        for (int i = 0; i < servers.GetCount(); ++i)
            AddServerButton(wms, new LayerManager::AddWMSLayerButton(manager, i), 0, kIconServer,
                servers[i].Name.GetText(), servers[i].LayerNames.GetText(), false);
        AccordionPanel* wfs = AddSection(list, "AccPanelWFS", "WFS", "Web Feature Service");
        if (!wfs)
            return;
        const Array<WFSStorageItem>& features = WFSStorage::GetList();
        for (int i = 0; i < features.GetCount(); ++i)
            AddServerButton(wfs, new LayerManager::AddWFSLayerButton(manager, i), 0, kIconServer,
                features[i].Name.GetText(), features[i].Layer.GetText(), false);
        complete = true;
    }

    // False when a section could not be made.
    bool Complete() const { return complete; }

private:
    bool complete = false;
};

} // namespace

bool LayerManager::OpenAddOnlineLayer()
{
    CallTrace trace("LayerManager::OpenAddLayer.Online");
    Panel* host = Host();
    if (!host || !map)
        return false;
    auto* panel = new AddOnlineLayerPanel(*this);
    if (!panel->Complete()) {
        delete panel;
        return false;
    }
    return host->Open(panel, 0, 0, 0, 0, 0);
}

bool LayerManager::SaveNewOnlineLayer(Panel* createPanel, int kind, const String& name, LayerGroup* target,
    bool inGroup)
{
    if (!target)
        return false;
    Layer* layer = nullptr;
    int page = 1;
    if (kind == TypeRasterWMS) {
        CallTrace trace("LayerManager::CreateLayerHeader::PressSave(LayerTypeWMS)");
        layer = new RasterWMS;
        layer->Name.SetText(name.GetText());
        if (!target->Append(layer)) {
            delete layer;
            return false;
        }
    } else if (kind == TypeRasterTMS) {
        CallTrace trace("LayerManager::CreateLayerHeader::PressSave(LayerTypeTMS)");
        auto* tms = new RasterTMS;
        tms->Name.SetText(name.GetText());
        tms->ServerCode = RasterTMS::XyzTms;
        tms->ServerType.SetText("XYZTMS");
        const char* id = tms->ID.GetText();
        if (id && *id)
            tms->ServerName.SetText(id);
        else
            tms->ServerName.SetText(nullptr);
        layer = tms;
        page = 2;
        if (!target->Append(layer)) {
            delete layer;
            return false;
        }
    } else if (kind == TypeVectorWFS) {
        CallTrace trace("LayerManager::CreateLayerHeader::PressSave(LayerTypeWFS)");
        auto* wfs = new VectorWFS;
        wfs->Name.SetText(name.GetText());
        wfs->CreateDefaultClass();
        layer = wfs;
        if (!AppendLayer(layer, target)) {
            delete layer;
            return false;
        }
    } else {
        return false;
    }
    BuildLayerList(inGroup, false);
    SaveCurrentProject();
    if (listPanel)
        listPanel->Layout();
    // The layer stays in the tree even when its panel does not open.
    if (OpenLayer(layer, false)) {
        layerPage.SetTab(page);
        if (layerPage.Pages())
            layerPage.Pages()->ScrollToChild(page);
    }
    if (createPanel && Host() && IsAncestorOf(Host(), createPanel))
        createPanel->Destroy(true, true);
    return true;
}

bool LayerManager::TcsFileSelector::OpenFile()
{
    CallTrace trace("LayerManager::TcsFileSelector::OpenFile");
    auto* layer = dynamic_cast<LayerVector*>(manager.GetOpenedLayer());
    if (!layer || selection.GetCount() == 0)
        return false;
    const FolderEntry& pick = selection[0];
    String path(pick.text3.GetText() ? pick.text3.GetText() : "");
    path.Append(pick.sortName.GetText());
    if (!layer->LoadClasses(path.GetText()))
        return false;
    if (ClassListPanel* list = manager.Page().ClassList())
        list->Rebuild();
    manager.RenderMap();
    SaveCurrentProject();
    return true;
}

bool LayerManager::TcsFileSelector::Change()
{
    return Destroy(true, true);
}

LayerManager::LayerFileInput::LayerFileInput(LayerManager& owner, Layer* edited) : manager(owner), layer(edited)
{
    const LayerTypeInfo* row = edited ? GetLayerTypeInfo(edited->type) : nullptr;
    filter.Set(row && row->extensions ? row->extensions : "");
    auto* vector = dynamic_cast<LayerVector*>(edited);
    loadedSource.Set(vector && vector->Source.GetText() ? vector->Source.GetText() : "");
}

bool LayerManager::LayerFileInput::Change()
{
    CallTrace trace("LayerManager::LayerFileInput::Change");
    auto* vector = dynamic_cast<LayerVector*>(layer);
    if (!vector)
        return false;
    const String wanted(vector->Source.GetText() ? vector->Source.GetText() : "");
    if (vector->Load(nullptr)) {
        loadedSource = wanted;
        if (FieldListPanel* list = manager.Page().FieldList())
            list->Rebuild();
        manager.RedrawHost();
        manager.RenderMap();
        return true;
    }
    // The records in memory may be gone or half read now: read the old
    // file again, so a later save cannot write them over the new one.
    vector->Source.SetText(loadedSource.GetText());
    if (!loadedSource.IsEmpty() && !vector->Load(nullptr))
        LogMessage(LogError, Translation::Lookup("Layer cannot be loaded!"), loadedSource.GetText());
    LogMessage(LogError, Translation::Lookup("Layer cannot be loaded!"), wanted.GetText());
    manager.RedrawHost();
    return false;
}
