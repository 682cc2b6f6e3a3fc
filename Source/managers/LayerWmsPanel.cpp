// WMS layers: added from an entry of the server list, and their property
// panel with the connection page, the server's layers and the choice saved.
#include "managers/LayerRasterPanel.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/Map.h"
#include "managers/LayerVectorPanel.h"
#include "services/RasterWms.h"
#include "services/WmsData.h"
#include "services/WmsRows.h"
#include "ui/widgets/SettingInputs.h"
#include "ui/widgets/TextDisplays.h"

#include <cstring>

namespace {

constexpr int kWmsIconConnect = 95;
constexpr int kWmsIconSave = 74;
constexpr int kWmsIconGroup = 38;
constexpr int kWmsIconLeaf = 39;
constexpr int kWmsIconChecked = 9;
constexpr int kWmsIconClear = 1;

constexpr LayerPanelTab kWmsTabs[] = {{"General", 12, 0}, {"Connection", 76, 1}, {"Layers", 38, 2}, {"Display", 19, 3}};

String WmsErrorTitle()
{
    String title("WMS ");
    title.Append(Translation::Lookup("Error"));
    return title;
}

void OpenWmsErrorPopup(LayerManager* manager, const String& text)
{
    Panel* host = manager ? manager->Host() : nullptr;
    if (!host)
        return;
    auto* panel = new Panel;
    panel->SetIdentity(0, "WMSErrorPanel", 100);
    panel->AddButton(new CloseButton(1, 1), 18, "WMS", 1, "Unauthorized WMS access", 0, nullptr, 0, 1);
    auto* reader = new TextReaderControl;
    reader->SetText(text.GetText() ? text.GetText() : "", 4);
    panel->Add(reader, 0, "WMSErrorTextReader", 100);
    if (!host->Open(panel, ControlFlag::Popup, 20, 12, 0, 0))
        delete panel;
}

} // namespace

bool LayerManager::AddWMSLayerButton::Click(int, int)
{
    CallTrace trace("LayerManager::AddWMSLayerButton::Click");
    if (!manager.GetMap())
        return false;
    const Array<WMSDataItem>& list = WMSData::GetList();
    if (entry < 0 || entry >= list.GetCount())
        return false;
    const WMSDataItem& item = list[entry];
    const bool inGroup = EditLayers().managerGroup != nullptr;
    LayerGroup* target = inGroup ? EditLayers().managerGroup : manager.GetMap();
    auto* layer = new RasterWMS;
    layer->Name.SetText(item.Name.GetText());
    layer->URL.SetText(item.URL.GetText());
    layer->LoginName.SetText(item.LoginName.GetText());
    layer->Password.SetText(item.Password.GetText());
    layer->EPSG.SetInt(item.EPSG);
    layer->MinX.SetReal(item.MinX);
    layer->MinY.SetReal(item.MinY);
    layer->MaxX.SetReal(item.MaxX);
    layer->MaxY.SetReal(item.MaxY);
    if (!item.InfoType.IsEmpty())
        layer->InfoType.SetText(item.InfoType.GetText());
    layer->LayerNames.SetText(item.LayerNames.GetText());
    layer->SetProjectionByEpsg(item.EPSG);
    if (!target->Append(layer)) {
        delete layer;
        return false;
    }
    manager.BuildLayerList(inGroup, false);
    manager.RenderMap();
    return CloseAddOnlinePanel(parent);
}

class LayerManager::WmsPanel : public PropertyPanel {
public:
    using PropertyPanel::PropertyPanel;

protected:
    Layer* Accept(Layer* layer) const override { return dynamic_cast<RasterWMS*>(layer); }
    Frame FrameOf(Layer*) const override
    {
        Frame frame;
        frame.tabs = kWmsTabs;
        frame.tabCount = 4;
        frame.maxTab = 2;
        return frame;
    }
    bool BuildPages(Layer* layer, LayerPanel* outer, Panel* pages) override;
};

bool LayerManager::WmsPanel::BuildPages(Layer* base, LayerPanel* outer, Panel* pages)
{
    auto* layer = static_cast<RasterWMS*>(base);
    AddOnlineGeneralPage(&manager, pages, layer);

    Panel* connection = pages->AddPanel(new Panel, 0, "WMSConnTab", 100, true, false, false);
    for (Property* p : {&layer->Name, &layer->URL, &layer->LoginName, &layer->Password})
        AddLayerPageRow(connection, new Input, p);
    auto* connect = new ConnectWmsButton(manager, layer);
    connection->AddButton(connect, kWmsIconConnect, "Connect", 1, "Connect WMS", 0, nullptr, 0, 1);
    for (Property* p : {&layer->EPSG, &layer->MinX, &layer->MinY, &layer->MaxX, &layer->MaxY, &layer->Version,
             &layer->InfoType, &layer->LayerNames, &layer->IgnoreGetUriCapabilities})
        AddLayerPageRow(connection, new Input, p);

    auto* layersPage = new WmsLayerListPanel(manager, *layer);
    pages->AddPanel(layersPage, 0, "WMSLayersPanel", 100, true, false, false);
    manager.layerPage.SetWmsLayers(layersPage);
    layersPage->Rebuild();

    Panel* display = pages->AddPanel(new Panel, 0, "WMSDisplayTab", 100, true, false, false);
    AddOnlineDisplayRows(&manager, display, layer);
    return true;
}

bool LayerManager::OpenWmsLayer(Layer* layer, bool fromOutside)
{
    CallTrace trace("LayerManager::OpenLayer-WMS");
    WmsPanel panel(*this);
    return panel.Open(layer, fromOutside);
}

WmsLayerListPanel::WmsLayerListPanel(LayerManager& owner, RasterWMS& shown) : manager(owner), layer(shown)
{
}

WmsLayerListPanel::~WmsLayerListPanel()
{
    manager.Forget(this);
}

bool WmsLayerListPanel::Rebuild()
{
    DeleteChildren();
    Panel* list = AddPanel(new Panel, 0, "WmsLayerListSubPanel", 100, true, false, false);
    if (!layer.LayerTree) {
        Add(new PanelTextControl("Click the 'Connect WMS' button on the Connection tab to see the available layers"), 0,
            "WmsHint", 1);
        Layout();
        return false;
    }
    for (WMSLayerItem* node = layer.LayerTree; node; node = node->Next) {
        auto* row = new WmsLayerContent;
        row->node = node;
        row->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
        row->detailText.Set(node->Abstract.GetText() ? node->Abstract.GetText() : "");
        row->secondIcon = node->Selected ? kWmsIconChecked : kWmsIconClear;
        list->Add(row, node->FirstChild ? kWmsIconGroup : kWmsIconLeaf, node->Title.GetText(), 1);
    }
    auto* save = new LayerManager::SaveWmsButton(manager, &layer);
    AddButton(save, kWmsIconSave, "Save", 1, "Save changes", 0, nullptr, 0, 1);
    Add(new PanelTextControl("Select the layers to be displayed first, then click on the 'Save' button to "
                             "display them in the MapView"),
        0, "WmsSaveHint", 1);
    Layout();
    return true;
}

bool LayerManager::ConnectWmsButton::Click(int, int)
{
    CallTrace trace("LayerManager::ConnectWmsButton::Click");
    if (!layer)
        return false;
    switch (layer->DownloadLayers()) {
    case 1:
        if (WmsLayerListPanel* page = manager.Page().WmsLayers())
            page->Rebuild();
        manager.layerPage.SetTab(2);
        if (manager.layerPage.Pages())
            manager.layerPage.Pages()->ScrollToChild(2);
        SaveCurrentProject();
        manager.RedrawHost();
        return true;
    case 0:
        LogMessage(LogError, WmsErrorTitle().GetText(), "File writing error!");
        return false;
    case 2: {
        String message;
        layer->SearchForWMSError(message);
        if (message.IsEmpty()) {
            LogMessage(LogError, "Processing of Capabilities.xml failed!",
                "Please check the downloaded file in the Background folder!");
        } else if (message.FindNoCase("credentials") >= 0) {
            OpenWmsErrorPopup(&manager, message);
            LogMessage(LogError, WmsErrorTitle().GetText(), "User name or password is incorrect!");
        } else {
            LogMessage(LogError, WmsErrorTitle().GetText(), message.GetText());
        }
        return false;
    }
    default:
        return false;
    }
}

bool LayerManager::SaveWmsButton::Click(int, int)
{
    CallTrace trace("LayerManager::SaveWmsButton::Click");
    if (!layer)
        return true;
    String names;
    double box[4] = {0, 0, 0, 0};
    layer->ProcessSelectedLayers(layer->LayerTree, names, box);
    layer->SetProjectionByEpsg(layer->EPSG.GetInt());
    layer->MinX.SetReal(box[0]);
    layer->MinY.SetReal(box[1]);
    layer->MaxX.SetReal(box[2]);
    layer->MaxY.SetReal(box[3]);
    layer->LayerNames.SetText(names.IsEmpty() ? "" : names.GetText());
    WMSData::SaveItem(layer);
    WMSData::SaveItems();
    SaveCurrentProject();
    layer->ReleaseBlocks();
    manager.RenderMap();
    return true;
}
