// Tile-service layers: added from the built-in services, a tile folder or
// the tile server list, and their property panel with the custom server's
// URL template.
#include "managers/LayerRasterPanel.h"

#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/SystemServices.h"
#include "foundation/Translation.h"
#include "foundation/Workers.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/Map.h"
#include "managers/LayerVectorPanel.h"
#include "services/RasterTms.h"
#include "services/TmsData.h"
#include "settings/SettingsData.h"
#include "ui/widgets/SettingInputs.h"
#include "ui/widgets/TextDisplays.h"

#include <cstring>

namespace {

constexpr int kTmsIconTerms = 1019;
constexpr const char* kTmsLegalPage = "https://www.google.com/help/legalnotices_maps/";

// Opens its address in the system browser.
class TmsTermsButton : public Button {
public:
    bool Click(int, int) override { return OpenWebPage(address.GetText()); }

    String address;
};

bool IsGoogleCode(int code)
{
    return code >= RasterTMS::GoogleSat && code <= RasterTMS::GoogleHybrid;
}

void OpenCustomTmsInstructions(LayerManager* manager)
{
    Panel* host = manager->Host();
    if (!host)
        return;
    auto* panel = new Panel;
    panel->SetIdentity(0, "CustomTMSinstPanel", 100);
    panel->AddButton(new CloseButton(1, 0), 18, "Instructions to set up Custom TMS", 1, "", 0, nullptr, 0, 1);
    auto* reader = new TextReaderControl;
    reader->SetText(Translation::Lookup(
                        "1. Scrape the TMS tiles for all zoom level\n\n2. Create a new folder in the Ravolin user folder "
                        "under the 'Backgorund/' directory:\nfor tiles in JPG format 'CustomJpg/'\nfor tiles in PNG "
                        "format 'CustomPng/'\n\n3. Move the scraped tile structure into the new  folder\n\n4. Add the "
                        "CustomJpg or CustomPng to the project as an Online layer"),
        4);
    panel->Add(reader, 0, "CustomTMSInstructions", 100);
    Control* addPanel = host->FindByName("AddOnlineLayerPanel");
    auto* over = dynamic_cast<Panel*>(addPanel);
    if (!(over ? over : host)->Open(panel, ControlFlag::Popup, 20, 12, 0, 0))
        delete panel;
}

// A list entry's text into a text property: empty gives its null.
void SetTmsText(Property& p, const String& text)
{
    p.SetText(text.IsEmpty() ? "" : text.GetText());
}

RasterTMS* MakeServerListLayer(const TMSDataItem& item)
{
    auto* layer = new RasterTMS(RasterTMS::XyzTms, "", nullptr, nullptr, nullptr, RasterTMS::TilePng, false);
    layer->ServerCode = RasterTMS::XyzTms;
    layer->ServerType.SetText("XYZTMS");
    SetTmsText(layer->Name, item.Name);
    SetTmsText(layer->ServerName, item.ServerName);
    SetTmsText(layer->TMSURL, item.URL);
    const bool png = item.RasterFormat != 0;
    layer->TileFormatCode = png ? RasterTMS::TilePng : RasterTMS::TileJpg;
    layer->TileFormat.SetText(png ? "PNG" : "JPG");
    layer->UseQuadkey.SetInt(item.UseQuadKey);
    layer->Dx.SetReal(item.Dx);
    layer->Dy.SetReal(item.Dy);
    layer->SecureConn.SetInt(item.SecureConn);
    SetTmsText(layer->Domain, item.Domain);
    layer->Port.SetInt(item.Port);
    SetTmsText(layer->URI, item.URI);
    SetTmsText(layer->SubdomainName1, item.SubdomainName1);
    SetTmsText(layer->SubdomainName2, item.SubdomainName2);
    SetTmsText(layer->SubdomainName3, item.SubdomainName3);
    layer->TranColor.SetInt(item.TranColor);
    return layer;
}

} // namespace

bool LayerManager::AddTMSLayerButton::Click(int, int)
{
    CallTrace trace("LayerManager::AddTMSLayerButton::Click");
    if (!manager.GetMap())
        return false;
    const bool inGroup = EditLayers().managerGroup != nullptr;
    LayerGroup* target = inGroup ? EditLayers().managerGroup : manager.GetMap();
    RasterTMS* layer = nullptr;
    if (layerType >= RasterTMS::OpenStreet && layerType <= RasterTMS::BingRoad) {
        layer = RasterTMS::MakePreset(layerType);
    } else if (IsGoogleCode(layerType)) {
        layer = RasterTMS::MakePreset(layerType);
        const char* key = SettingsData::Get().map.GoogleMapsApiKey.GetText();
        if (layer && key && *key) {
            // The key is added to each request, never to the stored address.
            layer->SwitchGoogleUrl(true);
            Workers::Start([] { RasterTMS::VerifyGoogleMapsApiKeyAsync(); });
        }
    } else if (layerType == RasterTMS::CustomJpg || layerType == RasterTMS::CustomPng) {
        String folder(DataRoot().GetText());
        folder.Append("Background/");
        folder.Append(layerType == RasterTMS::CustomJpg ? "CustomJpg/" : "CustomPng/");
        if (FileExists(folder.GetText()) == 0) {
            LogMessage(LogError, "Custom TMS Folder is missing!", "See instruction on the left panel for Custom TMS");
            OpenCustomTmsInstructions(&manager);
            return false;
        }
        layer = RasterTMS::MakePreset(layerType);
    } else if (layerType == RasterTMS::XyzTms) {
        const Array<TMSDataItem>& list = TMSData::GetList();
        if (entry < 0 || entry >= list.GetCount())
            return false;
        layer = MakeServerListLayer(list[entry]);
    }
    if (!layer)
        return false;
    layer->Info.SetInt(0);
    if (!target->Append(layer)) {
        delete layer;
        return false;
    }
    SaveCurrentProject();
    manager.BuildLayerList(inGroup, false);
    manager.RenderMap();
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    Panel* host = manager.Host();
    if (auto* panel = dynamic_cast<Panel*>(host ? host->FindByName("AddOnlineLayerPanel") : nullptr))
        return panel->Destroy(true, true);
    return true;
}

bool LayerManager::RasterTmsServerInput::Change()
{
    CallTrace trace("LayerManager::RasterTmsServerInput::Change");
    if (!layer)
        return false;
    const char* url = layer->TMSURL.GetText() ? layer->TMSURL.GetText() : "";
    const char* example = layer->TMSURL.description.GetText() ? layer->TMSURL.description.GetText() : "";
    if (std::strcmp(url, example) == 0)
        return false;
    if (!layer->ApplyNewCustomUrl())
        return false;
    layer->ReleaseBlocks();
    manager.RenderMap();
    return true;
}

// A tile service's pages; a server of the user's own has a connection page.
class LayerManager::TilePanel : public PropertyPanel {
public:
    using PropertyPanel::PropertyPanel;

protected:
    Layer* Accept(Layer* layer) const override { return dynamic_cast<RasterTMS*>(layer); }
    Frame FrameOf(Layer* base) const override
    {
        static constexpr LayerPanelTab builtIn[] = {{"General", 12, 0}, {"Display", 19, 1}};
        static constexpr LayerPanelTab server[] = {{"General", 12, 0}, {"Connection", 76, 1}, {"Display", 19, 2}};
        const bool custom = static_cast<RasterTMS*>(base)->ServerCode == RasterTMS::XyzTms;
        Frame frame;
        frame.tabs = custom ? server : builtIn;
        frame.tabCount = custom ? 3 : 2;
        // The pages have no room for another panel's index beyond their own.
        frame.maxTab = 2;
        return frame;
    }
    bool BuildPages(Layer* layer, LayerPanel* outer, Panel* pages) override;
};

bool LayerManager::TilePanel::BuildPages(Layer* base, LayerPanel* outer, Panel* pages)
{
    auto* layer = static_cast<RasterTMS*>(base);
    const bool custom = layer->ServerCode == RasterTMS::XyzTms;
    if (IsGoogleCode(layer->ServerCode)) {
        auto* terms = new TmsTermsButton;
        terms->address.Set(kTmsLegalPage);
        outer->AddButton(terms, kTmsIconTerms, "Terms of Service", 1, "Legal Notices for Google Maps", 0, nullptr, 0, 1);
    }

    Panel* general = AddOnlineGeneralPage(&manager, pages, layer);
    for (Property* p = layer->GetProperties(); p; p = p->next)
        if (CompareText(p->name.GetText(), "Dx", false) == 0 || CompareText(p->name.GetText(), "Dy", false) == 0)
            AddLayerPageRow(general, new MapRenderInput, p);

    if (custom) {
        Panel* connection = pages->AddPanel(new Panel, 0, "TMSConnTab", 100, true, false, false);
        auto* input = new RasterTmsServerInput(manager, layer);
        AddLayerPageRow(connection, input, &layer->TMSURL);
        connection->Add(new PanelTextControl("In the provided URL the x and y Tile numbers have to be replaced by "
                            "${x} and ${y} and the zoom level by ${z}."),
            0, "TMSHint", 1);
    }
    Panel* display = pages->AddPanel(new Panel, 0, "DisplayTab", 100, true, false, false);
    AddOnlineDisplayRows(&manager, display, layer);
    return true;
}

bool LayerManager::OpenTmsLayer(Layer* layer, bool fromOutside)
{
    CallTrace trace("LayerManager::OpenLayer-TMS");
    TilePanel panel(*this);
    return panel.Open(layer, fromOutside);
}
