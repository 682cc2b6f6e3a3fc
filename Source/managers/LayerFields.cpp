// The Attributes page: the field list with its group separators and marks,
// and the tool bar that adds, selects, deletes and moves fields.
#include "managers/LayerVectorPanel.h"

#include "features/Field.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "foundation/Value.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"

#include <algorithm>

namespace {

constexpr int kIconSelectAll = 9;
constexpr int kIconDeselectAll = 1;
constexpr int kLayerTypeBna = 9;
constexpr int kNameLimit = 64;

struct FieldTool {
    const char* text;
    int icon;
    int command;
    bool shown;
};
using FieldToolCmd = LayerManager::FieldListToolBarButton;
constexpr FieldTool kFieldTools[] = { { "New field", 70, FieldToolCmd::CommandNew, true },
    { "Geom. fields", 24, FieldToolCmd::CommandNewGeom, true },
    { "Select all", kIconSelectAll, FieldToolCmd::CommandSelectFields, true },
    { "Delete", 18, FieldToolCmd::CommandRemove, false },
    { "Move Up", 29, FieldToolCmd::CommandMoveUp, false },
    { "Move Down", 30, FieldToolCmd::CommandMoveDown, false },
    { "Calculate", 82, FieldToolCmd::CommandCalculate, false } };

Field* FieldAt(LayerVector* layer, int position)
{
    if (!layer || position < 0 || position >= layer->table.GetFieldCount())
        return nullptr;
    return layer->table.fields[position];
}

bool AnyFieldMarked(const LayerVector* layer)
{
    if (!layer)
        return false;
    for (int i = 0; i < layer->table.GetFieldCount(); ++i)
        if (layer->table.fields[i]->selected)
            return true;
    return false;
}

bool SameGroup(const String& a, const String& b)
{
    return CompareTextPtrNoCase(&a, &b) == 0;
}

void ClampFieldScroll(Panel* list, int offset)
{
    const int most = std::max(0, list->contentLength - list->height);
    list->scrollOffset = std::clamp(offset, 0, most);
}

bool NameTaken(const Table& table, const String& name)
{
    for (int i = 0; i < table.GetFieldCount(); ++i)
        if (CompareTextPtrNoCase(&table.fields[i]->Name, &name) == 0)
            return true;
    return false;
}

// Cuts text to at most n bytes without splitting a UTF-8 sequence.
void CutUtf8(String& text, int n)
{
    if (text.GetLength() <= n)
        return;
    const char* t = text.GetText();
    while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80)
        --n;
    text.Truncate(n);
}

} // namespace

String FieldTypeText(const Field& field)
{
    String text(Translation::Lookup(GetValueTypeName(field.Type)));
    text.AppendChar('(');
    text.AppendInt(field.Width);
    if (field.Type == ValueReal) {
        text.AppendChar(',');
        text.AppendInt(field.Decimals);
    }
    text.AppendChar(')');
    return text;
}

String ProposeFieldName(const Table& table)
{
    String name(Translation::Lookup("Field"));
    name.AppendInt(table.GetFieldCount() + 1);
    while (NameTaken(table, name)) {
        const String before(name.GetText());
        name.IncrementNumber(kNameLimit);
        if (name == before) {
            // Too long to count on: make room for the digits.
            CutUtf8(name, kNameLimit - 12);
            name.AppendInt(table.GetFieldCount() + 1);
        }
    }
    return name;
}

void AddFieldTools(LayerManager* manager, Panel* toolBar, LayerVector* layer)
{
    for (const FieldTool& t : kFieldTools) {
        auto* b = new LayerManager::FieldListToolBarButton(*manager, layer);
        toolBar->AddButton(b, t.icon, t.text, 1, "", t.command, nullptr, 0, 1);
        b->twoLineName = 1;
        if (!t.shown)
            b->flags |= ControlFlag::Hidden;
    }
}

FieldListPanel::FieldListPanel(LayerManager& owner, LayerVector& shown) : manager(owner), layer(shown)
{
}

FieldListPanel::~FieldListPanel()
{
    manager.Forget(this);
}

bool FieldListPanel::Release(int x, int y)
{
    RefreshToolBar();
    checkDrag = -1;
    return Panel::Release(x, y);
}

bool FieldListPanel::Rebuild()
{
    CallTrace trace("FieldListPanel::Rebuild");
    if (firstChild) {
        scroll = scrollOffset;
        DeleteChildren();
    } else {
        scroll = 0;
    }
    const Table& table = layer.table;
    String running;
    // A first field with a group opens with its separator; one without
    // shows no separators at all.
    if (table.GetFieldCount() > 0 && !table.fields[0]->Group.IsEmpty()) {
        running.Set(table.fields[0]->Group.GetText());
        running.AppendChar(' ');
    }
    for (int i = 0; i < table.GetFieldCount(); ++i) {
        const Field& f = *table.fields[i];
        if (!running.IsEmpty() && !f.Group.IsEmpty() && !SameGroup(f.Group, running)) {
            running.Set(f.Group.GetText());
            auto* separator = new SeparatorButton;
            AddButton(separator, f.GroupIcon, f.Group.GetText(), 1, nullptr, 0, nullptr, 0, 1);
            separator->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
        }
        auto* row = new LayerManager::FieldContent(manager, &layer, i);
        Add(row, f.Icon, nullptr, 1);
        row->name.Set(f.Alias.IsEmpty() ? f.Name.GetText() : f.Alias.GetText());
        row->detailText = FieldTypeText(f);
        row->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
    }
    Control* outer = parent ? parent : this;
    outer->Layout();
    ClampFieldScroll(this, scroll);
    return true;
}

bool FieldListPanel::RefreshToolBar()
{
    Panel* host = manager.Host();
    if (!host)
        return false;
    auto* toolBar = dynamic_cast<Panel*>(host->FindByName("FieldListToolBarPanel"));
    if (!toolBar)
        return false;
    using Tool = LayerManager::FieldListToolBarButton;
    Control* selectAll = nullptr;
    for (Control* c = toolBar->firstChild; c && !selectAll; c = c->next)
        if (c->value == Tool::CommandSelectFields)
            selectAll = c;
    if (!selectAll)
        selectAll = toolBar->FindByValue(Tool::CommandSelectFields);
    if (!selectAll)
        return false;
    const bool marked = AnyFieldMarked(&layer);
    for (Control* c = selectAll->next; c; c = c->next) {
        if (marked)
            c->flags &= ~uint32_t(ControlFlag::Hidden);
        else
            c->flags |= ControlFlag::Hidden;
    }
    return toolBar->Layout();
}

void FieldListPanel::ScrollToMarked(bool upward)
{
    Control* target = nullptr;
    for (Control* c = firstChild; c; c = c->next) {
        auto* row = dynamic_cast<LayerManager::FieldContent*>(c);
        if (!row || !row->IsChecked())
            continue;
        target = row;
        if (upward)
            break;
    }
    if (!target)
        return;
    ClampFieldScroll(this, target->y);
    Layout();
}

bool LayerManager::FieldContent::Draw(Canvas* canvas)
{
    const Field* f = FieldAt(layer, position);
    if (!layer || layer->Edit.GetInt() == 0)
        secondIcon = 0;
    else
        secondIcon = CheckBoxIcon(f && f->selected);
    return Content::Draw(canvas);
}

bool LayerManager::FieldContent::Click(int px, int)
{
    if (px > width - height) {
        SetState(2);
        if (FieldListPanel* list = manager.Page().FieldList())
            list->RefreshToolBar();
        return true;
    }
    if (position < 0)
        return false;
    return manager.OpenField(layer, position);
}

void LayerManager::FieldContent::SetState(int state)
{
    Field* f = FieldAt(layer, position);
    if (!f)
        return;
    f->selected = state <= 1 ? uint8_t(state) : uint8_t(!f->selected);
}

void LayerManager::FieldContent::SetChecked(bool checked)
{
    SetState(checked ? 1 : 0);
}

bool LayerManager::FieldContent::IsChecked() const
{
    const Field* f = FieldAt(layer, position);
    return f && f->selected;
}

bool LayerManager::FieldListToolBarButton::Draw(Canvas* canvas)
{
    if (value == CommandSelectFields) {
        const bool marked = AnyFieldMarked(layer);
        id = marked ? kIconDeselectAll : kIconSelectAll;
        name.Set(marked ? "Deselect all" : "Select all");
    }
    return Button::Draw(canvas);
}

bool LayerManager::FieldListToolBarButton::Click(int, int)
{
    CallTrace trace("LayerManager::FieldListToolBarButton::Click");
    if (!layer)
        return false;
    if (layer->Edit.GetInt() == 0) {
        LogMessage(LogWarning, "Layer is not editable!", "Please modify layer settings!");
        return false;
    }
    Table& table = layer->table;
    switch (value) {
    case CommandNew: {
        if (layer->type == kLayerTypeBna) {
            LogMessage(LogWarning, "Field can not be added!", "BNA does not support additional fields!");
            return false;
        }
        return manager.OpenNewField(layer, ProposeFieldName(table).GetText());
    }
    case CommandNewGeom: {
        Panel* host = manager.Host();
        auto* top = host ? dynamic_cast<Panel*>(host->GetRoot()) : nullptr;
        if (!top)
            return false;
        auto* confirm = new LayerManager::AddGeomFieldsConfirmPanel(manager, layer);
        confirm->Build("Adding geometry fields!", "Creates geometry related fields. Are You sure?", 24, 9, 18);
        if (!top->Open(confirm, ControlFlag::Popup, 5, 2, 0, 0)) {
            delete confirm;
            return false;
        }
        return true;
    }
    case CommandSelectFields: {
        const uint8_t mark = AnyFieldMarked(layer) ? 0 : 1;
        for (int i = 0; i < table.GetFieldCount(); ++i)
            table.fields[i]->selected = mark;
        if (FieldListPanel* list = manager.Page().FieldList())
            list->RefreshToolBar();
        return true;
    }
    case CommandRemove: {
        int deleted = 0;
        for (int p = table.GetFieldCount() - 1; p >= 0; --p) {
            if (table.GetFieldCount() == 1) {
                // A layer keeps one field.
                table.fields[p]->selected = uint8_t(!table.fields[p]->selected);
                break;
            }
            if (table.fields[p]->selected && layer->DeleteField(p))
                ++deleted;
        }
        if (deleted == 0)
            return false;
        if (!layer->Save())
            return false;
        LayerManager::SaveCurrentProject();
        FieldListPanel* list = manager.Page().FieldList();
        const bool built = list && list->Rebuild();
        manager.RefreshFieldChoices(layer);
        // The fields are gone and saved: a tool bar that cannot lay out
        // (no canvas yet) does not make that a failure.
        if (list)
            list->RefreshToolBar();
        return built;
    }
    case CommandMoveUp:
    case CommandMoveDown: {
        const bool up = value == CommandMoveUp;
        const int n = table.GetFieldCount();
        for (int k = 0; k < n; ++k) {
            const int p = up ? k : n - 1 - k;
            // The end field's move is refused, so a marked one behind it passes it.
            if (table.fields[p]->selected)
                layer->MoveField(p, up ? p - 1 : p + 1);
        }
        FieldListPanel* list = manager.Page().FieldList();
        if (!list || !list->Rebuild())
            return false;
        list->ScrollToMarked(up);
        manager.RefreshFieldChoices(layer);
        if (layer->Save())
            LayerManager::SaveCurrentProject();
        return true;
    }
    case CommandCalculate:
        return manager.OpenRecalcFields(layer);
    default:
        return false;
    }
}
