#include "features/FieldCalculation.h"
#include "foundation/CallTrace.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"

namespace {

constexpr int FieldChoiceCount = 7;

void ChoiceProperties(LayerVector& layer, Property* out[FieldChoiceCount])
{
    out[0] = &layer.Label1;
    out[1] = &layer.Label2;
    out[2] = &layer.Label3;
    out[3] = &layer.ClassField;
    out[4] = &layer.XPosField;
    out[5] = &layer.YPosField;
    out[6] = &layer.ZPosField;
}

// The names of the fields the properties select, empty where none.
void SaveChoices(LayerVector& layer, Property* props[FieldChoiceCount], String names[FieldChoiceCount])
{
    ChoiceProperties(layer, props);
    for (int k = 0; k < FieldChoiceCount; ++k) {
        const int position = props[k]->GetInt() - 2;
        if (position >= 0 && position < layer.table.GetFieldCount() && layer.table.fields[position])
            names[k].Set(layer.table.fields[position]->Name.GetText());
    }
}

void RestoreChoices(LayerVector& layer, Property* props[FieldChoiceCount], String names[FieldChoiceCount])
{
    for (int k = 0; k < FieldChoiceCount; ++k) {
        if (!names[k].IsEmpty())
            props[k]->SetInt(layer.table.FindField(names[k].GetText()) + 2);
    }
}

bool TakesInheritance(const Field& field)
{
    const char* def = field.Default.GetText();
    if (!def)
        return false;
    return CompareText(def, "Null", false) == 0 || CompareText(def, "0", true) == 0;
}

// The first shown record of source whose geometry meets or lies near the
// edited geometry; -1 when none does.
int FindTouchingRecord(
    Table& source, Record& work, const Geometry& edited, double tolerance, const BoundingBox* window)
{
    CallTrace trace("Table::GetNearestRecord");
    for (int i = 0; i < source.GetRecordCount(); ++i) {
        if (!source.GetRecord(i, work, false, window))
            continue;
        if (work.geometry.Intersects(edited) || work.geometry.IsNear(edited, tolerance))
            return i;
    }
    return -1;
}

// Converts by the source field's kind, then stores by the target's.
void TransferCell(int sourceType, const Value& from, Value& to)
{
    switch (KindOfType(sourceType)) {
    case ValueKind::Integer:
        to.SetInt(from.GetInt());
        break;
    case ValueKind::Real:
        to.SetReal(from.GetReal());
        break;
    case ValueKind::Text:
        to.SetText(from.GetText());
        break;
    }
}

} // namespace

bool LayerVector::MoveField(int from, int to)
{
    CallTrace trace("LayerVector::MoveField");
    Property* props[FieldChoiceCount];
    String names[FieldChoiceCount];
    SaveChoices(*this, props, names);
    const bool moved = table.MoveField(from, to, WriteUser);
    if (moved)
        RestoreChoices(*this, props, names);
    return moved;
}

bool LayerVector::DeleteField(int position)
{
    CallTrace trace("LayerVector::DeleteField");
    Property* props[FieldChoiceCount];
    String names[FieldChoiceCount];
    SaveChoices(*this, props, names);
    const bool deleted = table.DeleteField(position);
    if (deleted)
        RestoreChoices(*this, props, names);
    return deleted;
}

bool LayerVector::Inherit(
    Array<Layer*>& candidates, Record& edited, double tolerance, const BoundingBox* window)
{
    CallTrace trace("LayerVector::Inherit");
    int inherited = 0;
    for (Layer* layer : candidates) {
        auto* source = dynamic_cast<LayerVector*>(layer);
        if (!source || source == this || source->relations.GetCount() == 0)
            continue;
        Record match;
        if (!source->table.Populate(match))
            continue;
        for (const LayerRelation& relation : source->relations) {
            if (CompareText(relation.JoinLayer.GetText(), ID.GetText(), false) != 0)
                continue;
            if (FindTouchingRecord(source->table, match, edited.geometry, tolerance, window) < 0)
                continue;
            const int target = table.FindField(relation.JoinField.GetText());
            const int from = source->table.FindField(relation.Field.GetText());
            if (target >= 0 && from >= 0 && target < edited.GetCount() && from < match.GetCount()) {
                edited.values[target].SetText(match.values[from].GetText());
                ++inherited;
            }
            for (int f = 0; f < table.GetFieldCount() && f < edited.GetCount(); ++f) {
                const Field& field = *table.fields[f];
                if (CompareText(field.Name.GetText(), relation.JoinField.GetText(), false) == 0
                    || !TakesInheritance(field))
                    continue;
                const int same = source->table.FindField(field.Name.GetText());
                if (same >= 0 && same < match.GetCount())
                    edited.values[f].SetText(match.values[same].GetText());
            }
        }
    }
    candidates.Clear();
    return inherited > 0;
}

bool LayerVector::SyncRecords(Table* source, const CalculationUnits& units, const GnssStat& stat, Grid* grid,
    bool move, bool addMissing)
{
    CallTrace trace("LayerVector::SyncRecords");
    LayerVector* target = EditLayers().ChangeTargetLayer;
    if (!target || !source || source == &target->table)
        return false;
    Table& into = target->table;
    if (!into.SyncTable(source, addMissing))
        return false;
    Record copy;
    Record row;
    if (!into.Populate(copy) || !source->Populate(row))
        return false;
    int count = 0;
    for (int n = source->GetRecordCount() - 1; n >= 0; --n) {
        if (!source->GetRecord(n, row, false, nullptr) || row.flags != RecordSelected)
            continue;
        // Each copy starts empty so no value leaks from the previous one.
        copy.Clear();
        for (int j = 0; j < source->GetFieldCount() && j < row.GetCount(); ++j) {
            const int m = source->fields[j]->mapIndex;
            if (m >= 0 && m < copy.GetCount())
                TransferCell(source->fields[j]->Type, row.values[j], copy.values[m]);
        }
        copy.geometry.CopyFrom(row.geometry);
        target->AggregateRecord(copy);
        into.RecordCalculate(copy, 4, stat, units, grid, -1);
        into.RecordCalculate(copy, 2, stat, units, grid, -1);
        if (!into.AddRecord(copy, WriteUser))
            return false;
        ++count;
        if (move)
            source->DeleteRecord(n, WriteAction);
    }
    String message;
    message.AppendInt(count);
    message.AppendChar(' ');
    message.Append(Translation::Lookup(move ? "objects have been moved!" : "objects have been copied!"));
    LogMessage(LogInformation, message.GetText(), nullptr);
    return true;
}
