// The column menu of the table grid and the pop-ups its entries open.
#include "tables/TableView.h"

#include "features/Record.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/LayerVector.h"
#include "tables/ColumnMenu.h"
#include "tables/FieldCalculator.h"
#include "tables/FieldChart.h"
#include "ui/widgets/Charts.h"
#include "ui/widgets/SectionWidgets.h"

#include <cctype>
#include <string>
#include <vector>

namespace {

constexpr int kCloseIcon = 18;
constexpr int kApplyIcon = 9;
constexpr int kPaletteDefault = 102;

struct MenuLook {
    const char* text;
    int icon;
};
// By ColumnMenuEntry.
const MenuLook kMenuLooks[] = {{"Ascending", 167}, {"Descending", 166}, {"Original", 18}, {"Selection", 156},
    {"Filter", 158}, {"Field calculator", 82}, {"Field statistics", 53}, {"Chart", 171}};

const char* TypeName(int type)
{
    switch (type) {
    case ValueBool: return "Bool";
    case ValueInt: return "Int";
    case ValueEnumByValue: return "Enum";
    case ValueReal: return "Real";
    case ValueRange: return "Range";
    case ValueDate: return "Date";
    case ValueTime: return "Time";
    case ValueString: return "String";
    case ValueDocument: return "Document";
    default: return "String";
    }
}

// The leading decimal integer of a text as a code: blanks skipped, a sign,
// then digits up to the first other character; none gives 0.
int LeadingInt(const char* text)
{
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(*text)) && v <= INT32_MAX)
        v = v * 10 + (*text++ - '0');
    if (v > INT32_MAX)
        v = INT32_MAX;
    return int(negative ? -v : v);
}

bool AnySelected(const Table& table)
{
    for (const RecordSlot& slot : table.slots) {
        if (slot.flags & RecordSelected)
            return true;
    }
    return false;
}

void ZoomToBox(const BoundingBox& box)
{
    GetCore().ZoomTo(box.minX, box.minY, box.maxX, box.maxY, 1);
}

} // namespace

Panel* TableView::Host()
{
    return dynamic_cast<Panel*>(GetRoot());
}

int TableView::GetRecordPolicy()
{
    LayerVector* layer = GetLayer();
    return layer && &layer->table == table ? layer->RecordPolicy.GetInt() : 0;
}

void TableView::TypeTitle(int field, String& out) const
{
    out.Clear();
    if (!table || field < 0 || field >= table->GetFieldCount() || !table->fields[field])
        return;
    const Field& f = *table->fields[field];
    std::string text = Translation::Lookup(TypeName(f.Type));
    if (f.Type == ValueReal)
        text += " (" + std::to_string(f.Width) + ", " + std::to_string(f.Decimals) + ")";
    else if (f.Type == ValueString)
        text += " (" + std::to_string(f.Width) + ")";
    out.Set(text.c_str());
}

bool TableView::ShowFieldMenu(int px, int py, int field)
{
    CallTrace trace("TableView::ShowFieldMenu");
    if (!table || field < 0 || field >= table->GetFieldCount() || !table->fields[field])
        return false;
    Panel* host = Host();
    if (!host || host == this)
        return false;
    if (!SharedPopupPanel()) {
        SharedPopupPanel() = new Panel;
        SharedPopupPanel()->framed = 1;
    }
    Panel* menu = SharedPopupPanel();
    if (menu->parent)
        menu->Close(false, false);
    menu->DeleteChildren();
    const Field& f = *table->fields[field];
    auto* title = new CloseButton(0, 0);
    String type;
    TypeTitle(field, type);
    menu->AddButton(title, kCloseIcon, f.Alias.IsEmpty() ? f.Name.GetText() : f.Alias.GetText(), 1, type.GetText(), 0,
        nullptr, 0, 1);
    int rows = 1;
    for (ColumnMenuEntry entry : ColumnMenuEntries(*table, GetLayer(), field)) {
        auto* item = new FieldContextMenuItem;
        item->view = this;
        item->kind = entry;
        item->field = field;
        menu->Add(item, kMenuLooks[entry].icon, kMenuLooks[entry].text, 1);
        ++rows;
    }
    // The menu opens at the tap, in the host's coordinates.
    int ax = px, ay = py;
    for (const Control* c = this; c && c != host; c = c->parent) {
        ax += c->x;
        ay += c->y;
    }
    host->Open(menu, ControlFlag::Popup | ControlFlag::NoDim | ControlFlag::AtStoredPosition, 4, rows, ax, ay);
    menu->focusName.Set("inputPanel");
    return true;
}

bool TableView::FieldContextMenuItem::Click(int, int)
{
    CallTrace trace("TableView::FieldContextMenuItem::Click");
    return view ? view->RunMenuEntry(kind, field) : false;
}

bool TableView::RunMenuEntry(int kind, int field)
{
    if (kind < 0 || kind > MenuChart)
        return true;
    if (!table || field < 0 || field >= table->GetFieldCount() || !table->fields[field])
        return false;
    // A worker rewriting the table owns it until it is done.
    LayerVector* layer = GetLayer();
    if (table->busy || (layer && layer->tableInUse.load())) {
        LogMessage(LogWarning, "A field calculation is running!", layer ? layer->Name.GetText() : nullptr);
        return false;
    }
    switch (kind) {
    case MenuAscending:
    case MenuDescending:
        return SortBy(field, kind == MenuDescending);
    case MenuOriginal:
        return SortBy(-1, false);
    case MenuSelection:
    case MenuFilter: {
        const int type = table->fields[field]->Type;
        return type == ValueDate || type == ValueTime ? OpenDateInterval(kind, field) : OpenUniqueValues(kind, field);
    }
    case MenuFieldCalculator:
        return OpenCalculator(field);
    case MenuStatistics:
        return OpenStatistics(field);
    default:
        return OpenChart(field);
    }
}

bool TableView::SortBy(int field, bool descending)
{
    CallTrace trace("TableView::Sort");
    LayerVector* layer = GetLayer();
    bool sorted;
    if (layer && &layer->table == table) {
        sorted = SortLayerTable(*layer, field, descending, GetVertexRecord(), map);
    } else {
        sorted = table->Sort(field, field >= 0 && AnySelected(*table), field >= 0 && descending, false);
    }
    GetCore().ScheduleRedraw();
    return sorted;
}

bool TableView::OpenDateInterval(int kind, int field)
{
    Panel* host = Host();
    if (!host || host == this)
        return false;
    auto* popup = new Panel;
    auto* title = new CloseButton(1, 0);
    popup->AddButton(title, kCloseIcon, "Date interval selection", 1, table->fields[field]->Name.GetText(), 0, nullptr,
        0, 1);
    Panel* inputs = popup->AddPanel(new Panel, 0, "DateInputPanel", 1, false, false, true);
    inputs->AddInput(new Input, 0, 50, &PropDateMin, false, false);
    inputs->AddInput(new Input, 0, 50, &PropDateMax, false, false);
    auto* apply = new DateApplyButton;
    apply->view = this;
    apply->filter = kind == MenuFilter;
    apply->field = field;
    popup->AddButton(apply, kApplyIcon, "Apply", 1, nullptr, 0, nullptr, 0, 1);
    return host->Open(popup, ControlFlag::Popup, 7, 3, 0, 0);
}

bool TableView::OpenUniqueValues(int kind, int field)
{
    Record work;
    if (!table->Populate(work))
        return false;
    Array<String> values;
    if (!MenuValues(*table, field, values))
        return false;
    auto* input = new FieldUniqueValueInput;
    input->view = this;
    input->field = field;
    input->mode = kind == MenuFilter ? 1 : 2;
    input->parent = parent;
    input->property = &PropUniqueVal;
    SetPopupInput(input);

    PropUniqueVal.items.Clear();
    PropUniqueVal.label.Set("Select");
    PropUniqueVal.description.Set(table->fields[field]->Name.GetText());
    PropUniqueVal.AddEnumItem(-1, Translation::Lookup("<None>"), nullptr, 0, nullptr);
    const Property& cell = work.values[field];
    const bool coded = cell.type == ValueEnumByValue && cell.GetEnumCount() > 0;
    String name;
    for (int i = 0; i < values.GetCount(); ++i) {
        const char* text = values[i].GetText();
        if (coded) {
            const int code = LeadingInt(text);
            cell.GetEnumNameByValue(code, name);
            PropUniqueVal.AddEnumItem(code, name.GetText(), nullptr, 0, nullptr);
        } else {
            PropUniqueVal.AddEnumItem(i, text ? text : "", nullptr, 0, nullptr);
        }
        input->values.Add(values[i]);
    }
    input->Click(0, 0);
    return true;
}

bool TableView::OpenCalculator(int field)
{
    LayerVector* layer = GetLayer();
    if (!layer || &layer->table != table)
        return false;
    Record record;
    if (!table->Populate(record))
        return false;
    auto* input = new FieldCalcExprInput;
    input->view = this;
    input->field = field;
    input->parent = parent;
    input->property = &Expr;
    SetPopupInput(input);
    std::string label = "[";
    label += table->fields[field]->Name.GetText();
    label += "] =";
    Expr.label.Set(label.c_str());
    // The expression editor lists the fields of this record.
    GetCore().SetRecordBuffer(&record);
    input->Click(0, 0);
    return true;
}

Panel* TableView::StatisticsHost(int field, Array<StringPair>& pairs, int& empty, std::string& second)
{
    if (!table->GetFieldStatistics(field, pairs, empty))
        return nullptr;
    Panel* host = Host();
    if (!host || host == this)
        return nullptr;
    String type;
    TypeTitle(field, type);
    second = std::string(table->fields[field]->Name.GetText()) + " - " + type.GetText();
    return host;
}

bool TableView::OpenStatistics(int field)
{
    Array<StringPair> pairs;
    int empty = 0;
    std::string second;
    Panel* host = StatisticsHost(field, pairs, empty, second);
    if (!host)
        return false;
    auto* popup = new Panel;
    popup->name.Set("FieldStatPanel");
    popup->AddButton(new CloseButton(1, 0), kCloseIcon, "Statistics", 1, second.c_str(), 0, nullptr, 0, 1);
    Panel* list = popup->AddPanel(new Panel, 0, "FieldStatSubPanel", 100, true, false, false);
    if (empty > 0) {
        auto* row = new Content;
        row->detailText.AppendInt(empty);
        list->Add(row, 0, "Count of empty values", 1);
    }
    for (const StringPair& pair : pairs) {
        auto* row = new Content;
        row->flags &= ~ControlFlag::TranslateText;
        row->detailText.Set(pair.second.GetText());
        list->Add(row, 0, pair.first.GetText(), 1);
    }
    return host->Open(popup, ControlFlag::Popup, 8, 10, 0, 0);
}

bool TableView::OpenChart(int field)
{
    Array<StringPair> pairs; // only the check that statistics exist
    int empty = 0;
    std::string second;
    Panel* host = StatisticsHost(field, pairs, empty, second);
    if (!host)
        return false;
    auto* popup = new Panel;
    popup->name.Set("FieldChartPanel");
    auto* chart = new ChartControl;
    chart->chartMode = 1;
    LayerVector* layer = GetLayer();
    chart->palette.SetInt(layer ? layer->Palette.GetInt() : kPaletteDefault);
    const FieldChartKind kind = FillFieldChart(*table, field, chart->numbers, chart->texts);
    chart->dataKind = kind == ChartTexts ? 2 : 1;
    auto* header = new ChartHeaderButton;
    header->chart = chart;
    popup->AddButton(header, 0, "Chart", 1, second.c_str(), 0, nullptr, 0, 1);
    popup->Add(chart, 0, "FieldChartControl", 100);
    return host->Open(popup, ControlFlag::Popup, 16, 12, 0, 0);
}

bool TableView::FieldUniqueValueInput::PickedValue(String& out) const
{
    out.Clear();
    if (!view || !view->table || !property)
        return false;
    const int picked = property->GetInt();
    if (picked == -1)
        return false;
    Record work;
    if (!view->table->Populate(work) || field < 0 || field >= work.values.GetCount())
        return false;
    const Property& cell = work.values[field];
    if (cell.type == ValueEnumByValue && cell.GetEnumCount() > 0) {
        out.AppendInt(picked);
        return true;
    }
    if (picked < 0 || picked >= values.GetCount())
        return false;
    out.Set(values[picked].GetText());
    return true;
}

void TableView::FieldUniqueValueInput::BuildExpression(String& out) const
{
    out.Clear();
    String value;
    if (PickedValue(value))
        PickedValueExpression(*view->table, field, value.GetText(), out);
}

bool TableView::FieldUniqueValueInput::Change()
{
    CallTrace trace("TableView::FieldUniqueValueInput::Change");
    if (!view || !view->table || field < 0 || field >= view->table->GetFieldCount() || !view->table->fields[field])
        return false;
    return mode == 1 ? Filter() : Select();
}

bool TableView::FieldUniqueValueInput::Filter()
{
    Table& table = *view->table;
    String value;
    const bool picked = PickedValue(value);
    int count = 0;
    if (!FilterByValue(table, field, picked ? value.GetText() : nullptr, view->GetRecordPolicy(), count))
        return false;
    if (view->GetLayer() && count > 0)
        ZoomToBox(table.GetExtent(true));
    GetCore().ScheduleRedraw();
    return true;
}

bool TableView::FieldUniqueValueInput::Select()
{
    Table& table = *view->table;
    String value;
    const bool picked = PickedValue(value);
    int count = 0;
    if (SelectByValue(table, field, picked ? value.GetText() : nullptr, count) && view->GetLayer() && count > 0) {
        BoundingBox box;
        table.GetSelectionExtent(box);
        ZoomToBox(box);
    }
    GetCore().ScheduleRedraw();
    return true;
}

bool TableView::FieldCalcExprInput::Change()
{
    CallTrace trace("TableView::FieldCalcExprInput::Change");
    if (!view || !view->table || !property || field < 0 || field >= view->table->GetFieldCount()
        || !view->table->fields[field])
        return false;
    Table& table = *view->table;
    LayerVector* layer = view->GetLayer();
    if (layer && &layer->table != &table)
        layer = nullptr;
    // A worker may have started on the table since the editor opened.
    if (IsFieldCalcRunning() || table.busy || (layer && layer->tableInUse.load())) {
        LogMessage(LogWarning, "A field calculation is running!", layer ? layer->Name.GetText() : nullptr);
        return false;
    }
    int refused = 0;
    std::vector<int> dependentsRefused;
    const int changed = table.CalculateField(
        field, property->GetText(), AnySelected(table), view->GetRecordPolicy(), &refused, &dependentsRefused);
    const std::string title = std::to_string(changed) + " - " + Translation::Lookup("records have been modified");
    LogMessage(LogInformation, title.c_str(), nullptr);
    ReportCalculationRefusals(table, field, refused, dependentsRefused);
    if (layer && changed != 0)
        SaveCalculatedLayer(*layer);
    GetCore().ScheduleRedraw();
    return true;
}

bool TableView::DateApplyButton::Click(int, int)
{
    CallTrace trace("TableView::DateApplyButton::Click");
    if (!view || !view->table)
        return false;
    Table& table = *view->table;
    if (field >= 0 && field < table.GetFieldCount() && table.fields[field]) {
        const double from = view->PropDateMin.GetReal(), to = view->PropDateMax.GetReal();
        int count = 0;
        if (filter) {
            if (FilterByInterval(table, field, from, to, view->GetRecordPolicy(), count) && view->GetLayer()
                && count > 0)
                ZoomToBox(table.GetExtent(true));
        } else if (SelectByInterval(table, field, from, to, count) && view->GetLayer() && count > 0) {
            BoundingBox box;
            table.GetSelectionExtent(box);
            ZoomToBox(box);
        }
    }
    GetCore().ScheduleRedraw();
    auto* popup = dynamic_cast<Panel*>(parent);
    return popup ? popup->Destroy(true, true) : true;
}
