// The attribute table of the info layer in the side panel: its header with
// the record count and the context menu, the grid, and the tool row of
// report, export and delete.
#include "editing/InfoViews.h"
#include "editing/RecordEditor.h"
#include "editing/ToolCommands.h"

#include "features/Record.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "tables/ColumnMenu.h"
#include "tables/DeleteConfirmations.h"
#include "tables/ExpressionPanels.h"
#include "tables/SummaryPanel.h"
#include "ui/widgets/SectionWidgets.h"

#include <strings.h>

#include <string>

namespace Editing {

namespace {

constexpr int kIconTableClose = 18;
constexpr int kIconTableMenu = 94;
constexpr int kIconTableReport = 127;
constexpr int kIconTableExport = 110;
constexpr int kIconTableDelete = 163;

enum MenuKind { KindFilter, KindSelection, KindCalculator, KindRemoveFilter, KindDeselect, KindSummary };
enum CommandValue { CommandRemoveFilter = 3, CommandDeselect = 4 };

LayerVector* TableInfoLayer()
{
    return dynamic_cast<LayerVector*>(EditLayers().infoLayer);
}

bool AnyFlag(const Table& table, uint16_t flag)
{
    for (const RecordSlot& slot : table.slots)
        if (slot.blob && (slot.flags & flag) && !(slot.flags & RecordDeleted))
            return true;
    return false;
}

// A cloud project's field calculation is its owner's.
bool MayCalculate()
{
    Map* map = Shell().map;
    if (!map || map->LastRefreshTime.GetReal() <= 0)
        return true;
    const char* user = SettingsData::Get().CloudUser.GetText();
    const char* owner = map->OwnerUser.GetText();
    return user && owner && strcasecmp(user, owner) == 0;
}

// The filter or selection pop-up over the whole window.
bool OpenExpressionPopup(TableContextMenuButton* button, LayerVector* layer, bool filter)
{
    Panel* root = dynamic_cast<Panel*>(button->GetRoot());
    if (!root)
        return false;
    auto* popup = new Panel;
    auto* close = new CloseButton;
    close->ChangeFlags(ControlFlag::TranslateText, 0);
    popup->AddButton(close, kIconTableClose, filter ? "Filtering" : "Selection", 1, layer->Name.GetText(), 0, nullptr, 0, 1);
    ManageExprInputPanel* expression = nullptr;
    bool built = false;
    if (filter) {
        auto* panel = new FilterExprPanel;
        panel->closeAfterApply = 1;
        expression = panel;
        built = panel->Build(layer, &layer->FilterExpr);
    } else {
        auto* panel = new SelectExprPanel;
        panel->closeAfterApply = 1;
        expression = panel;
        built = panel->Build(layer, &layer->SelectExpr);
    }
    if (!built) {
        delete expression;
        delete popup;
        return false;
    }
    popup->AddPanel(expression, 0, filter ? "FilterExprPanel" : "SelectExprPanel", 1, false, false, true);
    auto* command = new TableContextMenuButton::ContextCommandButton;
    command->button = button;
    popup->AddButton(command, filter ? 159 : 151, filter ? "Remove filter" : "Deselect", 1, "",
        filter ? CommandRemoveFilter : CommandDeselect, nullptr, 0, 1);
    if (!root->Open(popup, ControlFlag::Popup, 8, 3, 0, 0)) {
        delete popup;
        return false;
    }
    return true;
}

} // namespace

void RemoveFilter(LayerVector* layer)
{
    if (!layer)
        return;
    Table& table = layer->table;
    int shown = 0;
    for (RecordSlot& slot : table.slots) {
        slot.flags &= uint16_t(~RecordFiltered);
        if (slot.blob && !(slot.flags & RecordDeleted))
            ++shown;
    }
    table.MarkRowsChanged();
    // Above the record count: the header counts again at its next draw.
    table.shownCount = table.GetRecordCount() + shown;
}

bool AttribTableView::Draw(Canvas* canvas)
{
    // A worker may be rewriting the layers: the grid keeps its frame until it is done.
    LayerVector* layer = TableInfoLayer();
    Table* shown = layer ? &layer->table : nullptr;
    if (!BusyFlagHeld() && table != shown)
        SetTable(shown);
    return TableView::Draw(canvas);
}

bool AttribTableView::Press(int px, int py)
{
    longPressed = 0;
    TableView::Press(px, py);
    MapView* view = Shell().mapView;
    LayerVector* layer = GetLayer();
    if (view && layer && currentRecord >= 0) {
        Record work;
        if (layer->table.Populate(work) && layer->table.GetRecord(currentRecord, work, false, nullptr)) {
            view->Highlight(work.geometry);
            GetCore().ScheduleRedraw();
        }
    }
    return true;
}

bool AttribTableView::Click(int px, int py)
{
    if (longPressed) {
        // The release of a long press is no click.
        longPressed = 0;
        return false;
    }
    if (!table)
        return false;
    if (ClickColumnHeader(px, py))
        return true;
    if (py <= rowHeight || currentRecord < 0 || !GetLayer())
        return false;
    return GetCore().Invoke(ShellOpenRecord, currentRecord, 1, nullptr);
}

bool AttribTableView::LongClick(int px, int py)
{
    // The held press repeats: one editor for it.
    if (!table || currentRecord < 0 || longPressed)
        return false;
    if (py <= rowHeight) {
        selectedField = -1;
        return false;
    }
    selectedField = GetFieldAt(px);
    longPressed = 1;
    return EditOneField(this, px);
}

LayerVector* AttribTableView::GetLayer()
{
    LayerVector* layer = TableInfoLayer();
    return layer && Shell().map && table == &layer->table ? layer : nullptr;
}

int AttribTableView::GetVertexRecord()
{
    MapView* view = Shell().mapView;
    LayerVector* layer = GetLayer();
    return view && layer ? view->EditedRecordOf(layer) : -1;
}

TableContextMenuButton::TableContextMenuButton()
{
    leftIcon = kIconTableClose;
    menuIcon = kIconTableMenu;
}

bool TableContextMenuButton::Draw(Canvas* canvas)
{
    if (LayerVector* layer = TableInfoLayer()) {
        Table& table = layer->table;
        // Counts the shown rows too when they are stale.
        const bool filtered = table.AnyFiltered();
        String text;
        text.AppendGroupedReal(table.shownCount, 0, true);
        text.AppendChar(' ');
        text.Append(Translation::Lookup("record(s)"));
        if (filtered) {
            text.Append(" (");
            text.Append(Translation::Lookup("Filtered"));
            text.AppendChar(')');
        }
        secondText = text;
        ChangeFlags(ControlFlag::TranslateText, 0);
    }
    return ContextMenuButton::Draw(canvas);
}

bool TableContextMenuButton::Click(int px, int py)
{
    if (px > 2 * width / 3)
        return OpenMenuPanel(px, py);
    return GetCore().ShowToolPanel(ToolPanelHide, true);
}

bool TableContextMenuButton::BuildMenu()
{
    LayerVector* layer = TableInfoLayer();
    if (!layer)
        return false;
    if (!SharedPopupPanel())
        SharedPopupPanel() = new Panel;
    SharedPopupPanel()->DeleteChildren();
    Table& table = layer->table;
    struct Entry {
        int kind;
        const char* text;
        int icon;
        bool present;
    } entries[] = {
        {KindFilter, "Filtering", 158, true},
        {KindRemoveFilter, "Remove filter", 159, table.AnyFiltered()},
        {KindSelection, "Selection", 156, true},
        {KindDeselect, "Deselect", 151, AnyFlag(table, RecordSelected)},
        {KindCalculator, "Field calculator", 142, MayCalculate()},
        {KindSummary, "Summarize", 53, true},
    };
    for (const Entry& e : entries) {
        if (!e.present)
            continue;
        auto* item = new TableContextMenuItem;
        item->button = this;
        item->kind = e.kind;
        SharedPopupPanel()->Add(item, e.icon, e.text, 1);
    }
    return true;
}

bool TableContextMenuButton::TableContextMenuItem::Click(int, int)
{
    CallTrace trace("App::TableContextMenuButton::TableContextMenuItem::Click");
    LayerVector* layer = TableInfoLayer();
    if (!layer || !button)
        return false;
    Record record;
    if (!layer->table.Populate(record))
        return false;
    GetCore().SetRecordBuffer(&record);
    TableContextMenuButton* owner = button;
    // The menu closes first: it is the shared panel the pop-ups may reuse.
    if (auto* menu = dynamic_cast<Panel*>(parent); menu && menu == SharedPopupPanel())
        menu->Close(false, false);
    switch (kind) {
    case KindFilter:
        return OpenExpressionPopup(owner, layer, true);
    case KindSelection:
        return OpenExpressionPopup(owner, layer, false);
    case KindCalculator:
        return GetCore().ExecToolCommand(CommandOpenFieldCalculator, 0, nullptr) != 0;
    case KindRemoveFilter:
        if (layer->RecordPolicy.GetInt() == 4) {
            int count = 0;
            layer->table.FilterExpr(nullptr, count, 4);
        } else {
            RemoveFilter(layer);
        }
        return GetCore().ScheduleRedraw();
    case KindDeselect:
        return GetCore().ExecToolCommand(CommandInfoDeselect, 0, nullptr) != 0;
    case KindSummary: {
        // A summary walks the rows sorted, as a sort does.
        MapView* view = Shell().mapView;
        if (EditHoldsRecord(*layer, view ? view->EditedRecordOf(layer) : -1))
            return false;
        Panel* root = dynamic_cast<Panel*>(owner->GetRoot());
        return OpenSummaryPanel(root);
    }
    default:
        return false;
    }
}

bool TableContextMenuButton::ContextCommandButton::Click(int, int)
{
    LayerVector* layer = TableInfoLayer();
    if (!layer)
        return false;
    if (value == CommandRemoveFilter) {
        layer->FilterExpr.SetText("");
        RemoveFilter(layer);
        if (MapView* view = Shell().mapView)
            view->Render(false);
        GetCore().ScheduleRedraw();
        return true;
    }
    if (value == CommandDeselect)
        return GetCore().ExecToolCommand(CommandInfoDeselect, 0, nullptr) != 0;
    return false;
}

bool OpenDeleteRecordsConfirmButton::Click(int, int)
{
    CallTrace trace("App::OpenDeleteRecordsConfirmButton::Click");
    Panel* root = dynamic_cast<Panel*>(GetRoot());
    LayerVector* layer = TableInfoLayer();
    if (!layer || !root)
        return false;
    if (layer->Edit.GetInt() == 0) {
        LogMessage(LogWarning, "Layer is not editable!", layer->Name.GetText());
        return false;
    }
    const int n = layer->table.GetSelectedCount();
    if (n == 0) {
        LogMessage(LogWarning, "No selected object!", nullptr);
        return false;
    }
    auto* panel = new ConfirmDeleteRecordsPanel;
    const std::string text = std::to_string(n) + " " + Translation::Lookup("objects will be deleted");
    panel->Build("Delete selected", text.c_str(), kIconTableClose, 9, kIconTableClose);
    if (!root->Open(panel, ControlFlag::Popup, 5, 2, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

bool OpenTablePanel(AttribTableView* grid, Button* selector)
{
    CallTrace trace("App::OpenTablePanel");
    Panel* right = Shell().rightPanel;
    if (!right || !grid || !selector) {
        delete grid;
        delete selector;
        return false;
    }
    GetCore().ShowToolPanel(ToolPanelShow, true);
    Panel* panel = right->AddPanel(new Panel, 0, "TableViewPanel", 100, true, false, false);
    grid->map = Shell().map;
    auto* header = new TableContextMenuButton;
    panel->AddButton(header, kIconTableClose, "Table", 1, "", 0, nullptr, 0, 1);
    panel->AddButton(selector, 39, "Select info layer", 1, "", 0, nullptr, 0, 1);
    panel->Add(grid, 0, "TableView", 100);
    Panel* tools = panel->AddPanel(new Panel, 0, "TableViewToolbarPanel", 1, false, false, true);
    LayerVector* layer = TableInfoLayer();
    auto* report = new ReportButton;
    report->layer = layer;
    report->mode = 2;
    tools->AddButton(report, kIconTableReport, "Report", 33, "", 1, nullptr, 0, 1);
    auto* exporter = new OpenExportButton;
    exporter->recordOnly = false;
    tools->AddButton(exporter, kIconTableExport, "Export selected", 34, "", 0, nullptr, 0, 1);
    if (layer && layer->Edit.GetInt() != 0)
        tools->AddButton(new OpenDeleteRecordsConfirmButton, kIconTableDelete, "Delete selected", 33, "", 0, nullptr, 0, 1);
    // Laid out first: the binding brings the last record into the grid's own height.
    right->Layout();
    if (layer)
        grid->SetTable(&layer->table);
    right->Draw(nullptr);
    return true;
}

} // namespace Editing
