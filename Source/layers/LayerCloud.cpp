#include "layers/LayerCloud.h"

#include "features/StoredCell.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "layers/LayerRecording.h"
#include "layers/LayerVector.h"

namespace {

struct SystemField {
    const char* name;
    int type;
    int width;
    const char* defaultText;
};

// In the order they are appended. RVTERM's default is the time value of
// 2999-12-31 23:59:59.
constexpr SystemField kSystemFields[] = {
    {"RVID", ValueString, 35, "GUID"},
    {"RVCREATE", ValueTime, 20, "Now"},
    {"RVTERM", ValueTime, 20, "94670726399"},
    {"RVACTION", ValueString, 1, "O"},
    {"RVUSER", ValueString, 20, "Username"},
    {"RVOWNER", ValueString, 20, "Username"},
};

void SaveDefinition(const Field& field, LayerField& out)
{
    out.Name = field.Name;
    out.Alias = field.Alias;
    out.Description = field.Description;
    out.VisibilityExpr = field.VisibilityExpr;
    out.Type = field.Type;
    out.Default = field.Default;
    out.Calculate = field.Calculate;
    out.Verify = field.Verify;
    out.Codes = field.Codes;
    out.Group = field.Group;
    out.Aggregate = field.Aggregate;
    out.Width = field.Width;
    out.Decimals = field.Decimals;
    out.Icon = field.Icon;
    out.GroupIcon = field.GroupIcon;
    out.CodeMultiSelect = field.CodeMultiSelect != 0;
    out.Required = field.Required != 0;
    out.Hidden = field.Hidden != 0;
    out.ReadOnly = field.ReadOnly != 0;
    out.Searchable = field.Searchable != 0;
    out.Encoded = field.Encoded != 0;
}

// Everything but the name and the column shape, which ModifyField changes
// together with the rows.
void RestoreDefinition(const LayerField& saved, Field& field)
{
    field.Alias = saved.Alias;
    field.Description = saved.Description;
    field.VisibilityExpr = saved.VisibilityExpr;
    field.Default = saved.Default;
    field.Calculate = saved.Calculate;
    field.Verify = saved.Verify;
    field.Codes = saved.Codes;
    field.Group = saved.Group;
    field.Aggregate = saved.Aggregate;
    field.Icon = saved.Icon;
    field.GroupIcon = saved.GroupIcon;
    field.CodeMultiSelect = saved.CodeMultiSelect;
    field.Required = saved.Required;
    field.Hidden = saved.Hidden;
    field.ReadOnly = saved.ReadOnly;
    field.Searchable = saved.Searchable;
    field.Encoded = saved.Encoded;
}

} // namespace

bool LayerVector::PrepareForCloud()
{
    CallTrace trace("LayerVector::PrepareForCloud");
    for (const SystemField& s : kSystemFields) {
        const int index = table.FindField(s.name);
        if (index >= 0) {
            if (!table.ModifyField(index, nullptr, s.type, s.width, 0))
                return false;
            Field* field = table.fields[index];
            field->Default.Set(s.defaultText);
            field->Hidden = 1;
            table.fieldsChanged = true;
        } else if (!table.AddField(s.name, s.type, s.width, 0, WriteUser, s.defaultText, true)) {
            return false;
        }
    }
    Record record;
    if (!table.Populate(record))
        return false;
    const int id = record.FindValue("RVID");
    const int action = record.FindValue("RVACTION");
    String guid;
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        if (!table.GetRecord(i, record, true, nullptr) || id < 0)
            return false;
        // A deletion still waiting for the service names an id that is left
        // behind here: the row goes now, or it would go up as a live one.
        const char* was = action >= 0 ? record.GetText(action) : nullptr;
        if (!(table.slots[i].flags & RecordDeleted) && was && CompareText(was, "D", false) == 0) {
            if (!table.DeleteRecord(i, WriteLoad))
                return false;
            continue;
        }
        NewGuid(guid);
        record.values[id].SetText(guid.GetText());
        if (!table.UpdateRecord(i, record, WriteUser, true))
            return false;
    }
    return Save();
}

bool LayerVector::RecalculateRecords(int kind, int field, std::vector<std::vector<int>>* refused)
{
    CallTrace trace("LayerVector::RecalculateRecords");
    Grid* grid = GetGrid();
    if (!grid)
        return false;
    const CalculationUnits units = CurrentCalculationUnits();
    if (refused) {
        refused->clear();
        refused->resize(size_t(table.GetFieldCount()));
    }
    Record record;
    if (!table.Populate(record) || table.GetRecordCount() == 0)
        return false;
    int calculated = 0;
    bool unwritten = false;
    std::vector<int> rowRefused;
    std::vector<Value> before;
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        if (!table.GetRecord(i, record, false, nullptr))
            continue;
        before.assign(record.values.begin(), record.values.end());
        rowRefused.clear();
        if (!table.RecordCalculate(record, kind, measureStat, units, grid, field, &rowRefused))
            continue;
        // A user write marks the row for the cloud and the file's update:
        // a row that stores the same bytes again stays as it is.
        bool changed = false;
        for (int c = 0; c < record.GetCount() && !changed; ++c)
            changed = !StoresAlike(record.values[c], before[size_t(c)]);
        if (changed && !table.UpdateRecord(i, record, WriteUser, true)) {
            unwritten = true;
            continue;
        }
        ++calculated;
        for (const int d : rowRefused) {
            if (refused && d >= 0 && size_t(d) < refused->size())
                (*refused)[size_t(d)].push_back(i);
        }
    }
    return calculated > 0 && !unwritten;
}

int LayerVector::CalculateField(
    int field, const char* expression, bool selectedOnly, int* refused, std::vector<int>* dependentsRefused)
{
    CallTrace trace("LayerVector::CalculateField");
    const int changed
        = table.CalculateField(field, expression, selectedOnly, RecordPolicy.GetInt(), refused, dependentsRefused);
    if (changed > 0) {
        calcExpression.Set(expression);
        calcField = table.fields[field]->Name;
        calcSelectedOnly = selectedOnly;
    }
    return changed;
}

bool LayerVector::Reload()
{
    CallTrace trace("LayerVector::Reload");
    Array<LayerField> saved;
    for (const Field* field : table.fields) {
        LayerField definition;
        SaveDefinition(*field, definition);
        if (!saved.Add(definition))
            return false;
    }
    UpdatePlatform();
    if (!available)
        return true;
    if (!Load(nullptr))
        return false;
    refused = false;
    for (int index = 0; index < table.GetFieldCount(); ++index) {
        for (const LayerField& definition : saved) {
            Field* field = table.fields[index];
            if (!(field->Name == definition.Name.GetText()))
                continue;
            // The rows are stored by the column's type: a new type, width or
            // decimals goes through the table, which converts them.
            if (field->Type != definition.Type || field->Width != definition.Width
                || field->Decimals != definition.Decimals)
                table.ModifyField(index, nullptr, definition.Type, definition.Width, definition.Decimals);
            RestoreDefinition(definition, *table.fields[index]);
            table.FieldNamesChanged();
        }
    }
    return true;
}
