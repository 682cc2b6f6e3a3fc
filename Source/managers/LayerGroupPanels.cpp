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
    LayerGroup* group = EditLayers().managerGroup;
    if (!host || !group)
        return false;
    auto* panel = new LayerGroupPanel;
    panel->manager = this;
    panel->previousList = listPanel;
    panel->previousToolBar = toolBarPanel;
    // The rows underneath show the group's parent: that group is open again
    // when this panel closes.
    auto* above = dynamic_cast<LayerGroup*>(group->parent);
    panel->previousGroup = above && above != map ? above : nullptr;
    panel->SetIdentity(0, "Layergroup panel", 100);
    panel->noScrolling = 1;
    auto* header = new CloseButton(0, 1);
    panel->AddButton(header, kIconGroupClose, title ? title : "", 1, "Layers in group", 0, nullptr, 0, 1);
    auto* list = new LayerListPanel;
    list->manager = this;
    panel->AddPanel(list, 0, "LayerListPanelGroup", 100, true, false, false);
    Panel* tools = panel->AddPanel(new Panel, 0, "LayerManagerToolsLayerGroup", 1, false, true, false);
    listPanel = list;
    toolBarPanel = tools;
    BuildLayerList(true, false);
    BuildToolBarPanel();
    if (!host->Open(panel, 0, 0, 0, 0, 0)) {
        listPanel = panel->previousList;
        toolBarPanel = panel->previousToolBar;
        delete panel;
        return false;
    }
    ResreshToolBarPanel();
    return true;
}

LayerManager::LayerGroupPanel::~LayerGroupPanel()
{
    // Deleted with its host rather than closed: the panels underneath may
    // be gone already, so the manager keeps no list at all.
    if (manager && manager->listPanel && IsAncestorOf(this, manager->listPanel)) {
        manager->listPanel = nullptr;
        manager->toolBarPanel = nullptr;
    }
}

bool LayerManager::LayerGroupPanel::Destroy(bool redraw, bool relayout)
{
    CallTrace trace("LayerManager::LayerGroupPanel::Destroy");
    if (manager) {
        LayerGroup* back = previousGroup;
        if (back && !(manager->GetMap() && InLayerTree(manager->GetMap(), back)))
            back = nullptr;
        ChangeEditLayers().managerGroup = back;
        manager->listPanel = previousList;
        manager->toolBarPanel = previousToolBar;
        // The rows underneath may show a count that changed meanwhile.
        manager->BuildLayerList(back != nullptr, true);
        manager->ResreshToolBarPanel();
        if (Panel* host = manager->Host())
            host->Draw(nullptr);
    }
    return Panel::Destroy(redraw, relayout);
}
