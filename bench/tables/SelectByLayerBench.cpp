// Selection by another layer: 20,000 parcels (a jittered grid of
// quadrilaterals) against 2,000 query polygons (octagons scattered over
// them), touching and wholly inside. The reference is GEOS as its users
// would do it: an STRtree of the parcels built outside the timing, each
// query polygon prepared, the tree queried with its envelope and the
// candidates tested with GEOSPreparedIntersects / GEOSPreparedContains.
// The answer: the hit count and the sum of the hit indexes.
#include <benchmark/benchmark.h>

#include "Answer.h"

#include "features/Record.h"
#include "layers/LayerVector.h"
#include "tables/SelectionPanel.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#if RAVOLIN_HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

constexpr int kSide = 142; // 142 x 142 cells, 20,000 of them used
constexpr int kParcels = 20000;
constexpr int kQueries = 2000;
constexpr double kCell = 50.0;

using Ring = std::vector<Point>;

struct Data {
    std::vector<Ring> parcels;
    std::vector<Ring> queries;
    LayerVector target;
    LayerVector by;
};

void Fill(LayerVector& layer, const std::vector<Ring>& rings)
{
    layer.geomType = GeometryArea;
    layer.table.AddField("ID", ValueInt, 8, 0, 0, nullptr, false);
    Record record;
    layer.table.Populate(record);
    for (size_t k = 0; k < rings.size(); ++k) {
        record.geometry.Init(GeometryArea);
        for (const Point& p : rings[k])
            record.geometry.AddPoint(p);
        record.values[0].SetInt(int(k));
        layer.table.AddRecord(record, WriteLoad);
    }
}

Data& GetData()
{
    static std::unique_ptr<Data> data = [] {
        auto d = std::make_unique<Data>();
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> jitter(-6, 6);
        std::uniform_real_distribution<double> at(0, kSide * kCell);
        std::uniform_real_distribution<double> radius(20, 140);
        for (int k = 0; k < kParcels; ++k) {
            const double x = (k % kSide) * kCell, y = double(k / kSide) * kCell;
            d->parcels.push_back(Ring {{x + jitter(rng), y + jitter(rng), 0}, {x + kCell + jitter(rng), y, 0},
                {x + kCell, y + kCell + jitter(rng), 0}, {x + jitter(rng), y + kCell, 0}});
            d->parcels.back().push_back(d->parcels.back().front());
        }
        for (int k = 0; k < kQueries; ++k) {
            const double cx = at(rng), cy = at(rng), r = radius(rng);
            Ring ring;
            for (int v = 0; v < 8; ++v) {
                const double a = v * M_PI / 4;
                ring.push_back(Point {cx + r * std::cos(a), cy + r * std::sin(a), 0});
            }
            ring.push_back(ring.front());
            d->queries.push_back(ring);
        }
        Fill(d->target, d->parcels);
        Fill(d->by, d->queries);
        return d;
    }();
    return *data;
}

double Answer(const std::vector<int>& hits)
{
    double sum = 0;
    for (int k : hits)
        sum += k;
    return double(hits.size()) * 1e9 + sum;
}

// Arg 0: touching, 1: wholly inside.
void SelectOurs(benchmark::State& state)
{
    Data& d = GetData();
    const bool inside = state.range(0) == 1;
    // The spatial index comes with the layer's first draw in the program.
    std::vector<int> hits = SelectByLayerHits(d.target.table, d.by.table, GeometryArea, inside, 0.1, false);
    for (auto _ : state) {
        hits = SelectByLayerHits(d.target.table, d.by.table, GeometryArea, inside, 0.1, false);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = double(hits.size());
    SetAnswer(state, Answer(hits));
}
BENCHMARK(SelectOurs)->Name("SelectByLayer/ours")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#if RAVOLIN_HAVE_GEOS
GEOSGeometry* Polygon(GEOSContextHandle_t h, const Ring& ring)
{
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(ring.size()), 2);
    for (size_t i = 0; i < ring.size(); ++i)
        GEOSCoordSeq_setXY_r(h, seq, unsigned(i), ring[i].x, ring[i].y);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
}

// The parcels in an STRtree whose items are their indexes, and the query
// polygons; built once, outside the timing.
struct GeosSide {
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSSTRtree* tree = nullptr;
    std::vector<GEOSGeometry*> parcels;
    std::vector<GEOSGeometry*> queries;
    GeosSide()
    {
        Data& d = GetData();
        tree = GEOSSTRtree_create_r(h, 10);
        for (const Ring& r : d.parcels) {
            parcels.push_back(Polygon(h, r));
            GEOSSTRtree_insert_r(h, tree, parcels.back(), reinterpret_cast<void*>(intptr_t(parcels.size() - 1)));
        }
        for (const Ring& r : d.queries)
            queries.push_back(Polygon(h, r));
        // The tree is built at its first query.
        GEOSSTRtree_query_r(h, tree, queries.front(), [](void*, void*) {}, nullptr);
    }
    ~GeosSide()
    {
        GEOSSTRtree_destroy_r(h, tree);
        for (GEOSGeometry* g : parcels)
            GEOSGeom_destroy_r(h, g);
        for (GEOSGeometry* g : queries)
            GEOSGeom_destroy_r(h, g);
        GEOS_finish_r(h);
    }
};

struct Visit {
    GeosSide* side;
    const GEOSPreparedGeometry* query;
    bool inside;
    std::vector<char>* hit;
};

void Test(void* item, void* userdata)
{
    auto* v = static_cast<Visit*>(userdata);
    const size_t k = size_t(reinterpret_cast<intptr_t>(item));
    if ((*v->hit)[k])
        return;
    const GEOSGeometry* parcel = v->side->parcels[k];
    const char is = v->inside ? GEOSPreparedContains_r(v->side->h, v->query, parcel)
                              : GEOSPreparedIntersects_r(v->side->h, v->query, parcel);
    if (is == 1)
        (*v->hit)[k] = 1;
}

std::vector<int> SelectGeos(GeosSide& g, bool inside)
{
    std::vector<char> hit(g.parcels.size(), 0);
    for (GEOSGeometry* q : g.queries) {
        const GEOSPreparedGeometry* prepared = GEOSPrepare_r(g.h, q);
        Visit v {&g, prepared, inside, &hit};
        GEOSSTRtree_query_r(g.h, g.tree, q, Test, &v);
        GEOSPreparedGeom_destroy_r(g.h, prepared);
    }
    std::vector<int> hits;
    for (size_t k = 0; k < hit.size(); ++k) {
        if (hit[k])
            hits.push_back(int(k));
    }
    return hits;
}

void SelectRef(benchmark::State& state)
{
    static GeosSide side;
    const bool inside = state.range(0) == 1;
    std::vector<int> hits;
    for (auto _ : state) {
        hits = SelectGeos(side, inside);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = double(hits.size());
    SetAnswer(state, Answer(hits));
}
BENCHMARK(SelectRef)->Name("SelectByLayer/ref")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

} // namespace
