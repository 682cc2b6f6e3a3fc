// Strata files against GDAL's FlatGeobuf driver doing the same work: writing
// and reading 1,000,000 points with 5 attributes and 100,000 lines of 10
// vertices, as a full scan and through a window of 1% of the extent (both
// sides count the features inside it; the decoded counter shows how much
// the Strata index skipped). The data lie in survey order (rows of a grid,
// tracks side by side), as field data do. Then AggregateTable of 10,000
// plots over the point file (ours only).
// Like for like in the windowed line read: GDAL tests each candidate line
// exactly against the filter rectangle, ours asks Geometry::Intersects once
// per decoded line (it tests both ways round itself); both open the file,
// read its header and fields and decode the candidates on every call.
#include <benchmark/benchmark.h>

#include "Answer.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "layers/StrataFile.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

#if RAVOLIN_HAVE_GDAL
#include <gdal.h>
#include <ogr_api.h>
#endif

namespace {

constexpr int kSide = 1000; // points per grid row
constexpr int kPoints = kSide * kSide;
constexpr int kLines = 100000;
constexpr int kLineVertices = 10;
constexpr double kSpacing = 10.0;
// 1% of the extent: a tenth of each side.
constexpr double kWindow[4] = {4000, 6000, 4999, 6999};

struct PointRow {
    double x, y;
    int id;
    double height;
    double diameter;
    int code;
    const char* name;
};

const char* const kNames[] = {"Oak", "Birch", "Pine", "Spruce", "Beech"};

struct Data {
    std::vector<PointRow> points;
    std::vector<std::vector<Point>> lines;
    std::string folder;
};

Data& GetData()
{
    static std::unique_ptr<Data> data = [] {
        auto d = std::make_unique<Data>();
        std::mt19937 rng(35);
        std::uniform_int_distribution<int> jitter(0, 300);
        std::uniform_int_distribution<int> cm(100, 3000);
        std::uniform_int_distribution<int> code(0, 4);
        d->points.reserve(kPoints);
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) {
                const int k = code(rng);
                d->points.push_back({c * kSpacing + jitter(rng) / 100.0, r * kSpacing + jitter(rng) / 100.0,
                    r * kSide + c, cm(rng) / 100.0, cm(rng) / 1000.0, k, kNames[k]});
            }
        // Tracks of 10 vertices, 316 to a row.
        for (int i = 0; i < kLines; ++i) {
            const double x0 = (i % 316) * 31.6;
            const double y0 = (i / 316) * 31.6;
            std::vector<Point> line;
            for (int v = 0; v < kLineVertices; ++v)
                line.push_back(Point{x0 + v * 3 + jitter(rng) / 100.0, y0 + jitter(rng) / 10.0, 0});
            d->lines.push_back(line);
        }
        d->folder = (std::filesystem::temp_directory_path() / ("rv_strata_bench_" + std::to_string(getpid()))).string()
            + "/";
        std::filesystem::create_directories(d->folder);
        return d;
    }();
    return *data;
}

bool Inside(double x, double y)
{
    return x >= kWindow[0] && x <= kWindow[2] && y >= kWindow[1] && y <= kWindow[3];
}

size_t PointsInside()
{
    size_t n = 0;
    for (const PointRow& p : GetData().points)
        n += Inside(p.x, p.y) ? 1 : 0;
    return n;
}

// The window as an area, for the lines that cross it.
const Geometry& WindowArea()
{
    static Geometry area = [] {
        Geometry g;
        g.Init(GeometryArea);
        g.MakeRectangle(kWindow[0], kWindow[1], kWindow[2] - kWindow[0], kWindow[3] - kWindow[1], 0);
        return g;
    }();
    return area;
}

// Intersects tests both ways round itself, so one call decides.
bool LineMeetsWindow(const Geometry& line)
{
    return line.Intersects(WindowArea());
}

size_t LinesMeeting()
{
    size_t n = 0;
    for (const auto& line : GetData().lines) {
        Geometry g;
        g.Init(GeometryLine);
        for (const Point& p : line)
            g.AddPoint(p);
        n += LineMeetsWindow(g) ? 1 : 0;
    }
    return n;
}

double FileSize(const std::string& path)
{
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    return error ? 0 : double(size);
}

// Ours

bool WritePointsStrata(const std::string& path)
{
    StrataFile file;
    if (!file.Create(path.c_str()) || !file.AddField("Id", 2, 0, 8) || !file.AddField("Height", 4, 2, 8)
        || !file.AddField("Diameter", 4, 3, 8) || !file.AddField("Code", 2, 0, 2) || !file.AddField("Species", 6, 0, 20))
        return false;
    for (const PointRow& p : GetData().points) {
        file.geometry.Init(GeometryPoint);
        file.geometry.AddPoint(Point{p.x, p.y, 0});
        file.fields[0].currentInt = p.id;
        file.fields[1].currentReal = p.height;
        file.fields[2].currentReal = p.diameter;
        file.fields[3].currentInt = p.code;
        file.fields[4].currentText.Set(p.name);
        if (!file.AddRecord())
            return false;
    }
    return file.Close();
}

bool WriteLinesStrata(const std::string& path)
{
    StrataFile file;
    if (!file.Create(path.c_str()) || !file.AddField("Id", 2, 0, 8))
        return false;
    int id = 0;
    for (const auto& line : GetData().lines) {
        file.geometry.Init(GeometryLine);
        for (const Point& p : line)
            file.geometry.AddPoint(p);
        file.fields[0].currentInt = id++;
        if (!file.AddRecord())
            return false;
    }
    return file.Close();
}

const std::string& PointsStrata()
{
    static std::string path = [] {
        std::string p = GetData().folder + "points.strata";
        WritePointsStrata(p);
        return p;
    }();
    return path;
}

const std::string& LinesStrata()
{
    static std::string path = [] {
        std::string p = GetData().folder + "lines.strata";
        WriteLinesStrata(p);
        return p;
    }();
    return path;
}

// Counts the features inside the window (all with window false) and the
// records decoded on the way.
void ReadStrata(const std::string& path, bool window, bool lines, size_t& count, uint64_t& decoded)
{
    StrataFile file;
    int32_t w[4] = {int32_t(kWindow[0]), int32_t(kWindow[1]), int32_t(kWindow[2]), int32_t(kWindow[3])};
    count = 0;
    decoded = 0;
    if (!file.Open(path.c_str(), window ? w : nullptr) || !file.ReadFields() || !file.BeginQuery(window ? w : nullptr))
        return;
    while (file.NextRecord()) {
        if (!window) {
            ++count;
            continue;
        }
        if (!lines) {
            const Point& p = file.geometry.parts[0][0];
            count += Inside(p.x, p.y) ? 1 : 0;
        } else {
            count += LineMeetsWindow(file.geometry) ? 1 : 0;
        }
    }
    decoded = file.GetDecodedCount();
}

void WriteOurs(benchmark::State& state)
{
    const bool lines = state.range(0) != 0;
    const std::string path = GetData().folder + (lines ? "w_lines.strata" : "w_points.strata");
    for (auto _ : state)
        benchmark::DoNotOptimize(lines ? WriteLinesStrata(path) : WritePointsStrata(path));
    state.counters["bytes"] = FileSize(path);
    SetAnswer(state, FileSize(path) > 0 ? (lines ? kLines : kPoints) : 0);
}

void ReadOurs(benchmark::State& state)
{
    const bool lines = state.range(0) != 0;
    const bool window = state.range(1) != 0;
    const std::string& path = lines ? LinesStrata() : PointsStrata();
    size_t count = 0;
    uint64_t decoded = 0;
    for (auto _ : state)
        ReadStrata(path, window, lines, count, decoded);
    state.counters["decoded"] = double(decoded);
    state.counters["bytes"] = FileSize(path);
    const size_t expected = window ? (lines ? LinesMeeting() : PointsInside()) : (lines ? kLines : kPoints);
    SetAnswer(state, count == expected ? double(count) : -1);
}

#if RAVOLIN_HAVE_GDAL

bool WriteFgb(const std::string& path, bool lines)
{
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName("FlatGeobuf");
    if (!driver)
        return false;
    std::remove(path.c_str());
    GDALDatasetH ds = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!ds)
        return false;
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "data", nullptr, lines ? wkbLineString : wkbPoint, nullptr);
    const char* names[] = {"Id", "Height", "Diameter", "Code", "Species"};
    const OGRFieldType types[] = {OFTInteger, OFTReal, OFTReal, OFTInteger, OFTString};
    for (int k = 0; k < (lines ? 1 : 5); ++k) {
        OGRFieldDefnH field = OGR_Fld_Create(names[k], types[k]);
        OGR_L_CreateField(layer, field, TRUE);
        OGR_Fld_Destroy(field);
    }
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    bool ok = true;
    if (!lines) {
        for (const PointRow& p : GetData().points) {
            OGRFeatureH f = OGR_F_Create(defn);
            OGR_F_SetFieldInteger(f, 0, p.id);
            OGR_F_SetFieldDouble(f, 1, p.height);
            OGR_F_SetFieldDouble(f, 2, p.diameter);
            OGR_F_SetFieldInteger(f, 3, p.code);
            OGR_F_SetFieldString(f, 4, p.name);
            OGRGeometryH g = OGR_G_CreateGeometry(wkbPoint);
            OGR_G_SetPoint_2D(g, 0, p.x, p.y);
            OGR_F_SetGeometryDirectly(f, g);
            ok = OGR_L_CreateFeature(layer, f) == OGRERR_NONE && ok;
            OGR_F_Destroy(f);
        }
    } else {
        int id = 0;
        for (const auto& line : GetData().lines) {
            OGRFeatureH f = OGR_F_Create(defn);
            OGR_F_SetFieldInteger(f, 0, id++);
            OGRGeometryH g = OGR_G_CreateGeometry(wkbLineString);
            for (const Point& p : line)
                OGR_G_AddPoint_2D(g, p.x, p.y);
            OGR_F_SetGeometryDirectly(f, g);
            ok = OGR_L_CreateFeature(layer, f) == OGRERR_NONE && ok;
            OGR_F_Destroy(f);
        }
    }
    GDALClose(ds);
    return ok;
}

const std::string& PointsFgb()
{
    static std::string path = [] {
        std::string p = GetData().folder + "points.fgb";
        WriteFgb(p, false);
        return p;
    }();
    return path;
}

const std::string& LinesFgb()
{
    static std::string path = [] {
        std::string p = GetData().folder + "lines.fgb";
        WriteFgb(p, true);
        return p;
    }();
    return path;
}

size_t ReadFgb(const std::string& path, bool window)
{
    GDALAllRegister();
    GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    if (!ds)
        return 0;
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    if (window)
        OGR_L_SetSpatialFilterRect(layer, kWindow[0], kWindow[1], kWindow[2], kWindow[3]);
    OGR_L_ResetReading(layer);
    size_t n = 0;
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        ++n;
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    return n;
}

void WriteRef(benchmark::State& state)
{
    const bool lines = state.range(0) != 0;
    const std::string path = GetData().folder + (lines ? "w_lines.fgb" : "w_points.fgb");
    bool ok = false;
    for (auto _ : state)
        ok = WriteFgb(path, lines);
    state.counters["bytes"] = FileSize(path);
    SetAnswer(state, ok ? (lines ? kLines : kPoints) : 0);
}

void ReadRef(benchmark::State& state)
{
    const bool lines = state.range(0) != 0;
    const bool window = state.range(1) != 0;
    const std::string& path = lines ? LinesFgb() : PointsFgb();
    size_t count = 0;
    for (auto _ : state)
        count = ReadFgb(path, window);
    state.counters["bytes"] = FileSize(path);
    SetAnswer(state, double(count));
}

BENCHMARK(WriteRef)->Name("StrataWrite/ref")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadRef)
    ->Name("StrataRead/ref")
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

#endif

BENCHMARK(WriteOurs)->Name("StrataWrite/ours")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadOurs)
    ->Name("StrataRead/ours")
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// 10,000 point plots on a 100 by 100 grid over the point file.
void AggregateOurs(benchmark::State& state)
{
    Data& d = GetData();
    const std::string folder = d.folder + "aggregate/";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(PointsStrata(), folder + "KVT_ALL.strata",
        std::filesystem::copy_options::overwrite_existing);
    {
        FILE* f = std::fopen((folder + "p.rvp").c_str(), "wb");
        if (f)
            std::fclose(f);
    }
    Map map;
    map.SetProjectPath((folder + "p.rvp").c_str());
    auto* layer = new LayerVector;
    map.Insert(layer, 0);
    layer->table.AddField("N", ValueInt, 8, 0, 0, nullptr, false)->Aggregate.Set("Num(Height)");
    layer->table.AddField("Avg", ValueReal, 10, 3, 0, nullptr, false)->Aggregate.Set("Avg(Height)");
    Record r;
    layer->table.Populate(r);
    for (int i = 0; i < 10000; ++i) {
        r.Clear();
        r.geometry.Init(GeometryPoint);
        r.geometry.AddPoint(Point{(i % 100) * 100.0 + 50, (i / 100) * 100.0 + 50, 0});
        layer->table.AddRecord(r, WriteLoad);
    }
    for (auto _ : state)
        layer->AggregateTable();
    double total = 0;
    for (int i = 0; i < layer->table.GetRecordCount(); ++i)
        if (layer->table.GetRecord(i, r, true, nullptr))
            total += r.values[0].GetInt();
    state.counters["matched"] = total;
    SetAnswer(state, total);
}

BENCHMARK(AggregateOurs)->Name("StrataAggregate/ours")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
