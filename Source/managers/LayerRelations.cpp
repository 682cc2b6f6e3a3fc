// The Relation page: a layer's joins to other layers of the map, listed and
// edited in a popup. They reach the project file with its next save.
#include "managers/LayerVectorPanel.h"

#include "foundation/CallTrace.h"
#include "foundation/Translation.h"
#include "layers/LayerGroup.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"

namespace {

constexpr int kRelationIconAdd = 70;
constexpr int kRelationIconRight = 28;
constexpr int kRelationIconClose = 18;
constexpr int kRelationIconSave = 9;
constexpr int kRelationIconLayer = 39;

Panel* OutermostPanel(Panel* panel)
{
    Control* top = panel;
    while (top && top->parent)
        top = top->parent;
    return dynamic_cast<Panel*>(top);
}

// The relation page under the manager's host, rebuilt after a change.
void RebuildRelationPage(LayerManager* manager, LayerVector* layer)
{
    Panel* host = manager->Host();
    if (auto* page = dynamic_cast<Panel*>(host ? host->FindByName("RelationListPanel") : nullptr))
        manager->BuildRelationList(page, layer, true);
}

void DestroyRelationPanel(Control* from)
{
    for (Control* up = from; up; up = up->parent)
        if (up->name == "RelationPanel") {
            if (auto* panel = dynamic_cast<Panel*>(up))
                panel->Destroy(true, true);
            return;
        }
}

} // namespace

bool LayerManager::BuildRelationList(Panel* panel, LayerVector* layer, bool relayout)
{
    if (!panel)
        panel = new Panel;
    panel->SetIdentity(panel->id, "RelationListPanel", 100);
    panel->DeleteChildren();
    auto addRow = [&](int index, int icon, const char* name) {
        auto* row = new RelationContent;
        row->manager = this;
        row->layer = layer;
        row->index = index;
        panel->Add(row, icon, name, 1);
        row->secondIcon = kRelationIconRight;
        if (index >= 0)
            row->flags &= ~uint32_t(ControlFlag::TranslateName);
    };
    addRow(-1, kRelationIconAdd, "New relation");
    if (layer)
        for (int i = 0; i < layer->relations.GetCount(); ++i)
            addRow(i, 0, layer->relations[i].Name.GetText() ? layer->relations[i].Name.GetText() : "");
    if (relayout)
        RedrawHost();
    return true;
}

bool LayerManager::RelationContent::Click(int, int)
{
    return manager ? manager->OpenRelation(index, layer) : false;
}

bool LayerManager::OpenRelation(int index, LayerVector* layer)
{
    CallTrace trace("LayerManager::OpenRelation");
    Panel* host = Host();
    if (!map || !layer || !host || index < -1 || index >= layer->relations.GetCount())
        return false;
    Panel* top = OutermostPanel(host);
    auto* panel = new Panel;
    panel->SetIdentity(0, "RelationPanel", 1);
    panel->noScrolling = 1;
    String title;
    if (index >= 0)
        title.Set(layer->relations[index].Name.GetText());
    else
        title.Set(Translation::Lookup("New Relation"));
    auto* header = new RelationHeader;
    header->manager = this;
    header->layer = layer;
    header->index = index;
    header->saveEnabled = 1;
    header->cancelIcon = kRelationIconClose;
    header->saveIcon = kRelationIconSave;
    panel->AddButton(header, kRelationIconClose, title.GetText(), 1, LayerNameOf(layer).GetText(), 0, nullptr, 0, 1);
    header->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);

    if (index >= 0) {
        const LayerRelation& r = layer->relations[index];
        relationEditor.Name().SetText(r.Name.GetText());
        relationEditor.SetJoinLayer(dynamic_cast<LayerVector*>(map->FindLayerByGuid(r.JoinLayer.GetText())));
        relationEditor.Field().SetText(r.Field.GetText());
        relationEditor.JoinField().SetText(r.JoinField.GetText());
        relationEditor.CaseSensitive().SetInt(r.CaseSensitive ? 1 : 0);
    } else {
        relationEditor.Name().SetText(Translation::Lookup("New relation"));
        relationEditor.Field().SetText("<None>");
        relationEditor.SetJoinLayer(nullptr);
        relationEditor.JoinField().SetText("<None>");
    }
    panel->AddInput(new Input, 0, 1, &relationEditor.Name(), false, false);
    panel->AddInput(new Input, 0, 1, &relationEditor.Field(), false, false);
    FillEnumFieldSingle(&relationEditor.Field(), layer);
    if (relationEditor.JoinLayer())
        FillEnumFieldSingle(&relationEditor.JoinField(), relationEditor.JoinLayer());
    auto* choose = new SelectRelationLayerButton;
    choose->manager = this;
    choose->Init(map, top, TypeLayerAll, 0, 0, 1, true);
    panel->AddButton(choose, kRelationIconLayer, "Join layer", 1, "", 0, nullptr, 0, 1);
    panel->AddInput(new Input, 0, 1, &relationEditor.JoinField(), false, false);
    panel->AddInput(new Input, 0, 1, &relationEditor.CaseSensitive(), false, false);
    if (index >= 0) {
        auto* remove = new DeleteRelationButton;
        remove->manager = this;
        remove->layer = layer;
        remove->index = index;
        panel->AddButton(remove, kRelationIconClose, "Delete", 1, "Delete relation", 0, nullptr, 0, 1);
    }
    if (!top->Open(panel, ControlFlag::Popup, 8, index >= 0 ? 7 : 6, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

bool LayerManager::SelectRelationLayerButton::Draw(Canvas* canvas)
{
    if (manager)
        currentLayer = manager->RelationEditor().JoinLayer();
    return LayerSelectorButton::Draw(canvas);
}

bool LayerManager::SelectRelationLayerButton::Change()
{
    if (!manager)
        return false;
    manager->RelationEditor().SetJoinLayer(dynamic_cast<LayerVector*>(currentLayer));
    if (!manager->RelationEditor().JoinLayer())
        return false;
    FillEnumFieldSingle(&manager->RelationEditor().JoinField(), manager->RelationEditor().JoinLayer());
    return true;
}

bool LayerManager::RelationHeader::PressSave()
{
    CallTrace trace("LayerManager::RelationHeader::PressSave");
    if (!manager || !layer || !manager->RelationEditor().JoinLayer())
        return false;
    LayerRelation r;
    r.Name.Set(manager->RelationEditor().Name().GetText());
    r.Field.Set(manager->RelationEditor().Field().GetText());
    r.JoinLayer.Set(manager->RelationEditor().JoinLayer()->ID.GetText());
    r.JoinField.Set(manager->RelationEditor().JoinField().GetText());
    r.CaseSensitive = manager->RelationEditor().CaseSensitive().GetInt() != 0;
    if (index == -1) {
        if (!layer->relations.Add(r))
            return false;
    } else if (index >= 0 && index < layer->relations.GetCount()) {
        layer->relations[index] = r;
    } else {
        return false;
    }
    RebuildRelationPage(manager, layer);
    DestroyRelationPanel(this);
    return true;
}

bool LayerManager::RelationHeader::PressCancel()
{
    DestroyRelationPanel(this);
    return true;
}

bool LayerManager::DeleteRelationButton::Click(int, int)
{
    CallTrace trace("LayerManager::DeleteRelationButton::Click");
    if (!manager || !layer || index < 0 || index >= layer->relations.GetCount())
        return false;
    layer->relations.Remove(index, 1);
    RebuildRelationPage(manager, layer);
    DestroyRelationPanel(this);
    return true;
}
