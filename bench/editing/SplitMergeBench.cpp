// Splits and merges of areas. A 10,000-vertex round area cut by a line off
// its centre: ours runs the overlay of the split; GEOS nodes the ring with
// the line (unary union), polygonizes and keeps the faces inside the area.
// The answer is the smaller piece's area. Merges of 2, 50 and 500 adjacent
// square parcels: ours dissolves them in the overlay, GEOS takes their
// unary union; the answer is the merged area plus a million per ring.
// Both sides check the input areas first, as ours refuses a ring that
// crosses itself rather than answer for it: GEOS by GEOSisValid.
// Last, one merge commit of two tapped parcels in a layer of 100,000 (the
// record search, the merge and the table's changes; the layer has no file,
// so no save): no outside library does that, ours only, against the budget
// of 100 ms.
#include "Answer.h"
#include "editing/SplitMerge.h"
#include "editing/ToolCommands.h"
#include "features/Record.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#ifdef RAVOLIN_HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

constexpr double OriginX = 600000, OriginY = 200000, Radius = 1000, Cell = 20;
constexpr int RoundVertices = 10000;

Geometry RoundArea()
{
    Geometry g;
    g.Init(GeometryArea);
    for (int k = 0; k < RoundVertices; k++) {
        const double a = 2 * M_PI * k / RoundVertices;
        g.AddPoint(Point { OriginX + Radius * std::cos(a), OriginY + Radius * std::sin(a), 0 });
    }
    g.UpdateBox();
    return g;
}

Geometry CutLine()
{
    Geometry g;
    g.Init(GeometryLine);
    g.AddPoint(Point { OriginX - 2 * Radius, OriginY + 300.25, 0 });
    g.AddPoint(Point { OriginX + 2 * Radius, OriginY + 300.25, 0 });
    return g;
}

double Smallest(const std::vector<Geometry>& pieces)
{
    double least = -1;
    for (const Geometry& p : pieces) {
        const double a = std::fabs(p.GetArea(false));
        if (least < 0 || a < least)
            least = a;
    }
    return least;
}

void SplitArea_ours(benchmark::State& state)
{
    const Geometry area = RoundArea();
    const Geometry cut = CutLine();
    std::vector<Geometry> pieces;
    for (auto _ : state)
        Editing::SplitAreaGeometry(area, cut, pieces);
    SetAnswer(state, pieces.size() == 2 ? Smallest(pieces) : -1, 1e-9);
}
BENCHMARK(SplitArea_ours)->Name("SplitArea/ours")->Arg(RoundVertices)->Unit(benchmark::kMillisecond);

// side x ceil(count / side) squares, the last row cut short: count in all.
std::vector<Geometry> Parcels(int count)
{
    const int side = std::max(1, int(std::lround(std::sqrt(double(count)))));
    std::vector<Geometry> out;
    for (int k = 0; k < count; k++) {
        const double x = OriginX + (k % side) * Cell, y = OriginY + (k / side) * Cell;
        Geometry g;
        g.Init(GeometryArea);
        for (Point q : { Point { x, y, 0 }, Point { x, y + Cell, 0 }, Point { x + Cell, y + Cell, 0 },
                 Point { x + Cell, y, 0 } })
            g.AddPoint(q);
        g.UpdateBox();
        out.push_back(std::move(g));
    }
    return out;
}

void MergeAreas_ours(benchmark::State& state)
{
    const std::vector<Geometry> parcels = Parcels(int(state.range(0)));
    std::vector<const Geometry*> areas;
    for (const Geometry& g : parcels)
        areas.push_back(&g);
    Geometry merged;
    for (auto _ : state)
        Editing::MergeAreaGeometry(areas, merged);
    SetAnswer(state, std::fabs(merged.GetArea(false)) + 1e6 * merged.parts.GetCount(), 1e-9);
}
BENCHMARK(MergeAreas_ours)->Name("MergeAreas/ours")->Arg(2)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void CommitMerge_ours(benchmark::State& state)
{
    const int count = int(state.range(0));
    auto layer = std::make_unique<LayerVector>();
    layer->geomType = GeometryArea;
    layer->Edit.SetInt(1);
    Record r;
    layer->table.Populate(r);
    for (Geometry& g : Parcels(count)) {
        r.geometry.CopyFrom(g);
        layer->table.AddRecord(r, WriteLoad);
    }
    layer->RecalcBound();
    Map map;
    MapView view(&map, nullptr);
    Editing::Shell().mapView = &view;
    SetGisLayer(layer.get());
    const int side = int(std::lround(std::sqrt(double(count))));
    const double x = OriginX + (side / 2) * Cell, y = OriginY + (side / 2) * Cell;
    Geometry taps;
    taps.Init(GeometryPoint);
    taps.AddPoint(Point { x + Cell / 2, y + Cell / 2, 0 });
    taps.AddPoint(Point { x + Cell * 1.5, y + Cell / 2, 0 });
    for (auto _ : state) {
        view.SetCut(taps);
        Editing::CommitSplitMerge();
    }
    ClearEditLayers();
    Editing::Shell() = ShellContext();
    SetAnswer(state, layer->table.GetRecordCount());
}
BENCHMARK(CommitMerge_ours)->Name("CommitMerge/ours")->Arg(100000)->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_GEOS

GEOSCoordSequence* Sequence(GEOSContextHandle_t h, const GeometryPart& part, bool closed)
{
    const int n = part.GetCount() + (closed ? 1 : 0);
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(n), 2);
    for (int k = 0; k < n; k++) {
        const Point& q = part[k % part.GetCount()];
        GEOSCoordSeq_setXY_r(h, seq, unsigned(k), q.x, q.y);
    }
    return seq;
}

GEOSGeometry* Polygon(GEOSContextHandle_t h, const Geometry& g)
{
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, Sequence(h, g.parts[0], true)), nullptr, 0);
}

void SplitArea_ref(benchmark::State& state)
{
    const Geometry area = RoundArea();
    const Geometry cut = CutLine();
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSGeometry* source = Polygon(h, area);
    double least = -1;
    int kept = 0;
    for (auto _ : state) {
        if (GEOSisValid_r(h, source) != 1) {
            kept = -1;
            break;
        }
        GEOSGeometry* lines[] = { GEOSGeom_createLineString_r(h, Sequence(h, area.parts[0], true)),
            GEOSGeom_createLineString_r(h, Sequence(h, cut.parts[0], false)) };
        GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines, 2);
        GEOSGeometry* noded = GEOSUnaryUnion_r(h, all);
        const GEOSGeometry* nodedList[] = { noded };
        GEOSGeometry* faces = GEOSPolygonize_r(h, nodedList, 1);
        least = -1;
        kept = 0;
        for (int k = 0; k < GEOSGetNumGeometries_r(h, faces); k++) {
            const GEOSGeometry* face = GEOSGetGeometryN_r(h, faces, k);
            GEOSGeometry* inside = GEOSPointOnSurface_r(h, face);
            if (GEOSContains_r(h, source, inside) == 1) {
                double a = 0;
                GEOSArea_r(h, face, &a);
                ++kept;
                if (least < 0 || a < least)
                    least = a;
            }
            GEOSGeom_destroy_r(h, inside);
        }
        GEOSGeom_destroy_r(h, faces);
        GEOSGeom_destroy_r(h, noded);
        GEOSGeom_destroy_r(h, all);
    }
    GEOSGeom_destroy_r(h, source);
    GEOS_finish_r(h);
    SetAnswer(state, kept == 2 ? least : -1, 1e-9);
}
BENCHMARK(SplitArea_ref)->Name("SplitArea/ref")->Arg(RoundVertices)->Unit(benchmark::kMillisecond);

void MergeAreas_ref(benchmark::State& state)
{
    const std::vector<Geometry> parcels = Parcels(int(state.range(0)));
    GEOSContextHandle_t h = GEOS_init_r();
    double area = 0;
    int rings = 0;
    for (auto _ : state) {
        std::vector<GEOSGeometry*> polygons;
        for (const Geometry& g : parcels) {
            polygons.push_back(Polygon(h, g));
            if (GEOSisValid_r(h, polygons.back()) != 1)
                rings = -1;
        }
        GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, polygons.data(), unsigned(polygons.size()));
        GEOSGeometry* merged = GEOSUnaryUnion_r(h, all);
        GEOSArea_r(h, merged, &area);
        rings = rings < 0 ? -1000000 : 0;
        for (int k = 0; k < GEOSGetNumGeometries_r(h, merged); k++)
            rings += 1 + GEOSGetNumInteriorRings_r(h, GEOSGetGeometryN_r(h, merged, k));
        GEOSGeom_destroy_r(h, merged);
        GEOSGeom_destroy_r(h, all);
    }
    GEOS_finish_r(h);
    SetAnswer(state, area + 1e6 * rings, 1e-9);
}
BENCHMARK(MergeAreas_ref)->Name("MergeAreas/ref")->Arg(2)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

#endif

} // namespace
