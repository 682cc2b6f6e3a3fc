#include "features/CellRead.h"
#include "features/Expression.h"
#include "features/FieldCalculation.h"
#include "features/GeometryTransform.h"
#include "features/GnssStat.h"
#include "features/Table.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"
#include "foundation/OrderedRuns.h"
#include "platform/SystemInfo.h"
#include "settings/Units.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

String& SurveyGuid()
{
    static String value;
    return value;
}

double GetUnitFactor(int code)
{
    const UnitDef* unit = FindUnit(code);
    if (!unit)
        return 1.0;
    const double factor = unit->factor;
    return factor > 0 && std::isfinite(factor) ? factor : 1.0;
}

void IncrementTrailingNumber(String& text)
{
    const int length = text.GetLength();
    if (length == 0 || length > 62)
        return;
    const char* t = text.GetText();
    int start = length;
    while (start > 0 && t[start - 1] >= '0' && t[start - 1] <= '9')
        --start;
    // 18 digits always fit 64 bits with room for the increase.
    if (length - start > 18)
        return;
    int64_t n = 0;
    if (start == length) {
        n = 1;
    } else {
        for (int k = start; k < length; ++k)
            n = n * 10 + (t[k] - '0');
        text.Truncate(start);
    }
    text.AppendInt64(n + 1);
}

namespace {

enum ResultKind { ResultNone, ResultNumber, ResultTime, ResultText };

struct Result {
    ResultKind kind = ResultNone;
    double number = 0;
    String text;

    void SetNumber(double v, ResultKind k = ResultNumber)
    {
        kind = k;
        number = v;
    }
    void SetText(const char* t)
    {
        kind = ResultText;
        text.Set(t);
    }
};

// What one call measures once for all fields.
struct CalculationInputs {
    Record* record;
    // The table's last row, read at the first rule that copies from it.
    Table* table;
    Record* lastRow;
    bool lastRead;
    const Field* field;
    int index;
    int mode;
    const GnssStat* stat;
    const CalculationUnits* units;
    bool geographic;
    Point label;
    Grid* grid;
    bool lonLatDone;
    Point lonLat;
};

double Azimuth(const Geometry& g)
{
    if (g.type != GeometryLine || g.parts.GetCount() < 1 || g.parts[0].GetCount() < 2)
        return 0.0;
    const GeometryPart& part = g.parts[0];
    const Point& a = part[0];
    const Point& b = part[part.GetCount() - 1];
    double degrees = std::atan2(b.x - a.x, b.y - a.y) * 57.29577951308232;
    return degrees < 0 ? degrees + 360.0 : degrees;
}

unsigned char FoldAscii(char c)
{
    const unsigned char b = static_cast<unsigned char>(c);
    return b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 0x20) : b;
}

// Every name starts with two ASCII characters, so a rule whose first two
// bytes fold to others cannot match it (past an ASCII byte the comparison
// folds ASCII letters only).
bool Is(const char* rule, const char* name)
{
    return FoldAscii(rule[0]) == static_cast<unsigned char>(name[0]) && FoldAscii(rule[1]) == FoldAscii(name[1])
        && CompareText(rule, name, false) == 0;
}

// The label point in longitude and latitude, worked out at the first rule
// that asks for it.
const Point& LonLat(CalculationInputs& in)
{
    if (!in.lonLatDone) {
        in.lonLatDone = true;
        in.lonLat = in.label;
        if (!in.geographic)
            TransformPoint(in.grid, nullptr, in.lonLat);
    }
    return in.lonLat;
}

const Record& LastRow(CalculationInputs& in)
{
    if (!in.lastRead) {
        in.lastRead = true;
        Table& table = *in.table;
        if (table.Populate(*in.lastRow) && table.GetRecordCount() > 0)
            table.GetRecord(table.GetRecordCount() - 1, *in.lastRow, true, nullptr);
    }
    return *in.lastRow;
}

// The rules known by name, in the order they are tried.
enum NamedRule {
    RuleUnnamed,
    RuleNull,
    RuleZero,
    RuleCopy,
    RuleInc,
    RuleNow,
    RuleEast,
    RuleNorth,
    RuleElev,
    RuleArea,
    RuleLength,
    RulePerim,
    RuleSlopeDegree,
    RuleSlopePercent,
    RuleAzimuth,
    RuleLon,
    RuleLat,
    RuleHeight,
    RuleHeading,
    RuleSpeed,
    RulePDOP,
    RuleSats,
    RuleHRMS,
    RuleVRMS,
    RuleGNSStime,
    RuleSurveyStartTime,
    RuleAutonomousRatio,
    RuleDifferentialRatio,
    RuleRTKfloatRatio,
    RuleRTKfixedRatio,
    RuleGUID,
    RuleSerial,
    RuleUsername,
    RuleTrueFalse,
};

// The name held in place, so the scan over first letters reads one array.
struct RuleName {
    char name[20];
    NamedRule rule;
};

constexpr RuleName kRuleNames[] = {
    {"Null", RuleNull},
    {"Zero", RuleZero},
    {"Copy", RuleCopy},
    {"Inc", RuleInc},
    {"Now", RuleNow},
    {"East", RuleEast},
    {"North", RuleNorth},
    {"Elev", RuleElev},
    {"Area", RuleArea},
    {"Length", RuleLength},
    {"Perim", RulePerim},
    {"SlopeDegree", RuleSlopeDegree},
    {"SlopePercent", RuleSlopePercent},
    {"Azimuth", RuleAzimuth},
    {"Lon", RuleLon},
    {"Lat", RuleLat},
    {"Height", RuleHeight},
    {"Heading", RuleHeading},
    {"Speed", RuleSpeed},
    {"PDOP", RulePDOP},
    {"Sats", RuleSats},
    {"HRMS", RuleHRMS},
    {"VRMS", RuleVRMS},
    {"GNSStime", RuleGNSStime},
    {"SurveyStartTime", RuleSurveyStartTime},
    {"AutonomousRatio", RuleAutonomousRatio},
    {"DifferentialRatio", RuleDifferentialRatio},
    {"RTKfloatRatio", RuleRTKfloatRatio},
    {"RTKfixedRatio", RuleRTKfixedRatio},
    {"GUID", RuleGUID},
    {"Serial", RuleSerial},
    {"Username", RuleUsername},
    {"TrueFalse", RuleTrueFalse},
};

// The rule a name stands for, RuleUnnamed for an expression. Only names with
// the same first letter are compared in full; a name written as listed
// matches without folding.
// Each first letter's names in the list's order: a record's rules are
// looked up for every field of every logged position.
struct RuleIndex {
    static constexpr int kMost = 8;
    uint8_t count[256] = {};
    uint8_t at[256][kMost] = {};
    bool whole = true; // every name found a place

    constexpr RuleIndex()
    {
        for (size_t i = 0; i < std::size(kRuleNames); ++i) {
            const unsigned char first = static_cast<unsigned char>(kRuleNames[i].name[0]);
            if (count[first] < kMost)
                at[first][count[first]++] = uint8_t(i);
            else
                whole = false;
        }
    }
};

constexpr RuleIndex kRuleIndex;
static_assert(kRuleIndex.whole, "more names share a first letter than the index holds");

NamedRule FindRule(const char* rule)
{
    const RuleIndex& index = kRuleIndex;
    const unsigned char first = FoldAscii(rule[0]);
    for (int k = 0; k < index.count[first]; ++k) {
        const RuleName& r = kRuleNames[index.at[first][k]];
        if (std::strcmp(rule, r.name) == 0 || Is(rule, r.name))
            return r.rule;
    }
    return RuleUnnamed;
}

// The named functions; false when the rule names none.
bool CalculateNamed(NamedRule rule, CalculationInputs& in, Result& out)
{
    const Field& field = *in.field;
    const bool numeric = field.Type < ValueString;
    const Geometry& g = in.record->geometry;
    const GnssStat& stat = *in.stat;
    if (rule == RuleNull) {
        if (in.mode == 1)
            out.SetNumber(NoRealValue);
    } else if (rule == RuleZero) {
        if (in.mode == 1)
            out.SetNumber(0);
    } else if (rule == RuleCopy) {
        if (in.mode == 1) {
            if (numeric)
                out.SetNumber(ReadCellNumber(LastRow(in), in.index));
            else
                out.SetText(ReadCellText(LastRow(in), in.index));
        }
    } else if (rule == RuleInc) {
        if (in.mode == 1 || in.mode == 4) {
            if (numeric) {
                out.SetNumber(field.Type == ValueInt ? double(field.largestValue) + 1 : 1);
            } else {
                out.SetText(ReadCellText(LastRow(in), in.index));
                IncrementTrailingNumber(out.text);
            }
        }
    } else if (rule == RuleNow) {
        out.SetNumber(GetNowTime(), ResultTime);
    } else if (rule == RuleEast) {
        out.SetNumber(in.label.x);
    } else if (rule == RuleNorth) {
        out.SetNumber(in.label.y);
    } else if (rule == RuleElev) {
        out.SetNumber(in.label.z);
    } else if (rule == RuleArea) {
        out.SetNumber(g.GetArea(in.geographic) / GetUnitFactor(in.units->area));
    } else if (rule == RuleLength) {
        out.SetNumber(g.GetLength(in.geographic) / GetUnitFactor(in.units->length));
    } else if (rule == RulePerim) {
        out.SetNumber(g.GetPerimeter(in.geographic) / GetUnitFactor(in.units->length));
    } else if (rule == RuleSlopeDegree) {
        out.SetNumber(g.GetSlope(in.geographic, true));
    } else if (rule == RuleSlopePercent) {
        out.SetNumber(g.GetSlope(in.geographic, false));
    } else if (rule == RuleAzimuth) {
        out.SetNumber(Azimuth(g));
    } else if (rule == RuleLon) {
        out.SetNumber(LonLat(in).x);
    } else if (rule == RuleLat) {
        out.SetNumber(LonLat(in).y);
    } else if (rule == RuleHeight) {
        out.SetNumber(stat.GetHeightAvg());
    } else if (rule == RuleHeading) {
        out.SetNumber(stat.course);
    } else if (rule == RuleSpeed) {
        out.SetNumber(stat.GetSpeedAvg() * GetUnitFactor(in.units->speed));
    } else if (rule == RulePDOP) {
        out.SetNumber(stat.GetPdopMax());
    } else if (rule == RuleSats) {
        out.SetNumber(std::trunc(stat.GetSatUsedMin()));
    } else if (rule == RuleHRMS) {
        out.SetNumber(stat.GetHrmsAvg());
    } else if (rule == RuleVRMS) {
        out.SetNumber(stat.GetVrmsAvg());
    } else if (rule == RuleGNSStime) {
        out.SetNumber(stat.gnssTime, ResultTime);
    } else if (rule == RuleSurveyStartTime) {
        out.SetNumber(stat.surveyStartTime != 0 ? stat.surveyStartTime : GetNowTime(), ResultTime);
    } else if (rule == RuleAutonomousRatio) {
        out.SetNumber(stat.GetAutRatio());
    } else if (rule == RuleDifferentialRatio) {
        out.SetNumber(stat.GetDiffRatio());
    } else if (rule == RuleRTKfloatRatio) {
        out.SetNumber(stat.GetRtkFloatRatio());
    } else if (rule == RuleRTKfixedRatio) {
        out.SetNumber(stat.GetRtkFixRatio());
    } else if (rule == RuleGUID) {
        if (SurveyGuid().IsEmpty()) {
            String guid;
            NewGuid(guid);
            out.SetText(guid.GetText());
        } else {
            out.SetText(SurveyGuid().GetText());
        }
    } else if (rule == RuleSerial) {
        out.SetText(DeviceIdentity().GetText());
    } else if (rule == RuleUsername) {
        const String user = GetCore().GetCloudUser();
        out.SetText(user.GetText());
    } else if (rule == RuleTrueFalse) {
        // The field editor's true-or-false field starts false; a text field
        // keeps the rule's own text, as for any text no expression reads.
        if (numeric)
            out.SetNumber(0);
        else
            out.SetText((in.mode == 2 ? field.Calculate : field.Default).GetText());
    } else {
        return false;
    }
    return true;
}

// False for a number an integer-kind cell would clip to its 32 bits (or
// read as 0, for one that is no number): the clipped value can still fit the
// field's width and pass for the result.
bool IntegerCellTakes(int fieldType, double v)
{
    if (KindOfType(fieldType) != ValueKind::Integer)
        return true;
    const double whole = std::trunc(v);
    return std::isfinite(v) && whole >= double(INT32_MIN) && whole <= double(INT32_MAX);
}

// Stores a text result into a field of a number kind (every type below the
// texts: bool, enumeration by value, colour, range, date, time and the
// others, not Int and Real alone); false when the text is no value of the
// field. A number text is read as the cell reads it; a date or time field
// reads the text as the field calculator does (ReadCalculatedTime); an
// empty text empties the cell. None may pass for a 0.
bool StoreNumberText(const String& result, int fieldType, Property& cell)
{
    const char* t = result.IsAbsent() ? nullptr : result.GetText();
    while (t && *t == ' ')
        ++t;
    if (!t || !*t) {
        SetCellNull(cell);
        return true;
    }
    if (fieldType == ValueDate || fieldType == ValueTime) {
        double time = 0;
        if (!ReadCalculatedTime(t, time))
            return false;
        cell.SetReal(time);
        return true;
    }
    if (CheckNumberTextFit(t, ValueReal, 0, 18) == NumberMisfit::NotNumber || !IntegerCellTakes(fieldType, TextToReal(t)))
        return false;
    cell.SetText(result.GetText());
    return true;
}

// False when the field cannot take the result (StoreNumberText).
bool Store(const Result& result, int fieldType, Property& cell)
{
    if (result.kind == ResultText && fieldType < ValueString)
        return StoreNumberText(result.text, fieldType, cell);
    if (result.kind == ResultText && !result.text.IsEmpty()) {
        cell.SetText(result.text.GetText());
        return true;
    }
    const double v = result.kind == ResultText ? 0.0 : result.number;
    if (fieldType < ValueString) {
        if (!IntegerCellTakes(fieldType, v))
            return false;
        cell.SetReal(v);
        return true;
    }
    if (result.kind != ResultTime || v == 0)
        return true;
    if (v == NoTime) {
        cell.SetText("");
        return true;
    }
    String formatted;
    FormatDateTime(v, formatted, 3, DateOrder(), DateSeparator());
    cell.SetText(formatted.GetText());
    return true;
}

constexpr char kScopePrefix[] = "Table::RecordCalculate-";
constexpr size_t kScopePrefixLength = sizeof kScopePrefix - 1;

// The scope names of the rules calculated last on this thread, by field
// position, so a name is built and its rule looked up once per field rule
// rather than per record. Only the outermost calculation on a thread uses
// them: a nested one must not rewrite a name an open scope still points at.
struct ScopeEntry {
    String name;
    NamedRule rule = RuleUnnamed;
};
thread_local std::vector<ScopeEntry> t_scopeNames;
thread_local int t_calculateDepth = 0;

struct CalculateDepth {
    CalculateDepth() { ++t_calculateDepth; }
    ~CalculateDepth() { --t_calculateDepth; }
    CalculateDepth(const CalculateDepth&) = delete;
    CalculateDepth& operator=(const CalculateDepth&) = delete;
};

void BuildScopeName(String& name, const char* rule)
{
    name.Set(kScopePrefix);
    name.Append(rule);
}

// The scope name for rule at field position i, and the named rule it is;
// local is used when the cache cannot be.
const char* ScopeName(int i, const char* rule, String& local, NamedRule& named)
{
    if (t_calculateDepth != 1) {
        BuildScopeName(local, rule);
        named = FindRule(rule);
        return local.GetText();
    }
    if (size_t(i) >= t_scopeNames.size())
        t_scopeNames.resize(size_t(i) + 1);
    ScopeEntry& entry = t_scopeNames[size_t(i)];
    const char* text = entry.name.GetText();
    if (!text || size_t(entry.name.GetLength()) < kScopePrefixLength
        || std::strcmp(text + kScopePrefixLength, rule) != 0) {
        BuildScopeName(entry.name, rule);
        entry.rule = FindRule(rule);
        text = entry.name.GetText();
    }
    named = entry.rule;
    return text;
}

bool TextChanged(const char* before, const char* after)
{
    if (!before || !after)
        return (before == nullptr) != (after == nullptr);
    return CompareText(before, after, false) != 0;
}

} // namespace

bool Table::RecordCalculate(Record& record, int mode, const GnssStat& stat, const CalculationUnits& units,
    Grid* grid, int field, std::vector<int>* refused)
{
    CallTrace trace("Table::RecordCalculate");
    CalculateDepth depth;
    if (mode != 1 && mode != 2 && mode != 4)
        return true;
    const int fieldCount = fields.GetCount();

    CalculationInputs in;
    record.geometry.UpdateLabelPoint();
    in.label = record.geometry.labelPoint;
    in.geographic = IsGeographic(grid);
    in.grid = grid;
    in.lonLatDone = false;

    Record last;
    in.record = &record;
    in.table = this;
    in.lastRow = &last;
    in.lastRead = false;
    in.mode = mode;
    in.stat = &stat;
    in.units = &units;

    // A field depends on another only through a Calculate rule naming it in
    // brackets; without any, what changed need not be known.
    bool anyDependent = false;
    for (const Field* f : fields) {
        const char* calculate = f->Calculate.GetText();
        anyDependent = anyDependent || (calculate && std::strchr(calculate, '['));
    }
    Array<uint8_t> changed;
    if (anyDependent) {
        if (!changed.SetCount(fieldCount))
            return true;
        for (uint8_t& flag : changed)
            flag = 0;
    }

    const int first = field >= 0 ? field : 0;
    const int end = field >= 0 ? (field < fieldCount ? field + 1 : field) : fieldCount;
    String scopeName;
    String before;
    Value kept; // a cell as it was, for a result its field cannot keep
    Result result;
    std::unique_ptr<Expression> expression; // made when a rule needs it
    for (int i = first; i < end; ++i) {
        const Field& f = *fields[i];
        const String& rule = mode == 2 ? f.Calculate : f.Default;
        if (rule.IsEmpty() || i >= record.GetCount())
            continue;
        NamedRule named = RuleUnnamed;
        CallTrace fieldTrace(ScopeName(i, rule.GetText(), scopeName, named));
        Property& cell = record.values[i];
        bool hadText = false;
        if (anyDependent) {
            const char* beforeText = cell.GetText();
            hadText = beforeText != nullptr;
            before.Set(beforeText);
        }

        in.field = &f;
        in.index = i;
        result.kind = ResultNone;
        if (!CalculateNamed(named, in, result)) {
            if (!expression)
                expression.reset(new (std::nothrow) Expression);
            if (expression)
                expression->geometry = &record.geometry;
            if (expression && expression->Evaluate(rule.GetText(), record.values)) {
                const Value& value = expression->GetResult();
                if (value.type < ValueString)
                    result.SetNumber(value.GetReal());
                else
                    result.SetText(value.GetText());
            } else {
                result.SetText(rule.GetText());
            }
        }
        if (result.kind == ResultNone)
            continue; // not applied in this mode
        kept = static_cast<const Value&>(cell);
        if (!Store(result, f.Type, cell) || !CalculatedCellFits(cell)) {
            static_cast<Value&>(cell) = kept;
            if (refused && std::find(refused->begin(), refused->end(), i) == refused->end())
                refused->push_back(i);
        }
        if (anyDependent && TextChanged(hadText ? before.GetText() : nullptr, cell.GetText()))
            changed[i] = 1;
    }

    for (int i = 0; i < changed.GetCount(); ++i) {
        if (changed[i])
            RecalculateDependents(record, i, false, refused);
    }
    return true;
}

namespace {

// How many rows ahead the measuring pass fetches.
constexpr int kMeasureLookahead = 8;

// The rules of one calculation pass when each either measures the
// geometry or does nothing in the pass's mode: the measure of each field
// (RuleUnnamed for none), false when some rule needs the whole row.
bool PlanMeasures(const Array<Field*>& fields, int mode, int first, int end, std::vector<NamedRule>& measures)
{
    measures.assign(size_t(fields.GetCount()), RuleUnnamed);
    if (mode != 2)
        return false;
    for (const Field* f : fields) {
        const char* calculate = f->Calculate.GetText();
        if (calculate && std::strchr(calculate, '['))
            return false; // dependents are recalculated from the whole row
    }
    for (int i = first; i < end; ++i) {
        const String& rule = fields[i]->Calculate;
        if (rule.IsEmpty())
            continue;
        const NamedRule named = FindRule(rule.GetText());
        switch (named) {
        case RuleArea:
        case RuleLength:
        case RulePerim:
            // A text field takes no number from them (Store).
            if (fields[i]->Type < ValueString)
                measures[size_t(i)] = named;
            break;
        case RuleNull:
        case RuleZero:
        case RuleCopy:
        case RuleInc:
            break; // not applied in mode 2
        default:
            return false;
        }
    }
    return true;
}

// A row's measures, as the measuring pass leaves them to the writing one.
struct RowMeasures {
    double length = 0.0, perimeter = 0.0, area = 0.0;
    bool read = false;
};

// Rows [begin, end) measured from their stored points: planar rows two at a
// time, the sums of one ring beside those of the other
// (Record::MeasureGeometryPair); a lone or geographic row by itself.
// Reads the slots only, so a thread may measure rows that the table's own
// thread does not write meanwhile.
void MeasureRows(const Table& table, int begin, int end, bool geographic, GeometryPart (&parts)[2], RowMeasures* out)
{
    const Array<RecordSlot>& slots = table.slots;
    const int precision = table.precision;
    for (int i = begin; i < end;) {
        // The blobs are read whole, and lie scattered once rewritten.
        table.FetchRow(i + kMeasureLookahead);
        RowMeasures& a = out[i - begin];
        const RecordSlot& slotA = slots[i];
        if (!geographic && i + 1 < end) {
            table.FetchRow(i + kMeasureLookahead + 1);
            RowMeasures& b = out[i + 1 - begin];
            const RecordSlot& slotB = slots[i + 1];
            double taken[6];
            bool read[2];
            Record::MeasureGeometryPair(
                slotA.blob, slotA.blobLength, slotB.blob, slotB.blobLength, precision, parts[0], parts[1], taken, read);
            a = RowMeasures { taken[0], taken[1], taken[2], read[0] };
            b = RowMeasures { taken[3], taken[4], taken[5], read[1] };
            i += 2;
            continue;
        }
        a.read = Record::MeasureGeometry(
            slotA.blob, slotA.blobLength, precision, geographic, parts[0], a.length, a.perimeter, a.area);
        ++i;
    }
}

} // namespace

bool Table::CalculateRows(int mode, const GnssStat& stat, const CalculationUnits& units, Grid* grid, int field,
    int& stored)
{
    CallTrace trace("Table::CalculateRows");
    stored = 0;
    Record record;
    if (!Populate(record))
        return false;
    const int fieldCount = fields.GetCount();
    const int first = field >= 0 ? field : 0;
    const int end = field >= 0 ? (field < fieldCount ? field + 1 : field) : fieldCount;
    std::vector<NamedRule> measures;
    const bool coordinateFields = xField >= 0 && yField >= 0 && xField < fieldCount && yField < fieldCount;
    if (coordinateFields || (sourceGrid && targetGrid) || !PlanMeasures(fields, mode, first, end, measures)) {
        for (int i = 0; i < GetRecordCount(); ++i) {
            if (!GetRecord(i, record, false, nullptr))
                continue;
            if (!RecordCalculate(record, mode, stat, units, grid, field) || !UpdateRecord(i, record, WriteUser, true))
                return false;
            ++stored;
        }
        return true;
    }

    // Only the measured cells change: the row's cells are not read but for
    // those UpdateCells needs, nor its geometry built.
    std::vector<uint8_t> wanted(size_t(fieldCount) + 1, 0);
    MarkOwnCells(wanted.data(), fieldCount);
    for (int i = 0; i < fieldCount; ++i) {
        if (fields[i]->Type == ValueInt)
            wanted[size_t(i)] = 1;
    }
    bool anyMeasure = false;
    for (NamedRule m : measures)
        anyMeasure = anyMeasure || m != RuleUnnamed;
    const bool geographic = IsGeographic(grid);
    const double areaFactor = GetUnitFactor(units.area);
    const double lengthFactor = GetUnitFactor(units.length);
    std::vector<uint8_t> changed(size_t(fieldCount) + 1, 0);
    std::vector<int> measured;
    for (int k = first; k < end; ++k) {
        if (measures[size_t(k)] != RuleUnnamed)
            measured.push_back(k);
    }
    // The rows measured in runs ahead of the writing, which stays on this
    // thread in row order: the measuring is most of a pass and reads only
    // the slots of runs not yet written.
    const int count = GetRecordCount();
    const int runRows = std::max(1, measureRunRows);
    constexpr int kSlots = 4;
    std::vector<RowMeasures> slotRows[kSlots];
    for (std::vector<RowMeasures>& rows : slotRows)
        rows.resize(static_cast<size_t>(runRows), RowMeasures { 0.0, 0.0, 0.0, !anyMeasure });
    // Each thread's scratch on cache lines of its own: both write them per row.
    struct alignas(64) Scratch {
        GeometryPart parts[2];
    } own, helper;
    auto runEnd = [&](int r) { return int(std::min<int64_t>(count, int64_t(r + 1) * runRows)); };
    const int runCount = count / runRows + (count % runRows != 0 ? 1 : 0);
    OrderedRuns runs(runCount, kSlots, [&](int r, int slot, bool onHelper) {
        if (anyMeasure)
            MeasureRows(*this, r * runRows, runEnd(r), geographic, onHelper ? helper.parts : own.parts,
                slotRows[slot].data());
    });
    if (anyMeasure && count >= twoThreadMeasureRows && runs.RunCount() > 1 && Platform::UsableProcessorCount() >= 2)
        runs.StartHelper();
    Result result;
    for (int r = 0; r < runs.RunCount(); ++r) {
        const RowMeasures* taken = slotRows[runs.Take(r)].data();
        for (int i = r * runRows; i < runEnd(r); ++i) {
            FetchRow(i + kMeasureLookahead);
            const RowMeasures& m = taken[i - r * runRows];
            if (!GetCells(i, record, wanted.data()) || !m.read)
                continue; // GetRecord refuses it too
            for (const int k : measured) {
                const NamedRule rule = measures[size_t(k)];
                if (rule == RuleArea)
                    result.SetNumber(m.area / areaFactor);
                else if (rule == RuleLength)
                    result.SetNumber(m.length / lengthFactor);
                else
                    result.SetNumber(m.perimeter / lengthFactor);
                Store(result, fields[k]->Type, record.values[k]);
                changed[size_t(k)] = 1;
            }
            const bool written = UpdateCells(i, record, changed.data(), WriteUser);
            // Back to none changed: the measured cells and the action cell
            // UpdateCells may have marked.
            for (const int k : measured)
                changed[size_t(k)] = 0;
            if (actionField >= 0 && actionField < fieldCount)
                changed[size_t(actionField)] = 0;
            if (!written)
                return false;
            ++stored;
        }
        runs.Done(r);
    }
    return true;
}
