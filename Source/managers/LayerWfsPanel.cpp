// WFS layers: added from an entry of the server list, and their property
// panel with the connection page and the vector panel's style pages.
#include "managers/LayerVectorPanel.h"

#include "foundation/BusyWorker.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/Map.h"
#include "managers/LayerRasterPanel.h"
#include "services/VectorWfs.h"
#include "services/WfsStorage.h"
#include "tables/ExpressionPanels.h"
#include "ui/widgets/SettingInputs.h"

#include <atomic>
#include <functional>
#include <memory>

namespace {

constexpr int kWfsIconConnect = 95;

// The server may keep the window waiting: the request runs on the busy
// worker behind a progress entry with its stop mark, and its answer is
// applied afterwards on the interface thread, if the layer still exists.
using WfsApply = std::function<void(VectorWFS*, bool ok, const String& answer)>;

bool StartWfsRequest(VectorWFS* layer, const char* what, VectorWFS::Ask ask, WfsApply apply)
{
    auto request = std::make_shared<VectorWFS::Ask>(std::move(ask));
    auto answer = std::make_shared<String>();
    std::weak_ptr<int> alive = layer->Lifetime();
    BusyWorker::Progress progress = BusyWorker::Stoppable(what, ProgressIconLayers);
    auto stop = progress.cancel;
    const BusyWorker::Outcome started = BusyWorker::Start(
        progress, [request, answer, stop] { return VectorWFS::Send(*request, *answer, stop.get()); },
        [layer, alive, answer, stop, apply](bool ok) {
            if (alive.expired())
                return;
            if (stop->load()) {
                LogMessage(LogWarning, "WFS request stopped", "The server's answer was not awaited; nothing changed.");
                return;
            }
            apply(layer, ok, *answer);
        });
    if (started == BusyWorker::Busy)
        LogMessage(LogWarning, "WFS server not asked", "Please wait while all background jobs are finished.");
    return started == BusyWorker::Started;
}

constexpr LayerPanelTab kWfsTabs[] = {{"General", 12, 0}, {"Connection", 76, 1}, {"Style", 39, 2}, {"Classes", 40, 3},
    {"Label", 141, 4}, {"Data", 109, 5}};

} // namespace

bool LayerManager::AddWFSLayerButton::Click(int, int)
{
    CallTrace trace("LayerManager::AddWFSLayerButton::Click");
    if (!manager.GetMap())
        return false;
    const Array<WFSStorageItem>& list = WFSStorage::GetList();
    if (entry < 0 || entry >= list.GetCount())
        return false;
    // The entry is copied now: connecting rewrites the list.
    const WFSStorageItem item = list[entry];
    LayerGroup* target = EditLayers().managerGroup ? EditLayers().managerGroup : manager.GetMap();
    auto* layer = new VectorWFS;
    layer->Name.SetText(item.Name.GetText());
    layer->URL.SetText(item.URL.GetText());
    layer->LoginName.SetText(item.LoginName.GetText());
    layer->Password.SetText(item.Password.GetText());
    layer->EPSG.SetInt(item.EPSG);
    layer->MinX.SetReal(item.MinX);
    layer->MinY.SetReal(item.MinY);
    layer->MaxX.SetReal(item.MaxX);
    layer->MaxY.SetReal(item.MaxY);
    layer->CreateDefaultClass();
    if (!AppendLayer(layer, target)) {
        delete layer;
        return false;
    }
    // The feature types come later from the busy worker; an unreachable or
    // stopped server still leaves the layer to connect from its panel.
    LayerManager* owner = &manager;
    StartWfsRequest(layer, "Connecting to WFS", layer->AskCapabilities(),
        [owner](VectorWFS* wfs, bool ok, const String& answer) {
            if (!ok || !wfs->ReadCapabilities(answer)) {
                LogMessage(LogWarning, "WFS connection error!", "The layer was added; connect it from its panel.");
                return;
            }
            owner->RenderMap();
        });
    owner->BuildLayerList(EditLayers().managerGroup != nullptr, false);
    // Last: closing the panel deletes this button.
    return CloseAddOnlinePanel(parent);
}

// The WFS layer's pages: the vector panel's, with the connection page.
class LayerManager::WfsPanel : public PropertyPanel {
public:
    using PropertyPanel::PropertyPanel;

protected:
    Layer* Accept(Layer* layer) const override { return dynamic_cast<VectorWFS*>(layer); }
    Frame FrameOf(Layer*) const override
    {
        Frame frame;
        frame.tabs = kWfsTabs;
        frame.tabCount = 6;
        frame.scrollingPages = true;
        frame.cloudMark = false;
        return frame;
    }
    bool BuildPages(Layer* layer, LayerPanel* outer, Panel* pages) override;
};

bool LayerManager::WfsPanel::BuildPages(Layer* base, LayerPanel* outer, Panel* pages)
{
    auto* layer = static_cast<VectorWFS*>(base);
    Panel* general = pages->AddPanel(new Panel, 0, "GeneralTab", 100, true, false, false);
    auto* visible = new MapRenderInput;
    visible->saveProject = 1;
    AddLayerPageRow(general, visible, &layer->Visible);
    for (Property* p : {&layer->Name, &layer->Info, &layer->Edit, &layer->SnapSwitch, &layer->Export, &layer->ScaleMin,
             &layer->ScaleMax, &layer->GeomDec})
        AddLayerPageRow(general, new Input, p);
    auto* codePage = new CodePageInput(manager, layer);
    AddLayerPageRow(general, codePage, &layer->CodePage);

    Panel* connection = pages->AddPanel(new Panel, 0, "WFSConnTab", 100, true, false, false);
    for (Property* p : {&layer->URL, &layer->LoginName, &layer->Password})
        AddLayerPageRow(connection, new Input, p);
    auto* connect = new ConnectWfsButton(manager, layer);
    connection->AddButton(connect, kWfsIconConnect, "Connect", 1, "Connect to WFS", 0, nullptr, 0, 1);
    auto* typeInput = new WfsLayerInput(manager, layer);
    AddLayerPageRow(connection, typeInput, &layer->TypeName);
    for (Property* p : {&layer->MaxFeatures, &layer->MaxFeaturesMobile, &layer->EPSG, &layer->MinX, &layer->MinY,
             &layer->MaxX, &layer->MaxY})
        AddLayerPageRow(connection, new Input, p);
    // The current type is shown before any connection; it is added once,
    // not at every opening.
    const char* current = layer->TypeName.GetText();
    if (current && *current && layer->TypeName.FindEnumName(current) < 0)
        layer->TypeName.AddEnumItem(1, current, current, 0, nullptr);

    for (Property* p : {&layer->ClassField, &layer->Label1, &layer->Label2, &layer->Label3})
        FillEnumFieldSingle(p, layer);
    AddStylePages(&manager, pages, layer);

    Panel* data = pages->AddPanel(new Panel, 0, "Expression", 100, true, false, false);
    data->AddButton(new SeparatorButton, 0, "Expressions", 1, "", 0, nullptr, 0, 1);
    auto* saved = new ManageExprInputPanel;
    data->AddPanel(saved, 0, "SavedExprPanel", 1, true, false, true);
    const bool built = saved->Build(layer, &manager.layerPage.SavedExpr());
    const char* shown = manager.layerPage.SavedExpr().GetText();
    if (layer->savedExpressions.GetCount() > 0 && (!shown || !*shown))
        manager.layerPage.SavedExpr().SetText(layer->savedExpressions[0].Expr.GetText());
    return built;
}

bool LayerManager::OpenWfsLayer(Layer* layer, bool fromOutside)
{
    CallTrace trace("LayerManager::OpenLayer-Wfs");
    WfsPanel panel(*this);
    return panel.Open(layer, fromOutside);
}

bool LayerManager::ConnectWfsButton::Click(int, int)
{
    CallTrace trace("LayerManager::ConnectWfsButton::Click");
    if (!layer)
        return false;
    LayerManager* owner = &manager;
    return StartWfsRequest(layer, "Connecting to WFS", layer->AskCapabilities(),
        [owner](VectorWFS* wfs, bool ok, const String& answer) {
            if (!ok || !wfs->ReadCapabilities(answer)) {
                LogMessage(LogWarning, "WFS connection error!", nullptr);
                return;
            }
            WFSStorage::SaveItem(wfs);
            WFSStorage::Save();
            owner->RedrawHost();
        });
}

bool LayerManager::WfsLayerInput::Change()
{
    CallTrace trace("LayerManager::WfsLayerInput::Change");
    if (!layer)
        return true;
    // The choice is stored at once; the new type's fields, for the field
    // choices of the style pages, follow when the server answers.
    WFSStorage::SaveItem(layer);
    WFSStorage::Save();
    StartWfsRequest(layer, "Reading the WFS schema", layer->AskSchema(),
        [](VectorWFS* wfs, bool ok, const String& answer) {
            if (!ok || !wfs->TakeSchema(answer)) {
                LogMessage(LogWarning, "WFS schema error!", "The server gave no field list for this layer.");
                return;
            }
            for (Property* p : {&wfs->ClassField, &wfs->Label1, &wfs->Label2, &wfs->Label3})
                FillEnumFieldSingle(p, wfs);
        });
    return true;
}
