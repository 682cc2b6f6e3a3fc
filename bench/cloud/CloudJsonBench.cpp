// The JSON of the record exchange against RapidJSON. Page read: one full
// download page of 16384 records read as the download reads it, every item
// of every record taken out as text; RapidJSON parses the page into a
// document and takes the same items. Batch write: 16384 records written as
// the upload writes them, each record's cells as a JSON array text and its
// entry (id, values, geometry) appended to a batch body that is closed
// before it passes the batch limit; RapidJSON's writer builds the same
// bodies (given the geometry texts ready-made). Both sides answer a hash of
// the bodies written or the items read, made in one more run after the
// timed ones.
#include "Answer.h"
#include "cloud/Cloud.h"
#include "cloud/CloudReply.h"
#include "cloud/CloudRows.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/JsonReader.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#ifdef RAVOLIN_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

namespace {

constexpr int kRecords = 16384;
constexpr int kBatchLimit = 131072;
const char* const kHead = "{\"username\":\"anna\",\"password\":\"secret\",\"deviceId\":\"D1\",\"projectId\":\"P1\","
                          "\"layerId\":\"L1\",\"fields\":\"Name,Kind,Number,Count\",\"data\":{\"update\":{";

// A page as the service sends it: the field lists, then one array per
// record (id, created, term, action, user, field list, values, geometry).
const std::string& Page()
{
    static std::string page = [] {
        std::string p = "{\"success\":true,\"errorMsg\":\"\",\"timestamp\":\"2030-01-01 00:00:02\","
                        "\"fields\":[[1,\"Name,Number\"],[2,\"Name,Kind,Number\"]],\"records\":[";
        for (int k = 0; k < kRecords; ++k) {
            const std::string n = std::to_string(k);
            if (k > 0)
                p += ',';
            p += "[\"ID-" + n + "\",\"2030-01-01 00:00:01\",\"\",\"" + (k % 3 == 0 ? "I" : "U") + "\",\"bob\","
                + (k % 2 ? "1" : "2") + ",\"[\\\"tree \\\\\\\"" + n + "\\\\\\\"\\\"," + (k % 2 ? "" : "\\\"oak\\\",")
                + n + "]\",\"point:[" + std::to_string(547000 + k % 1000) + ".25," + std::to_string(5264000 + k / 1000)
                + ".5]\"]";
        }
        p += "]}";
        return p;
    }();
    return page;
}

// Reads the page as the download does: the items of each record by
// position at depth 2 into texts, the record done at the end of its array.
// With digest, the items are hashed too (once, after the timed runs).
double ReadPageOurs(const String& reply, bool digest)
{
    enum { Outside, InFields, InRecords } where = Outside;
    int position = 0;
    String items[8];
    uint32_t hash = 2166136261u;
    int records = 0;
    bool ok = Cloud::ReadReplyTexts(reply, true, [&](int token, const JsonText& name, const JsonText& value, int depth) {
        if (where == Outside) {
            if (token == JsonReader::kNamedStart && depth == 1)
                where = name.Is("records") ? InRecords : InFields;
            return true;
        }
        if (token == JsonReader::kStart && depth == 2) {
            position = 0;
            return true;
        }
        if (token == JsonReader::kValue && depth == 2) {
            if (position < 8)
                value.CopyTo(items[position]);
            ++position;
            return true;
        }
        if (token == JsonReader::kEnd && depth == 1) {
            if (where == InRecords) {
                ++records;
                if (digest)
                    for (const String& item : items)
                        hash = HashBytes(item.GetText(), size_t(item.GetLength()) + 1, hash);
            }
            return true;
        }
        if (token == JsonReader::kEnd && depth == 0)
            where = Outside;
        return true;
    });
    return ok ? double(hash) + records * 4294967296.0 : -1;
}

void PageRead_ours(benchmark::State& state)
{
    String reply(Page().c_str());
    for (auto _ : state) {
        if (ReadPageOurs(reply, false) < 0)
            state.SkipWithError("the page did not read");
    }
    SetAnswer(state, ReadPageOurs(reply, true));
}
BENCHMARK(PageRead_ours)->Name("CloudPageRead/ours")->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_RAPIDJSON
double ReadPageRef(const std::string& page, bool digest)
{
    rapidjson::Document doc;
    doc.Parse(page.c_str(), page.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("records") || !doc["records"].IsArray())
        return -1;
    uint32_t hash = 2166136261u;
    int records = 0;
    size_t taken = 0;
    char number[32];
    for (const rapidjson::Value& record : doc["records"].GetArray()) {
        ++records;
        if (!record.IsArray())
            return -1;
        int position = 0;
        for (const rapidjson::Value& item : record.GetArray()) {
            if (position++ >= 8)
                break;
            if (!digest) {
                // Taken as the download takes it, without the digest.
                taken += item.IsString() ? item.GetStringLength() : 1;
                continue;
            }
            if (item.IsString()) {
                hash = HashBytes(item.GetString(), item.GetStringLength() + 1, hash);
            } else {
                // Numbers are taken as their text, as the download does.
                char* end = std::to_chars(number, number + sizeof number - 1, item.GetInt64()).ptr;
                *end = '\0';
                hash = HashBytes(number, size_t(end - number) + 1, hash);
            }
        }
    }
    benchmark::DoNotOptimize(taken);
    return double(hash) + records * 4294967296.0;
}

void PageRead_ref(benchmark::State& state)
{
    const std::string& page = Page();
    for (auto _ : state) {
        if (ReadPageRef(page, false) < 0)
            state.SkipWithError("the page did not parse");
    }
    SetAnswer(state, ReadPageRef(page, true));
}
BENCHMARK(PageRead_ref)->Name("CloudPageRead/ref")->Unit(benchmark::kMillisecond);
#endif

// The records of one upload, decoded as the upload decodes each row: text
// and integer cells (reals are formatted differently by the two writers).
struct Rows {
    Table table;
    std::vector<std::unique_ptr<Record>> records;
    std::vector<std::string> geometries;
};

const Rows& UploadRows()
{
    static Rows* rows = [] {
        auto* r = new Rows;
        Table& t = r->table;
        t.AddField("Name", ValueString, 60, 0, 0, nullptr, false);
        t.AddField("Kind", ValueString, 20, 0, 0, nullptr, false);
        t.AddField("Number", ValueInt, 10, 0, 0, nullptr, false);
        t.AddField("Count", ValueInt, 10, 0, 0, nullptr, false);
        for (int k = 0; k < kRecords; ++k) {
            auto record = std::make_unique<Record>();
            t.Populate(*record);
            record->geometry.Init(GeometryPoint);
            Point p;
            p.x = 547000 + k % 1000;
            p.y = 5264000 + k / 1000;
            p.z = 0;
            record->geometry.AddPoint(p);
            record->values[0].SetText(("tree \"" + std::to_string(k) + "\" by the path").c_str());
            if (k % 2)
                record->values[1].SetText("oak");
            record->values[2].SetInt(k);
            if (k % 5)
                record->values[3].SetInt(k * 3 - 20000);
            String values, geometry;
            record->ToJson(values, geometry);
            r->geometries.emplace_back(geometry.GetText());
            r->records.push_back(std::move(record));
        }
        return r;
    }();
    return *rows;
}

std::string IdOf(int k)
{
    std::string id = "{";
    id += std::to_string(10000000 + k);
    id += "-4b1e-9a7c-000000000000}";
    return id;
}

// Both sides close a batch before the raw texts of the next entry would
// take it past the limit, as the upload's size rule does.
bool Overflows(size_t body, const std::string& id, size_t values, size_t geometry)
{
    return body + id.size() + values + geometry + 8 > size_t(kBatchLimit);
}

// Writes every batch of the upload as the upload does; with digest the
// bodies are hashed too (once, after the timed runs), else only their
// lengths are summed.
double WriteBatchesOurs(const std::vector<std::string>& ids, bool digest)
{
    const Rows& rows = UploadRows();
    const String head(kHead);
    uint32_t hash = 2166136261u;
    size_t bytes = 0;
    int batches = 0;
    String body(head.GetText()), values, geometry;
    Array<char> systemCells;
    rows.table.GetSystemCells(systemCells);
    bool any = false;
    auto close = [&]() {
        body.Append("}}}");
        if (digest)
            hash = HashBytes(body.GetText(), size_t(body.GetLength()), hash);
        bytes += size_t(body.GetLength());
        ++batches;
        body.Set(head.GetText());
        any = false;
    };
    for (int k = 0; k < kRecords; ++k) {
        rows.records[size_t(k)]->ToJson(values, geometry, &systemCells);
        if (any && Overflows(size_t(body.GetLength()), ids[size_t(k)], size_t(values.GetLength()),
                size_t(geometry.GetLength())))
            close();
        if (any)
            body.AppendChar(',');
        CloudRows::AppendEntry(body, ids[size_t(k)].c_str(), values, geometry);
        any = true;
    }
    close();
    return digest ? double(hash) + batches * 4294967296.0 : double(bytes);
}

std::vector<std::string> UploadIds()
{
    std::vector<std::string> ids;
    for (int k = 0; k < kRecords; ++k)
        ids.push_back(IdOf(k));
    return ids;
}

void BatchWrite_ours(benchmark::State& state)
{
    const std::vector<std::string> ids = UploadIds();
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteBatchesOurs(ids, false));
    SetAnswer(state, WriteBatchesOurs(ids, true));
}
BENCHMARK(BatchWrite_ours)->Name("CloudBatchWrite/ours")->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_RAPIDJSON
double WriteBatchesRef(const std::vector<std::string>& ids, bool digest)
{
    const Rows& rows = UploadRows();
    uint32_t hash = 2166136261u;
    size_t bytes = 0;
    int batches = 0;
    rapidjson::StringBuffer body, values;
    rapidjson::Writer<rapidjson::StringBuffer> out(body);
    bool any = false;
    auto open = [&]() {
        body.Clear();
        out.Reset(body);
        out.StartObject();
        const char* const head[][2] = { { "username", "anna" }, { "password", "secret" }, { "deviceId", "D1" },
            { "projectId", "P1" }, { "layerId", "L1" }, { "fields", "Name,Kind,Number,Count" } };
        for (const auto& field : head) {
            out.Key(field[0]);
            out.String(field[1]);
        }
        out.Key("data");
        out.StartObject();
        out.Key("update");
        out.StartObject();
    };
    auto close = [&]() {
        out.EndObject();
        out.EndObject();
        out.EndObject();
        if (digest)
            hash = HashBytes(body.GetString(), body.GetSize(), hash);
        bytes += body.GetSize();
        ++batches;
        any = false;
    };
    open();
    for (int k = 0; k < kRecords; ++k) {
        const Record& record = *rows.records[size_t(k)];
        values.Clear();
        rapidjson::Writer<rapidjson::StringBuffer> cells(values);
        cells.StartArray();
        for (const Property& cell : record.values) {
            if (cell.type >= ValueBool && cell.type < ValueReal) {
                if (cell.integer == NoIntValue)
                    cells.Null();
                else
                    cells.Int64(cell.integer);
            } else if (cell.text.IsEmpty()) {
                cells.Null();
            } else {
                cells.String(cell.text.GetText(), rapidjson::SizeType(cell.text.GetLength()));
            }
        }
        cells.EndArray();
        const std::string& g = rows.geometries[size_t(k)];
        if (any && Overflows(body.GetSize(), ids[size_t(k)], values.GetSize(), g.size())) {
            close();
            open();
        }
        out.Key(ids[size_t(k)].c_str(), rapidjson::SizeType(ids[size_t(k)].size()));
        out.StartArray();
        out.String(values.GetString(), rapidjson::SizeType(values.GetSize()));
        out.String(g.c_str(), rapidjson::SizeType(g.size()));
        out.EndArray();
        any = true;
    }
    close();
    return digest ? double(hash) + batches * 4294967296.0 : double(bytes);
}

void BatchWrite_ref(benchmark::State& state)
{
    const std::vector<std::string> ids = UploadIds();
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteBatchesRef(ids, false));
    SetAnswer(state, WriteBatchesRef(ids, true));
}
BENCHMARK(BatchWrite_ref)->Name("CloudBatchWrite/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
