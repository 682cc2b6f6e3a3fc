// Per-click queries on 1,000,000 points: GetInfo and Snap against a GEOS
// STRtree query of the same points in the same window (built outside the
// timing; for Snap the reference keeps the nearest hit), and classification
// of 1,000,000 records (Quantile, Unique) against a plain sort and hash set
// of the same values. Answers, from one pass over the 64 clicks after the
// timing: the hits found, the sum of the snapped x, the class count (ours
// always adds the default class, so the reference counts it too).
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
    state.counters["classes"] = d.layer.classes.GetCount();
    SetAnswer(state, d.layer.classes.GetCount());
}
BENCHMARK(ClassifyOurs)->Name("Classify/ours")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void ClassifyRef(benchmark::State& state)
{
    Data& d = GetData();
    double classes = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            std::vector<double> sorted = d.values;
            std::sort(sorted.begin(), sorted.end());
            // The distinct lower bounds of five equal-count classes.
            std::vector<double> bounds;
            for (int k = 0; k < 5; ++k)
                bounds.push_back(sorted[sorted.size() * size_t(k) / 5]);
            classes = double(std::unique(bounds.begin(), bounds.end()) - bounds.begin());
        } else {
            std::unordered_set<double> seen(d.values.begin(), d.values.end());
            classes = double(seen.size());
        }
    }
    SetAnswer(state, classes + 1); // and the default class
}
BENCHMARK(ClassifyRef)->Name("Classify/ref")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
