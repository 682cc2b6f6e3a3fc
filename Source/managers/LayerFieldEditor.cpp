// The field editor: one field's definition edited through the manager's
// properties, then written into the layer's table, its records re-encoded,
// moved, retyped and saved.
#include "managers/LayerFieldEditorPanel.h"

#include "managers/LayerVectorPanel.h"

#include "cloud/EditSave.h"
#include "features/Field.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/MainThread.h"
#include "foundation/Translation.h"
#include "foundation/Value.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "tables/FieldCalculator.h"

#include <string>
#include <vector>

namespace {

constexpr int kEditorIconSave = 9;
constexpr int kEditorIconCancel = 18;
constexpr int kEditorIconLeft = 27;
constexpr int kDbfFieldNameBytes = 11;
constexpr int kFieldIconFirst = 1000;

bool EditorUnicodePage(int page)
{
    return page == 1200 || page == 1209;
}

bool EditorDbfLayer(const LayerVector* layer)
{
    return layer && (layer->type == TypeVectorShp || layer->type == TypeTableDbf);
}

// Length of the valid UTF-8 sequence at s, 0 when it is broken.
int EditorUtf8Length(const unsigned char* s)
{
    const unsigned char b = s[0];
    int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || (n == 2 && b < 0xC2))
        return 0;
    for (int k = 1; k < n; ++k)
        if ((s[k] & 0xC0) != 0x80)
            return 0;
    return n;
}

// Every byte of a broken sequence and every control character as "_".
String EditorCleanUtf8(const char* text)
{
    String out;
    const auto* s = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*s) {
        const int n = EditorUtf8Length(s);
        if (n == 0 || (n == 1 && (*s < 0x20 || *s == 0x7F))) {
            out.AppendChar('_');
            ++s;
            continue;
        }
        for (int k = 0; k < n; ++k)
            out.AppendChar(static_cast<char>(*s++));
    }
    return out;
}

const char* EditorShownName(const Field& f)
{
    const char* t = f.Alias.IsEmpty() ? f.Name.GetText() : f.Alias.GetText();
    return t ? t : "";
}

bool EditorTextDiffers(const String& a, const String& b)
{
    return CompareTextPtrNoCase(&a, &b) != 0;
}

void EditorShow(Panel* panel, const char* name, bool shown)
{
    Control* c = panel ? panel->FindByName(name) : nullptr;
    if (!c)
        return;
    if (shown)
        c->flags &= ~uint32_t(ControlFlag::Hidden);
    else
        c->flags |= ControlFlag::Hidden;
}

// The inputs a type shows: decimals for Real, predefined values for the
// numbers and texts that can be codes, the switch of encoding for texts.
void EditorShowByType(Panel* panel, int t)
{
    EditorShow(panel, "Decimal", t == ValueReal);
    EditorShow(panel, "Predefined values",
        t == ValueInt || t == ValueEnumByValue || t == ValueString || t == ValueEnumByName);
    EditorShow(panel, "Multi selection", t == ValueString || t == ValueEnumByName);
    EditorShow(panel, "Encoded", t == ValueString || t == ValueEncoded);
}

// The field's text in every record, deleted ones too, passed through the
// scrambler (which also unscrambles). A record that fails puts back the
// ones done, their flags and actions included, so the table is as before.
bool ScrambleFieldRecords(Table& table, int position)
{
    const int count = table.GetRecordCount();
    if (count == 0)
        return true;
    Record record;
    if (!table.Populate(record) || position >= record.GetCount())
        return false;
    const bool recordsChanged = table.recordsChanged;
    const int action = table.actionField;
    std::vector<uint16_t> flags;
    std::vector<String> actions;
    flags.reserve(size_t(count));
    int done = 0;
    for (; done < count; ++done) {
        if (!table.GetRecord(done, record, true, nullptr))
            break;
        const uint16_t before = table.slots[done].flags;
        String actionText;
        if (action >= 0 && action < record.GetCount())
            actionText.Set(record.values[action].GetText());
        record.values[position].text.Scramble();
        // A row waiting for its cloud deletion, or deleted here, keeps its
        // action and flags: an update would bring it back on the service.
        const bool gone = (before & RecordDeleted) || CompareText(actionText.GetText(), "D", false) == 0;
        if (!table.UpdateRecord(done, record, gone ? WriteLoad : WriteUser, false))
            break;
        if (gone)
            table.slots[done].flags = before;
        flags.push_back(before);
        if (action >= 0)
            actions.push_back(actionText);
    }
    if (done == count)
        return true;
    for (int i = 0; i < done; ++i) {
        if (!table.GetRecord(i, record, true, nullptr))
            continue;
        record.values[position].text.Scramble();
        if (action >= 0 && action < record.GetCount())
            record.values[action].SetText(actions[size_t(i)].GetText());
        if (table.UpdateRecord(i, record, WriteLoad, false))
            table.slots[i].flags = flags[size_t(i)];
    }
    table.recordsChanged = recordsChanged;
    return false;
}

struct FieldTypeItem {
    int value;
    const char* name;
};
constexpr FieldTypeItem kFieldTypeItems[]
    = { { ValueBool, "Bool" }, { ValueInt, "Int" }, { ValueReal, "Real" }, { ValueString, "String" },
          { ValueDate, "Date" }, { ValueTime, "Time" }, { ValueDocument, "Document/Media" } };

} // namespace

String StorableFieldName(const char* name, int codePage, String* coded)
{
    const String clean = EditorCleanUtf8(name);
    String bytes;
    if (EditorUnicodePage(codePage))
        bytes = clean;
    else
        bytes.SetToCodePage(clean.GetText(), codePage);
    for (int k = 0; k < bytes.GetLength(); ++k)
        if (bytes[k] == '?')
            bytes[k] = '_';
    String back;
    if (EditorUnicodePage(codePage))
        back = bytes;
    else
        back.SetFromCodePage(bytes.GetText(), codePage);
    if (coded)
        *coded = bytes;
    return back;
}

EditSave SaveFieldLayer(LayerVector* layer)
{
    if (!layer)
        return EditSave::LayerFailed;
    if (IsMainThread() && BusyFlagHeld() && !(GetCore().WaitWhileBusy() && !BusyFlagHeld())) {
        layer->table.fieldsChanged = true;
        LogMessage(LogWarning, "Layer's saving postponed!",
            "A background job is still running, please save again later!");
        return EditSave::Busy;
    }
    return layer->Save() ? EditSave::Saved : EditSave::LayerFailed;
}

void FieldEditorInputs::Define(bool withItems)
{
    Name().DefineText(
        ValueString, "Field1", "PropFieldName", "Field name", "Field name", &Alias());
    Alias().DefineText(
        ValueString, "", "PropFieldAlias", "Alias", "Alias name", &Description());
    Description().DefineText(
        ValueString, "", "PropFieldDescription", "Description", "Field description", &MoveField());
    MoveField().DefineInt(ValueEnumByValue, 0, "PropMoveField", "Move field",
        "Move this field in front of the selected one", &Default());
    Default().DefineText(
        ValueEnumByName, "Null", "PropFieldDefault", "Default value", "Field default value", &Calc());
    Calc().DefineText(ValueEnumByName, "Null", "PropFieldCalc", "Calculated value",
        "Value calculate expression", &Aggregate());
    Aggregate().DefineText(ValueString, "", "PropFieldAggregate", "Aggregate expression",
        "Aggregate expression", &Type());
    Type().DefineInt(
        ValueEnumByValue, ValueString, "PropFieldType", "Type", "Field data type", &Width());
    Width().DefineInt(ValueInt, 16, "PropFieldWidth", "Width", "Field width", &Length());
    Length().DefineInt(
        ValueInt, 2, "PropFieldLength", "Decimal", "Decimal places", &Encoded());
    Encoded().DefineInt(
        ValueBool, 0, "mPropFieldEncoded", "Encoded", "Encode sensitive data", &Codes());
    Codes().DefineText(ValueString, "", "PropSetEnum", "Predefined values",
        "Specify values like: water;forest;meadow", &CodeMultiSelect());
    CodeMultiSelect().DefineInt(
        ValueBool, 0, "PropFieldCodeMultiSelect", "Multi selection", "Multi selection", &ReadOnly());
    ReadOnly().DefineInt(
        ValueBool, 0, "PropFieldReadOnly", "Read only", "Value is read only", &Required());
    Required().DefineInt(
        ValueBool, 0, "PropFieldRequired", "Required", "Value must be filled", &Searchable());
    Searchable().DefineInt(ValueBool, 1, "PropFieldSearchable", "Searchable",
        "Find tool will search in this field", &Hidden());
    Hidden().DefineInt(ValueBool, 0, "PropFieldHidden", "Hidden", "Field is not shown on record panel",
        &VisibilityExpr());
    VisibilityExpr().DefineText(ValueExpression, "", "PropFieldVisibilityExpr",
        "Visibility expression", "Control field visiblility by expression", &Verify());
    Verify().DefineText(
        ValueExpression, "", "PropFieldVerify", "Verify", "Value verifier expression", &Icon());
    Icon().DefineInt(ValueSymbol, kFieldIconFirst, "PropFieldIcon", "Field icon",
        "Field icon (optional)", &Group());
    Group().DefineText(
        ValueString, "", "PropFieldGroup", "Group name", "Field group", &GroupIcon());
    GroupIcon().DefineInt(ValueSymbol, kFieldIconFirst, "PropFieldGroupIcon", "Group icon",
        "Field group icon (optional)", nullptr);
    Name().message.Clear();
    if (!withItems)
        return;
    Type().items.Clear();
    for (const FieldTypeItem& t : kFieldTypeItems)
        Type().AddEnumItem(t.value, t.name, GetValueTypeDescription(t.value), 69, nullptr);
    for (Property* p : { &Default(), &Calc() }) {
        p->items.Clear();
        for (const FieldCalcFunction& f : Functions())
            p->AddEnumItem(f.value, f.name.GetText(), f.label.GetText(), f.extra,
                f.group.IsEmpty() ? nullptr : f.group.GetText());
    }
}

FieldRecalcInputs::FieldRecalcInputs()
{
    kind.DefineInt(
        ValueEnumByValue, 1, "PropFieldRecalcType", "Recalculation type", "", nullptr);
    kind.items.Clear();
    kind.AddEnumItem(1, "Calculated value", nullptr, 0, nullptr);
    kind.AddEnumItem(2, "Default value", nullptr, 0, nullptr);
    kind.AddEnumItem(3, "Both default and calculated", nullptr, 0, nullptr);
}

bool LayerManager::OpenField(LayerVector* layer, int position)
{
    CallTrace trace("LayerManager::OpenField");
    Panel* host = Host();
    if (!layer || !host || position < -1 || position >= layer->table.GetFieldCount())
        return false;
    if (inputManager) {
        Record scratch;
        if (!layer->table.Populate(scratch))
            return false;
        GetCore().SetRecordBuffer(&scratch);
    }
    auto* panel = new FieldEditorPanel(*this, fieldEditor, *layer, position);
    if (!host->Open(panel, 0, 0, 0, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

bool LayerManager::OpenNewField(LayerVector* layer, const char* name)
{
    fieldEditor.Define(false);
    fieldEditor.Name().SetText(name);
    return OpenField(layer, -1);
}

namespace {

// The field editor's header: the save half writes the definition into the
// table and closes the editor.
class FieldHeader final : public SaveCancelHeaderButton {
public:
    FieldHeader(FieldEditorPanel& owner, bool editable) : panel(owner)
    {
        saveEnabled = editable ? 1 : 0;
        saveIcon = kEditorIconSave;
        cancelIcon = kEditorIconCancel;
    }
    bool PressSave() override { return panel.Save(); }
    bool PressCancel() override { return panel.Destroy(true, true); }

private:
    FieldEditorPanel& panel;
};

class FieldNameInput final : public Input {
public:
    explicit FieldNameInput(FieldEditorPanel& owner) : panel(owner) {}
    bool Change() override { return panel.NameTyped(); }

private:
    FieldEditorPanel& panel;
};

// "Type" and "Default value".
class FieldPropInput final : public Input {
public:
    explicit FieldPropInput(FieldEditorPanel& owner) : panel(owner) {}
    bool Change() override
    {
        if (!property)
            return false;
        if (CompareText(property->label.GetText(), "Type", false) == 0)
            return panel.TypeChosen();
        if (CompareText(property->label.GetText(), "Default value", false) != 0)
            return false;
        return panel.DefaultChosen(*property);
    }

private:
    FieldEditorPanel& panel;
};

} // namespace

FieldEditorPanel::FieldEditorPanel(LayerManager& owner, FieldEditorInputs& state, LayerVector& edited, int at)
    : manager(owner), inputs(state), layer(edited), position(at)
{
    Fill();
}

void FieldEditorPanel::Fill()
{
    FieldEditorInputs& fieldEditor = inputs;
    Table& table = layer.table;
    String title;
    fieldEditor.SetEdited(nullptr);
    if (position >= 0) {
        const Field& f = *table.fields[position];
        title.Set(f.Name.GetText());
        fieldEditor.SetEdited(&f);
        fieldEditor.Name().SetText(f.Name.GetText());
        fieldEditor.Alias().SetText(f.Alias.GetText());
        fieldEditor.Description().SetText(f.Description.GetText());
        fieldEditor.Type().SetInt(f.Type);
        fieldEditor.Default().SetText(f.Default.GetText());
        fieldEditor.Calc().SetText(f.Calculate.GetText());
        fieldEditor.Aggregate().SetText(f.Aggregate.GetText());
        fieldEditor.Width().SetInt(f.Width);
        fieldEditor.Length().SetInt(f.Decimals);
        fieldEditor.ReadOnly().SetInt(f.ReadOnly);
        fieldEditor.Required().SetInt(f.Required);
        fieldEditor.Hidden().SetInt(f.Hidden);
        fieldEditor.Searchable().SetInt(f.Searchable);
        fieldEditor.VisibilityExpr().SetText(f.VisibilityExpr.GetText());
        fieldEditor.Verify().SetText(f.Verify.GetText());
        fieldEditor.Encoded().SetInt(f.Encoded);
        fieldEditor.Codes().SetText(f.Codes.GetText());
        fieldEditor.CodeMultiSelect().SetInt(f.CodeMultiSelect);
        fieldEditor.Icon().SetInt(f.Icon);
        fieldEditor.Group().SetText(f.Group.GetText());
        fieldEditor.GroupIcon().SetInt(f.GroupIcon);
        fieldEditor.Name().message.Clear();
    } else {
        title.Set(Translation::Lookup("New field"));
        fieldEditor.Type().SetInt(ValueString);
    }
    const bool editable = layer.Edit.GetInt() != 0;

    SetIdentity(0, "LayerFieldPanel", 100);
    noScrolling = 1;
    auto* header = new FieldHeader(*this, editable);
    String second(LayerNameOf(&layer));
    if (!editable) {
        second.Append(" (");
        second.Append(Translation::Lookup("Read only"));
        second.Append(")");
    }
    AddButton(header, kEditorIconLeft, title.GetText(), 1, second.GetText(), 0, nullptr, 0, 1);
    header->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);

    rows = AddPanel(new Panel, 0, "LayerFieldPanel2", 100, true, false, false);
    Panel* list = rows;
    auto add = [list](Input* input, Property* p) { return list->AddInput(input, 0, 1, p, true, false); };
    add(new FieldNameInput(*this), &fieldEditor.Name());
    add(new Input, &fieldEditor.Alias());
    add(new Input, &fieldEditor.Description());
    if (position >= 0)
        add(new Input, &fieldEditor.MoveField());
    add(new FieldPropInput(*this), &fieldEditor.Default())->expressionAllowed = 1;
    add(new Input, &fieldEditor.Calc())->expressionAllowed = 1;
    add(new FieldPropInput(*this), &fieldEditor.Type());
    for (Property* p : { &fieldEditor.Width(), &fieldEditor.Encoded(), &fieldEditor.Length(), &fieldEditor.Codes() })
        add(new Input, p);
    for (Property* p = &fieldEditor.CodeMultiSelect(); p; p = p->next)
        add(new Input, p);

    if (position >= 0) {
        fieldEditor.MoveField().items.Clear();
        fieldEditor.MoveField().SetInt(position);
        fieldEditor.MoveField().AddEnumItem(
            position, Translation::Lookup("<None>"), EditorShownName(*table.fields[position]), 0, nullptr);
        for (int i = 0; i < table.GetFieldCount(); ++i) {
            if (i == position)
                continue;
            const Field& f = *table.fields[i];
            String item;
            item.AppendInt(i + 1);
            item.Append(" - ");
            item.Append(EditorShownName(f));
            fieldEditor.MoveField().AddEnumItem(i, item.GetText(), EditorShownName(f), 0, nullptr);
        }
    }
    EditorShowByType(rows, fieldEditor.Type().GetInt());
    if (!editable)
        for (Control* c = rows->firstChild; c; c = c->next)
            if (auto* input = dynamic_cast<Input*>(c))
                input->readOnly = 1;
}

bool FieldEditorPanel::NameTyped()
{
    Property& p = inputs.Name();
    p.message.Clear();
    // The code page of the layer whose panel is open.
    auto* open = dynamic_cast<LayerVector*>(manager.GetOpenedLayer());
    const int page = open ? open->CodePage.GetInt() : 1209;
    String coded;
    const String name = StorableFieldName(p.GetText(), page, &coded);
    if (EditorDbfLayer(open) && coded.GetLength() > kDbfFieldNameBytes) {
        String note("#E");
        note.Append(Translation::Lookup("Longer than 11!"));
        p.message = note;
    }
    p.SetText(name.IsEmpty() ? "" : name.GetText());
    return true;
}

void FieldEditorPanel::SetDefaultWidth(int type, int width)
{
    if (width != 0) {
        inputs.Width().SetInt(width);
        return;
    }
    int w = 8;
    int decimals = -1; // unchanged
    switch (type) {
    case ValueBool:
        w = 1;
        decimals = 0;
        break;
    case ValueInt:
    case ValueEnumByValue:
        w = 8;
        decimals = 0;
        break;
    case ValueReal:
        w = 10;
        decimals = 2;
        break;
    case ValueTime:
        w = 20;
        break;
    case ValueString:
    case ValueEnumByName:
        w = 32;
        decimals = 0;
        break;
    case ValueDocument:
        w = 254;
        decimals = 0;
        break;
    default:
        break;
    }
    inputs.Width().SetInt(w);
    if (decimals >= 0)
        inputs.Length().SetInt(decimals);
}

bool FieldEditorPanel::TypeChosen()
{
    for (Control* c = rows->firstChild; c; c = c->next)
        c->flags &= ~uint32_t(ControlFlag::Hidden);
    const int t = inputs.Type().GetInt();
    SetDefaultWidth(t, 0);
    EditorShowByType(rows, t);
    rows->Layout();
    return true;
}

bool FieldEditorPanel::DefaultChosen(const Property& property)
{
    const int item = property.FindEnumName(property.GetText());
    if (item < 0)
        return false; // an expression
    EnumItem chosen;
    if (!property.GetEnumItem(item, chosen))
        return false;
    const int v = chosen.value;
    int type = 0, width = 0;
    bool decimals = false, codes = false;
    if (v == 3) {
        type = ValueBool;
    } else if (v == 6 || v == 27 || v == 28) {
        type = ValueTime;
    } else if ((v >= 9 && v <= 23) || v == 25 || v == 26) {
        type = ValueReal;
        decimals = true;
    } else if (v == 24 || (v >= 29 && v <= 32)) {
        type = ValueInt;
        codes = true;
    } else if (v == 33) {
        type = ValueString;
        width = 35;
    } else if (v == 34 || v == 35) {
        type = ValueString;
        width = 40;
    } else {
        return true; // Null, Zero, Copy, Inc and Expression keep the type
    }
    inputs.Type().SetInt(type);
    SetDefaultWidth(type, width);
    EditorShow(rows, "Decimal", decimals);
    EditorShow(rows, "Predefined values", codes);
    EditorShow(rows, "Multi selection", codes);
    rows->Layout();
    return true;
}

bool FieldEditorPanel::Save()
{
    CallTrace trace("LayerManager::FieldHeader::PressSave");
    if (layer.Edit.GetInt() == 0) {
        LogMessage(LogWarning, "Layer is not editable!", "Please modify layer settings!");
        return false;
    }
    LayerVector* edited = &layer;
    Table& table = layer.table;
    if (position >= table.GetFieldCount() || (position >= 0 && !inputs.Edited()))
        return false;
    String coded;
    const String name = StorableFieldName(inputs.Name().GetText(), edited->CodePage.GetInt(), &coded);
    if (EditorDbfLayer(edited) && coded.GetLength() > kDbfFieldNameBytes) {
        LogMessage(
            LogError, "Field name is too long!", "Maximum length of SHP/DBF field name is 11 characters!");
        return false;
    }

    // The values as collected; a width of none takes the type's own.
    const int type = inputs.Type().GetInt();
    int width = inputs.Width().GetInt();
    if (width <= 0 || width == NoIntValue) {
        SetDefaultWidth(type, 0);
        width = inputs.Width().GetInt();
    }
    int decimals = type > ValueEnumByValue ? inputs.Length().GetInt() : 0;
    if (decimals < 0)
        decimals = 0;
    const String alias(inputs.Alias().GetText());
    const String description(inputs.Description().GetText());
    const String defaultText(inputs.Default().GetText());
    const String calculate(inputs.Calc().GetText());
    const String aggregate(inputs.Aggregate().GetText());
    const String codes(inputs.Codes().GetText());
    const String visibility(inputs.VisibilityExpr().GetText());
    const String verify(inputs.Verify().GetText());
    const String group(inputs.Group().GetText());
    const uint8_t encoded = inputs.Encoded().GetInt() != 0;
    auto flag = [](const Property& p) { return uint8_t(p.GetInt() == 1 ? 1 : 0); };
    const uint8_t multi = flag(inputs.CodeMultiSelect()), readOnly = flag(inputs.ReadOnly()),
                  searchable = flag(inputs.Searchable()), required = flag(inputs.Required()),
                  hidden = flag(inputs.Hidden());
    const int icon = inputs.Icon().GetInt();
    const int groupIcon = inputs.GroupIcon().GetInt();

    // The list shows groups only when the first field has one.
    if (!group.IsEmpty() && table.GetFieldCount() > 0 && table.fields[0]->Group.IsEmpty()) {
        String first(Translation::Lookup("Group"));
        first.Append("1");
        table.fields[0]->Group = first;
    }

    if (position < 0) {
        Field* f = table.AddField(name.GetText(), type, width, decimals, WriteUser, nullptr, false);
        if (!f) {
            LogMessage(LogError, "Error", "Field creation error!");
            return false;
        }
        const int at = table.GetFieldCount() - 1;
        const std::pair<String Field::*, const String*> texts[]
            = { { &Field::Alias, &alias }, { &Field::Description, &description },
                  { &Field::Default, &defaultText }, { &Field::Calculate, &calculate },
                  { &Field::Verify, &verify }, { &Field::Group, &group }, { &Field::Aggregate, &aggregate } };
        for (const auto& [member, text] : texts)
            if (!text->IsEmpty())
                f->*member = *text;
        if (icon >= kFieldIconFirst)
            f->Icon = icon;
        if (groupIcon >= kFieldIconFirst)
            f->GroupIcon = groupIcon;
        f->Required = required;
        f->Hidden = hidden;
        f->ReadOnly = readOnly;
        f->Searchable = searchable;
        f->Encoded = encoded;
        f->VisibilityExpr = visibility;
        f->Codes = codes;
        f->CodeMultiSelect = multi;
        table.FieldNamesChanged();
        std::vector<std::vector<int>> refused;
        if (!f->Default.IsEmpty() && CompareText(f->Default.GetText(), "Null", false) != 0)
            edited->RecalculateRecords(1, at, &refused);
        else if (!f->Calculate.IsEmpty() && CompareText(f->Calculate.GetText(), "Null", false) != 0)
            edited->RecalculateRecords(2, at, &refused);
        ReportRefusedFields(table, refused);
        if (Saved(SaveFieldLayer(edited)))
            LayerManager::SaveCurrentProject();
        if (FieldListPanel* list = manager.Page().FieldList())
            list->Rebuild();
        manager.RefreshFieldChoices(edited);
        return Destroy(true, true);
    }

    Field* f = table.fields[position];
    const Field& was = *inputs.Edited();
    // A retype that some values would not survive changes nothing: the
    // user hears how many, and may widen the field or mend them first.
    if (type != was.Type || decimals != was.Decimals || width != was.Width) {
        if (const int misfits = table.CountRetypeMisfits(position, type, width, decimals); misfits > 0) {
            std::string title = std::to_string(misfits) + " - " + Translation::Lookup("records could not take the value");
            std::string detail = Translation::Lookup("The value does not fit the field");
            detail += ": ";
            detail += EditorShownName(*f);
            LogMessage(LogWarning, title.c_str(), detail.c_str());
            return false;
        }
    }
    bool saved = true;
    if (encoded != was.Encoded && f->Type == ValueString) {
        // The flag follows only once every record is re-encoded.
        if (!ScrambleFieldRecords(table, position)) {
            LogMessage(LogError, "Field encoding is not successful!", EditorShownName(*f));
            return false;
        }
        f->Encoded = encoded;
        table.recordsChanged = true;
    }
    if (EditorTextDiffers(alias, was.Alias) || EditorTextDiffers(defaultText, was.Default)
        || EditorTextDiffers(calculate, was.Calculate) || EditorTextDiffers(verify, was.Verify)
        || icon != was.Icon || EditorTextDiffers(group, was.Group) || groupIcon != was.GroupIcon
        || readOnly != was.ReadOnly || required != was.Required || hidden != was.Hidden
        || searchable != was.Searchable || EditorTextDiffers(aggregate, was.Aggregate)
        || encoded != was.Encoded || EditorTextDiffers(visibility, was.VisibilityExpr)
        || EditorTextDiffers(description, was.Description)) {
        const std::pair<String Field::*, const String*> texts[]
            = { { &Field::Alias, &alias }, { &Field::Default, &defaultText },
                  { &Field::Calculate, &calculate }, { &Field::Verify, &verify }, { &Field::Group, &group },
                  { &Field::Aggregate, &aggregate }, { &Field::Description, &description } };
        for (const auto& [member, text] : texts)
            if (!text->IsEmpty())
                f->*member = *text;
        f->VisibilityExpr = visibility;
        if (icon >= kFieldIconFirst)
            f->Icon = icon;
        if (groupIcon >= kFieldIconFirst)
            f->GroupIcon = groupIcon;
        f->ReadOnly = readOnly;
        f->Required = required;
        f->Hidden = hidden;
        f->Searchable = searchable;
        f->Encoded = encoded;
        table.FieldNamesChanged();
    }
    if (encoded != was.Encoded)
        saved = LayerSaved(SaveEditedLayer(*edited));
    if (EditorTextDiffers(codes, was.Codes) || multi != was.CodeMultiSelect) {
        f->Codes = codes;
        f->CodeMultiSelect = multi;
    }
    int at = position;
    const int target = inputs.MoveField().GetInt();
    if (target != position && target >= 0 && target < table.GetFieldCount()
        && edited->MoveField(position, target)) {
        for (int i = 0; i < table.GetFieldCount(); ++i)
            if (table.fields[i] == f)
                at = i;
    }
    LayerManager::SaveCurrentProject();
    // An emptied name keeps the old one.
    const bool renamed = !name.IsEmpty() && EditorTextDiffers(name, was.Name);
    if (renamed || type != was.Type || decimals != was.Decimals || width != was.Width) {
        table.ModifyField(at, renamed ? name.GetText() : nullptr, type, width, decimals);
        SaveFieldLayer(edited);
        LayerManager::SaveCurrentProject();
    }
    // A later save also takes what an earlier one left marked.
    if (!saved || table.fieldsChanged || table.recordsChanged)
        saved = LayerSaved(SaveEditedLayer(*edited));
    if (FieldListPanel* list = manager.Page().FieldList())
        list->Rebuild();
    manager.RefreshFieldChoices(edited);
    manager.RenderMap();
    // A failed save keeps the editor open for another try; the user was told.
    return saved && Destroy(true, true);
}

bool LayerManager::FillEnumFieldSingle(LayerVector* layer, String& out)
{
    out.Clear();
    if (!layer || layer->table.GetFieldCount() == 0)
        return false;
    out.Set(Translation::Lookup("<None>"));
    for (const Field* f : layer->table.fields) {
        out.AppendChar(';');
        out.Append(EditorShownName(*f));
    }
    return true;
}

bool LayerManager::RefreshFieldChoices(LayerVector* layer)
{
    // Filled item by item rather than from the joined text: a name holding
    // ";" or "=" stays one choice.
    if (layer)
        for (Property* p : { &layer->ClassField, &layer->Label1, &layer->Label2, &layer->Label3,
                 &layer->XPosField, &layer->YPosField, &layer->ZPosField })
            FillEnumFieldSingle(p, layer);
    return true;
}
