// Records to and from the JSON of the cloud exchange: 100,000 rows of six
// cells (numbers, texts with escapes, a null), ours against RapidJSON writing
// with its Writer and reading into a document. Rows carry no geometry, whose
// text is ours alone. Each side's text is read back by RapidJSON and the
// numbers and text bytes in it added up, so both must hold the same values.
#include "Answer.h"
#include "features/Table.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#ifdef RAVOLIN_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

namespace {

constexpr int kRows = 100000;

struct Row {
    int count;
    double size;
    std::string name;
    double height;
    int stems;
    std::string note; // empty: null
};

const std::vector<Row>& Rows()
{
    static std::vector<Row> rows = [] {
        static const char* const names[] = { "Oak 12-a", "T\xC3\xB6lgy \"nagy\"", "Beech\nrow 4",
            "B\xC3\xBCkk/7", "Ash \\ edge", "Spruce" };
        std::mt19937 rng(23);
        std::vector<Row> v(kRows);
        for (Row& r : v) {
            r.count = int(rng() % 100000); // never -9999, our null integer
            r.size = double(rng() % 10000000) / 100.0;
            r.name = names[rng() % 6];
            r.height = double(rng() % 4000) / 10.0;
            r.stems = int(rng() % 500);
            r.note = rng() % 3 ? "checked on site" : "";
        }
        return v;
    }();
    return rows;
}

void Template(Record& r)
{
    r.values.SetCount(0);
    const int types[] = { ValueInt, ValueReal, ValueString, ValueReal, ValueInt, ValueString };
    const char* const names[] = { "Count", "Size", "Name", "Height", "Stems", "Note" };
    for (int i = 0; i < 6; ++i) {
        Property* p = r.values.AddEmpty();
        *p = Property();
        p->name.Set(names[i]);
        p->type = types[i];
        p->decimals = types[i] == ValueReal ? 2 : 0;
    }
}

// One work record filled from a row, as a table's rows come in turn.
void Fill(Record& r, const Row& row)
{
    r.values[0].integer = row.count;
    r.values[1].real = row.size;
    r.values[2].text.Set(row.name.c_str());
    r.values[3].real = row.height;
    r.values[4].integer = row.stems;
    r.values[5].text.Set(row.note.c_str());
}

// Our texts of all rows, written once for the reading benchmarks.
const std::vector<std::string>& Texts()
{
    static std::vector<std::string> texts = [] {
        std::vector<std::string> v;
        String values, geometry;
        Record r;
        Template(r);
        for (const Row& row : Rows()) {
            Fill(r, row);
            r.ToJson(values, geometry);
            v.push_back(values.GetText());
        }
        return v;
    }();
    return texts;
}

#ifdef RAVOLIN_HAVE_RAPIDJSON
// What a text holds: its numbers and the bytes of its texts, added up.
double Contents(const std::vector<std::string>& texts)
{
    double sum = 0;
    for (const std::string& t : texts) {
        rapidjson::Document d;
        d.Parse(t.c_str());
        if (d.HasParseError() || !d.IsArray())
            return -1;
        for (const auto& v : d.GetArray()) {
            if (v.IsNumber())
                sum += v.GetDouble();
            else if (v.IsString())
                sum += v.GetStringLength();
        }
    }
    return sum;
}

void Write_ours(benchmark::State& state)
{
    const std::vector<Row>& rows = Rows();
    Record r;
    Template(r);
    String values, geometry;
    for (auto _ : state) {
        for (const Row& row : rows) {
            Fill(r, row);
            r.ToJson(values, geometry);
            benchmark::DoNotOptimize(values.GetData());
        }
    }
    SetAnswer(state, Contents(Texts()), 1e-12);
}
BENCHMARK(Write_ours)->Name("RecordJsonWrite/ours")->Unit(benchmark::kMillisecond);

void WriteRow(rapidjson::Writer<rapidjson::StringBuffer>& w, const Row& row)
{
    w.StartArray();
    w.Int(row.count);
    w.Double(row.size);
    w.String(row.name.c_str(), rapidjson::SizeType(row.name.size()));
    w.Double(row.height);
    w.Int(row.stems);
    if (row.note.empty())
        w.Null();
    else
        w.String(row.note.c_str(), rapidjson::SizeType(row.note.size()));
    w.EndArray();
}

void Write_ref(benchmark::State& state)
{
    const std::vector<Row>& rows = Rows();
    rapidjson::StringBuffer buffer;
    for (auto _ : state) {
        for (const Row& row : rows) {
            buffer.Clear();
            rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
            WriteRow(w, row);
            benchmark::DoNotOptimize(buffer.GetString());
        }
    }
    std::vector<std::string> texts;
    for (const Row& row : rows) {
        buffer.Clear();
        rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
        WriteRow(w, row);
        texts.push_back(buffer.GetString());
    }
    SetAnswer(state, Contents(texts), 1e-12);
}
BENCHMARK(Write_ref)->Name("RecordJsonWrite/ref")->Unit(benchmark::kMillisecond);

// Reading sets the cells; the answer adds up the cells read.
void Read_ours(benchmark::State& state)
{
    const std::vector<std::string>& texts = Texts();
    Record r;
    Template(r);
    Array<int> map;
    for (int i = 0; i < 6; ++i)
        map.Add(i);
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (const std::string& t : texts) {
            r.FromJson(map, t.c_str(), nullptr);
            sum += r.values[0].GetReal() + r.values[1].GetReal();
        }
        benchmark::DoNotOptimize(sum);
    }
    SetAnswer(state, sum, 1e-12);
}
BENCHMARK(Read_ours)->Name("RecordJsonRead/ours")->Unit(benchmark::kMillisecond);

void Read_ref(benchmark::State& state)
{
    const std::vector<std::string>& texts = Texts();
    // The same cells, filled from the document as ours fills them.
    Record r;
    Template(r);
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (const std::string& t : texts) {
            rapidjson::Document d;
            d.Parse(t.c_str());
            const auto& a = d.GetArray();
            r.values[0].integer = a[0].GetInt();
            r.values[1].real = a[1].GetDouble();
            r.values[2].text.Set(a[2].GetString());
            r.values[3].real = a[3].GetDouble();
            r.values[4].integer = a[4].GetInt();
            if (a[5].IsNull())
                SetCellNull(r.values[5]);
            else
                r.values[5].text.Set(a[5].GetString());
            sum += r.values[0].GetReal() + r.values[1].GetReal();
        }
        benchmark::DoNotOptimize(sum);
    }
    SetAnswer(state, sum, 1e-12);
}
BENCHMARK(Read_ref)->Name("RecordJsonRead/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
