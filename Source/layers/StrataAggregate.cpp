#include "features/PreparedArea.h"
#include "features/Record.h"
#include "features/SampleStats.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/FileOps.h"
#include "foundation/Paths.h"
#include "layers/LayerVector.h"
#include "layers/StrataFile.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* AggregationName = "KVT_ALL";
constexpr int TokenCount = 5;
constexpr int ListLimit = 32;
constexpr double NoThreshold = -9999;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The tokens of an aggregate expression; false when it has fewer than two
// separators. Blanks are dropped wherever they stand.
bool SplitExpression(const char* text, std::string tokens[TokenCount])
{
    int separators = 0;
    for (const char* p = text; *p && separators < TokenCount; ++p) {
        if (*p == '(' || *p == ')' || *p == ',')
            ++separators;
        else if (!IsBlank(*p))
            tokens[separators] += *p;
    }
    return separators >= 2;
}

int FindStrataField(const std::vector<StrataField>& fields, const std::string& name)
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (CompareText(fields[i].name.GetText(), name.c_str(), false) == 0)
            return int(i);
    return -1;
}

int ReadWhole(const std::string& token)
{
    String text(token.c_str());
    int k = 0;
    text.ReadInt(k);
    return k;
}

double ReadThreshold(const std::string& token)
{
    if (token.empty())
        return NoThreshold;
    String text(token.c_str());
    double v = NoThreshold;
    text.ReadReal(v);
    return v;
}

bool Is(const std::string& name, const char* statistic)
{
    return CompareText(name.c_str(), statistic, false) == 0;
}

// One matching Strata record: a number per field (0 for texts) and, for
// text fields, the text (absent for an empty one).
struct GatheredCell {
    double number = 0;
    bool hasText = false;
    std::string text;
};
using GatheredRow = std::vector<GatheredCell>;

// The index of the Perc statistics, clamped into the samples.
int PercentIndex(int n, int k)
{
    long long i = (long long)(n - 1) * k / 100;
    if (i < 0)
        i = 0;
    if (i >= n)
        i = n - 1;
    return int(i);
}

double Entropy(const Array<ValueCount>& frequencies, int n)
{
    double e = 0;
    for (const ValueCount& entry : frequencies) {
        double p = double(entry.count) / n;
        e -= p * std::log2(p);
    }
    return e;
}

int CompareProducts(const RealPair* a, const RealPair* b)
{
    double pa = a->first * a->second;
    double pb = b->first * b->second;
    return pa < pb ? -1 : pa > pb ? 1 : 0;
}

// What a statistic gives: nothing (the cell stays), a number, a count or a
// text.
struct Result {
    enum Kind { None, Number, Count, Text } kind = None;
    double number = 0;
    std::string text;
    static Result Of(double v, Kind k = Number)
    {
        Result r;
        r.kind = k;
        r.number = v;
        return r;
    }
    static Result OfText(std::string t)
    {
        Result r;
        r.kind = Text;
        r.text = std::move(t);
        return r;
    }
};

std::string RealText(double v)
{
    String s;
    s.AppendReal(v, 12, false);
    return s.GetText();
}

Result NumberStatistic(const std::string& name, NumberStats& s, int k)
{
    const int n = s.count;
    const bool any = n > 0;
    if (Is(name, "Num"))
        return Result::Of(n, Result::Count);
    if (Is(name, "Min"))
        return Result::Of(any ? s.minimum : 0);
    if (Is(name, "Max"))
        return Result::Of(any ? s.maximum : 0);
    if (Is(name, "Sum"))
        return Result::Of(s.sum);
    if (Is(name, "Avg"))
        return Result::Of(any ? s.sum / n : 0);
    if (Is(name, "Dev"))
        return Result::Of(n < 2 ? 0 : std::sqrt((s.sumSquares - s.sum * s.sum / n) / (n - 1)));
    if (Is(name, "SumW"))
        return Result::Of(s.sumProducts);
    if (Is(name, "AvgW"))
        return Result::Of(s.sumWeights == 0 ? 0 : s.sumProducts / s.sumWeights);
    if (Is(name, "DevW"))
        return Result::Of(s.sumWeights == 0
                ? 0
                : std::sqrt((s.sumProductSquares - s.sumProducts * s.sumProducts / s.sumWeights) / s.sumWeights));
    if (Is(name, "Perc") || Is(name, "PercW")) {
        if (!any)
            return Result::Of(0);
        if (Is(name, "Perc")) {
            s.ComputeFrequencies(); // sorts by value
        } else {
            s.samples.Sort(0, n - 1, CompareProducts);
            s.sortState = NumbersByProductDesc;
            s.frequenciesValid = false;
        }
        return Result::Of(s.samples[PercentIndex(n, k)].first);
    }
    const bool isList = Is(name, "Lst");
    if (!Is(name, "Uniq") && !Is(name, "Freq") && !Is(name, "FreqW") && !Is(name, "FreqPerc")
        && !Is(name, "FreqPercW") && !Is(name, "FreqVal") && !Is(name, "Ent") && !isList)
        return Result();
    if (!any || !s.ComputeFrequencies())
        return isList ? Result::OfText("") : Result::Of(0, Is(name, "Uniq") ? Result::Count : Result::Number);
    const Array<ValueCount>& f = s.frequencies;
    if (Is(name, "Uniq"))
        return Result::Of(s.runs.GetCount(), Result::Count);
    if (Is(name, "Freq") || Is(name, "FreqW"))
        return Result::Of(k >= 1 && k <= f.GetCount() ? f[k - 1].value.real : 0);
    if (Is(name, "FreqPerc") || Is(name, "FreqPercW"))
        return Result::Of(s.GetFrequencyPercent(k));
    if (Is(name, "FreqVal")) {
        for (const ValueCount& entry : f)
            if (entry.value.real == double(k))
                return Result::Of(entry.count * 100.0 / n);
        return Result::Of(0);
    }
    if (Is(name, "Ent"))
        return Result::Of(Entropy(f, n));
    std::string list;
    for (int i = 0; i < f.GetCount() && i < ListLimit; ++i)
        list += (i ? ", " : "") + RealText(f[i].value.real);
    return Result::OfText(list);
}

Result TextStatistic(const std::string& name, TextStats& s, int k, const std::string& sought)
{
    const int n = s.count;
    auto textOf = [](const char* t) { return std::string(t ? t : ""); };
    const bool counts = Is(name, "Num") || Is(name, "Uniq");
    const bool shares = Is(name, "FreqPerc") || Is(name, "FreqVal") || Is(name, "Ent");
    const bool texts = Is(name, "Min") || Is(name, "Max") || Is(name, "Perc") || Is(name, "Freq") || Is(name, "Lst");
    if (!counts && !shares && !texts)
        return Result();
    if (n == 0 || !s.ComputeFrequencies())
        return texts ? Result::OfText("") : Result::Of(0, counts ? Result::Count : Result::Number);
    const Array<ValueCount>& f = s.frequencies;
    if (Is(name, "Num"))
        return Result::Of(n, Result::Count);
    if (Is(name, "Uniq"))
        return Result::Of(s.runs.GetCount(), Result::Count);
    if (Is(name, "Min"))
        return Result::OfText(textOf(s.texts[0]));
    if (Is(name, "Max"))
        return Result::OfText(textOf(s.texts[n - 1]));
    if (Is(name, "Perc"))
        return Result::OfText(textOf(s.texts[PercentIndex(n, k)]));
    if (Is(name, "Freq"))
        return Result::OfText(k >= 1 && k <= f.GetCount() ? textOf(f[k - 1].value.text) : "");
    if (Is(name, "FreqPerc"))
        return Result::Of(k >= 1 && k <= f.GetCount() ? f[k - 1].count * 100.0 / n : 0);
    if (Is(name, "FreqVal")) {
        for (const ValueCount& entry : f)
            if (CompareText(textOf(entry.value.text).c_str(), sought.c_str(), false) == 0)
                return Result::Of(entry.count * 100.0 / n);
        return Result::Of(0);
    }
    if (Is(name, "Ent"))
        return Result::Of(Entropy(f, n));
    std::string list;
    for (int i = 0; i < f.GetCount() && i < ListLimit; ++i)
        list += (i ? ", " : "") + textOf(f[i].value.text);
    return Result::OfText(list);
}

void StoreResult(const Result& r, Property& cell)
{
    switch (r.kind) {
    case Result::None:
        return;
    case Result::Text:
        cell.SetText(r.text.c_str());
        return;
    case Result::Number:
    case Result::Count:
        break;
    }
    switch (cell.GetKind()) {
    case ValueKind::Integer:
        cell.SetInt(TruncateToInt(r.number));
        break;
    case ValueKind::Real:
        cell.SetReal(r.number);
        break;
    case ValueKind::Text:
        if (r.kind == Result::Count) {
            String s;
            s.AppendInt(int(r.number));
            cell.SetText(s.GetText());
        } else {
            cell.SetText(RealText(r.number).c_str());
        }
        break;
    }
}

// Whether a Strata point counts for the record, by the record's kind.
bool Matches(const Geometry& g, const Point& p)
{
    switch (g.type) {
    case GeometryPoint:
        return g.IsPointNear(p, 10);
    case GeometryLine:
        return g.IsPointNear(p, 2.5);
    case GeometryArea:
        return g.CountContainingRings(p) % 2 == 1;
    default:
        return false;
    }
}

void QueryWindow(const Geometry& g, int32_t window[4])
{
    double grow = 0;
    if (g.type == GeometryPoint)
        grow = 12;
    else if (g.type == GeometryLine)
        grow = 2.5;
    const BoundingBox& b = g.box;
    const double w[4] = {b.minX - grow, b.minY - grow, b.maxX + grow + 1, b.maxY + grow + 1};
    for (int k = 0; k < 4; ++k) {
        double v = w[k];
        window[k] = !(v == v) ? 0 : v <= -2147483648.0 ? INT32_MIN : v >= 2147483647.0 ? INT32_MAX : int32_t(v);
    }
}

bool EndsWithStrata(const char* name)
{
    const size_t n = std::strlen(name);
    return n > 7 && CompareText(name + n - 7, ".strata", false) == 0;
}

// The aggregation file and folder beside the project; false without a
// project path.
bool AggregationPaths(Layer& layer, String& folder, String& file)
{
    String project;
    if (!layer.GetProjectPath(&project) || project.IsEmpty())
        return false;
    String projectFolder;
    GetFolderOfPath(project.GetText(), projectFolder);
    file.Clear();
    if (!file.MakePath(project.GetText(), AggregationName, "strata"))
        return false;
    folder.Set(projectFolder.GetText());
    folder.Append(AggregationName);
    folder.Append("/");
    return true;
}

} // namespace

bool StrataFile::ReferencesFields(const Table& table) const
{
    for (const Field* field : table.fields) {
        if (!field)
            continue;
        const char* expression = field->Aggregate.GetText();
        const char* open = std::strchr(expression, '(');
        if (!open)
            continue;
        std::string after;
        for (const char* p = open + 1; *p; ++p)
            if (!IsBlank(*p))
                after += *p;
        for (const StrataField& f : fields)
            if (after.compare(0, size_t(f.name.GetLength()), f.name.GetText()) == 0)
                return true;
    }
    return false;
}

bool StrataFile::Aggregate(Table& table, Record& record, const char* folder, const char* file)
{
    CallTrace trace("StrataFile::Aggregate");
    const Geometry& g = record.geometry;
    int32_t queryWindow[4];
    QueryWindow(g, queryWindow);

    std::vector<std::string> paths;
    if (FileExists(file) == 1) {
        paths.push_back(file);
    } else {
        Array<FileInfo> entries;
        if (!ListFolderFiles(folder, entries, ".strata"))
            return false;
        for (const FileInfo& entry : entries)
            if (!entry.folder && EndsWithStrata(entry.name.GetText()))
                paths.push_back(std::string(folder) + entry.name.GetText());
    }

    // An area is tested against every point of every file: index it once.
    PreparedArea prepared;
    const bool usePrepared = g.type == GeometryArea && prepared.Prepare(g);

    std::vector<GatheredRow> rows;
    int fieldCount = -1;
    // The fields of the files that took part: rows are stored by their
    // positions, whatever other files were looked at after them.
    std::vector<StrataField> taking;
    for (const std::string& path : paths) {
        if (!Open(path.c_str(), queryWindow)) {
            // A file away from the record still names its fields, so the
            // record gets the values for no samples rather than keeping old ones.
            if (fieldCount < 0 && Open(path.c_str(), nullptr) && ReadFields() && ReferencesFields(table))
                taking = fields;
            Close();
            continue;
        }
        if (!ReadFields()) {
            Close();
            return false;
        }
        if (!ReferencesFields(table)) {
            Close();
            continue;
        }
        if (fieldCount < 0) {
            fieldCount = int(fields.size());
            taking = fields;
        }
        if (fields.empty() || int(fields.size()) != fieldCount || !BeginQuery(queryWindow)) {
            Close();
            return false;
        }
        while (NextRecord()) {
            if (!(usePrepared ? prepared.Contains(GetCurrentPoint()) : Matches(g, GetCurrentPoint())))
                continue;
            GatheredRow row(fields.size());
            for (size_t i = 0; i < fields.size(); ++i) {
                const StrataField& f = fields[i];
                switch (StrataStorageOf(f.type)) {
                case StrataStorage::Integer:
                    row[i].number = double(f.currentInt);
                    break;
                case StrataStorage::Real:
                    row[i].number = f.currentReal;
                    break;
                case StrataStorage::Text:
                    row[i].hasText = !f.currentText.IsEmpty();
                    if (row[i].hasText)
                        row[i].text = f.currentText.GetText();
                    break;
                }
            }
            rows.push_back(std::move(row));
        }
        Close();
    }

    for (int fi = 0; fi < table.GetFieldCount() && fi < record.GetCount(); ++fi) {
        const Field* field = table.fields[fi];
        if (!field || field->Aggregate.IsEmpty())
            continue;
        std::string tokens[TokenCount];
        if (!SplitExpression(field->Aggregate.GetText(), tokens))
            continue;
        const int source = FindStrataField(taking, tokens[1]);
        if (source < 0)
            continue;
        const std::string& name = tokens[0];
        const bool groupA = Is(name, "Perc") || Is(name, "Freq") || Is(name, "FreqPerc") || Is(name, "FreqVal");
        const bool groupB = Is(name, "PercW") || Is(name, "FreqW") || Is(name, "FreqPercW");
        const bool groupC = !groupB && name.size() == 4 && (name[3] == 'W' || name[3] == 'w');
        std::string weightName;
        int k = 0;
        double threshold = NoThreshold;
        std::string sought;
        if (groupA) {
            k = ReadWhole(tokens[2]);
            sought = tokens[2];
            threshold = ReadThreshold(tokens[3]);
        } else if (groupB) {
            weightName = tokens[2];
            k = ReadWhole(tokens[3]);
            threshold = ReadThreshold(tokens[4]);
        } else if (groupC) {
            weightName = tokens[2];
            threshold = ReadThreshold(tokens[3]);
        } else {
            threshold = ReadThreshold(tokens[2]);
        }
        const int weight = weightName.empty() ? -1 : FindStrataField(taking, weightName);

        Result result;
        if (StrataStorageOf(taking[size_t(source)].type) == StrataStorage::Text) {
            TextStats stats;
            for (const GatheredRow& row : rows)
                if (size_t(source) < row.size())
                    stats.Add(row[size_t(source)].hasText ? row[size_t(source)].text.c_str() : nullptr);
            result = TextStatistic(name, stats, k, sought);
        } else {
            NumberStats stats;
            for (const GatheredRow& row : rows) {
                if (size_t(source) >= row.size())
                    continue;
                const double v = row[size_t(source)].number;
                if (!(v >= threshold))
                    continue;
                const double w = weight >= 0 && size_t(weight) < row.size() ? row[size_t(weight)].number : 1;
                stats.Add(v, w);
            }
            result = NumberStatistic(name, stats, k);
        }
        StoreResult(result, record.values[fi]);
    }
    return true;
}

bool LayerVector::AggregateRecord(Record& record)
{
    CallTrace trace("LayerVector::AggregateRecord");
    String folder;
    String file;
    if (!AggregationPaths(*this, folder, file))
        return false;
    record.geometry.UpdateBox();
    StrataFile engine; // its header alone is worth leaving unmade without a project
    return engine.Aggregate(table, record, folder.GetText(), file.GetText());
}

bool LayerVector::AggregateTable()
{
    CallTrace trace("LayerVector::AggregateTable");
    StrataFile engine;
    engine.keepFilesInMemory = true;
    String folder;
    String file;
    if (!AggregationPaths(*this, folder, file))
        return false;
    Record record;
    if (!table.Populate(record))
        return false;
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        if (!table.GetRecord(i, record, false, nullptr))
            continue;
        record.geometry.UpdateBox();
        if (!engine.Aggregate(table, record, folder.GetText(), file.GetText()))
            continue;
        if (!table.UpdateRecord(i, record, WriteUser, false))
            return false;
    }
    return true;
}
