#include "features/CellRead.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"

namespace {

void CopyDefinition(const Field& from, Field& to)
{
    const String* texts[] = {&from.Alias, &from.Description, &from.Default, &from.Calculate, &from.Verify,
        &from.Group, &from.Aggregate};
    String* targets[] = {&to.Alias, &to.Description, &to.Default, &to.Calculate, &to.Verify, &to.Group,
        &to.Aggregate};
    for (int k = 0; k < 7; ++k) {
        if (!texts[k]->IsEmpty())
            targets[k]->Set(texts[k]->GetText());
    }
    if (from.Icon >= 1000)
        to.Icon = from.Icon;
    if (from.GroupIcon >= 1000)
        to.GroupIcon = from.GroupIcon;
    to.Required = from.Required;
    to.Hidden = from.Hidden;
    to.ReadOnly = from.ReadOnly;
    to.Searchable = from.Searchable;
    to.Encoded = from.Encoded;
    to.VisibilityExpr.Set(from.VisibilityExpr.GetText());
    to.Codes.Set(from.Codes.GetText());
    to.CodeMultiSelect = from.CodeMultiSelect;
}

bool IsNullNumber(const Value& cell)
{
    switch (cell.GetKind()) {
    case ValueKind::Integer:
        return cell.integer == NoIntValue;
    case ValueKind::Real:
        return cell.real == NoRealValue;
    case ValueKind::Text:
        break;
    }
    return false;
}

// Converts one source cell into the target cell by the source field's type.
void CopyCell(int sourceType, const Record& source, int j, Value& target)
{
    if (j >= source.GetCount()) {
        if (sourceType >= ValueString)
            target.SetText(nullptr);
        else
            target.SetReal(0.0);
        return;
    }
    const Value& cell = source.values[j];
    if (sourceType < ValueString && IsNullNumber(cell)) {
        // No value stays no value, rather than becoming the text -9999.
        SetCellNull(target);
        return;
    }
    if (sourceType >= ValueString)
        target.SetText(cell.GetText());
    else if (sourceType >= ValueReal)
        target.SetReal(cell.GetReal());
    else
        target.SetInt(cell.GetInt());
}

} // namespace

bool Table::SyncTable(Table* source, bool addMissing)
{
    CallTrace trace("Table::SyncTable");
    if (!source || source->GetFieldCount() == 0)
        return false;
    Record work;
    if (!Populate(work))
        return false;
    for (Field* field : source->fields) {
        int match = FindField(field->Name.GetText());
        if (match < 0 && addMissing) {
            Field* added = AddField(field->Name.GetText(), field->Type, field->Width, field->Decimals, WriteUser,
                field->Default.GetText(), field->Hidden != 0);
            if (!added)
                return false;
            CopyDefinition(*field, *added);
            FieldNamesChanged(); // the alias came along
            match = GetFieldCount() - 1;
        }
        field->mapIndex = match;
    }
    return true;
}

bool Table::SyncRecords(Table* source)
{
    CallTrace trace("Table::SyncRecords");
    if (!SyncTable(source, true))
        return false;
    Record target;
    Record row;
    if (!Populate(target) || !source->Populate(row))
        return false;
    int copied = 0;
    for (int i = source->GetRecordCount() - 1; i >= 0; --i) {
        if (!source->GetRecord(i, row, false, nullptr))
            continue;
        for (int j = 0; j < source->GetFieldCount(); ++j) {
            const int m = source->fields[j]->mapIndex;
            if (m >= 0 && m < target.GetCount())
                CopyCell(source->fields[j]->Type, row, j, target.values[m]);
        }
        target.geometry.CopyFrom(row.geometry);
        if (!AddRecord(target, WriteUser))
            return false;
        ++copied;
    }
    String message;
    message.AppendInt(copied);
    message.AppendChar(' ');
    message.Append(Translation::Lookup("objects have been copied!"));
    LogMessage(LogInformation, message.GetText(), nullptr);
    return true;
}
