#include "editing/RecordEditor.h"

#include "features/Record.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerRecording.h"
#include "layers/LayerVector.h"
#include "settings/SettingsData.h"
#include "tables/TableView.h"
#include "ui/input/InputManager.h"
#include "ui/surface/Surface.h"
#include "ui/widgets/TextDisplays.h"

#include <cstring>
#include <string>

namespace Editing {

namespace {

const Field* FieldOf(LayerVector* layer, int index)
{
    if (!layer || index < 0 || index >= layer->table.GetFieldCount())
        return nullptr;
    return layer->table.fields[index];
}

Panel* RootPanel(Control* control)
{
    return control ? dynamic_cast<Panel*>(control->GetRoot()) : nullptr;
}

// A computed value: the one-field editor leaves it to its expression.
bool IsCalculated(const Field& f)
{
    const char* def = f.Default.GetText();
    const char* calc = f.Calculate.GetText();
    return (*def && std::strcmp(def, "Null") != 0) || (*calc && std::strcmp(calc, "Null") != 0)
        || !f.Aggregate.IsEmpty();
}

} // namespace

bool FieldInput::Click(int px, int py)
{
    const Field* f = FieldOf(layer, fieldIndex);
    if (!f || !property)
        return false;
    if (!f->Description.IsEmpty() && px > width - 2 * height / 3 && py < height / 3)
        return ShowDescription(px, py);
    if (readOnly && property->type != ValueDocument)
        return OpenReadOnly();
    // Plain only while its editor is open.
    if (property->type == ValueEncoded)
        property->text.Scramble();
    // The document editor files its media under the record's layer.
    if (property->type == ValueDocument) {
        if (auto* surface = dynamic_cast<Surface*>(GetRoot()); surface && surface->inputManager)
            surface->inputManager->docLayer = layer;
    }
    return Input::Click(px, py);
}

bool FieldInput::Cancel()
{
    if (property && property->type == ValueEncoded)
        property->text.Scramble();
    return true;
}

bool FieldInput::ShowDescription(int px, int py)
{
    Panel* root = RootPanel(this);
    const Field* f = FieldOf(layer, fieldIndex);
    if (!root || !f)
        return false;
    auto* tip = new Panel;
    tip->noScrolling = 0;
    auto* content = new ToolTipContent;
    content->ChangeFlags(ControlFlag::TranslateName | ControlFlag::TranslateText, 0);
    content->detailText.Set(f->Description.GetText());
    int size = 2;
    if (Canvas* canvas = GetCanvas(nullptr); canvas && canvas->baseSize > 0) {
        const int textWidth = canvas->TextWidth(f->Description.GetText(), 64 * canvas->baseSize, 0);
        if (textWidth + 512 * canvas->spacing < 1024 * canvas->baseSize)
            size = 1;
    }
    tip->Add(content, 0, f->Alias.IsEmpty() ? f->Name.GetText() : f->Alias.GetText(), size);
    int ax = px;
    for (Control* c = this; c; c = c->parent)
        ax += c->x;
    const int ay = py + y;
    if (!root->Open(tip, ControlFlag::Popup | ControlFlag::NoDim | ControlFlag::AtStoredPosition, 4, size, ax, ay)) {
        delete tip;
        return false;
    }
    return true;
}

bool FieldInput::OpenReadOnly()
{
    if (!layer || !property)
        return false;
    String text;
    switch (property->type) {
    case ValueEncoded:
        text.Set(property->text.GetText());
        text.Scramble();
        break;
    case ValueEnumByValue:
        property->GetEnumNameByValue(property->GetInt(), text);
        break;
    case ValueDate:
    case ValueTime: {
        const double t = property->GetReal();
        if (t == NoTime)
            return false;
        FormatDateTime(t, text, property->type == ValueDate ? 2 : 3, DateOrder(), DateSeparator());
        break;
    }
    default:
        text.Set(property->GetText());
        break;
    }
    if (text.IsEmpty())
        return false;
    Panel* root = RootPanel(this);
    if (!root)
        return false;
    auto* panel = new Panel;
    panel->name.Set("ReadonlyPanel");
    panel->sizeSpec = 1;
    const char* label = property->label.IsEmpty() ? property->name.GetText() : property->label.GetText();
    panel->AddButton(new CloseButton(0, 0), 18, label, 1, "", 0, nullptr, 0, 1);
    auto* reader = new TextReaderControl;
    reader->SetText(text.GetText(), 4);
    panel->Add(reader, 0, "", 2);
    auto* copy = new ReadOnlyCopyButton;
    copy->reader = reader;
    panel->AddButton(copy, 72, "Copy", 1, "", 0, nullptr, 0, 1);
    if (!root->Open(panel, ControlFlag::Popup, 6, 4, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

bool FieldInput::ReadOnlyCopyButton::Click(int, int)
{
    if (!reader || !GetCoreHost().SetClipboardText(reader->text.c_str()))
        return false;
    LogMessage(LogInformation, "Value has been copied to clipboard", "");
    auto* panel = dynamic_cast<Panel*>(parent);
    return panel ? panel->Destroy(true, true) : false;
}

EditOneFieldHeaderButton::EditOneFieldHeaderButton()
{
    saveEnabled = 1;
    cancelIcon = 18;
    saveIcon = 9;
    saveHighlight = 1;
}

bool EditOneFieldHeaderButton::PressSave()
{
    CallTrace trace("App::EditOneFieldHeaderButton::PressSave");
    if (!layer)
        return false;
    Grid* grid = layer->GetGrid();
    if (!grid)
        return false;
    Table& table = layer->table;
    Record& record = layer->activeRecord;
    table.RecordCalculate(record, 2, layer->measureStat, CurrentCalculationUnits(), grid, -1);
    if (recordIndex < 0 || !table.UpdateRecord(recordIndex, record, WriteUser, true))
        return false;
    if (reselect)
        layer->Select(0);
    // Only the layer's file: the change waits for the next synchronisation.
    if (!layer->Save()) {
        LogFileError(FileError::CannotWrite, layer->Source.GetText());
        return false;
    }
    if (auto* panel = dynamic_cast<Panel*>(parent))
        panel->Destroy(true, true);
    GetCore().ScheduleRedraw();
    return true;
}

bool EditOneFieldHeaderButton::PressCancel()
{
    if (!layer)
        return false;
    layer->Select(0);
    GetCore().ScheduleRedraw();
    auto* panel = dynamic_cast<Panel*>(parent);
    return panel ? panel->Destroy(true, true) : false;
}

bool EditOneField(TableView* view, int px)
{
    CallTrace trace("App::AttribTableView::EditOneField");
    auto* layer = dynamic_cast<LayerVector*>(EditLayers().infoLayer);
    if (!view || !layer || view->GetTable() != &layer->table)
        return false;
    const int fieldIndex = view->GetFieldAt(px);
    const int recordIndex = view->currentRecord;
    Table& table = layer->table;
    if (fieldIndex < 0 || recordIndex < 0 || recordIndex >= table.GetRecordCount())
        return false;
    if (layer->Edit.GetInt() == 0) {
        LogMessage(LogWarning, "Layer is not editable!", layer->Name.GetText());
        return false;
    }
    const Field* f = FieldOf(layer, fieldIndex);
    if (!f)
        return false;
    if (f->ReadOnly) {
        LogMessage(LogInformation, "Field is read only!", f->Name.GetText());
        return false;
    }
    String owner;
    if (layer->RecordPolicy.GetInt() > 1 && !table.IsRecordOwner(recordIndex, owner)) {
        std::string detail = Translation::Lookup("Record is created by");
        detail += ": ";
        detail += owner.GetText();
        LogMessage(LogInformation, "Record is read only!", detail.c_str());
        return false;
    }
    Record& record = layer->activeRecord;
    if (!table.Populate(record) || !table.GetRecord(recordIndex, record, false, nullptr)
        || fieldIndex >= record.GetCount())
        return false;
    String shown;
    record.FormatValue(fieldIndex, shown, true);
    std::string display = f->Alias.IsEmpty() ? f->Name.GetText() : f->Alias.GetText();
    display += " = ";
    display += shown.GetText();
    if (IsCalculated(*f)) {
        LogMessage(LogInformation, "Field value is calculated!", display.c_str());
        return true;
    }
    if (f->Required) {
        LogMessage(LogInformation, "Field value is required!", display.c_str());
        return true;
    }
    Panel* root = RootPanel(view);
    if (!root)
        return false;
    auto* panel = new Panel;
    panel->name.Set("EditOneFieldPanel");
    panel->sizeSpec = 1;
    panel->noScrolling = 0;
    auto* header = new EditOneFieldHeaderButton;
    header->layer = layer;
    header->recordIndex = recordIndex;
    header->ChangeFlags(ControlFlag::TranslateName | ControlFlag::TranslateText, 0);
    panel->AddButton(header, 18, layer->Name.GetText(), 1, f->Alias.IsEmpty() ? f->Name.GetText() : f->Alias.GetText(),
        0, nullptr, 0, 1);
    auto* input = new FieldInput;
    input->layer = layer;
    input->fieldIndex = fieldIndex;
    input->ChangeFlags(ControlFlag::TranslateName | ControlFlag::TranslateText, 0);
    panel->AddInput(input, 0, 1, &record.values[fieldIndex], false, false);
    if (!root->Open(panel, ControlFlag::Popup, 5, 2, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

} // namespace Editing
