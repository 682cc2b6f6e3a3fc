// The content of an open layer group: its own list and tool bar in front of
// the manager's panel, working on that group.
#include "managers/LayerManager.h"

#include "foundation/CallTrace.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/Map.h"
#include "ui/controls/UiState.h"

namespace {

constexpr int kIconGroupClose = 27;

} // namespace

bool InLayerTree(LayerGroup* group, const Layer* layer)
{
    for (Layer* child : group->layers) {
        if (child == layer)
            return true;
        if (auto* inner = dynamic_cast<LayerGroup*>(child); inner && InLayerTree(inner, layer))
            return true;
    }
    return false;
}

LayerGroup* FindGroupById(LayerGroup* group, const char* id)
{
    for (Layer* child : group->layers) {
        auto* inner = dynamic_cast<LayerGroup*>(child);
        if (!inner)
            continue;
        if (CompareText(inner->ID.GetText(), id, false) == 0)
            return inner;
        if (LayerGroup* found = FindGroupById(inner, id))
            return found;
    }
    return nullptr;
}

bool IsAncestorOf(const Control* above, const Control* control)
{
    for (const Control* c = control; c; c = c->parent) {
        if (c == above)
            return true;
    }
    return false;
}

bool LayerManager::OpenLayerGroup(const char* title)
{
    CallTrace trace("LayerManager::OpenLayerGroup");
    Panel* host = Host();
    if (!host || !EditLayers().managerGroup)
        return false;
    auto* panel = new LayerGroupPanel(*this, title);
    BuildLayerList(true, false);
    BuildToolBarPanel();
    if (!host->Open(panel, 0, 0, 0, 0, 0)) {
        panel->RestorePrevious();
        delete panel;
        return false;
    }
    ResreshToolBarPanel();
    return true;
}

namespace {

// The rows underneath show the group's parent: that group is open again
// when the group's panel closes.
LayerGroup* GroupAbove(const LayerManager& manager)
{
    LayerGroup* group = EditLayers().managerGroup;
    auto* above = group ? dynamic_cast<LayerGroup*>(group->parent) : nullptr;
    return above && above != manager.GetMap() ? above : nullptr;
}

} // namespace

LayerManager::LayerGroupPanel::LayerGroupPanel(LayerManager& owner, const char* title)
    : manager(owner), previousList(owner.listPanel), previousToolBar(owner.toolBarPanel), previousGroup(GroupAbove(owner))
{
    SetIdentity(0, "Layergroup panel", 100);
    noScrolling = 1;
    auto* header = new CloseButton(0, 1);
    AddButton(header, kIconGroupClose, title ? title : "", 1, "Layers in group", 0, nullptr, 0, 1);
    auto* list = new LayerListPanel(manager);
    AddPanel(list, 0, "LayerListPanelGroup", 100, true, false, false);
    Panel* tools = AddPanel(new Panel, 0, "LayerManagerToolsLayerGroup", 1, false, true, false);
    manager.listPanel = list;
    manager.toolBarPanel = tools;
}

void LayerManager::LayerGroupPanel::RestorePrevious()
{
    manager.listPanel = previousList;
    manager.toolBarPanel = previousToolBar;
}

LayerManager::LayerGroupPanel::~LayerGroupPanel()
{
    // Deleted with its host rather than closed: the panels underneath may
    // be gone already, so the manager keeps no list at all.
    if (manager.listPanel && IsAncestorOf(this, manager.listPanel)) {
        manager.listPanel = nullptr;
        manager.toolBarPanel = nullptr;
    }
}

bool LayerManager::LayerGroupPanel::Destroy(bool redraw, bool relayout)
{
    CallTrace trace("LayerManager::LayerGroupPanel::Destroy");
    LayerGroup* back = previousGroup;
    if (back && !(manager.GetMap() && InLayerTree(manager.GetMap(), back)))
        back = nullptr;
    SetManagerGroup(back);
    RestorePrevious();
    // The rows underneath may show a count that changed meanwhile.
    manager.BuildLayerList(back != nullptr, true);
    manager.ResreshToolBarPanel();
    if (Panel* host = manager.Host())
        host->Draw(nullptr);
    return Panel::Destroy(redraw, relayout);
}
