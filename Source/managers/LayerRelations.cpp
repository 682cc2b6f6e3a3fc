// The Relation page: a layer's joins to other layers of the map, listed and
// edited in a popup. They reach the project file with its next save.
#include "managers/LayerRelationPanel.h"
#include "managers/LayerRelationListPanel.h"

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

// A row of the Relation page: opens the editor of its relation.
class RelationContent final : public Content {
public:
    RelationContent(LayerManager& owner, LayerVector* edited, int row) : manager(owner), layer(edited), index(row) {}
    bool Click(int, int) override { return manager.OpenRelation(index, layer); }

private:
    LayerManager& manager;
    LayerVector* layer; // not owned
    const int index; // -1: the row that makes a new relation
};

class RelationHeader final : public SaveCancelHeaderButton {
public:
    explicit RelationHeader(RelationPanel& owner) : panel(owner)
    {
        saveEnabled = 1;
        cancelIcon = kRelationIconClose;
        saveIcon = kRelationIconSave;
    }
    bool PressSave() override { return panel.Save(); }
    bool PressCancel() override
    {
        panel.Destroy(true, true);
        return true;
    }

private:
    RelationPanel& panel;
};

class SelectRelationLayerButton final : public LayerSelectorButton {
public:
    explicit SelectRelationLayerButton(RelationPanel& owner) : panel(owner) {}
    bool Draw(Canvas* canvas) override
    {
        ShowLayer(panel.JoinLayer());
        return LayerSelectorButton::Draw(canvas);
    }
    bool Change() override { return panel.ChooseJoinLayer(CurrentLayer()); }

private:
    RelationPanel& panel;
};

class DeleteRelationButton final : public Button {
public:
    explicit DeleteRelationButton(RelationPanel& owner) : panel(owner) {}
    bool Click(int, int) override { return panel.Delete(); }

private:
    RelationPanel& panel;
};

} // namespace

RelationListPanel::RelationListPanel(LayerManager& owner, LayerVector& shown) : manager(owner), layer(shown)
{
}

bool RelationListPanel::Rebuild(bool relayout)
{
    DeleteChildren();
    auto addRow = [&](int index, int icon, const char* name) {
        auto* row = new RelationContent(manager, &layer, index);
        Add(row, icon, name, 1);
        row->secondIcon = kRelationIconRight;
        if (index >= 0)
            row->flags &= ~uint32_t(ControlFlag::TranslateName);
    };
    addRow(-1, kRelationIconAdd, "New relation");
    for (int i = 0; i < layer.relations.GetCount(); ++i)
        addRow(i, 0, layer.relations[i].Name.GetText() ? layer.relations[i].Name.GetText() : "");
    if (relayout)
        manager.RedrawHost();
    return true;
}

bool LayerManager::OpenRelation(int index, LayerVector* layer)
{
    CallTrace trace("LayerManager::OpenRelation");
    Panel* host = Host();
    if (!map || !layer || !host || index < -1 || index >= layer->relations.GetCount())
        return false;
    Panel* top = OutermostPanel(host);
    auto* panel = new RelationPanel(*this, relationEditor, *layer, index);
    if (!top->Open(panel, ControlFlag::Popup, 8, index >= 0 ? 7 : 6, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

RelationPanel::RelationPanel(LayerManager& owner, RelationEditorInputs& state, LayerVector& edited, int row)
    : manager(owner), inputs(state), layer(edited), index(row)
{
    Map* map = manager.GetMap();
    SetIdentity(0, "RelationPanel", 1);
    noScrolling = 1;
    String title;
    if (index >= 0)
        title.Set(layer.relations[index].Name.GetText());
    else
        title.Set(Translation::Lookup("New Relation"));
    auto* header = new RelationHeader(*this);
    AddButton(header, kRelationIconClose, title.GetText(), 1, LayerNameOf(&layer).GetText(), 0, nullptr, 0, 1);
    header->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);

    if (index >= 0) {
        const LayerRelation& r = layer.relations[index];
        inputs.Name().SetText(r.Name.GetText());
        inputs.SetJoinLayer(dynamic_cast<LayerVector*>(map->FindLayerByGuid(r.JoinLayer.GetText())));
        inputs.Field().SetText(r.Field.GetText());
        inputs.JoinField().SetText(r.JoinField.GetText());
        inputs.CaseSensitive().SetInt(r.CaseSensitive ? 1 : 0);
    } else {
        inputs.Name().SetText(Translation::Lookup("New relation"));
        inputs.Field().SetText("<None>");
        inputs.SetJoinLayer(nullptr);
        inputs.JoinField().SetText("<None>");
    }
    AddInput(new Input, 0, 1, &inputs.Name(), false, false);
    AddInput(new Input, 0, 1, &inputs.Field(), false, false);
    LayerManager::FillEnumFieldSingle(&inputs.Field(), &layer);
    if (inputs.JoinLayer())
        LayerManager::FillEnumFieldSingle(&inputs.JoinField(), inputs.JoinLayer());
    auto* choose = new SelectRelationLayerButton(*this);
    choose->Init(map, OutermostPanel(manager.Host()), TypeLayerAll, 0, 0, 1, true);
    AddButton(choose, kRelationIconLayer, "Join layer", 1, "", 0, nullptr, 0, 1);
    AddInput(new Input, 0, 1, &inputs.JoinField(), false, false);
    AddInput(new Input, 0, 1, &inputs.CaseSensitive(), false, false);
    if (index >= 0)
        AddButton(new DeleteRelationButton(*this), kRelationIconClose, "Delete", 1, "Delete relation", 0, nullptr, 0, 1);
}

LayerVector* RelationPanel::JoinLayer() const
{
    return inputs.JoinLayer();
}

bool RelationPanel::ChooseJoinLayer(Layer* picked)
{
    inputs.SetJoinLayer(dynamic_cast<LayerVector*>(picked));
    if (!inputs.JoinLayer())
        return false;
    LayerManager::FillEnumFieldSingle(&inputs.JoinField(), inputs.JoinLayer());
    return true;
}

void RelationPanel::RebuildPage()
{
    Panel* host = manager.Host();
    if (auto* page = dynamic_cast<RelationListPanel*>(host ? host->FindByName("RelationListPanel") : nullptr))
        page->Rebuild(true);
}

bool RelationPanel::Save()
{
    CallTrace trace("LayerManager::RelationHeader::PressSave");
    if (!inputs.JoinLayer())
        return false;
    LayerRelation r;
    r.Name.Set(inputs.Name().GetText());
    r.Field.Set(inputs.Field().GetText());
    r.JoinLayer.Set(inputs.JoinLayer()->ID.GetText());
    r.JoinField.Set(inputs.JoinField().GetText());
    r.CaseSensitive = inputs.CaseSensitive().GetInt() != 0;
    if (index == -1) {
        if (!layer.relations.Add(r))
            return false;
    } else if (index >= 0 && index < layer.relations.GetCount()) {
        layer.relations[index] = r;
    } else {
        return false;
    }
    RebuildPage();
    Destroy(true, true);
    return true;
}

bool RelationPanel::Delete()
{
    CallTrace trace("LayerManager::DeleteRelationButton::Click");
    if (index < 0 || index >= layer.relations.GetCount())
        return false;
    layer.relations.Remove(index, 1);
    RebuildPage();
    Destroy(true, true);
    return true;
}
