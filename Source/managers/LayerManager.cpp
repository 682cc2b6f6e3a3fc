// The layer manager object: its opening panel, the choice of a layer's
// property panel and the frame those panels share.
#include "managers/LayerManager.h"
#include "managers/LayerClassPanels.h"
#include "managers/LayerFieldListPanel.h"
#include "managers/LayerWmsListPanel.h"

#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/UiState.h"
#include "ui/widgets/SettingInputs.h"

#include <algorithm>
#include <typeinfo>

namespace {

constexpr int kIconClose = 27;
constexpr int kIconZoom = 5;
// The seventh row of a vector layer's first page: its export projection.
constexpr int kSingleLayerRow = 6;

// The layer's Name as the header shows it: numbers as text, null as empty.
String LayerNameText(const Layer* layer)
{
    String out;
    if (!layer)
        return out;
    const Property& name = layer->Name;
    if (KindOfType(name.type) == ValueKind::Text) {
        out.Set(name.GetText());
    } else if (KindOfType(name.type) == ValueKind::Integer) {
        if (name.GetInt() != NoIntValue)
            out.AppendInt(name.GetInt());
    } else if (name.GetReal() != NoRealValue) {
        out.AppendNumber(name.GetReal());
    }
    return out;
}

} // namespace

// The manager's own panel: when it goes, so do the list and tool bar the
// manager borrowed from it.
class LayerManager::ManagerPanel : public Panel {
public:
    explicit ManagerPanel(LayerManager& owner) : manager(owner) {}
    ~ManagerPanel() override
    {
        if (manager.listPanel && IsAncestorOf(this, manager.listPanel))
            manager.listPanel = nullptr;
        if (manager.toolBarPanel && IsAncestorOf(this, manager.toolBarPanel))
            manager.toolBarPanel = nullptr;
    }

private:
    LayerManager& manager;
};

String LayerNameOf(const Layer* layer)
{
    return LayerNameText(layer);
}

LayerManager::LayerManager(Map* map_, MapView* mapView_)
    : map(map_), mapView(mapView_)
{
    SetManagerGroup(nullptr);
    newLayer.Define();
    fieldEditor.BuildFunctions();
    fieldEditor.Define(true);
}

namespace {
ShellContextHold& LayerManagerShellHold()
{
    static ShellContextHold hold;
    return hold;
}
} // namespace

void UseLayerManagerShell(ShellContext* shell)
{
    LayerManagerShellHold().Use(shell);
}

ShellContext& LayerManagerShell()
{
    return LayerManagerShellHold().Get();
}

Panel* LayerManager::Host() const
{
    return LayerManagerShell().layerPanel;
}

String LayerManager::MapTitle() const
{
    String title;
    if (!map)
        return title;
    title = LayerNameText(map);
    if (map->LastRefreshTime.GetReal() > 0)
        title.Append(" (Cloud)");
    return title;
}

bool LayerManager::Open(Panel* host)
{
    CallTrace trace("LayerManager::Open");
    if (!map || !host)
        return false;
    SetManagerGroup(nullptr);
    newLayer.CodePage().SetInt(SettingsData::Get().attributes.CodePage.GetInt());
    map->SelectLayers();

    auto* panel = new ManagerPanel(*this);
    panel->SetIdentity(0, "LayerManagerPanel", 100);
    panel->vertical = 1;
    panel->noScrolling = 1;
    auto* header = new CloseButton(3, 0);
    String title = MapTitle();
    panel->AddButton(header, kIconClose, "Layers", 1, title.GetText(), 0, nullptr, 0, 1);
    auto* list = new LayerListPanel(*this);
    panel->AddPanel(list, 0, "LayerListPanel", 100, true, false, false);
    auto* tools = panel->AddPanel(new Panel, 0, "LayerManagerToolsLayer", 1, false, false, false);

    listPanel = list;
    toolBarPanel = tools;
    BuildLayerList(false, false);
    BuildToolBarPanel();
    if (!host->Open(panel, 0, 0, 0, 0, 0)) {
        delete panel;
        listPanel = nullptr;
        toolBarPanel = nullptr;
        return false;
    }
    LayerManagerShell().layerPanel = host;
    ResreshToolBarPanel();
    return true;
}

bool LayerManager::ChangeManager()
{
    CallTrace trace("LayerManager::ChangeManager");
    GetCore().Invoke(ShellRebuildMenu, 0, 0, nullptr);
    // The panels were deleted with the side panel's children.
    listPanel = nullptr;
    toolBarPanel = nullptr;
    layerPage.SetPages(nullptr);
    SetManagerGroup(nullptr);
    layerPage.SetTab(0);
    GetCore().Invoke(ShellOpenLayerManager, 0, 0, nullptr);
    return true;
}

bool LayerManager::OpenLayer(Layer* layer, bool fromOutside)
{
    if (!layer)
        return false;
    const int type = layer->type;
    // A WFS layer is a vector layer too, and a tile service a raster.
    if (type == TypeVectorWFS)
        return OpenWfsLayer(layer, fromOutside);
    if (dynamic_cast<LayerVector*>(layer))
        return OpenVectorLayer(layer, fromOutside);
    if (dynamic_cast<LayerGroup*>(layer))
        return OpenGroupLayer(layer, fromOutside);
    if (type >= TypeRasterTMS && type <= TypeTmsXYZ)
        return OpenTmsLayer(layer, fromOutside);
    if (type == TypeRasterWMS)
        return OpenWmsLayer(layer, fromOutside);
    if (type >= TypeLayerRaster && type <= TypeRasterENVI)
        return OpenRasterLayer(layer, fromOutside);
    return false;
}

bool LayerManager::OpenSingleLayer(Panel* host)
{
    CallTrace trace("LayerManager::OpenSingleLayer");
    Layer* layer = EditLayers().surveyLayer;
    if (!host || !layer)
        return false;
    if (!LayerManagerShell().layerPanel)
        LayerManagerShell().layerPanel = host;
    String name = LayerNameText(layer);
    Control* found = host->FindByName(name.GetText());
    if (!found || typeid(*found) != typeid(CloseButton))
        OpenLayer(layer, true);
    host->flags &= ~uint32_t(ControlFlag::Hidden);
    layerPage.SetTab(0);
    if (layerPage.Pages()) {
        layerPage.Pages()->ScrollToChild(0);
        if (auto* first = dynamic_cast<Panel*>(layerPage.Pages()->firstChild))
            first->ScrollToChild(kSingleLayerRow);
    }
    Control* root = host->GetRoot();
    if (root) {
        root->Layout();
        root->Draw(nullptr);
    }
    return true;
}

Layer* LayerManager::GetOpenedLayer()
{
    Panel* host = Host();
    if (!host)
        return nullptr;
    Control* found = host->FindByName("OpenedLayerPanel");
    if (!found)
        found = host->FindByName("OpenedLayerPanel-SingleFromOutSide");
    auto* panel = dynamic_cast<LayerPanel*>(found);
    return panel ? panel->GetLayer() : nullptr;
}

int LayerManager::RunGnssSettingsCommand(Panel* leftPanel)
{
    if (!leftPanel)
        return 0;
    Layer* survey = EditLayers().surveyLayer;
    const bool hidden = leftPanel->flags & ControlFlag::Hidden;
    if (hidden || !survey || GetOpenedLayer() != survey)
        return OpenSingleLayer(leftPanel) ? 1 : 0;
    String name = LayerNameText(survey);
    if (Control* button = leftPanel->FindByName(name.GetText()))
        button->Click(button->x, button->y);
    GetCore().ShowMenuPanel(1);
    return 1;
}

bool LayerManager::SaveCurrentProject()
{
    return GetCore().Invoke(ShellSaveProject, 0, 0, nullptr);
}

bool LayerManager::SaveCurrentProjectSilently()
{
    return GetCore().Invoke(ShellSaveProjectQuietly, 0, 0, nullptr);
}

void LayerManager::RenderMap()
{
    if (!mapView)
        return;
    mapView->Render(false);
    mapView->Draw(nullptr);
}

void LayerManager::Forget(const Panel* list)
{
    if (!list)
        return;
    if (layerPage.ClassList() == list)
        layerPage.SetClassList(nullptr);
    if (layerPage.FieldList() == list)
        layerPage.SetFieldList(nullptr);
    if (layerPage.WmsLayers() == list)
        layerPage.SetWmsLayers(nullptr);
    if (layerPage.Pages() == list)
        layerPage.SetPages(nullptr);
}

bool LayerManager::RedrawHost()
{
    Panel* host = Host();
    if (!host)
        return false;
    host->Layout();
    host->Draw(nullptr);
    return true;
}

namespace {

// The group's property panel: the frame, then one row per property.
class GroupPropertyPanel final : public LayerManager::LayerPanel {
public:
    GroupPropertyPanel(LayerManager& manager, LayerGroup* group, bool fromOutside)
        : LayerPanel(manager, group)
    {
        SetIdentity(0, fromOutside ? "OpenedLayerPanel-SingleFromOutSide" : "OpenedLayerPanel", 100);
        noScrolling = 1;
        auto* header = new LayerManager::LayerCloseButton(group);
        String name = LayerNameText(group);
        String title = manager.MapTitle();
        AddButton(header, kIconClose, name.GetText(), 1, title.GetText(), 0, nullptr, 0, 1);
        header->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);

        auto* inner = new Panel;
        auto addInput = [inner](Input* input, Property* property) {
            inner->AddInput(input, 0, 1, property, false, false);
        };
        auto* visible = new MapRenderInput;
        visible->saveProject = 1;
        addInput(visible, &group->Visible);
        addInput(new Input, &group->Name);
        addInput(new MapRenderInput, &group->ScaleMin);
        addInput(new MapRenderInput, &group->ScaleMax);
        addInput(new Input, &group->SnapSwitch);
        addInput(new Input, &group->Info);
        // The platform row reopens the group's layers once the vector panel's
        // reload input lands; a plain input until then.
        addInput(new Input, &group->Platform);
        auto* children = new Content;
        String list;
        for (Layer* child : group->layers) {
            list.Append(LayerNameText(child).GetText());
            list.Append(",");
        }
        if (group->GetCount() > 0) {
            list.Append(" (");
            list.AppendInt(group->GetCount());
            list.Append(")");
        }
        children->detailText = list;
        inner->Add(children, 0, "Layers", 1);
        children->flags = (children->flags | ControlFlag::TranslateName) & ~uint32_t(ControlFlag::TranslateText);
        AddPanel(inner, 0, "LayerGroupPanel", 100, true, false, false);
    }
};

} // namespace

bool LayerManager::OpenGroupLayer(Layer* layer, bool fromOutside)
{
    CallTrace trace("LayerManager::OpenLayer-LayerGroup");
    auto* group = dynamic_cast<LayerGroup*>(layer);
    Panel* host = Host();
    if (!group || !host)
        return false;
    if (layerPage.Tab() > 2)
        layerPage.SetTab(0);
    auto* outer = new GroupPropertyPanel(*this, group, fromOutside);
    layerPage.SetPages(outer);
    if (!host->Open(outer, 0, 0, 0, 0, 0)) {
        delete outer;
        layerPage.SetPages(nullptr);
        return false;
    }
    return true;
}

LayerManager::LayerPanel::~LayerPanel()
{
    if (manager.layerPage.Pages() == this)
        manager.layerPage.SetPages(nullptr);
}

bool LayerManager::LayerCloseButton::Press(int px, int)
{
    if (px > width - height)
        zoomPressed = 1;
    return false;
}

bool LayerManager::LayerCloseButton::Click(int px, int)
{
    CallTrace trace("LayerManager::LayerCloseButton::Click");
    const bool zoom = zoomPressed || px > width - height;
    zoomPressed = 0;
    if (zoom && px > width - height) {
        if (!layer)
            return false;
        if (auto* vector = dynamic_cast<LayerVector*>(layer)) {
            const BoundingBox& box = vector->table.GetExtent(true);
            vector->bound[0] = box.minX;
            vector->bound[1] = box.minY;
            vector->bound[2] = box.maxX;
            vector->bound[3] = box.maxY;
        }
        const double* b = layer->GetBound();
        return GetCore().ZoomTo(b[0], b[1], b[2], b[3], 1);
    }
    Panel* host = dynamic_cast<Panel*>(parent);
    return host ? host->Destroy(false, true) : false;
}

bool LayerManager::LayerCloseButton::Draw(Canvas* canvas)
{
    if (layer)
        name = LayerNameText(layer);
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags | (zoomPressed ? uint32_t(ControlFlag::Pressed) : 0u)), 0);
    const int m = BoxMargin(c);
    const int H = height - 2 * m;
    const int k = H * 7 / 10;
    if (width > 2 * height) {
        if (id)
            c.DrawIcon(m, m, k, k, id, SlotButtonText, 0);
        const int z = k * 3 / 4;
        if (zoomPressed)
            c.FillRect(width - m - k, m, k, k, c.colorSlots[SlotContentSelected]);
        c.DrawIcon(width - m - k + (k - z) / 2, m + (k - z) / 2, z, z, kIconZoom, SlotButtonText, 0);
        // The project's name one small line above the layer's, both between
        // the icons: a long one is cut at its end, never drawn over the other.
        // Drawn in the button colours of the box they stand on.
        const int x = m + k + m, w = width - 3 * m - 2 * k;
        const int line = secondText.IsEmpty() ? 0 : std::min(H / 3, int(int64_t(c.baseSize) * 25 / 100));
        if (line > 0)
            c.DrawTextInBox(x, m, w, line, secondText.GetText(), {SlotButtonText, AlignTopLeft, 25, TextWrap});
        c.DrawTextInBox(x, m + line, w, H - line, name.GetText(), {SlotButtonText, AlignMiddleLeft, 44, TextWrap});
    } else {
        DrawButtonContent(c, width, height, id, name.GetText(), secondText.GetText(), false);
    }
    return true;
}

bool LayerManager::LayerTabButton::Click(int, int)
{
    manager.layerPage.SetTab(value);
    if (manager.layerPage.Pages())
        manager.layerPage.Pages()->ScrollToChild(value);
    return true;
}
