#include "features/Expression.h"
#include "features/PreparedArea.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"
#include "foundation/ListEntries.h"
#include "foundation/LogWriter.h"
#include "foundation/OrderedRuns.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <new>
#include <vector>

namespace {

// A row owned by somebody else: its owner text is set and is not the
// current user (every owned row when there is no current user).
bool IsOwnedByOther(const char* owner, const String& user, bool hasUser)
{
    if (!owner || !*owner)
        return false;
    return !hasUser || CompareText(owner, user.GetText(), false) != 0;
}

// The text forms of two numbers of a numeric cell: equal numbers have equal
// forms, and numbers this far apart never share their 12 significant digits.
// Returns -1 when only the forms themselves can tell.
int CompareNumberForms(double a, double b)
{
    if (a == NoRealValue || b == NoRealValue)
        return -1;
    if (a == b)
        return 0;
    const double scale = std::fmax(std::fabs(a), std::fabs(b));
    if (std::isfinite(scale) && std::fabs(a - b) > 1e-10 * scale)
        return 1;
    return -1;
}

// The last place of each number of decimals FormatFixedInto writes.
constexpr double kDecimalUnits[19] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10, 1e-11,
    1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18};

// A number as the cell keeps it (rounded to its decimals) against the
// field's width and decimals.
bool KeptNumberFits(const Property& cell, double kept)
{
    return CheckNumberFit(kept, cell.type, cell.textLimit, cell.decimals) == NumberMisfit::None;
}

// A calculated number goes into a numeric cell as the number itself (no
// text form in between, which would keep only 12 digits), and only when
// the field can keep it at its decimals; a text result must be a number.
StoredResult StoreNumber(Property& cell, const Value& result)
{
    const ValueKind kind = cell.GetKind();
    bool isNull = false;
    double v = 0;
    switch (result.GetKind()) {
    case ValueKind::Integer:
        isNull = result.integer == NoIntValue;
        v = result.integer;
        break;
    case ValueKind::Real:
        isNull = result.real == NoRealValue;
        v = result.real;
        break;
    case ValueKind::Text: {
        const char* t = result.text.IsAbsent() ? nullptr : result.text.GetText();
        while (t && *t == ' ')
            ++t;
        isNull = !t || !*t;
        if (!isNull) {
            if (CheckNumberTextFit(t, ValueReal, 0, 18) == NumberMisfit::NotNumber)
                return StoredResult::Refused;
            v = TextToReal(t);
        }
        break;
    }
    }
    if (!isNull && kind == ValueKind::Real)
        v = KeptReal(v, cell.decimals);
    if (!isNull && !KeptNumberFits(cell, v))
        return StoredResult::Refused;
    if (kind == ValueKind::Integer) {
        const int old = cell.integer;
        cell.integer = isNull ? NoIntValue : TruncateToInt(v);
        return cell.integer == old ? StoredResult::Unchanged : StoredResult::Changed;
    }
    const double old = cell.real;
    cell.real = isNull ? NoRealValue : v;
    if (cell.real == old)
        return StoredResult::Unchanged;
    if (old == NoRealValue || cell.real == NoRealValue)
        return StoredResult::Changed;
    // Numbers that differ past the field's decimals are the same value.
    // Each form lies within half a unit of its number below 1e15 units,
    // so numbers more than two units apart never share one.
    const double unit = kDecimalUnits[cell.decimals < 0 ? 0 : cell.decimals > 18 ? 18 : cell.decimals];
    if (std::fabs(old) < 1e15 * unit && std::fabs(cell.real) < 1e15 * unit && std::fabs(cell.real - old) > 2 * unit)
        return StoredResult::Changed;
    char before[kFixedTextBytes], after[kFixedTextBytes];
    const int n = FormatFixedInto(old, cell.decimals, before);
    return n == FormatFixedInto(cell.real, cell.decimals, after) && std::memcmp(before, after, size_t(n)) == 0
        ? StoredResult::Unchanged
        : StoredResult::Changed;
}

// Stores the calculated result into a date, time or text cell the way the
// field calculator does (a text into a date or time as the time t its text
// gives, anything else by its text form) and tells whether the cell's text
// form changed, ignoring case. before is scratch for the old form.
bool StoreResult(Property& cell, const Value& result, bool dateTarget, double t, String& before)
{
    if (dateTarget && result.type == ValueString) {
        const double old = cell.real;
        cell.SetReal(t);
        const int order = CompareNumberForms(old, cell.real);
        if (order >= 0)
            return order != 0;
        String oldForm;
        cell.real = old;
        const char* form = cell.GetText();
        if (form)
            oldForm.Set(form);
        cell.real = t;
        return CompareText(cell.GetText(), form ? oldForm.GetText() : nullptr, false) != 0;
    }
    const char* old = cell.GetText();
    if (old)
        before.Set(old);
    cell.SetText(result.GetText());
    return CompareText(cell.GetText(), old ? before.GetText() : nullptr, false) != 0;
}

// The work expression is large (its stacks); keep it off the stack.
std::unique_ptr<Expression> NewExpression()
{
    return std::unique_ptr<Expression>(new (std::nothrow) Expression);
}

// What a condition made of one row read from its wanted cells alone.
enum class Judged : uint8_t { Unread, Failed, False, True };

// The compiled condition judged on every row from the wanted cells, handed
// to use(row, judged) in row order on this thread, which may change the
// flags of the rows handed to it. On a large table a helper judges runs of
// rows ahead with a record and an expression of its own, reading only rows
// not handed over yet. Conditions that call functions stay on this thread.
template <class Use>
void JudgeRows(Table& table, const char* text, Record& work, Expression& expression, const uint8_t* wanted,
    bool filtered, Use&& use)
{
    const int count = table.GetRecordCount();
    const int runRows = std::max(1, Table::queryRunRows);
    const int runCount = count / runRows + (count % runRows != 0 ? 1 : 0);
    constexpr int kSlots = 4;
    std::vector<Judged> judged[kSlots];
    for (std::vector<Judged>& slot : judged)
        slot.resize(size_t(std::min(runRows, std::max(count, 1))));
    Record helperWork;
    std::unique_ptr<Expression> helperExpression;
    const bool twoThreads = count >= Table::twoThreadQueryRows && runCount > 1 && !expression.CallsFunctions()
        && Platform::UsableProcessorCount() >= 2 && table.Populate(helperWork)
        && (helperExpression = NewExpression()) && helperExpression->Compile(text, helperWork.values);
    OrderedRuns runs(runCount, kSlots, [&](int r, int slot, bool onHelper) {
        Record& row = onHelper ? helperWork : work;
        Expression& condition = onHelper ? *helperExpression : expression;
        condition.geometry = &row.geometry;
        const int begin = r * runRows, end = int(std::min<int64_t>(count, int64_t(begin) + runRows));
        Judged* out = judged[slot].data();
        for (int i = begin; i < end; ++i) {
            if (!table.GetCells(i, row, wanted, filtered))
                out[i - begin] = Judged::Unread;
            else if (!condition.Run(row.values))
                out[i - begin] = Judged::Failed;
            else
                out[i - begin] = condition.IsTrue() ? Judged::True : Judged::False;
        }
    });
    if (twoThreads)
        runs.StartHelper();
    for (int r = 0; r < runCount; ++r) {
        const Judged* taken = judged[runs.Take(r)].data();
        const int begin = r * runRows, end = int(std::min<int64_t>(count, int64_t(begin) + runRows));
        for (int i = begin; i < end; ++i)
            use(i, taken[i - begin]);
        runs.Done(r);
    }
}

} // namespace

bool CalculatedNumberFits(const Property& cell, double v)
{
    // Judged as the row keeps it: 99999.995 formats to 8 places at 2
    // decimals but is kept as 100000.00. Keeping moves a number by half a
    // unit at most, so one well inside the width needs neither step.
    if (cell.GetKind() != ValueKind::Real)
        return KeptNumberFits(cell, v);
    return RealFitsByMagnitude(v, cell.textLimit, cell.decimals, 0.5) || KeptNumberFits(cell, KeptReal(v, cell.decimals));
}

bool ReadCalculatedTime(const char* text, double& t)
{
    while (text && *text == ' ')
        ++text;
    if (!text || !*text) {
        t = NoTime;
        return true;
    }
    if (ReadDateTimeText(t, text, DateOrder()))
        return true;
    if (CheckNumberTextFit(text, ValueReal, 0, 18) == NumberMisfit::NotNumber)
        return false;
    t = TextToReal(text);
    return true;
}

bool CalculatedCellFits(const Property& cell)
{
    if (cell.type == ValueDate || cell.type == ValueTime)
        return true;
    switch (cell.GetKind()) {
    case ValueKind::Integer:
        return cell.integer == NoIntValue || CalculatedNumberFits(cell, cell.integer);
    case ValueKind::Real:
        return cell.real == NoRealValue || CalculatedNumberFits(cell, cell.real);
    case ValueKind::Text:
        break;
    }
    return cell.CheckTextLength(cell.GetText()) != 2;
}

StoredResult StoreCalculated(Property& cell, const Value& result, String& scratch)
{
    const bool dateTarget = cell.type == ValueDate || cell.type == ValueTime;
    if (!dateTarget && cell.GetKind() != ValueKind::Text)
        return StoreNumber(cell, result);
    // Counted in letters, as the record editor counts them; the shapefile
    // writer widens its column to the bytes.
    if (!dateTarget && cell.CheckTextLength(result.GetText()) == 2)
        return StoredResult::Refused;
    double time = 0;
    if (dateTarget && result.type == ValueString && !ReadCalculatedTime(result.text.IsAbsent() ? nullptr : result.text.GetText(), time))
        return StoredResult::Refused;
    return StoreResult(cell, result, dateTarget, time, scratch) ? StoredResult::Changed : StoredResult::Unchanged;
}

int Table::FindOwnerField() const
{
    const int owner = FindField("RVOWNER");
    return owner >= 0 ? owner : FindField("RVUSER");
}

bool Table::SelectExpr(const char* text, int& count)
{
    CallTrace trace("Table::SelectExpr-ResultNum");
    count = 0;
    Record work;
    std::unique_ptr<Expression> expression = NewExpression();
    if (!expression || !Populate(work))
        return false;
    const bool compiled = text && *text && expression->Compile(text, work.values);
    // A condition on cells alone decodes only those cells of each row.
    std::vector<uint8_t> wanted(size_t(work.GetCount()), 0);
    const bool lean = compiled && !expression->MarkUsedCells(wanted.data(), work.GetCount());
    if (lean && actionField >= 0 && actionField < work.GetCount())
        wanted[size_t(actionField)] = 1;
    auto select = [&](int i, bool selected) {
        // A flag is stored only where it changes: the rows of a selection
        // made again stay untouched in memory.
        uint16_t flags = uint16_t(slots[i].flags & ~RecordSelected);
        if (selected) {
            flags |= RecordSelected;
            ++count;
        }
        if (slots[i].flags != flags)
            slots[i].flags = flags;
    };
    if (lean) {
        JudgeRows(*this, text, work, *expression, wanted.data(), false,
            [&](int i, Judged judged) { select(i, judged == Judged::True); });
        return true;
    }
    for (int i = 0; i < slots.GetCount(); ++i) {
        bool selected = false;
        if (compiled && GetRecord(i, work, false, nullptr)) {
            expression->geometry = &work.geometry;
            selected = expression->Run(work.values) && expression->IsTrue();
        }
        select(i, selected);
    }
    return true;
}

bool Table::SelectByGeometry(Geometry& selection, double scale, bool geographic, bool inside, int mode)
{
    if (selection.parts.GetCount() == 0 || selection.parts[0].GetCount() == 0)
        return false;
    double tolerance = scale * 1016.0 / 360000.0;
    if (geographic)
        tolerance /= MetresPerDegree;
    selection.UpdateBox();
    selection.box.minX -= tolerance;
    selection.box.minY -= tolerance;
    selection.box.maxX += tolerance;
    selection.box.maxY += tolerance;
    Record work;
    if (!Populate(work))
        return false;
    if (mode == 0) {
        for (RecordSlot& slot : slots)
            slot.flags &= uint16_t(~RecordSelected);
    }
    const BoundingBox window = selection.box;
    const WindowRows rows(*this, window);
    // Every row is tested against the same area: index its edges once.
    PreparedArea prepared;
    const bool usePrepared = selection.type == GeometryArea && rows.GetCount() > 1 && prepared.Prepare(selection);
    for (int k = 0; k < rows.GetCount(); ++k) {
        const int i = rows[k];
        if (mode == 1 && (slots[i].flags & RecordSelected))
            continue;
        if (!GetRecord(i, work, false, &window))
            continue;
        bool hit = false;
        if (selection.type == GeometryPoint) {
            for (const GeometryPart& part : selection.parts) {
                for (const Point& p : part) {
                    if (work.geometry.IsPointNear(p, tolerance)) {
                        hit = true;
                        break;
                    }
                }
                if (hit)
                    break;
            }
        } else if (inside) {
            hit = usePrepared ? prepared.HasInside(work.geometry) : work.geometry.IsInside(selection);
        } else {
            hit = usePrepared ? prepared.Intersects(work.geometry) : work.geometry.Intersects(selection);
        }
        if (mode == 2) {
            if (hit)
                slots[i].flags &= uint16_t(~RecordSelected);
        } else if (hit) {
            slots[i].flags |= RecordSelected;
        } else {
            slots[i].flags &= uint16_t(~RecordSelected);
        }
    }
    return true;
}

bool Table::HasSelection() const
{
    for (const RecordSlot& slot : slots) {
        if (slot.flags & RecordSelected)
            return true;
    }
    return false;
}

int Table::GetSelectedCount() const
{
    int count = 0;
    for (const RecordSlot& slot : slots) {
        if (slot.blob && (slot.flags & RecordSelected) && !(slot.flags & RecordDeleted))
            ++count;
    }
    return count;
}

void Table::GetSelectionExtent(BoundingBox& box)
{
    box = BoundingBox();
    MergeRowBoxes(box, true);
}

bool Table::SearchText(const char* query, Array<KeyedText>& results)
{
    Record work;
    if (!Populate(work))
        return false;
    if (!query)
        query = "";
    const int queryLength = int(std::strlen(query));
    const bool phrase = queryLength >= 1 && query[0] == '"' && query[queryLength - 1] == '"';
    String phraseText;
    Array<String> words;
    if (phrase) {
        phraseText.Set("");
        if (queryLength >= 3) {
            String inner(query + 1);
            inner.Truncate(queryLength - 2);
            phraseText = inner;
        }
    } else {
        const char* p = query;
        while (*p) {
            while (*p == ' ' || *p == '\t')
                ++p;
            const char* start = p;
            while (*p && *p != ' ' && *p != '\t')
                ++p;
            if (p > start) {
                String word(start);
                word.Truncate(int(p - start));
                if (!words.Add(word))
                    return false;
            }
        }
    }
    const int fieldCount = fields.GetCount() < work.GetCount() ? fields.GetCount() : work.GetCount();
    auto searchable = [this](int f) { return fields[f]->Searchable && !fields[f]->Hidden; };
    Array<int> found;
    String shown;
    for (int i = 0; i < slots.GetCount(); ++i) {
        if (!GetRecord(i, work, false, nullptr))
            continue;
        found.SetCount(0);
        bool isResult = true;
        if (phrase) {
            int match = -1;
            for (int f = 0; f < fieldCount && match < 0; ++f) {
                const char* value = work.values[f].GetText();
                if (searchable(f) && value && CompareText(value, phraseText.GetText(), false) == 0)
                    match = f;
            }
            isResult = match >= 0 && found.Add(match);
        } else {
            for (const String& word : words) {
                int match = -1;
                for (int f = 0; f < fieldCount && match < 0; ++f) {
                    if (!searchable(f))
                        continue;
                    const char* value = work.values[f].GetText();
                    if (!value)
                        continue;
                    shown.Set(value);
                    if (shown.FindNoCase(word.GetText()) >= 0)
                        match = f;
                }
                if (match < 0 || !found.Add(match)) {
                    isResult = false;
                    break;
                }
            }
        }
        if (!isResult)
            continue;
        KeyedText entry;
        entry.key = i;
        entry.text.Set("");
        for (int k = 0; k < found.GetCount(); ++k) {
            if (k > 0)
                entry.text.Append(" - ");
            entry.text.Append(work.values[found[k]].label.GetText());
            entry.text.Append(": ");
            shown.Set("");
            work.FormatValue(found[k], shown, true);
            entry.text.Append(shown.GetText());
        }
        if (!results.Add(std::move(entry)))
            return false;
    }
    return true;
}

bool Table::IsRecordOwner(int index, String& owner)
{
    const int ownerField = FindOwnerField();
    if (ownerField < 0)
        return true;
    Record work;
    if (!Populate(work) || !GetRecord(index, work, false, nullptr) || ownerField >= work.GetCount())
        return false;
    const char* text = work.values[ownerField].GetText();
    if (!text || !*text)
        return true;
    owner.Set(text);
    const String user = GetCore().GetCloudUser();
    const bool hasUser = !user.IsEmpty();
    return !IsOwnedByOther(text, user, hasUser);
}

bool Table::FilterExpr(const char* text, int& count, int mode)
{
    CallTrace trace("Table::FilterExpr");
    count = 0;
    // The shown rows change; the counts are taken again below, in the
    // same pass as the flags.
    MarkRowsChanged();
    Record work;
    std::unique_ptr<Expression> expression = NewExpression();
    if (!expression || !Populate(work))
        return false;
    // The filter reads the owner from "RVUSER" only.
    const int userField = mode == 4 ? FindField("RVUSER") : -1;
    const bool ownOnly = userField >= 0;
    const bool hasText = text && *text;
    bool valid = false;
    if (hasText) {
        expression->geometry = &work.geometry;
        valid = expression->Compile(text, work.values) && expression->Run(work.values);
    }
    if (!ownOnly && !valid) {
        ShownCounts counts;
        for (RecordSlot& slot : slots) {
            if (slot.flags & RecordFiltered)
                slot.flags &= uint16_t(~RecordFiltered);
            counts.Add(slot, WaitsForDeletion(slot), 1);
        }
        count = slots.GetCount();
        KeepCounts(counts);
        return true;
    }
    const String user = ownOnly ? GetCore().GetCloudUser() : String();
    const bool hasUser = !user.IsEmpty();
    // As the selection: a condition on cells alone decodes only those cells
    // (and the owner and action cells the loop and GetRecord read).
    std::vector<uint8_t> wanted(size_t(work.GetCount()), 0);
    const bool lean = valid && !expression->MarkUsedCells(wanted.data(), work.GetCount());
    if (lean && actionField >= 0 && actionField < work.GetCount())
        wanted[size_t(actionField)] = 1;
    if (lean && ownOnly && userField < work.GetCount())
        wanted[size_t(userField)] = 1;
    ShownCounts counts;
    // A flag is stored only where it changes: the rows of a filter applied
    // again stay untouched in memory.
    auto keep = [&](int i, uint16_t unfiltered, bool hidden) {
        const uint16_t flags = hidden ? uint16_t(unfiltered | RecordFiltered) : unfiltered;
        if (slots[i].flags != flags)
            slots[i].flags = flags;
        counts.Add(slots[i], !hidden && WaitsForDeletion(slots[i]), 1);
    };
    if (lean && !ownOnly) {
        // As FilterRow judges a row read from its cells.
        JudgeRows(*this, text, work, *expression, wanted.data(), true, [&](int i, Judged judged) {
            if (judged == Judged::True)
                ++count;
            keep(i, uint16_t(slots[i].flags & ~RecordFiltered), judged == Judged::False);
        });
        KeepCounts(counts);
        return true;
    }
    for (int i = 0; i < slots.GetCount(); ++i) {
        // GetRecord refuses a filtered row, so the old flag goes first on
        // that path.
        const uint16_t unfiltered = uint16_t(slots[i].flags & ~RecordFiltered);
        if (!lean && slots[i].flags != unfiltered)
            slots[i].flags = unfiltered;
        keep(i, unfiltered,
            FilterRow(i, work, lean ? wanted.data() : nullptr, *expression, valid, ownOnly ? userField : -1, user,
                hasUser, count));
    }
    KeepCounts(counts);
    return true;
}

bool Table::FilterRow(int index, Record& work, const uint8_t* wanted, Expression& expression, bool valid,
    int userField, const String& user, bool hasUser, int& count)
{
    if (!(wanted ? GetCells(index, work, wanted, true) : GetRecord(index, work, false, nullptr)))
        return false;
    if (userField >= 0 && userField < work.GetCount()
        && IsOwnedByOther(work.values[userField].GetText(), user, hasUser))
        return true;
    if (!valid) {
        ++count;
        return false;
    }
    expression.geometry = &work.geometry;
    if (!expression.Run(work.values))
        return false; // shown, not counted
    if (expression.IsTrue()) {
        ++count;
        return false;
    }
    return true;
}

int Table::CalculateField(
    int field, const char* text, bool selectedOnly, int ownerMode, int* refused, std::vector<int>* dependentsRefused)
{
    if (refused)
        *refused = 0;
    if (dependentsRefused)
        dependentsRefused->assign(size_t(fields.GetCount()), 0);
    Record work;
    std::unique_ptr<Expression> expression = NewExpression();
    if (field < 0 || field >= fields.GetCount() || !text || !expression || !Populate(work)
        || field >= work.GetCount())
        return 0;
    expression->geometry = &work.geometry;
    if (!*text || !expression->Compile(text, work.values) || !expression->Run(work.values)) {
        LogMessage(LogWarning, "Expression evaluation error!", nullptr);
        return 0;
    }
    const int ownerField = ownerMode > 1 ? FindOwnerField() : -1;
    const String user = ownerField >= 0 ? GetCore().GetCloudUser() : String();
    const bool hasUser = !user.IsEmpty();
    // Whether a calculated field follows this one is the same for every
    // row: looked up once instead of per row.
    String mention("[");
    mention.Append(fields[field]->Name.GetText());
    mention.Append("]");
    bool hasDependents = false;
    for (const Field* other : fields) {
        if (!other->Calculate.IsEmpty() && other->Calculate.FindNoCase(mention.GetText()) >= 0)
            hasDependents = true;
    }
    // A calculation from cells alone into a row nothing else follows reads
    // only the cells it needs and rewrites only its own: the geometry and
    // the other cells' bytes stay as stored. Coordinate fields and a
    // transform change what GetRecord gives, so those rows go whole.
    const int cells = work.GetCount();
    std::vector<uint8_t> wanted(size_t(cells), 0);
    const bool lean = !hasDependents && !(xField >= 0 && yField >= 0) && !(sourceGrid && targetGrid)
        && !expression->MarkUsedCells(wanted.data(), cells);
    std::vector<uint8_t> changed(size_t(cells), 0);
    if (lean) {
        wanted[size_t(field)] = 1;
        MarkOwnCells(wanted.data(), cells);
        if (ownerField >= 0 && ownerField < cells)
            wanted[size_t(ownerField)] = 1;
        // UpdateCells raises the fields' largest values from the Int cells.
        for (int f = 0; f < cells && f < fields.GetCount(); ++f) {
            if (fields[f]->Type == ValueInt)
                wanted[size_t(f)] = 1;
        }
    }
    String before;
    std::vector<int> rowRefused;
    int count = 0;
    for (int i = 0; i < slots.GetCount(); ++i) {
        if (selectedOnly && (!slots[i].blob || !(slots[i].flags & RecordSelected)))
            continue;
        if (lean ? !GetCells(i, work, wanted.data()) : !GetRecord(i, work, false, nullptr))
            continue;
        if (ownerField >= 0 && ownerField < work.GetCount()
            && IsOwnedByOther(work.values[ownerField].GetText(), user, hasUser))
            continue;
        expression->geometry = &work.geometry;
        // A row whose own values make the expression fail is skipped.
        if (!expression->Run(work.values))
            continue;
        const StoredResult stored = StoreCalculated(work.values[field], expression->GetResult(), before);
        if (stored == StoredResult::Refused && refused)
            ++*refused;
        if (stored != StoredResult::Changed)
            continue;
        if (lean) {
            changed[size_t(field)] = 1;
            const bool written = UpdateCells(i, work, changed.data(), WriteUser);
            changed[size_t(field)] = 0;
            if (actionField >= 0 && actionField < cells)
                changed[size_t(actionField)] = 0;
            if (written)
                ++count;
            continue;
        }
        rowRefused.clear();
        if (hasDependents)
            RecalculateDependents(work, field, false, dependentsRefused ? &rowRefused : nullptr);
        if (!UpdateRecord(i, work, WriteUser, false))
            continue;
        ++count;
        // Only a row written tells of its dependents.
        for (const int d : rowRefused) {
            if (d >= 0 && size_t(d) < dependentsRefused->size())
                ++(*dependentsRefused)[size_t(d)];
        }
    }
    return count;
}
