#include "tables/SummaryPanel.h"

#include "features/Field.h"
#include "features/Record.h"
#include "features/Table.h"
#include "formats/vector/VectorText.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"

namespace {

constexpr int kFieldTypeBool = 3;
constexpr int kLastNumericType = 12;

LayerVector* InfoLayer()
{
    return dynamic_cast<LayerVector*>(EditLayers().infoLayer);
}

bool IsField(const Table& table, int field)
{
    return field >= 0 && field < table.GetFieldCount();
}

// The alias when there is one, else the name.
const char* FieldLabel(const Table& table, int field)
{
    if (!IsField(table, field))
        return "";
    const Field& f = *table.fields[field];
    const char* alias = f.Alias.GetText();
    if (alias && *alias)
        return alias;
    const char* name = f.Name.GetText();
    return name ? name : "";
}

// Field names are the user's: shown as they are.
void Untranslated(Control& c)
{
    c.flags &= ~ControlFlag::TranslateName;
}

Panel* ListPopupOf(Control* c)
{
    for (; c; c = c->parent) {
        if (c->flags & ControlFlag::Popup)
            return dynamic_cast<Panel*>(c);
    }
    return nullptr;
}

// The shared context menu, emptied, at (x, y) of the root.
Panel* EmptyContextMenu()
{
    if (!SharedPopupPanel()) {
        SharedPopupPanel() = new Panel;
        SharedPopupPanel()->framed = 1;
    }
    SharedPopupPanel()->Close(false, false);
    SharedPopupPanel()->DeleteChildren();
    return SharedPopupPanel();
}

bool OpenContextMenu(Control& from, Panel* menu, int x, int y)
{
    Panel* root = dynamic_cast<Panel*>(from.GetRoot());
    if (!root || root == menu)
        return false;
    int ax = x, ay = y;
    for (const Control* c = &from; c && c != root; c = c->parent) {
        ax += c->x;
        ay += c->y;
    }
    int n = 0;
    for (const Control* c = menu->firstChild; c; c = c->next)
        ++n;
    return root->Open(menu, ControlFlag::Popup | ControlFlag::NoDim | ControlFlag::AtStoredPosition, 4, n, ax, ay);
}

void CloseContextMenu()
{
    if (SharedPopupPanel() && SharedPopupPanel()->parent)
        SharedPopupPanel()->Close(true, true);
}

} // namespace

const char* AggregationName(int code)
{
    static const char* const names[] = {"Count", "Min", "Max", "Sum", "Average", "Deviation"};
    return code >= 0 && code <= 5 ? names[code] : "";
}

SummarizeTableViewPanel::SummarizeTableViewPanel()
{
    PropAggrType.DefineInt(5, SummarySum, "PropAggrType", "Aggregation Type", nullptr, nullptr);
    PropDecimals.DefineInt(4, 3, "PropDecimals", "Decimal places", nullptr, nullptr);
}

SummarizeTableViewPanel::~SummarizeTableViewPanel()
{
    // The grid goes before the result table it shows.
    DeleteChildren();
    view = nullptr;
    editorInput.reset();
}

bool SummarizeTableViewPanel::Build()
{
    CallTrace trace("SummarizeTableViewPanel::Build");
    LayerVector* layer = InfoLayer();
    if (!layer)
        return false;
    DeleteChildren();
    view = nullptr;
    String title(layer->Name.GetText());
    const int selected = layer->table.GetSelectedCount();
    if (selected > 0) {
        title.Append(" - ");
        title.AppendInt(selected);
        title.Append(" ");
        title.Append(Translation::Lookup("selected object(s)"));
    }
    for (int k = 0; k < layer->table.GetRecordCount(); ++k) {
        if (layer->table.slots[k].flags & RecordFiltered) {
            title.Append(" (");
            title.Append(Translation::Lookup("Filtered"));
            title.Append(")");
            break;
        }
    }
    auto* close = new SumCloseButton;
    close->saveEnabled = 0;
    AddButton(close, 18, "Summarize", 1, title.GetText(), 0, nullptr, 0, 1);
    close->flags &= ~ControlFlag::TranslateText;
    AddPanel(new Panel, 0, "UsedFieldsPanel", 1, false, false, true);
    view = new SumTableView;
    Summarize();
    Add(view, 0, "SummarizeTableView", 100);
    Panel* bar = AddPanel(new Panel, 0, "SummarizeToolBar", 1, false, false, true);
    auto* exportButton = new ExportResultButton;
    exportButton->panel = this;
    bar->AddButton(exportButton, 110, "Export", 2, nullptr, 0, nullptr, 0, 1);
    PropAggrType.items.Clear();
    for (int code = 0; code <= 5; ++code)
        PropAggrType.AddEnumItem(code, Translation::Lookup(AggregationName(code)), nullptr, 0, nullptr);
    return true;
}

void SummarizeTableViewPanel::AddMeasureButton(Panel& used, const Table& table, int measure)
{
    const SummaryColumn& m = summary.measures[measure];
    auto* button = new MeasButton;
    button->panel = this;
    button->measure = measure;
    // The aggregation in the name: one field may be summed and deviated.
    String name(Translation::Lookup(AggregationName(m.aggregation)));
    name.Append(" ");
    name.Append(FieldLabel(table, m.field));
    used.AddButton(button, 53, name.GetText(), 2, Translation::Lookup(AggregationName(m.aggregation)), 2, nullptr, 0,
        1);
    Untranslated(*button);
    button->flags &= ~ControlFlag::TranslateText;
}

bool SummarizeTableViewPanel::Summarize()
{
    CallTrace trace("SummarizeTableViewPanel::Summarize");
    LayerVector* layer = InfoLayer();
    auto* used = dynamic_cast<Panel*>(FindByName("UsedFieldsPanel"));
    if (!layer || !used)
        return false;
    const Table& table = layer->table;
    used->DeleteChildren();
    auto dimButton = [&](int kind, int field, int icon, const char* label) {
        auto* button = new DimButton;
        button->panel = this;
        button->field = field;
        used->AddButton(button, icon, label, 2, nullptr, kind, nullptr, 0, 1);
        if (field >= 0)
            Untranslated(*button);
    };
    if (summary.rowField >= 0)
        dimButton(0, summary.rowField, 175, FieldLabel(table, summary.rowField));
    const int measures = summary.measures.GetCount();
    if (summary.columnField >= 0) {
        dimButton(1, summary.columnField, 176, FieldLabel(table, summary.columnField));
        if (measures > 0) {
            if (!IsField(table, summary.measures[0].field))
                return false;
            AddMeasureButton(*used, table, 0);
        }
    } else {
        for (int k = 0; k < measures; ++k) {
            if (IsField(table, summary.measures[k].field))
                AddMeasureButton(*used, table, k);
        }
    }
    if (summary.rowField < 0 && summary.columnField < 0)
        dimButton(0, -1, 70, "Rows");
    if (summary.rowField >= 0 && summary.columnField < 0 && measures <= 1)
        dimButton(1, -1, 70, "Columns");
    if (measures == 0 || summary.columnField < 0) {
        auto* placeholder = new MeasButton;
        placeholder->panel = this;
        used->AddButton(placeholder, 70, "Measure number", 2, nullptr, 2, nullptr, 0, 1);
    }
    String folder;
    GetCoreHost().GetProjectFolder(folder);
    if (!summary.Summarize(*layer, folder.GetText()))
        return false;
    if (view)
        view->SetTable(summary.GetResult() ? &summary.GetResult()->table : nullptr);
    if (parent)
        Layout();
    return true;
}

bool SummarizeTableViewPanel::OpenFieldList(int kind, int measure)
{
    CallTrace trace("SummarizeTableViewPanel::OpenFieldList");
    LayerVector* layer = InfoLayer();
    if (!layer || kind < 0 || kind > 2)
        return false;
    const Table& table = layer->table;
    static const char* const titles[] = {"Select row field", "Select column field", "Select measure number field"};
    auto* popup = new Panel;
    popup->AddButton(new CloseButton, 18, titles[kind], 1, nullptr, 0, nullptr, 0, 1);
    if (kind == 2) {
        popup->AddInput(new Input, 0, 1, &PropAggrType, true, false);
        popup->AddInput(new Input, 0, 1, &PropDecimals, false, false);
        popup->AddButton(new SeparatorButton, 0, "Fields", 1, nullptr, 0, nullptr, 0, 1);
    }
    Panel* items = popup->AddPanel(new Panel, 0, "ItemsPanel", 100, true, false, false);
    for (int k = 0; k < table.GetFieldCount(); ++k) {
        Content* entry = nullptr;
        if (kind < 2) {
            if (k == summary.rowField || k == summary.columnField)
                continue;
            auto* dim = new DimFieldContent;
            dim->panel = this;
            dim->field = k;
            dim->kind = kind;
            entry = dim;
        } else {
            const int type = table.fields[k]->Type;
            if (type > kLastNumericType || type == kFieldTypeBool)
                continue;
            auto* meas = new MeasFieldContent;
            meas->panel = this;
            meas->field = k;
            meas->measure = measure;
            entry = meas;
        }
        items->Add(entry, 28, table.fields[k]->Name.GetText(), 1);
        Untranslated(*entry);
    }
    return Open(popup, ControlFlag::Popup, 8, 8, 0, 0);
}

bool SummarizeTableViewPanel::OpenColumnMenu(int x, int y)
{
    Panel* menu = EmptyContextMenu();
    static const struct {
        int action, icon;
        const char* name;
    } entries[] = {{MenuDelete, 18, "Delete"}, {MenuChangeField, 40, "Change field"}};
    for (const auto& e : entries) {
        auto* item = new DimContextMenuItem;
        item->panel = this;
        item->action = e.action;
        menu->Add(item, e.icon, e.name, 1);
    }
    return OpenContextMenu(*this, menu, x, y);
}

bool SummarizeTableViewPanel::OpenMeasureMenu(int measure, int x, int y)
{
    if (measure < 0 || measure >= summary.measures.GetCount())
        return false;
    const SummaryColumn& m = summary.measures[measure];
    Panel* menu = EmptyContextMenu();
    String decimals;
    decimals.AppendInt(m.decimals);
    const struct {
        int action, icon;
        const char* name;
        const char* second;
    } entries[] = {{MenuDelete, 18, "Delete", ""},
        {MenuAggregation, 142, "Aggregation type", Translation::Lookup(AggregationName(m.aggregation))},
        {MenuDecimals, 139, "Decimal places", decimals.GetText()}, {MenuChangeField, 40, "Change field", ""}};
    for (const auto& e : entries) {
        auto* item = new MeasContextMenuItem;
        item->panel = this;
        item->action = e.action;
        item->measure = measure;
        item->detailText.Set(e.second);
        item->flags &= ~ControlFlag::TranslateText;
        menu->Add(item, e.icon, e.name, 1);
    }
    if (!OpenContextMenu(*this, menu, x, y))
        return false;
    menu->focusName.Set("inputPanel");
    return true;
}

bool SummarizeTableViewPanel::MeasureAction(int action, int measure)
{
    CallTrace trace("SummarizeTableViewPanel::MeasContextMenuItem::Click");
    if (measure < 0 || measure >= summary.measures.GetCount())
        return false;
    switch (action) {
    case MenuDelete:
        summary.measures.Remove(measure, 1);
        return Summarize();
    case MenuAggregation:
    case MenuDecimals: {
        editorInput.reset();
        Input* input = nullptr;
        Property* property = nullptr;
        if (action == MenuAggregation) {
            auto* aggr = new AggrInput;
            aggr->panel = this;
            aggr->measure = measure;
            input = aggr;
            property = &PropAggrType;
            property->SetInt(summary.measures[measure].aggregation);
            input->flags |= ControlFlag::TranslateItems;
        } else {
            auto* dec = new DecimalsInput;
            dec->panel = this;
            dec->measure = measure;
            input = dec;
            property = &PropDecimals;
            property->SetInt(summary.measures[measure].decimals);
        }
        editorInput.reset(input);
        input->property = property;
        input->SetIdentity(0, property->label.GetText(), 1);
        input->parent = parent;
        return input->Click(0, 0);
    }
    case MenuChangeField:
        return OpenFieldList(2, measure);
    default:
        return false;
    }
}

bool SummarizeTableViewPanel::Export(String& path)
{
    CallTrace trace("SummarizeTableViewPanel::ExportResultButton::Click");
    LayerVector* layer = InfoLayer();
    if (!layer)
        return false;
    return summary.Export(*layer, path);
}

bool SummarizeTableViewPanel::DimButton::Click(int x, int y)
{
    if (!panel)
        return false;
    if (value == 1 && field >= 0)
        return panel->OpenColumnMenu(this->x + x, this->y + y);
    return panel->OpenFieldList(value == 1 ? 1 : 0, -1);
}

bool SummarizeTableViewPanel::MeasButton::Click(int x, int y)
{
    if (!panel)
        return false;
    if (measure < 0)
        return panel->OpenFieldList(2, -1);
    return panel->OpenMeasureMenu(measure, this->x + x, this->y + y);
}

bool SummarizeTableViewPanel::DimFieldContent::Click(int, int)
{
    if (!panel)
        return false;
    SummarizeTableViewPanel* p = panel;
    if (kind == 0)
        p->summary.rowField = field;
    else
        p->summary.columnField = field;
    Panel* popup = ListPopupOf(this);
    const bool done = p->Summarize();
    if (popup)
        popup->Destroy(true, true);
    return done;
}

bool SummarizeTableViewPanel::MeasFieldContent::Click(int, int)
{
    if (!panel)
        return false;
    SummarizeTableViewPanel* p = panel;
    if (measure < 0) {
        SummaryColumn m;
        m.field = field;
        m.aggregation = p->PropAggrType.GetInt();
        m.decimals = p->PropDecimals.GetInt();
        p->summary.measures.Add(m);
    } else if (measure < p->summary.measures.GetCount()) {
        p->summary.measures[measure].field = field;
        p->summary.measures[measure].aggregation = SummarySum;
    }
    Panel* popup = ListPopupOf(this);
    const bool done = p->Summarize();
    if (popup)
        popup->Destroy(true, true);
    return done;
}

bool SummarizeTableViewPanel::DimContextMenuItem::Click(int, int)
{
    if (!panel)
        return false;
    SummarizeTableViewPanel* p = panel;
    const int chosen = action;
    CloseContextMenu();
    if (chosen == MenuDelete) {
        p->summary.columnField = -1;
        return p->Summarize();
    }
    return p->OpenFieldList(1, -1);
}

bool SummarizeTableViewPanel::MeasContextMenuItem::Click(int, int)
{
    if (!panel)
        return false;
    SummarizeTableViewPanel* p = panel;
    const int chosen = action, i = measure;
    CloseContextMenu();
    return p->MeasureAction(chosen, i);
}

bool SummarizeTableViewPanel::AggrInput::Change()
{
    if (!panel || !property || measure < 0 || measure >= panel->summary.measures.GetCount())
        return false;
    panel->summary.measures[measure].aggregation = property->GetInt();
    return panel->Summarize();
}

bool SummarizeTableViewPanel::DecimalsInput::Change()
{
    if (!panel || !property || measure < 0 || measure >= panel->summary.measures.GetCount())
        return false;
    panel->summary.measures[measure].decimals = property->GetInt();
    return panel->Summarize();
}

bool SummarizeTableViewPanel::SumTableView::Click(int x, int y)
{
    return GetTable() ? ClickColumnHeader(x, y) : false;
}

bool SummarizeTableViewPanel::ExportResultButton::Click(int, int)
{
    String path;
    return panel ? panel->Export(path) : false;
}

bool OpenSummaryPanel(Panel* host)
{
    CallTrace trace("SummarizeTableViewPanel::Open");
    if (!host)
        return false;
    auto* panel = new SummarizeTableViewPanel;
    if (!panel->Build()) {
        delete panel;
        return false;
    }
    return host->Open(panel, ControlFlag::Popup, 16, 10, 0, 0);
}
