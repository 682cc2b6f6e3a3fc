// The grouping pop-up: the groups it offers and what its Save moves.
#include "managers/LayerGroupingPanel.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/Map.h"
#include "managers/LayerManager.h"
#include "ui/widgets/SectionWidgets.h"

namespace {

constexpr int kIconNewGroup = 69;
constexpr int kIconMapRoot = 110;
constexpr int kIconGroupItem = 38;
constexpr int kValueNewGroup = -1;
constexpr int kValueMapRoot = -2;

void SetGroupingRowHidden(Control* control, bool hidden)
{
    if (hidden)
        control->flags |= ControlFlag::Hidden;
    else
        control->flags &= ~uint32_t(ControlFlag::Hidden);
}

class GroupingHeader final : public SaveCancelHeaderButton {
public:
    explicit GroupingHeader(GroupingPanel& owner) : panel(owner) {}
    bool PressSave() override { return panel.Save(); }

private:
    GroupingPanel& panel;
};

// The grouping target: a new group shows the name input, any other target
// the "delete empty group" switch.
class GroupingTargetInput final : public Input {
public:
    bool Change() override
    {
        Control* nameInput = next;
        Control* dropInput = nameInput ? nameInput->next : nullptr;
        const bool newGroup = property && property->GetInt() == kValueNewGroup;
        if (nameInput)
            SetGroupingRowHidden(nameInput, !newGroup);
        if (dropInput)
            SetGroupingRowHidden(dropInput, newGroup);
        if (parent)
            parent->Layout();
        return true;
    }
};

} // namespace

bool LayerManager::OpenGrouping()
{
    CallTrace trace("LayerManager::OpenGrouping");
    Panel* host = Host();
    if (!map || !host)
        return false;
    auto* rootPanel = dynamic_cast<Panel*>(host->GetRoot());
    if (!rootPanel)
        return false;
    return rootPanel->Open(new GroupingPanel(*this, grouping), ControlFlag::Popup, 5, 3, 0, 0);
}

GroupingPanel::GroupingPanel(LayerManager& owner, GroupingInputs& state)
    : manager(owner), inputs(state)
{
    FillTargets();
    SetIdentity(0, "GroupLayersPanel", 100);
    noScrolling = 1;
    AddButton(new GroupingHeader(*this), 0, "Grouping", 1, "Move layers into group", 0, nullptr, 0, 1);
    AddInput(new GroupingTargetInput, kIconGroupItem, 1, &inputs.Target(), false, false);
    Input* name = AddInput(new Input, kIconNewGroup, 1, &inputs.NewGroupName(), false, false);
    name->hint.Set(Translation::Lookup("Enter name..."));
    Input* drop = AddInput(new Input, 0, 1, &inputs.DeleteEmptyGroup(), false, false);
    SetGroupingRowHidden(drop, true);
}

void GroupingPanel::FillTargets()
{
    Array<Layer*> groups;
    if (Map* map = manager.GetMap()) {
        for (Layer* child : map->layers) {
            if (child->type == TypeLayerGroup) {
                groups.Add(child);
                static_cast<LayerGroup*>(child)->EnumLayers(&groups, TypeLayerGroup, 0, false);
            } else if (child->type == TypeLayerGroupPrivate) {
                static_cast<LayerGroup*>(child)->EnumLayers(&groups, TypeLayerGroup, 0, false);
            }
        }
    }
    Property& target = inputs.Target();
    target.items.Clear();
    target.SetInt(kValueNewGroup);
    inputs.NewGroupName().SetText("");
    inputs.DeleteEmptyGroup().SetInt(0);
    target.AddEnumItem(kValueNewGroup, Translation::Lookup("New group"), "", kIconNewGroup, nullptr);
    if (EditLayers().managerGroup)
        target.AddEnumItem(kValueMapRoot, Translation::Lookup("Map"), "Move layers to map's root", kIconMapRoot, nullptr);
    for (int i = 0; i < groups.GetCount(); ++i) {
        Layer* group = groups[i];
        if (group == EditLayers().managerGroup)
            continue;
        target.AddEnumItem(i, LayerNameOf(group).GetText(), group->ID.GetText(), kIconGroupItem, nullptr);
    }
}

bool GroupingPanel::Save()
{
    CallTrace trace("LayerManager::GroupingHeader::PressSave");
    Map* map = manager.GetMap();
    if (!map)
        return false;
    LayerGroup* source = manager.CurrentGroup();
    const int v = inputs.Target().GetInt();
    LayerGroup* target = nullptr;
    if (v == kValueNewGroup) {
        auto* group = new LayerGroup;
        const char* typed = inputs.NewGroupName().GetText();
        group->Name.SetText(typed && *typed ? typed : Translation::Lookup("Group"));
        if (!source->Append(group)) {
            delete group;
            return false;
        }
        target = group;
    } else if (v == kValueMapRoot) {
        target = map;
    } else {
        String id;
        inputs.Target().GetEnumLabelByValue(v, id);
        target = FindGroupById(map, id.GetText());
        if (!target)
            return false;
    }
    if (!manager.MoveSelectedIntoGroup(target))
        return false;
    Panel* host = manager.Host();
    while (host && host->firstChild) {
        auto* front = dynamic_cast<Panel*>(host->firstChild);
        if (!front || front->name == "LayerManagerPanel")
            break;
        front->Destroy(false, false);
    }
    // The group content panels restored the root list on their way out.
    if (inputs.DeleteEmptyGroup().GetInt() != 0 && source != map && source->GetCount() == 0) {
        if (auto* above = dynamic_cast<LayerGroup*>(source->parent))
            above->Delete(source);
    }
    SetManagerGroup(nullptr);
    manager.BuildLayerList(false, false);
    manager.ResreshToolBarPanel();
    manager.RedrawHost();
    GetCore().ScheduleRedraw();
    // Closing the pop-up frees its header.
    return Destroy(true, true);
}
