#include "tables/ExpressionPanels.h"

#include "features/Record.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "layers/LayerVector.h"
#include "tables/NamedExpressions.h"
#include "ui/widgets/SectionWidgets.h"

namespace {

// A successful apply closes the popup that holds the panel when asked to.
bool CloseHost(Panel& panel, bool close)
{
    if (!close)
        return true;
    Panel* host = dynamic_cast<Panel*>(panel.parent);
    return host ? host->Destroy(true, true) : true;
}

Panel* HoldingPopup(Control* c)
{
    for (; c; c = c->parent) {
        if (c->flags & ControlFlag::Popup)
            return dynamic_cast<Panel*>(c);
    }
    return nullptr;
}

} // namespace

ManageExprInputPanel::ManageExprInputPanel()
{
    PropExprName.DefineText(16, "", "PropExprName", "Save", "Save expression as", nullptr);
}

bool ManageExprInputPanel::Build(LayerVector* l, Property* e)
{
    CallTrace trace("ManageExprInputPanel::Build");
    if (!l || !e)
        return false;
    DeleteChildren();
    layer = l;
    expression = e;
    Record record;
    if (!layer->table.Populate(record))
        return false;
    GetCore().SetRecordBuffer(&record);
    vertical = 0;
    auto* input = new ExprInput;
    input->panel = this;
    AddInput(input, 0, 100, expression, false, false);
    auto* save = new SaveButton;
    save->panel = this;
    AddInput(save, 0, 1, &PropExprName, false, false);
    save->SetIdentity(74, nullptr, 0);
    auto* load = new LoadButton;
    load->panel = this;
    AddButton(load, 111, "Load", 1, nullptr, 0, nullptr, 0, 1);
    return true;
}

bool ManageExprInputPanel::SaveExpression()
{
    if (!layer)
        return false;
    const char* text = expression ? expression->GetText() : "";
    bool stored = SaveNamedExpression(*layer, PropExprName.GetText(), text ? text : "");
    if (stored)
        selectedIndex = -1;
    return stored;
}

bool ManageExprInputPanel::BuildList(Panel* list)
{
    if (!list)
        return false;
    list->DeleteChildren();
    if (!layer)
        return true;
    for (int k = 0; k < layer->savedExpressions.GetCount(); ++k) {
        const SavedExpression& entry = layer->savedExpressions[k];
        auto* row = new ExprContent;
        row->panel = this;
        row->index = k;
        row->detailText.Assign(entry.Expr);
        // Names and expressions are the user's own texts.
        row->flags &= ~(ControlFlag::TranslateName | ControlFlag::TranslateText);
        list->Add(row, 0, entry.Name.GetText(), 1);
    }
    return true;
}

bool ManageExprInputPanel::OpenList()
{
    CallTrace trace("ManageExprInputPanel::LoadButton::Click");
    if (!layer || !HasSavedExpressions(*layer))
        return false;
    auto* popup = new Panel;
    auto* close = new CloseButton;
    popup->AddButton(close, 18, "Expressions", 1, layer->Name.GetText(), 0, nullptr, 0, 1);
    close->flags &= ~ControlFlag::TranslateText;
    Panel* list = popup->AddPanel(new Panel, 0, "ExprListPanel", 100, true, false, false);
    BuildList(list);
    auto* remove = new DeleteButton;
    remove->panel = this;
    popup->AddButton(remove, 18, "Delete", 1, "Delete selected", 0, nullptr, 0, 1);
    Panel* root = dynamic_cast<Panel*>(GetRoot());
    if (!root || root == this) {
        delete popup;
        return false;
    }
    return root->Open(popup, ControlFlag::Popup | ControlFlag::NoDim, 8, 10, 0, 0);
}

bool ManageExprInputPanel::ExprInput::Change()
{
    return panel ? panel->Change() : false;
}

bool ManageExprInputPanel::SaveButton::Click(int x, int y)
{
    if (panel)
        panel->PropExprName.SetText("");
    return ButtonInput::Click(x, y);
}

bool ManageExprInputPanel::SaveButton::Change()
{
    CallTrace trace("ManageExprInputPanel::SaveButton::Change");
    return panel ? panel->SaveExpression() : false;
}

bool ManageExprInputPanel::LoadButton::Click(int, int)
{
    return panel ? panel->OpenList() : false;
}

bool ManageExprInputPanel::ExprContent::Draw(Canvas* canvas)
{
    const bool marked = panel && panel->selectedIndex == index;
    if (marked)
        flags |= ControlFlag::Selected;
    else
        flags &= ~ControlFlag::Selected;
    return Content::Draw(canvas);
}

bool ManageExprInputPanel::ExprContent::Click(int x, int)
{
    CallTrace trace("ManageExprInputPanel::ExprContent::Click");
    if (!panel || !panel->layer || index < 0 || index >= panel->layer->savedExpressions.GetCount())
        return false;
    if (x > width - height) {
        panel->selectedIndex = index;
        Draw(nullptr);
        return true;
    }
    Panel* popup = HoldingPopup(this);
    ManageExprInputPanel* owner = panel;
    if (owner->expression)
        owner->expression->SetText(owner->layer->savedExpressions[index].Expr.GetText());
    // The popup goes first: a filter popup that closes after applying takes
    // the expression panel with it.
    if (popup)
        popup->Destroy(false, true);
    return owner->Change();
}

bool ManageExprInputPanel::DeleteButton::Click(int, int)
{
    CallTrace trace("ManageExprInputPanel::DeleteButton::Click");
    if (!panel || !panel->layer || !DeleteSavedExpression(*panel->layer, panel->selectedIndex))
        return false;
    panel->selectedIndex = -1;
    Panel* popup = HoldingPopup(this);
    if (popup) {
        panel->BuildList(dynamic_cast<Panel*>(popup->FindByName("ExprListPanel")));
        popup->Layout();
        popup->Draw(nullptr);
    }
    return true;
}

bool FilterExprPanel::Change()
{
    CallTrace trace("FilterExprPanel::Change");
    if (!layer || !expression)
        return false;
    const char* text = expression->GetText();
    lastCount = ApplyFilterExpression(*layer, text ? text : "");
    return CloseHost(*this, closeAfterApply);
}

bool SelectExprPanel::Change()
{
    CallTrace trace("SelectExprPanel::Change");
    if (!layer || !expression)
        return false;
    const char* text = expression->GetText();
    if (!ApplySelectExpression(*layer, text ? text : "", lastCount))
        return false;
    return CloseHost(*this, closeAfterApply);
}
