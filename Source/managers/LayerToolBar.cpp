// The tool bar under the layer list and the operations that change the
// layer tree: sort, show and hide, select, remove, move and grouping.
#include "managers/LayerManager.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "ui/controls/UiState.h"
#include "ui/files/FileSelector.h"

#include <algorithm>
#include <vector>

namespace {

enum ToolValue {
    ToolNew = 0,
    ToolFile = 1,
    ToolOnline = 2,
    ToolSort = 3,
    ToolShowAll = 4,
    ToolSelectAll = 5,
    ToolRemove = 6,
    ToolMoveUp = 7,
    ToolMoveDown = 8,
    ToolGroup = 9,
    ToolExport = 10,
    ToolCompress = 11,
    ToolUpload = 17,
    ToolMerge = 20,
};

struct ToolButtonRow {
    int icon;
    const char* name;
    int value;
    bool startsHidden;
};

const ToolButtonRow kToolButtons[] = {
    {69, "New", ToolNew, false},
    {70, "File", ToolFile, false},
    {70, "Online", ToolOnline, false},
    {96, nullptr, ToolShowAll, false},
    {9, nullptr, ToolSelectAll, false},
    {18, "Remove", ToolRemove, true},
    {29, "Move Up", ToolMoveUp, true},
    {30, "Move Down", ToolMoveDown, true},
    {122, "Sort", ToolSort, false},
    {161, "Group", ToolGroup, true},
    {110, "Export", ToolExport, true},
    {128, "Compress", ToolCompress, true},
    {55, "Merge", ToolMerge, true},
    {104, "Upload", ToolUpload, true},
};

bool IsListTool(const String& name)
{
    static const char* const kNames[] = {"New", "File", "Online", "Show all", "Hide all", "Sort"};
    for (const char* n : kNames) {
        if (name == n)
            return true;
    }
    return false;
}

void SetHidden(Control* control, bool hidden)
{
    if (hidden)
        control->flags |= ControlFlag::Hidden;
    else
        control->flags &= ~uint32_t(ControlFlag::Hidden);
}

// The selected layers of the list, in row order.
std::vector<Layer*> SelectedRows(Panel* list)
{
    std::vector<Layer*> out;
    if (!list)
        return out;
    for (Control* c = list->firstChild; c; c = c->next) {
        auto* row = dynamic_cast<LayerManager::LayerContent*>(c);
        if (row && row->GetLayer() && row->GetLayer()->marked)
            out.push_back(row->GetLayer());
    }
    return out;
}

// True when inner is group or lies somewhere inside it.
bool IsWithin(const Layer* inner, const Layer* group)
{
    for (const Layer* l = inner; l; l = l->parent) {
        if (l == group)
            return true;
    }
    return false;
}

} // namespace

LayerGroup* LayerManager::CurrentGroup()
{
    if (EditLayers().managerGroup)
        return EditLayers().managerGroup;
    return map;
}

bool LayerManager::BuildToolBarPanel()
{
    if (!toolBarPanel)
        return false;
    toolBarPanel->DeleteChildren();
    for (const ToolButtonRow& row : kToolButtons) {
        auto* button = new LayerListToolBarButton(*this);
        toolBarPanel->AddButton(button, row.icon, row.name, 1, "", row.value, nullptr, 0, 1);
        SetHidden(button, row.startsHidden);
    }
    return true;
}

bool LayerManager::ResreshToolBarPanel()
{
    if (!toolBarPanel)
        return false;
    const bool selection = HasSelectedLayer();
    for (Control* c = toolBarPanel->firstChild; c; c = c->next) {
        // Buttons 4 and 5 take their names on every draw.
        if (c->value == ToolShowAll)
            c->name.Set(AnyLayerVisible() ? "Hide all" : "Show all");
        else if (c->value == ToolSelectAll)
            c->name.Set(selection ? "Desel. all" : "Select all");
        const bool listTool = IsListTool(c->name);
        const bool selectAll = c->value == ToolSelectAll;
        SetHidden(c, selection ? listTool : !(listTool || selectAll));
    }
    toolBarPanel->Layout();
    toolBarPanel->ClampScroll();
    toolBarPanel->Layout();
    toolBarPanel->Draw(nullptr);
    return true;
}

bool LayerManager::AnyLayerVisible()
{
    LayerGroup* group = CurrentGroup();
    if (!group)
        return false;
    for (Layer* child : group->layers) {
        const int v = child->Visible.GetInt();
        if (v != 0 && v != NoIntValue)
            return true;
    }
    return false;
}

bool LayerManager::SortLayers()
{
    CallTrace trace("LayerManager::SortLayers");
    LayerGroup* group = CurrentGroup();
    if (!group)
        return false;
    std::vector<Layer*> order(group->layers.begin(), group->layers.end());
    std::stable_sort(order.begin(), order.end(), [](const Layer* a, const Layer* b) {
        return a->geomType < b->geomType;
    });
    for (int i = 0; i < int(order.size()); ++i) {
        const int at = group->layers.IndexOf(order[i]);
        if (at != i)
            group->MoveLayer(order[i], i - at);
    }
    BuildLayerList(EditLayers().managerGroup != nullptr, false);
    RenderMap();
    if (listPanel)
        listPanel->Layout();
    return true;
}

bool LayerManager::ShowAllLayers()
{
    LayerGroup* group = CurrentGroup();
    if (!group)
        return false;
    const int v = AnyLayerVisible() ? 0 : 1;
    for (Layer* child : group->layers)
        child->Visible.SetInt(v);
    RenderMap();
    ResreshToolBarPanel();
    return true;
}

bool LayerManager::SelectAllLayers()
{
    LayerGroup* group = CurrentGroup();
    if (!group)
        return false;
    const bool mark = !HasSelectedLayer();
    for (Layer* child : group->layers)
        child->marked = mark;
    if (listPanel)
        listPanel->Draw(nullptr);
    return ResreshToolBarPanel();
}

bool LayerManager::RemoveLayers()
{
    CallTrace trace("LayerManager::RemoveLayers");
    LayerGroup* group = CurrentGroup();
    if (!group)
        return false;
    // The rows point at the layers being freed: collect first, rebuild after.
    for (Layer* layer : SelectedRows(listPanel))
        group->Delete(layer);
    BuildLayerList(EditLayers().managerGroup != nullptr, false);
    ResreshToolBarPanel();
    SaveCurrentProject();
    RenderMap();
    return RedrawHost();
}

bool LayerManager::MoveLayers(bool up)
{
    CallTrace trace("LayerManager::MoveLayers");
    LayerGroup* group = CurrentGroup();
    if (!group)
        return false;
    std::vector<Layer*> chosen = SelectedRows(listPanel);
    // Each moves one place; one standing at the edge stays, so the next
    // selected layer may pass it.
    if (up) {
        for (Layer* layer : chosen)
            group->MoveLayer(layer, -1);
    } else {
        for (auto it = chosen.rbegin(); it != chosen.rend(); ++it)
            group->MoveLayer(*it, 1);
    }
    BuildLayerList(EditLayers().managerGroup != nullptr, true);
    ResreshToolBarPanel();
    RenderMap();
    SaveCurrentProject();
    return RedrawHost();
}

bool LayerManager::MoveSelectedIntoGroup(LayerGroup* target)
{
    CallTrace trace("LayerManager::MoveSelectedIntoGroup");
    LayerGroup* source = CurrentGroup();
    if (!target || !source || !map)
        return false;
    if (target != map && !InLayerTree(map, target))
        return false;
    std::vector<Layer*> chosen;
    for (Layer* child : source->layers) {
        if (child->marked)
            chosen.push_back(child);
    }
    for (Layer* child : chosen) {
        child->marked = false;
        // A group never goes into itself or into a group inside it.
        if (IsWithin(target, child))
            continue;
        if (!source->Detach(child))
            continue;
        if (!target->Append(child)) {
            // Out of memory: back where it came from rather than lost.
            source->Append(child);
        }
    }
    return true;
}

bool LayerManager::LayerListToolBarButton::Draw(Canvas* canvas)
{
    if (value == ToolShowAll) {
        const bool any = manager.AnyLayerVisible();
        name.Set(any ? "Hide all" : "Show all");
        id = any ? 97 : 96;
    } else if (value == ToolSelectAll) {
        const bool any = manager.HasSelectedLayer();
        name.Set(any ? "Desel. all" : "Select all");
        id = any ? 1 : 9;
    }
    return Button::Draw(canvas);
}

bool LayerManager::LayerListToolBarButton::Click(int, int)
{
    CallTrace trace("LayerManager::LayerListToolBarButton::Click");
    LayerManager& m = manager;
    switch (value) {
    case ToolSort:
        return m.SortLayers();
    case ToolShowAll:
        return m.ShowAllLayers();
    case ToolSelectAll:
        return m.SelectAllLayers();
    case ToolRemove:
        if (!m.RemoveLayers())
            return false;
        GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
        GetCore().ShowToolPanel(ToolPanelShow, false);
        return true;
    case ToolMoveUp:
        return m.MoveLayers(true);
    case ToolMoveDown:
        return m.MoveLayers(false);
    case ToolGroup:
        return m.OpenGrouping();
    case ToolCompress:
        return m.OpenCompressConfirm();
    case ToolUpload:
        return m.OpenUpload();
    case ToolMerge:
        return m.OpenMerge();
    case ToolNew:
        return m.OpenCreateLayer();
    case ToolFile:
    case ToolOnline:
        return m.OpenAddLayer(value);
    case ToolExport:
        return m.OpenExportLayerPanel();
    default:
        return false;
    }
}

bool LayerManager::LayerListToolBarButton::LongClick(int, int)
{
    if (value != ToolMoveUp && value != ToolMoveDown)
        return false;
    return manager.MoveLayers(value == ToolMoveUp);
}

namespace {

// "OK" of the compress confirmation.
class CompressOkButton final : public Button {
public:
    explicit CompressOkButton(LayerManager& owner) : manager(owner) {}
    bool Click(int, int) override
    {
        manager.CompressLayers();
        // Then the question closes: this button's row lies in its pop-up.
        auto* row = dynamic_cast<Panel*>(parent);
        auto* popup = row ? dynamic_cast<Panel*>(row->parent) : nullptr;
        return popup ? popup->Destroy(true, true) : true;
    }

private:
    LayerManager& manager;
};

} // namespace

bool LayerManager::OpenCompressConfirm()
{
    Array<LayerVector*> chosen;
    GetSelectedLayers(&chosen);
    if (chosen.GetCount() == 0) {
        LogMessage(LogWarning, "No vector layer selected!", "");
        return false;
    }
    Panel* host = Host();
    auto* root = host ? dynamic_cast<Panel*>(host->GetRoot()) : nullptr;
    if (!root)
        return false;
    auto* popup = new Panel;
    popup->AddButton(new CloseButton, 18, "Compress layers", 1, "Compress selected layers", 0, nullptr, 0, 1);
    auto* warning = new Content;
    String text(Translation::Lookup("All deleted records will be erased permanently!"));
    text.Append("\n");
    text.Append(Translation::Lookup("Are you sure?"));
    warning->detailText.Assign(text);
    popup->Add(warning, 0, nullptr, 1);
    warning->flags &= ~uint32_t(ControlFlag::TranslateText);
    Panel* buttons = popup->AddPanel(new Panel, 0, "OKCancelPanel", 1, false, false, true);
    buttons->AddButton(new CompressOkButton(*this), 9, "OK", 50, "", 0, nullptr, 0, 1);
    auto* cancel = new CancelButton;
    cancel->targetPanel = popup;
    buttons->AddButton(cancel, 18, "Cancel", 50, "", 0, nullptr, 0, 1);
    return root->Open(popup, ControlFlag::Popup, 5, 3, 0, 0);
}

bool LayerManager::CompressLayers()
{
    return CompressSelected() > 0;
}

bool LayerManager::OpenMerge()
{
    Array<LayerVector*> chosen;
    GetSelectedLayers(&chosen);
    if (chosen.GetCount() < 2) {
        LogMessage(LogWarning, "Minimum 2 layers!", "Please select minimum 2 layers with same geometry type!");
        return false;
    }
    for (LayerVector* layer : chosen) {
        if (layer->geomType != chosen[0]->geomType) {
            LogMessage(LogWarning, "Different geometry types!", "Please select layers with the same geometry type!");
            return false;
        }
    }
    return OpenMergeLayerPanel();
}
