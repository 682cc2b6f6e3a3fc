// The tree register's zones (step 0: static, root and drip zones around every
// tree) against GEOS buffering each tree and uniting the circles of each
// zone, with the same 16 segments a quarter circle. Both sides give the
// total area of the three zones; they agree within the arcs' difference.
// Step 2 (utility zones) has a budget of its own, 10 s for 20,000 segments
// with and without the visible-area clip: its union per grid cell differs
// from a global one by design, so no library gives the same answer.
// Each run also reports the memory it took at its peak ("peakMB", above what
// the process held when it started). Memory an earlier run freed is reused
// without showing, so a fair peak needs one run per process
// (--benchmark_filter).
#include "Answer.h"

#include "features/Field.h"
#include "features/Record.h"
#include "features/Table.h"
#include "layers/LayerFactory.h"
#include "layers/LayerGroup.h"
#include "layers/LayerRecords.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "tools/TreeRegister.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifdef RAVOLIN_HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

constexpr double kZones[3] = {9, 15, 27};
constexpr double kTolerance = 5e-3;

long StatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

// The kernel's high-water mark, reset to the resident size at the start:
// what one run took at its peak, whatever earlier runs held.
class PeakMemory {
public:
    PeakMemory()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        m_base = StatusKb("VmRSS:");
    }
    double Megabytes() const { return double(StatusKb("VmHWM:") - m_base) / 1024.0; }

private:
    long m_base = 0;
};

struct Tree {
    double x, y;
    int diameter; // cm
};

// Trees scattered over a square that keeps about one in ten drip zones
// overlapping a neighbour.
const std::vector<Tree>& Trees(int count)
{
    static std::vector<Tree> trees;
    if (int(trees.size()) != count) {
        std::mt19937 rng(17);
        const double side = std::sqrt(double(count)) * 25.0;
        std::uniform_real_distribution<double> at(0, side);
        std::uniform_int_distribution<int> diameter(20, 80);
        trees.clear();
        for (int i = 0; i < count; ++i)
            trees.push_back(Tree {650000 + at(rng), 240000 + at(rng), diameter(rng)});
    }
    return trees;
}

// Result layers kept in memory: the run measures the geometry, not the disk.
class MemoryLayer final : public LayerVector {
public:
    bool Save(Table*) override { return true; }
};

Layer* MakeMemoryLayer(LayerGroup*)
{
    return new MemoryLayer;
}

double ZoneArea(Map& map, const char* name)
{
    auto* layer = dynamic_cast<LayerVector*>(map.FindLayer(name));
    Record r;
    if (!layer || !layer->table.Populate(r))
        return -1;
    double area = 0;
    for (int i = 0; i < layer->table.GetRecordCount(); ++i)
        if (layer->table.GetRecord(i, r, false, nullptr))
            area += std::fabs(r.geometry.GetArea(false));
    return area;
}

void TreeZones_ours(benchmark::State& state)
{
    RegisterGroupClasses();
    RegisterLayerClass("VectorMap", MakeMemoryLayer, TypeVectorMap);
    Map map;
    auto* trees = new MemoryLayer;
    trees->Name.SetText("egyesfa");
    trees->geomType = GeometryPoint;
    trees->table.AddField("TORZSATM_2", ValueInt, 8, 0, WriteLoad, nullptr, false);
    Record record;
    trees->table.Populate(record);
    for (const Tree& t : Trees(int(state.range(0)))) {
        record.Clear();
        record.geometry.Init(GeometryPoint);
        record.geometry.AddPoint(Point {t.x, t.y, 0});
        record.values[0].SetInt(t.diameter);
        trees->table.AddRecord(record, WriteLoad);
    }
    map.Append(trees);
    TreeRunInput in;
    in.map = &map;
    in.tree = trees;
    in.diamField = 0;
    double area = 0, peak = 0;
    for (auto _ : state) {
        PeakMemory memory;
        std::vector<TreeMessage> messages;
        RunGeometryStep(in, 0, messages);
        peak = memory.Megabytes();
        area = 0;
        for (const char* name : {"statzona", "gyokerzona", "csurgozona"})
            area += ZoneArea(map, name);
    }
    UnregisterLayerClass("VectorMap");
    SetAnswer(state, area, kTolerance);
    state.counters["peakMB"] = peak;
}
BENCHMARK(TreeZones_ours)->Name("TreeZones/ours")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Utility segments of a few metres scattered over a square, each with a
// protective distance of 1.5 m from the layer's "vedotav".
void UtilityZones_ours(benchmark::State& state)
{
    RegisterGroupClasses();
    RegisterLayerClass("VectorMap", MakeMemoryLayer, TypeVectorMap);
    Map map;
    auto* utilities = new LayerGroup;
    utilities->Name.SetText("K\xc3\xb6zm\xc5\xb1");
    auto* pipes = new MemoryLayer;
    pipes->Name.SetText("pipes");
    pipes->geomType = GeometryLine;
    pipes->table.AddField("d", ValueReal, 8, 2, WriteLoad, nullptr, false);
    SavedExpression distance;
    distance.Name.Set("vedotav");
    distance.Expr.Set("1.5");
    pipes->savedExpressions.Add(distance);
    const int count = int(state.range(0));
    const double side = std::sqrt(double(count)) * 20.0;
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> at(0, side), step(-6, 6);
    Record record;
    pipes->table.Populate(record);
    for (int i = 0; i < count; ++i) {
        record.Clear();
        record.geometry.Init(GeometryLine);
        const Point a {650000 + at(rng), 240000 + at(rng), 0};
        record.geometry.AddPoint(a);
        record.geometry.AddPoint(Point {a.x + step(rng), a.y + step(rng), 0});
        record.values[0].SetReal(1.5);
        pipes->table.AddRecord(record, WriteLoad);
    }
    utilities->Append(pipes);
    map.Append(utilities);
    TreeRunInput in;
    in.map = &map;
    in.visibleArea = state.range(1) != 0;
    // The view: the middle half of the square each way.
    const double view[4] = {650000 + side / 4, 240000 + side / 4, 650000 + side * 3 / 4, 240000 + side * 3 / 4};
    for (int i = 0; i < 4; ++i)
        in.visibleExtent[i] = view[i];
    double area = 0, peak = 0;
    for (auto _ : state) {
        PeakMemory memory;
        std::vector<TreeMessage> messages;
        RunGeometryStep(in, 2, messages);
        peak = memory.Megabytes();
        area = ZoneArea(map, "kozmuvedo");
    }
    UnregisterLayerClass("VectorMap");
    SetAnswer(state, area);
    state.counters["budget_s"] = 10;
    state.counters["peakMB"] = peak;
}
BENCHMARK(UtilityZones_ours)
    ->Name("UtilityZones/ours")
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

#ifdef RAVOLIN_HAVE_GEOS
void TreeZones_ref(benchmark::State& state)
{
    GEOSContextHandle_t h = GEOS_init_r();
    const std::vector<Tree>& trees = Trees(int(state.range(0)));
    double area = 0, peak = 0;
    for (auto _ : state) {
        PeakMemory memory;
        area = 0;
        for (double zone : kZones) {
            std::vector<GEOSGeometry*> circles;
            circles.reserve(trees.size());
            for (const Tree& t : trees) {
                GEOSGeometry* point = GEOSGeom_createPointFromXY_r(h, t.x, t.y);
                circles.push_back(GEOSBuffer_r(h, point, t.diameter / 200.0 * zone, 16));
                GEOSGeom_destroy_r(h, point);
            }
            GEOSGeometry* all
                = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, circles.data(), unsigned(circles.size()));
            GEOSGeometry* united = GEOSUnaryUnion_r(h, all);
            double a = 0;
            GEOSArea_r(h, united, &a);
            area += a;
            GEOSGeom_destroy_r(h, united);
            GEOSGeom_destroy_r(h, all);
        }
        peak = memory.Megabytes();
    }
    GEOS_finish_r(h);
    SetAnswer(state, area, kTolerance);
    state.counters["peakMB"] = peak;
}
BENCHMARK(TreeZones_ref)->Name("TreeZones/ref")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
#endif

} // namespace
