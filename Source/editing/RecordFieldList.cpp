#include "editing/RecordEditor.h"
#include "editing/ToolCommands.h"

#include "features/Expression.h"
#include "features/Record.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/LayerGroup.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "tables/FieldCalculator.h"
#include "tables/LinkRecordView.h"
#include "ui/widgets/TextDisplays.h"

#include <cstring>
#include <string>
#include <vector>

namespace Editing {

bool FieldInput::Change()
{
    CallTrace trace("App::FieldInput::Change");
    if (!layer)
        return false;
    Table& table = layer->table;
    Record& record = layer->activeRecord;
    if (fieldIndex < 0 || fieldIndex >= table.GetFieldCount() || fieldIndex >= record.values.GetCount())
        return false;
    if (layer->editMode == 0)
        layer->attribChanged = true;
    if (property && property->type == ValueEncoded)
        property->text.Scramble();
    // A result the field cannot keep leaves its cell as it was; the typed
    // value stays.
    std::vector<int> refused;
    table.RecalculateDependents(record, fieldIndex, false, &refused);
    for (const int d : refused)
        ReportRefusedValues(1, table.fields[d]->Name.GetText());
    table.VerifyRecord(record);
    if (host)
        RefreshRecFieldList(host, layer, fieldIndex);
    GetCore().ScheduleRedraw();
    // A new record goes on to its next input by itself.
    if (SettingsData::Get().ui.PopUpNextInput.GetInt() && layer->editMode == 1)
        return GetCore().PostRequest(RequestOpenFieldInput, name.GetText());
    return false;
}

bool OpenFieldInput(LayerVector* layer, Control* control)
{
    if (!layer || !control || (control->flags & ControlFlag::Hidden))
        return false;
    Table& table = layer->table;
    auto validField = [&](const FieldInput* input) -> const Field* {
        if (!input || input->fieldIndex < 0 || input->fieldIndex >= table.GetFieldCount())
            return nullptr;
        return table.fields[input->fieldIndex];
    };
    std::string group;
    if (const Field* f = validField(dynamic_cast<FieldInput*>(control)))
        group = f->Group.GetText();
    for (Control* c = control->next; c; c = c->next) {
        auto* input = dynamic_cast<FieldInput*>(c);
        const Field* f = validField(input);
        if (!f || (c->flags & ControlFlag::Hidden) || f->ReadOnly)
            continue;
        if (group != f->Group.GetText())
            return false;
        if (f->Type == ValueBool || f->Type == ValueRange)
            continue;
        const char* def = f->Default.GetText();
        if (*def && std::strcmp(def, "Null") != 0 && std::strcmp(def, "Zero") != 0 && std::strcmp(def, "Copy") != 0)
            continue;
        return input->Click(0, 0);
    }
    return false;
}

bool FieldGroupTab::Click(int, int)
{
    OpenList& openList = GetOpenList();
    openList.currentGroup = value;
    if (openList.groupPages) {
        int index = 0;
        for (Control* c = openList.groupPages->firstChild; c; c = c->next, ++index) {
            if (c->value == value) {
                openList.groupPages->ScrollToChild(index);
                break;
            }
        }
        openList.groupPages->Layout();
    }
    GetCore().ScheduleRedraw();
    return true;
}

int RefreshRecFieldListSingle(Panel* list, LayerVector* layer, int field)
{
    if (!list || !layer)
        return -1;
    Table& table = layer->table;
    Record& record = layer->activeRecord;
    int visible = 0;
    Control* changed = nullptr;
    Expression expression;
    for (Control* c = list->firstChild; c; c = c->next) {
        auto* input = dynamic_cast<FieldInput*>(c);
        if (!input || input->fieldIndex < 0 || input->fieldIndex >= table.GetFieldCount())
            continue;
        const Field* f = table.fields[input->fieldIndex];
        if (!f || f->Hidden)
            continue;
        if (!f->VisibilityExpr.IsEmpty()) {
            expression.geometry = &record.geometry;
            if (expression.Evaluate(f->VisibilityExpr.GetText(), record.values)) {
                const Value& result = expression.GetResult();
                // Only an integer 1 shows the row.
                const bool show = result.type == ValueInt && result.integer == 1;
                input->ChangeFlags(ControlFlag::Hidden, show ? 0 : 1);
            }
        }
        if (!(input->flags & ControlFlag::Hidden))
            ++visible;
        if (input->fieldIndex == field)
            changed = input;
    }
    list->Layout();
    if (changed && !(changed->flags & ControlFlag::Hidden)) {
        const int top = list->vertical ? changed->y : changed->x;
        const int view = list->vertical ? list->height : list->width;
        if (top < list->scrollOffset || top > list->scrollOffset + view)
            list->scrollOffset = top;
    }
    list->ClampScroll();
    return visible;
}

bool RefreshRecFieldList(Panel* host, LayerVector* layer, int field)
{
    if (!host || !layer)
        return false;
    auto* tabs = dynamic_cast<Panel*>(host->FindByName("AttribGroupTabsPanel"));
    auto* pages = dynamic_cast<Panel*>(host->FindByName("FieldGroupsPanel"));
    if (tabs && pages) {
        OpenList& openList = GetOpenList();
        for (Control* c = pages->firstChild; c; c = c->next) {
            auto* page = dynamic_cast<Panel*>(c);
            if (!page)
                continue;
            const int shown = RefreshRecFieldListSingle(page, layer, field);
            if (shown < 0)
                return false;
            Control* tab = tabs->FindByValue(page->value);
            if (!tab)
                continue;
            tab->ChangeFlags(ControlFlag::Hidden, shown > 0 ? 0 : 1);
            page->ChangeFlags(ControlFlag::Hidden, shown > 0 ? 0 : 1);
            if (shown == 0 && tab->value == openList.currentGroup) {
                for (Control* t = tabs->firstChild; t; t = t->next) {
                    if (!(t->flags & ControlFlag::Hidden)) {
                        t->Click(0, 0);
                        break;
                    }
                }
            }
        }
        host->Layout();
        return true;
    }
    auto* list = dynamic_cast<Panel*>(host->FindByName("RecFieldListPanel"));
    return RefreshRecFieldListSingle(list, layer, field) > 0;
}

namespace {

// The open list names what the shown list shows; once the list is gone
// (saved, closed, or the side panel cleared for another project) its layer
// may go with its project, and a later tap must not read it. A list it
// covered is open again.
class RecordListPanel : public Panel {
public:
    ~RecordListPanel() override
    {
        // Gone unsaved (Escape, its cancel, the side panel cleared or another
        // list built in its place): the new record goes with it, or a later
        // list of the layer would add it or save its values.
        if (GetOpenList().Forget(this) && newRecordLayer)
            DropNewRecord(newRecordLayer);
    }
    LayerVector* newRecordLayer = nullptr; // the layer whose new record it shows, not owned
};

class ShownLinkRecordView : public LinkRecordViewPanel {
public:
    ~ShownLinkRecordView() override { GetOpenList().Forget(this); }
};

bool IsRasterType(int type)
{
    return (type >= TypeLayerRaster && type <= TypeRasterENVI) || (type >= TypeRasterTMS && type <= TypeRasterWMS);
}

bool IsInfoTool(int tool)
{
    return tool >= 8 && tool <= 16;
}

bool HasFirstPoint(const Geometry& g)
{
    return g.parts.GetCount() > 0 && g.parts[0].GetCount() > 0;
}

// The rows that show a raster or WMS hit of the map's last info query.
void AddRasterRows(Panel* host, Layer* layer)
{
    ShellContext& shell = Shell();
    const InfoHit* hit = nullptr;
    if (shell.map) {
        Array<InfoHit>& hits = shell.map->infoHits;
        for (int i = 0; i < hits.GetCount() && !hit; ++i) {
            if (hits[i].layer == layer)
                hit = &hits[i];
        }
        if (!hit && hits.GetCount() > 0)
            hit = &hits[0];
    }
    const char* text = hit ? hit->text.GetText() : "";
    if (layer->type != TypeRasterWMS) {
        auto* values = new Content;
        values->ChangeFlags(ControlFlag::TranslateName | ControlFlag::TranslateText, 0);
        values->detailText.Set(text);
        host->Add(values, 25, layer->Name.GetText(), 1);
        return;
    }
    auto* reader = new TextReaderControl;
    reader->SetText(text, 4);
    host->Add(reader, 0, "WmsFeatureInfoReader", 6);
}

} // namespace

bool BuildRecFieldList(Panel* host, Layer* anyLayer, int recordIndex, bool closeWithCloseButton, bool allowLinked)
{
    CallTrace trace("App::BuildRecFieldList");
    if (!host || !anyLayer)
        return false;
    ShellContext& shell = Shell();
    OpenList& openList = GetOpenList();
    MapView* view = shell.mapView;
    const int tool = GetCore().GetActiveTool();
    String measureRows;
    if (view) {
        if (IsInfoTool(tool)) {
            view->ValidateQuery();
            view->GetMeasureRows(measureRows, view->Editing().query);
        }
        view->ClearHighlight(GeometryNone);
    }
    auto* layer = dynamic_cast<LayerVector*>(anyLayer);
    const bool raster = !layer && IsRasterType(anyLayer->type);
    // A stored record's list, or its linked view, replaces a list still
    // showing the layer's new record and reads over that record. A record
    // that is not there builds nothing, and the new record's list stays.
    if (layer && recordIndex >= 0 && recordIndex < layer->table.GetRecordCount() && openList.HoldsNewRecord(layer))
        DropNewRecord(layer);
    if (layer && recordIndex >= 0 && allowLinked && layer->relations.GetCount() > 0) {
        auto* linkedView = new ShownLinkRecordView;
        linkedView->layer = layer;
        linkedView->recordIndex = recordIndex;
        linkedView->mapView = view;
        linkedView->vertical = 1;
        linkedView->noScrolling = 1;
        if (!linkedView->Build()) {
            delete linkedView;
            return false;
        }
        Button* close = closeWithCloseButton ? static_cast<Button*>(new CloseButton(0, 0))
                                             : static_cast<Button*>(new HideInfoPanelButton(0, 0, 0));
        host->AddButton(close, 18, layer->Name.GetText(), 1, "", 0, nullptr, 0, 1);
        host->Add(linkedView, 0, "LinkRecordViewPanel", 100);
        openList.Show(linkedView, layer, nullptr);
        return true;
    }
    AttribHeader* header = nullptr;
    bool ownerLocked = false;
    if (raster) {
        auto* close = new CloseButton(1, 3);
        host->AddButton(close, 18, anyLayer->type == TypeRasterWMS ? "WMS feature info" : "Raster values", 1,
            anyLayer->Name.GetText(), 0, nullptr, 0, 1);
    } else {
        header = new AttribHeader;
        header->cancelIcon = 18;
        header->saveIcon = 9;
        header->nested = closeWithCloseButton;
        header->ChangeFlags(ControlFlag::TranslateText, 0);
        if (layer) {
            layer->attribChanged = false;
            bool readOnly = layer->Edit.GetInt() == 0;
            if (!readOnly && layer->LastRefreshTime.GetReal() > 0 && recordIndex >= 0
                && layer->RecordPolicy.GetInt() >= 2) {
                String owner;
                if (!layer->table.IsRecordOwner(recordIndex, owner)) {
                    readOnly = true;
                    ownerLocked = true;
                    std::string detail = Translation::Lookup("Record is created by");
                    detail += ": ";
                    detail += owner.GetText();
                    LogMessage(LogInformation, "Record is read only!", detail.c_str());
                }
            }
            header->layer = layer;
            header->recordIndex = recordIndex;
            header->ownerLocked = readOnly;
            header->saveEnabled = 1;
        } else {
            header->saveEnabled = 0;
        }
        // Its name gives way to the layer's name at the first draw.
        host->AddButton(header, 0, "Attributes", 1, "", 0, nullptr, 0, 1);
    }
    auto* shown = new RecordListPanel;
    if (layer && recordIndex < 0)
        shown->newRecordLayer = layer;
    auto* list = host->AddPanel(shown, 0, "RecFieldListPanel", 100, true, false, true);
    if (raster) {
        host->AddPanel(new Panel, 0, "ButtonPanel", 1, false, false, true);
        AddRasterRows(host, anyLayer);
        openList.Show(shown, nullptr, nullptr);
        return true;
    }
    if (!layer || !list)
        return false;

    Table& table = layer->table;
    Record& record = layer->activeRecord;
    if (recordIndex >= 0) {
        if (recordIndex >= table.GetRecordCount())
            return false;
        if (!table.Populate(record) || !table.GetRecord(recordIndex, record, false, nullptr))
            return false;
        if (view && tool == 8)
            view->Highlight(record.geometry);
    } else if (record.values.GetCount() == 0 && !table.Populate(record)) {
        return false;
    }
    const bool readOnly = header->ownerLocked;

    Panel* tabs = nullptr;
    Panel* pages = nullptr;
    const bool groups = table.GetFieldCount() > 0 && !table.fields[0]->Group.IsEmpty();
    if (groups) {
        CallTrace groupTrace("App::BuildRecFieldList-FieldGroups");
        tabs = list->AddPanel(new Panel, 0, "AttribGroupTabsPanel", 1, false, false, true);
        list->noScrolling = 0;
        pages = list->AddPanel(new Panel, 0, "FieldGroupsPanel", 100, true, false, false);
    }
    table.VerifyRecord(record);

    // One query hit on a drawn shape: its measurements head the rows.
    const bool geometryRow = view && IsInfoTool(tool) && HasFirstPoint(view->Editing().query) && shell.map
        && shell.map->infoHits.GetCount() == 1;
    bool firstRow = true;
    Panel* page = list;
    std::string groupName;
    int groupNumber = 0;
    Button* lastTab = nullptr;
    for (int i = 0; i < record.values.GetCount() && i < table.GetFieldCount(); ++i) {
        const Field* f = table.fields[i];
        if (!f)
            continue;
        if (groups) {
            const char* g = f->Group.GetText();
            const bool same = i > 0 && (f->Group.IsEmpty() || groupName == g);
            if (!same) {
                if (page != list && !page->firstChild && lastTab)
                    lastTab->flags |= ControlFlag::Hidden;
                groupName = g ? g : "";
                auto* tab = new FieldGroupTab;
                tab->ChangeFlags(ControlFlag::TranslateName, 0);
                lastTab = tabs->AddButton(tab, f->GroupIcon > 1000 ? f->GroupIcon : 0, groupName.c_str(), 1, "",
                    groupNumber, &openList.currentGroup, 1, 0);
                page = pages->AddPanel(new Panel, 0, ("AttribGroupTabPanel_" + groupName).c_str(), 100, true, false,
                    true);
                page->value = groupNumber;
                ++groupNumber;
            }
        }
        if (firstRow) {
            firstRow = false;
            if (geometryRow) {
                auto* row = new Button;
                row->ChangeFlags(ControlFlag::TranslateText, 0);
                page->AddButton(row, 0, "Geometry:", 1, measureRows.GetText(), 0, nullptr, 0, 1);
            }
        }
        if (f->Hidden)
            continue;
        auto* input = new FieldInput;
        input->layer = layer;
        input->host = host;
        input->fieldIndex = i;
        input->ChangeFlags(ControlFlag::TranslateName | ControlFlag::TranslateText, 0);
        input->infoMark = f->Description.IsEmpty() ? 0 : 1;
        page->AddInput(input, f->Icon, 1, &record.values[i], false, readOnly || f->ReadOnly);
    }
    // The group goes on from the last list; a covered list keeps its own.
    int group = openList.currentGroup;
    if (groups) {
        if (group >= groupNumber)
            group = 0;
        pages->ScrollToChild(group);
    }
    // Open before the refresh: a group it hides hands its tab click to these pages.
    openList.Show(shown, layer, pages, recordIndex < 0);
    openList.currentGroup = group;
    RefreshRecFieldList(host, layer, -1);
    auto* buttons = host->AddPanel(new ActionButtonRow, 0, "ButtonPanel", 1, false, false, false);
    // Under the "Delete" policy the record stays editable, but only its
    // owner may delete it.
    bool deleteLocked = readOnly;
    if (!deleteLocked && recordIndex >= 0 && layer->LastRefreshTime.GetReal() > 0
        && layer->RecordPolicy.GetInt() == 1) {
        String owner;
        deleteLocked = !table.IsRecordOwner(recordIndex, owner);
    }
    AddRecordButtons(buttons, layer, recordIndex, deleteLocked, ownerLocked);
    return true;
}

bool OpenRecord(Layer* layer, int recordIndex)
{
    CallTrace trace("App::OpenRecord");
    ShellContext& shell = Shell();
    // The caller made the new record afresh: the list cleared below for it
    // must not take it along.
    if (recordIndex < 0)
        GetOpenList().ReleaseNewRecord(dynamic_cast<LayerVector*>(layer));
    GetCore().ShowToolPanel(ToolPanelShow, true);
    if (!shell.rightPanel)
        return true;
    BuildRecFieldList(shell.rightPanel, layer, recordIndex, false, true);
    shell.rightPanel->Layout();
    auto* vector = dynamic_cast<LayerVector*>(layer);
    if (vector && recordIndex < 0 && shell.map && shell.mapView) {
        // A new record takes the key values of the related objects it meets.
        const double scale = shell.mapView->Transform().scale;
        Array<Layer*> candidates;
        for (Layer* child : shell.map->layers) {
            if (!child || !child->IsVisibleAtScale(scale))
                continue;
            if (child->type == TypeLayerGroup || child->type == TypeLayerGroupPrivate) {
                static_cast<LayerGroup*>(child)->EnumLayers(&candidates, TypeLayerVector, 0, true);
            } else if ((child->type >= TypeVectorMap && child->type <= TypeVectorLog) || child->type == TypeVectorWFS) {
                candidates.Add(child);
            } else if (auto* other = dynamic_cast<LayerVector*>(child); other && other->HasCoordinateFields()) {
                candidates.Add(child);
            }
        }
        double extent[4];
        shell.mapView->Transform().VisibleExtent(extent);
        BoundingBox window;
        window.minX = extent[0];
        window.minY = extent[1];
        window.maxX = extent[2];
        window.maxY = extent[3];
        vector->Inherit(candidates, vector->activeRecord, 1, &window);
        RefreshRecFieldList(shell.rightPanel, vector, -1);
    }
    if (vector && recordIndex < 0 && vector->PopupRecordPanel.GetInt() == 0) {
        const int set = GetCore().GetActiveToolSet();
        String error;
        if ((set == 3 || set == 4) && !HasRecVerifyError(vector, error)) {
            auto* header = dynamic_cast<AttribHeader*>(shell.rightPanel->firstChild);
            if (header)
                header->Click(header->width - 1, 0);
        }
    }
    GetCore().ScheduleRedraw();
    return true;
}

} // namespace Editing
