// Per-click queries on 1,000,000 points: GetInfo and Snap against a GEOS
// STRtree query of the same points in the same window (built outside the
// timing; for Snap the reference keeps the nearest hit), and classification
// of 1,000,000 records (Quantile, Unique). Answers, from one pass over the 64
// clicks after the timing: the hits found, the sum of the snapped x; for
// classification the class count plus the sum of every class's bounds (ours
// always adds a default class with bounds 0, so the others count it too).
//
// Classification is compared with SQLite in memory holding the same rows
// (the point as a blob, then the field), read with prepared statements as
// its users would classify: the values in order for Quantile, picking the
// class bounds at the same ranks, and SELECT DISTINCT in order for Unique.
// It used to be compared with a sort and a hash set over the values already
// in a std::vector, which skips reading a million rows; that is still listed
// beside the pair ("std", no ratio: different work).
#include <benchmark/benchmark.h>

#include "Answer.h"

#include "features/SnapEngine.h"
#include "layers/LayerVector.h"

#include <algorithm>
#include <memory>
#include <random>
#include <unordered_set>
#include <vector>

#if RAVOLIN_HAVE_GEOS
#include <geos_c.h>
#endif

#if RAVOLIN_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr int kPoints = 1000000;
constexpr double kSpread = 50000.0;
constexpr double kScale = 1000.0;

struct Data {
    std::vector<Point> points;
    std::vector<Point> clicks;
    std::vector<double> values;
    LayerVector layer;
};

Data& GetData()
{
    static std::unique_ptr<Data> data = [] {
        auto d = std::make_unique<Data>();
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> u(0.0, kSpread);
        std::uniform_int_distribution<int> code(0, 199);
        d->layer.geomType = 1;
        d->layer.table.AddField("V", ValueInt, 10, 0, 0, nullptr, false);
        Record record;
        d->layer.table.Populate(record);
        for (int k = 0; k < kPoints; ++k) {
            const Point p { u(rng), u(rng), 0 };
            d->points.push_back(p);
            const int v = code(rng);
            d->values.push_back(v);
            record.geometry.Init(GeometryPoint);
            record.geometry.AddPoint(p);
            record.values[0].SetInt(v);
            d->layer.table.AddRecord(record, WriteLoad);
        }
        // Clicks on points, so each query finds something.
        for (int k = 0; k < 64; ++k)
            d->clicks.push_back(Point { d->points[k * 977].x + 1, d->points[k * 977].y, 0 });
        return d;
    }();
    return *data;
}

// The table builds its spatial index at the first window read (the first
// draw of the layer, in the program): not part of a click.
void WarmIndex(Data& d)
{
    std::vector<int> rows;
    d.layer.table.GetWindowCandidates(BoundingBox { 0, 0, 1, 1 }, rows);
}

double InfoTolerance()
{
    return kScale * 1016.0 / 360000.0;
}

void GetInfoOurs(benchmark::State& state)
{
    Data& d = GetData();
    WarmIndex(d);
    size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        Geometry query;
        query.Init(GeometryPoint);
        query.AddPoint(d.clicks[i++ & 63]);
        Array<InfoHit> hits;
        d.layer.GetInfo(&query, &hits, kScale, 20, false);
        found += hits.GetCount();
    }
    state.counters["hits"] = double(found) / double(state.iterations());
    int total = 0;
    for (const Point& click : d.clicks) {
        Geometry query;
        query.Init(GeometryPoint);
        query.AddPoint(click);
        Array<InfoHit> hits;
        d.layer.GetInfo(&query, &hits, kScale, 20, false);
        total += hits.GetCount();
    }
    SetAnswer(state, total);
}
BENCHMARK(GetInfoOurs)->Name("GetInfo/ours")->Unit(benchmark::kMillisecond);

// The snapped x, or 0 when nothing is near.
double SnapOnce(LayerVector& layer, const Point& c)
{
    const double tolerance = InfoTolerance();
    SnapEngine engine;
    engine.cursor = c;
    engine.reference = c;
    engine.tolerance = tolerance * tolerance;
    engine.searchBox = BoundingBox { c.x - tolerance, c.y - tolerance, c.x + tolerance, c.y + tolerance };
    return layer.Snap(&engine) != SnapNone ? engine.snapped.x : 0;
}

void SnapOurs(benchmark::State& state)
{
    Data& d = GetData();
    WarmIndex(d);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(SnapOnce(d.layer, d.clicks[i++ & 63]));
    double sum = 0;
    for (const Point& click : d.clicks)
        sum += SnapOnce(d.layer, click);
    SetAnswer(state, sum, 1e-7); // ours keeps coordinates to the centimetre
}
BENCHMARK(SnapOurs)->Name("Snap/ours")->Unit(benchmark::kMillisecond);

#if RAVOLIN_HAVE_GEOS
struct GeosIndex {
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSSTRtree* tree = nullptr;
    std::vector<GEOSGeometry*> geometries;
    GeosIndex()
    {
        tree = GEOSSTRtree_create_r(h, 10);
        for (const Point& p : GetData().points) {
            geometries.push_back(GEOSGeom_createPointFromXY_r(h, p.x, p.y));
            GEOSSTRtree_insert_r(h, tree, geometries.back(), geometries.back());
        }
    }
    ~GeosIndex()
    {
        GEOSSTRtree_destroy_r(h, tree);
        for (GEOSGeometry* g : geometries)
            GEOSGeom_destroy_r(h, g);
        GEOS_finish_r(h);
    }
};

struct Collect {
    GEOSContextHandle_t h;
    const GEOSGeometry* click;
    double tolerance;
    int hits;
    bool nearest;
    double best; // distance of the nearest hit so far
    double nearestX;
};

void Visit(void* item, void* userdata)
{
    auto* c = static_cast<Collect*>(userdata);
    auto* g = static_cast<GEOSGeometry*>(item);
    double distance = 0;
    if (!GEOSDistance_r(c->h, g, c->click, &distance) || distance > c->tolerance)
        return;
    ++c->hits;
    if (c->nearest && distance <= c->best) {
        c->best = distance;
        GEOSGeomGetX_r(c->h, g, &c->nearestX);
    }
}

// Hits within the tolerance of the click; with nearest, the x of the
// nearest one instead (0 when none).
double RefQuery(GeosIndex& index, const Point& p, bool nearest)
{
    const double tolerance = InfoTolerance();
    GEOSGeometry* click = GEOSGeom_createPointFromXY_r(index.h, p.x, p.y);
    GEOSGeometry* box
        = GEOSGeom_createRectangle_r(index.h, p.x - tolerance, p.y - tolerance, p.x + tolerance, p.y + tolerance);
    Collect c { index.h, click, tolerance, 0, nearest, tolerance, 0 };
    GEOSSTRtree_query_r(index.h, index.tree, box, Visit, &c);
    GEOSGeom_destroy_r(index.h, box);
    GEOSGeom_destroy_r(index.h, click);
    return nearest ? c.nearestX : c.hits;
}

void QueryRef(benchmark::State& state, bool nearest)
{
    static GeosIndex index;
    Data& d = GetData();
    const double tolerance = InfoTolerance();
    // Both sides find the same points near the first click.
    {
        Geometry query;
        query.Init(GeometryPoint);
        query.AddPoint(d.clicks[0]);
        Array<InfoHit> hits;
        d.layer.GetInfo(&query, &hits, kScale, 1000, false);
        GEOSGeometry* click = GEOSGeom_createPointFromXY_r(index.h, d.clicks[0].x, d.clicks[0].y);
        GEOSGeometry* box = GEOSGeom_createRectangle_r(index.h, d.clicks[0].x - tolerance,
            d.clicks[0].y - tolerance, d.clicks[0].x + tolerance, d.clicks[0].y + tolerance);
        Collect c { index.h, click, tolerance, 0, false, 0, 0 };
        GEOSSTRtree_query_r(index.h, index.tree, box, Visit, &c);
        GEOSGeom_destroy_r(index.h, box);
        GEOSGeom_destroy_r(index.h, click);
        if (c.hits != hits.GetCount()) {
            state.SkipWithError("the two sides disagree on the hits");
            return;
        }
    }
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(RefQuery(index, d.clicks[i++ & 63], nearest));
    double answer = 0;
    for (const Point& click : d.clicks)
        answer += RefQuery(index, click, nearest);
    SetAnswer(state, answer, nearest ? 1e-7 : 0);
}
BENCHMARK_CAPTURE(QueryRef, info, false)->Name("GetInfo/ref")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QueryRef, snap, true)->Name("Snap/ref")->Unit(benchmark::kMillisecond);
#endif

// Arg 0: Quantile, 1: Unique.
void ClassifyOurs(benchmark::State& state)
{
    Data& d = GetData();
    d.layer.ClassField.SetInt(2);
    for (auto _ : state) {
        d.layer.Style.SetInt(state.range(0) == 0 ? 6 : 2);
        d.layer.ClassNum.SetReal(5);
        benchmark::DoNotOptimize(d.layer.Classify());
    }
    double bounds = 0;
    for (const LayerClass* c : d.layer.classes)
        bounds += c->lowerValue + c->upperValue;
    state.counters["classes"] = d.layer.classes.GetCount();
    SetAnswer(state, d.layer.classes.GetCount() + bounds);
}
BENCHMARK(ClassifyOurs)->Name("Classify/ours")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Quantile classes, their bounds at the ranks ours takes: class j runs
// from the value at j * n / 5 to the one before (j + 1) * n / 5.
constexpr size_t kQuantileClasses = 5;

// The values already in memory: different work, listed without a ratio.
void ClassifyStd(benchmark::State& state)
{
    Data& d = GetData();
    double answer = 0;
    for (auto _ : state) {
        answer = 1; // the default class
        if (state.range(0) == 0) {
            std::vector<double> sorted = d.values;
            std::sort(sorted.begin(), sorted.end());
            const size_t n = sorted.size();
            for (size_t j = 0; j < kQuantileClasses; ++j) {
                const size_t a = j * n / kQuantileClasses, b = (j + 1) * n / kQuantileClasses;
                if (b > a)
                    answer += 1 + sorted[a] + sorted[b - 1];
            }
        } else {
            std::unordered_set<double> seen(d.values.begin(), d.values.end());
            for (double v : seen)
                answer += 1 + 2 * v;
        }
        benchmark::DoNotOptimize(answer);
    }
    SetAnswer(state, answer);
}
BENCHMARK(ClassifyStd)->Name("Classify/std")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#if RAVOLIN_HAVE_SQLITE
// The same rows: the point as its three coordinates in a blob, then V.
sqlite3* ClassifyDb()
{
    static sqlite3* db = [] {
        Data& d = GetData();
        sqlite3* s = nullptr;
        sqlite3_open(":memory:", &s);
        sqlite3_exec(s, "CREATE TABLE t(geom BLOB, V INTEGER)", nullptr, nullptr, nullptr);
        sqlite3_exec(s, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(s, "INSERT INTO t VALUES(?,?)", -1, &insert, nullptr);
        for (size_t k = 0; k < d.points.size(); ++k) {
            sqlite3_bind_blob(insert, 1, &d.points[k], int(sizeof(Point)), SQLITE_STATIC);
            sqlite3_bind_int(insert, 2, int(d.values[k]));
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
        return s;
    }();
    return db;
}

void ClassifyRef(benchmark::State& state)
{
    sqlite3* db = ClassifyDb();
    sqlite3_stmt* count = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(V) FROM t", -1, &count, nullptr);
    sqlite3_prepare_v2(db, state.range(0) == 0 ? "SELECT V FROM t ORDER BY V" : "SELECT DISTINCT V FROM t ORDER BY V",
        -1, &select, nullptr);
    double answer = 0;
    for (auto _ : state) {
        answer = 1; // the default class
        if (state.range(0) == 0) {
            size_t n = 0;
            if (sqlite3_step(count) == SQLITE_ROW)
                n = size_t(sqlite3_column_int64(count, 0));
            sqlite3_reset(count);
            // Each class's first and last value, at the ranks ours takes.
            size_t rank = 0;
            size_t j = 0;
            double lower = 0;
            while (j < kQuantileClasses && sqlite3_step(select) == SQLITE_ROW) {
                while (j < kQuantileClasses && (j + 1) * n / kQuantileClasses == j * n / kQuantileClasses)
                    ++j; // fewer values than classes: an empty class
                if (j == kQuantileClasses)
                    break;
                const size_t a = j * n / kQuantileClasses, b = (j + 1) * n / kQuantileClasses;
                if (rank == a)
                    lower = sqlite3_column_double(select, 0);
                if (rank == b - 1) {
                    answer += 1 + lower + sqlite3_column_double(select, 0);
                    ++j;
                }
                ++rank;
            }
        } else {
            while (sqlite3_step(select) == SQLITE_ROW)
                answer += 1 + 2 * sqlite3_column_double(select, 0);
        }
        sqlite3_reset(select);
        benchmark::DoNotOptimize(answer);
    }
    sqlite3_finalize(select);
    sqlite3_finalize(count);
    SetAnswer(state, answer);
}
BENCHMARK(ClassifyRef)->Name("Classify/ref")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

} // namespace
