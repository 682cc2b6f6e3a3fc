#include "editing/RecordEditor.h"

#include "features/Expression.h"
#include "features/Record.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/LayerVector.h"
#include "settings/SettingsData.h"
#include "tables/LinkRecordView.h"

#include <cstring>
#include <string>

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
    table.RecalculateDependents(record, fieldIndex, false);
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
    Shell& shell = GetShell();
    shell.currentGroup = value;
    if (shell.groupPages) {
        int index = 0;
        for (Control* c = shell.groupPages->firstChild; c; c = c->next, ++index) {
            if (c->value == value) {
                shell.groupPages->ScrollToChild(index);
                break;
            }
        }
        shell.groupPages->Layout();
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
        Shell& shell = GetShell();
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
            if (shown == 0 && tab->value == shell.currentGroup) {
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

bool BuildRecFieldList(Panel* host, Layer* anyLayer, int recordIndex, bool closeWithCloseButton, bool allowLinked)
{
    CallTrace trace("App::BuildRecFieldList");
    if (!host || !anyLayer)
        return false;
    Shell& shell = GetShell();
    auto* layer = dynamic_cast<LayerVector*>(anyLayer);
    if (layer && recordIndex >= 0 && allowLinked && layer->relations.GetCount() > 0) {
        auto* view = new LinkRecordViewPanel;
        view->layer = layer;
        view->recordIndex = recordIndex;
        view->vertical = 1;
        view->noScrolling = 1;
        if (!view->Build()) {
            delete view;
            return false;
        }
        Button* close = closeWithCloseButton ? static_cast<Button*>(new CloseButton(0, 0))
                                             : static_cast<Button*>(new HideInfoPanelButton(0, 0, 0));
        host->AddButton(close, 18, layer->Name.GetText(), 1, "", 0, nullptr, 0, 1);
        host->Add(view, 0, "LinkRecordViewPanel", 100);
        shell.openLayer = layer;
        return true;
    }
    auto* header = new AttribHeader;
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
    shell.groupPages = nullptr;
    auto* list = host->AddPanel(new Panel, 0, "RecFieldListPanel", 100, true, false, true);
    if (!layer || !list)
        return false;

    Table& table = layer->table;
    Record& record = layer->activeRecord;
    if (recordIndex >= 0) {
        if (recordIndex >= table.GetRecordCount() || !table.Populate(record)
            || !table.GetRecord(recordIndex, record, false, nullptr))
            return false;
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
        shell.groupPages = pages;
    }
    table.VerifyRecord(record);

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
                    groupNumber, &shell.currentGroup, 1, 0);
                page = pages->AddPanel(new Panel, 0, ("AttribGroupTabPanel_" + groupName).c_str(), 100, true, false,
                    true);
                page->value = groupNumber;
                ++groupNumber;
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
    if (groups) {
        if (shell.currentGroup >= groupNumber)
            shell.currentGroup = 0;
        pages->ScrollToChild(shell.currentGroup);
    }
    RefreshRecFieldList(host, layer, -1);
    host->AddPanel(new Panel, 0, "ButtonPanel", 1, false, false, true);
    shell.openLayer = layer;
    return true;
}

bool OpenRecord(Layer* layer, int recordIndex)
{
    CallTrace trace("App::OpenRecord");
    Shell& shell = GetShell();
    GetCore().ShowToolPanel(0, true);
    if (!shell.rightPanel)
        return true;
    BuildRecFieldList(shell.rightPanel, layer, recordIndex, false, true);
    shell.rightPanel->Layout();
    auto* vector = dynamic_cast<LayerVector*>(layer);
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
