#include "features/Expression.h"
#include "features/Table.h"
#include "foundation/Translation.h"

#include <algorithm>
#include <memory>
#include <new>

void Table::RecalculateDependents(Record& record, int changed, bool nested, std::vector<int>* refused)
{
    const int n = fields.GetCount();
    if (changed < 0 || changed >= n)
        return;
    // A nested call on a table whose work table does not fit starts afresh.
    if (!nested || dependencies.GetCount() != n) {
        if (!dependencies.SetCount(n))
            return;
        for (Array<uint8_t>& row : dependencies) {
            if (!row.SetCount(n))
                return;
            for (uint8_t& flag : row)
                flag = 0;
        }
    }
    // One evaluator for the whole chain, made when a field needs it.
    std::unique_ptr<Expression> expression;
    RecalculateFrom(record, changed, expression, refused);
}

void Table::RecalculateFrom(
    Record& record, int changed, std::unique_ptr<Expression>& expression, std::vector<int>* refused)
{
    const int n = fields.GetCount();
    Array<uint8_t> recalculated;
    String pattern("[");
    pattern.Append(fields[changed]->Name.GetText());
    pattern.Append("]");
    const int cells = record.GetCount();
    String scratch;
    for (int d = 0; d < n; ++d) {
        const String& calculate = fields[d]->Calculate;
        if (dependencies[changed][d] || calculate.IsEmpty())
            continue;
        if (calculate.FindNoCase(pattern.GetText()) < 0)
            continue;
        if (recalculated.GetCount() == 0) {
            if (!recalculated.SetCount(n))
                return;
            for (uint8_t& flag : recalculated)
                flag = 0;
        }
        if (!expression)
            expression.reset(new (std::nothrow) Expression);
        if (!expression)
            return;
        expression->geometry = &record.geometry;
        if (d < cells && expression->Evaluate(calculate.GetText(), record.values)
            && StoreCalculated(record.values[d], expression->GetResult(), scratch) == StoredResult::Refused
            && refused && std::find(refused->begin(), refused->end(), d) == refused->end())
            refused->push_back(d);
        // Recalculated even when it failed, so its own dependents follow.
        recalculated[d] = 1;
        dependencies[changed][d] = 1;
    }
    for (int d = 0; d < recalculated.GetCount(); ++d) {
        if (recalculated[d])
            RecalculateFrom(record, d, expression, refused);
    }
}

bool Table::VerifyRecord(Record& record)
{
    std::unique_ptr<Expression> expression(new (std::nothrow) Expression);
    int failures = 0;
    String message;
    for (Property& cell : record.values) {
        cell.message.Clear();
        const Field* field = GetField(cell.name.GetText());
        if (!field)
            continue;
        message.Set("");
        if (!field->Verify.IsEmpty() && expression) {
            expression->geometry = &record.geometry;
            if (expression->Evaluate(field->Verify.GetText(), record.values)) {
                const Value& result = expression->GetResult();
                if ((result.type == ValueInt && result.integer == 0)
                    || (result.type == ValueReal && result.real == 0.0)) {
                    message.Set("#E");
                    message.Append(Translation::Lookup("Error"));
                } else if (result.type == ValueString) {
                    message.Set(result.text.GetText());
                }
            }
            if (!message.IsEmpty()) {
                cell.message.Set(message.GetText());
                ++failures;
            }
        }
        if (field->Required && cell.message.IsEmpty()) {
            const char* value = cell.GetText();
            if (!value || !*value) {
                cell.message.Set("#E");
                cell.message.Append(Translation::Lookup("Is not filled!"));
                ++failures;
            }
        }
        if ((cell.type == ValueString || cell.type == ValueEnumByName)
            && cell.CheckTextLength(cell.GetText()) == 2) {
            cell.message.Set("#E");
            cell.message.Append(Translation::Lookup("Overflow!"));
            ++failures;
        }
    }
    return failures == 0;
}
