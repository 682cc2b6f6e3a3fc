#include "layers/LayerVector.h"

#include "foundation/CallTrace.h"
#include "foundation/DateTime.h"
#include "gfx/symbols/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

enum ClassStyle {
    StyleSingle = 1,
    StyleUnique = 2,
    StyleEqual = 3,
    StyleInterval = 4,
    StyleDeviation = 5,
    StyleQuantile = 6,
    StyleModulo = 7,
};

constexpr int kMaxClasses = 256;
constexpr int kSingleColours = 32;
constexpr uint32_t kOtherColour = 0xFFC0C0C0u;

void AppendNumber(String& out, double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", 12, v);
    out.Append(buffer);
}

// The label of a date or time value; empty for the null value.
void AppendDate(String& out, double v, int fieldType)
{
    if (v == NoRealValue || !std::isfinite(v))
        return;
    String text;
    if (text.SetDateTime(v, fieldType == ValueDate ? 2 : 3, DateOrder(), DateSeparator()))
        out.Append(text.GetText());
}

// Palette colours hold red in the third byte, class colours in the lowest.
int SwapRedBlue(uint32_t c)
{
    return static_cast<int>((c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu));
}

// Numbers compared exactly, so 0 and -0 are one value; NaN is one value too.
uint64_t NumberKey(double v)
{
    if (v == 0)
        v = 0;
    if (std::isnan(v))
        v = std::numeric_limits<double>::quiet_NaN();
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Ascending with NaN last, so sorting never meets an inconsistent order.
// An object rather than a function, so the sort inlines it.
struct LessReal {
    bool operator()(double a, double b) const
    {
        if (std::isnan(a))
            return false;
        if (std::isnan(b))
            return true;
        return a < b;
    }
};

// The numbers met so far, for Unique: at most kMaxClasses of them, so a small
// open-addressed table keyed by NumberKey holds them without allocating.
class NumberSet {
public:
    // True when the key was not there yet.
    bool Insert(uint64_t key)
    {
        uint64_t h = key * 0x9E3779B97F4A7C15ull;
        size_t slot = size_t(h >> (64 - kBits));
        while (m_used[slot]) {
            if (m_keys[slot] == key)
                return false;
            slot = (slot + 1) & (kSize - 1);
        }
        m_used[slot] = 1;
        m_keys[slot] = key;
        return true;
    }

private:
    static constexpr int kBits = 10; // four times kMaxClasses
    static constexpr size_t kSize = size_t(1) << kBits;
    uint64_t m_keys[kSize];
    uint8_t m_used[kSize] = {};
};

// The bits of a number as an unsigned key in the numbers' order (NaN aside;
// -0 just below 0).
uint64_t OrderKey(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
}

// Writes into v[r], for each r in ranks (ascending), the value a full sort
// would put there; the other positions are left in any order. Values that
// compare equal must be the same bits. A count of the keys' top 16 bits
// finds each rank's bucket, and only those buckets' values are sorted.
void SelectRanks(std::vector<double>& v, const std::vector<size_t>& ranks)
{
    constexpr int kBuckets = 1 << 16;
    std::vector<uint32_t> counts(kBuckets, 0);
    for (double x : v)
        ++counts[OrderKey(x) >> 48];
    std::vector<uint32_t> starts(kBuckets + 1, 0);
    for (int k = 0; k < kBuckets; ++k)
        starts[size_t(k) + 1] = starts[size_t(k)] + counts[size_t(k)];
    // The bucket of each rank, and a list for each such bucket.
    std::vector<int32_t> listOf(kBuckets, -1);
    std::vector<int> rankBucket;
    std::vector<std::vector<double>> lists;
    for (size_t r : ranks) {
        const int bucket = int(std::upper_bound(starts.begin(), starts.end(), uint32_t(r)) - starts.begin()) - 1;
        rankBucket.push_back(bucket);
        if (listOf[size_t(bucket)] < 0) {
            listOf[size_t(bucket)] = int32_t(lists.size());
            lists.emplace_back();
            lists.back().reserve(counts[size_t(bucket)]);
        }
    }
    for (double x : v) {
        const int32_t list = listOf[OrderKey(x) >> 48];
        if (list >= 0)
            lists[size_t(list)].push_back(x);
    }
    for (std::vector<double>& list : lists)
        std::sort(list.begin(), list.end());
    for (size_t k = 0; k < ranks.size(); ++k) {
        const size_t bucket = size_t(rankBucket[k]);
        v[ranks[k]] = lists[size_t(listOf[bucket])][ranks[k] - starts[bucket]];
    }
}

// Value::GetReal of a number cell, inline for the loop over every row.
inline double NumberOf(const Value& cell)
{
    return cell.GetKind() == ValueKind::Integer ? double(cell.integer) : cell.real;
}

std::string FoldText(const char* text)
{
    std::string folded;
    for (const char* p = text; *p; ++p)
        folded.push_back(static_cast<char>(Utf8UpperAt(text, p)));
    return folded;
}

// What the styles gather over the records.
struct ClassValues {
    int n = 0;
    double minimum = 0;
    double maximum = 0;
    double sum = 0;
    double sumSquares = 0;
    std::vector<double> all; // Quantile
    std::vector<double> distinct; // Unique, numbers
    std::vector<std::string> distinctTexts; // Unique, texts as met
};

} // namespace

LayerClass* LayerVector::AddClass()
{
    auto* added = new LayerClass;
    if (!classes.Add(added)) {
        delete added;
        return nullptr;
    }
    return added;
}

LayerClass* LayerVector::AddClass(
    uint32_t colour, double lower, double upper, const char* text, int fieldType)
{
    LayerClass* c = AddClass();
    if (!c)
        return nullptr;
    const bool dated = fieldType == ValueDate || fieldType == ValueTime;
    String label;
    if (text && *text) {
        c->Value.SetText(text);
        label.Set(text);
    } else if (lower != upper || std::isnan(lower) || std::isnan(upper)) {
        String value;
        AppendNumber(value, lower);
        value.Append(" - ");
        AppendNumber(value, upper);
        c->Value.SetText(value.GetText());
        c->lowerValue = lower;
        c->upperValue = upper;
        if (dated) {
            AppendDate(label, lower, fieldType);
            label.Append(" - ");
            AppendDate(label, upper, fieldType);
        }
        if (!dated || label.IsEmpty())
            label.Set(value.GetText());
    } else {
        if (c->Value.GetKind() == ValueKind::Text) {
            String value;
            AppendNumber(value, lower);
            c->Value.SetText(value.GetText());
        } else {
            c->Value.SetReal(lower);
        }
        c->lowerValue = lower;
        c->upperValue = lower;
        if (dated)
            AppendDate(label, lower, fieldType);
        if (!dated || label.IsEmpty()) {
            const char* shown = c->Value.GetText();
            label.Set(shown ? shown : "");
        }
    }
    c->Label.SetText(label.GetText());

    const int value = SwapRedBlue(colour);
    switch (geomType) {
    case 1:
        c->SymbolColor.SetInt(value);
        c->Symbol.SetInt(1006);
        break;
    case 2:
        c->LineColor.SetInt(value);
        break;
    case 3:
        c->FillColor.SetInt(value);
        break;
    case kLayerGeomMulti:
        c->FillColor.SetInt(value);
        c->LineColor.SetInt(value);
        c->SymbolColor.SetInt(value);
        c->Symbol.SetInt(1006);
        break;
    default:
        break;
    }
    return c;
}

bool LayerVector::Classify()
{
    CallTrace trace("LayerVector::Classify");
    Record record;
    if (!table.Populate(record))
        return false;
    const int field = ClassField.GetInt() - 2;
    if (field < -1 || field >= table.GetFieldCount())
        return false;
    const int style = Style.GetInt();
    const int count = std::clamp(TruncateToInt(ClassNum.GetReal()), 2, kMaxClasses);
    DeleteClasses();

    uint32_t colours[kMaxClasses];
    const int palette = Palette.GetInt();
    if (field < 0 || style == StyleSingle) {
        if (!Palette::GetColors(palette, kSingleColours, colours, true))
            return false;
        AddClass(colours[0], 0, 0, nullptr, 0);
        return true;
    }

    const int fieldType = table.fields[field]->Type;
    const bool textField = fieldType >= ValueString;
    ClassValues values;
    auto seenNumbers = std::make_unique<NumberSet>();
    std::unordered_set<std::string> seenTexts;
    const int records = table.GetRecordCount();
    // Only the classified cell (and the cell that marks deleted rows) is
    // read from each row; the geometry is passed over.
    const int cells = record.GetCount();
    std::vector<uint8_t> wanted(size_t(cells) + 1, 0);
    if (field < cells)
        wanted[size_t(field)] = 1;
    table.MarkOwnCells(wanted.data(), cells);
    if (style == StyleQuantile)
        values.all.reserve(size_t(records));
    // Quantile selects the bounds instead of sorting everything; that gives
    // the sort's answer only while values that compare equal are the same
    // bits, so a NaN or zeros of both signs ask for the full sort.
    bool hasNaN = false;
    bool hasPositiveZero = false;
    bool hasNegativeZero = false;
    // A number field's cell, read in place in the loop below (a text
    // field's number is read from its text).
    const Value* numberCell = !textField && field < cells ? &record.values[field] : nullptr;
    for (int index = 0; index < records; ++index) {
        if (!table.GetCells(index, record, wanted.data()))
            continue;
        if (style == StyleUnique) {
            if (static_cast<int>(values.distinct.size() + values.distinctTexts.size()) >= kMaxClasses)
                break;
            if (textField) {
                const char* text = field < record.GetCount() ? record.GetText(field) : nullptr;
                if (!text)
                    text = "";
                if (seenTexts.insert(FoldText(text)).second)
                    values.distinctTexts.emplace_back(text);
            } else {
                const double v = numberCell ? NumberOf(*numberCell) : record.GetReal(field);
                if (seenNumbers->Insert(NumberKey(v)))
                    values.distinct.push_back(v);
            }
            continue;
        }
        const double v = numberCell ? NumberOf(*numberCell) : record.GetReal(field);
        if (style == StyleQuantile) {
            values.all.push_back(v);
            if (v == 0) {
                if (std::signbit(v))
                    hasNegativeZero = true;
                else
                    hasPositiveZero = true;
            } else if (std::isnan(v)) {
                hasNaN = true;
            }
            continue;
        }
        if (values.n == 0 || v < values.minimum)
            values.minimum = v;
        if (values.n == 0 || v > values.maximum)
            values.maximum = v;
        values.sum += v;
        values.sumSquares += v * v;
        ++values.n;
    }

    switch (style) {
    case StyleUnique: {
        const int distinct
            = static_cast<int>(textField ? values.distinctTexts.size() : values.distinct.size());
        if (distinct == 0 || !Palette::GetColors(palette, distinct, colours, true))
            return false;
        ClassNum.SetReal(distinct);
        if (textField) {
            std::sort(values.distinctTexts.begin(), values.distinctTexts.end(),
                [](const std::string& a, const std::string& b) {
                    return CompareText(a.c_str(), b.c_str(), false) < 0;
                });
            for (int j = 0; j < distinct; ++j)
                AddClass(colours[j], 0, 0, values.distinctTexts[j].c_str(), 0);
        } else {
            std::sort(values.distinct.begin(), values.distinct.end(), LessReal());
            const Property& cell = record.values[field];
            for (int j = 0; j < distinct; ++j) {
                const double v = values.distinct[j];
                LayerClass* c = AddClass(colours[j], v, v, nullptr, fieldType);
                if (!c || cell.items.GetCount() == 0)
                    continue;
                String name;
                const int code = TruncateToInt(v);
                for (const EnumItem& item : cell.items) {
                    if (item.value == code) {
                        name.Set(item.name.GetText());
                        break;
                    }
                }
                c->Label.SetText(name.GetText());
            }
        }
        break;
    }
    case StyleEqual: {
        if (!Palette::GetColors(palette, count, colours, false))
            return false;
        const double step = (values.maximum - values.minimum) / (count - 1);
        for (int j = 0; j < count; ++j)
            AddClass(
                colours[j], values.minimum + j * step, values.minimum + (j + 1) * step, nullptr, fieldType);
        break;
    }
    case StyleInterval: {
        double width = ClassNum.GetReal();
        if (width < 0)
            width = 1;
        if (width == 0 || std::isnan(width))
            return false;
        const double start = std::floor(values.minimum / width) * width;
        const double end = std::ceil(values.maximum / width) * width;
        int w = TruncateToInt((end - start) / width);
        if (w == 0)
            w = 1;
        if (w > kMaxClasses)
            w = kMaxClasses;
        if (w < 1 || !Palette::GetColors(palette, w, colours, false))
            return false;
        for (int j = 0; j < w; ++j)
            AddClass(colours[j], start + j * width, start + (j + 1) * width, nullptr, fieldType);
        break;
    }
    case StyleDeviation: {
        if (!Palette::GetColors(palette, count, colours, false))
            return false;
        const double n = values.n;
        const double mean = values.n ? values.sum / n : 0;
        double span = 2 * values.sum;
        if (values.n >= 2) {
            // Rounding can leave the sum of squares a hair below the mean's share.
            const double variance
                = std::max(0.0, (values.sumSquares - values.sum * values.sum / n) / (n - 1));
            span = 2 * std::sqrt(variance);
        }
        const double step = 2 * span / (count - 1);
        for (int j = 0; j < count; ++j)
            AddClass(colours[j], mean - span + j * step, mean - span + (j + 1) * step, nullptr, fieldType);
        break;
    }
    case StyleQuantile: {
        const int n = static_cast<int>(values.all.size());
        // No value: nothing to bound a class with, as Unique without values.
        if (n == 0 || !Palette::GetColors(palette, count, colours, false))
            return false;
        if (n >= 2 && (hasNaN || (hasPositiveZero && hasNegativeZero))) {
            std::sort(values.all.begin(), values.all.end(), LessReal());
        } else if (n >= 2) {
            std::vector<size_t> ranks;
            int from = 0;
            for (int j = 0; j < count; ++j) {
                const int to = static_cast<int>(static_cast<int64_t>(j + 1) * n / count);
                if (to > from) {
                    if (ranks.empty() || ranks.back() != size_t(from))
                        ranks.push_back(size_t(from));
                    if (ranks.back() != size_t(to - 1))
                        ranks.push_back(size_t(to - 1));
                }
                from = to;
            }
            SelectRanks(values.all, ranks);
        }
        int a = 0;
        for (int j = 0; j < count; ++j) {
            const int b = static_cast<int>(static_cast<int64_t>(j + 1) * n / count);
            // With fewer values than classes some classes would hold none.
            if (b > a)
                AddClass(colours[j], values.all[a], values.all[b - 1], nullptr, fieldType);
            a = b;
        }
        break;
    }
    case StyleModulo:
        if (!Palette::GetColors(palette, count, colours, true))
            return false;
        for (int j = 0; j < count; ++j)
            AddClass(colours[j], j, j, nullptr, fieldType);
        return true;
    default:
        break;
    }

    if (LayerClass* other = AddClass(kOtherColour, 0, 0, nullptr, 0))
        other->Label.SetText("<other>");
    return true;
}
