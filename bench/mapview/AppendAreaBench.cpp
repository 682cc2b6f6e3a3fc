// Appending an area to a layer of 1,000 and 100,000 square parcels with one
// parcel missing: the drawn line runs inside the hole, so the appended area
// is the hole. Ours reads the layer through its window and overlays; GEOS
// gets the rings of the same window, nodes them with the line (unary union),
// polygonizes and keeps the uncovered face beside the line. Areas must agree.
#include "Answer.h"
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

constexpr double OriginX = 600000, OriginY = 200000, Cell = 20;

struct Parcels {
    int side = 0;
    std::unique_ptr<LayerVector> layer;
    std::vector<Geometry> rings;
    Geometry line;
};

// side x side squares without the middle one.
Parcels& Layer(int count)
{
    static Parcels small, large;
    Parcels& p = count <= 1000 ? small : large;
    if (p.layer)
        return p;
    p.side = int(std::lround(std::sqrt(double(count))));
    p.layer = std::make_unique<LayerVector>();
    p.layer->geomType = GeometryArea;
    Record r;
    p.layer->table.Populate(r);
    const int hole = p.side / 2;
    for (int i = 0; i < p.side; i++) {
        for (int j = 0; j < p.side; j++) {
            if (i == hole && j == hole)
                continue;
            const double x = OriginX + i * Cell, y = OriginY + j * Cell;
            r.geometry.Init(GeometryArea);
            for (Point q : { Point { x, y, 0 }, Point { x, y + Cell, 0 }, Point { x + Cell, y + Cell, 0 },
                     Point { x + Cell, y, 0 } })
                r.geometry.AddPoint(q);
            p.rings.push_back(r.geometry);
            p.layer->table.AddRecord(r, WriteLoad);
        }
    }
    p.layer->RecalcBound();
    const double cx = OriginX + hole * Cell, cy = OriginY + hole * Cell;
    p.line.Init(GeometryLine);
    p.line.AddPoint(Point { cx + 5, cy + 10, 0 });
    p.line.AddPoint(Point { cx + 15, cy + 10, 0 });
    return p;
}

void AppendArea_ours(benchmark::State& state)
{
    Parcels& p = Layer(int(state.range(0)));
    Map map;
    MapView view(&map, nullptr);
    SetGisLayer(p.layer.get());
    double area = 0;
    for (auto _ : state) {
        view.SetAuxLines(p.line);
        area = view.AppendArea() ? std::fabs(view.Editing().geometry.GetArea(false)) : -1;
    }
    ClearEditLayers();
    SetAnswer(state, area, 1e-9);
}
BENCHMARK(AppendArea_ours)->Name("AppendArea/ours")->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_GEOS

// The same window as ours: the line's box grown by half the side of the
// mean area per record.
double Window(const Parcels& p, double box[4])
{
    const double* b = p.layer->bound;
    const int n = int(p.rings.size());
    const double e = n > 1000 ? std::sqrt((b[2] - b[0]) * (b[3] - b[1]) * 1000.0 / n) / 2 : 1e300;
    const Point a = p.line.parts[0][0], c = p.line.parts[0][1];
    box[0] = std::fmin(a.x, c.x) - e;
    box[1] = std::fmin(a.y, c.y) - e;
    box[2] = std::fmax(a.x, c.x) + e;
    box[3] = std::fmax(a.y, c.y) + e;
    return e;
}

GEOSGeometry* Ring(GEOSContextHandle_t h, const GeometryPart& part, bool closed)
{
    const int n = part.GetCount() + (closed ? 1 : 0);
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(n), 2);
    for (int k = 0; k < n; k++) {
        const Point& q = part[k % part.GetCount()];
        GEOSCoordSeq_setXY_r(h, seq, unsigned(k), q.x, q.y);
    }
    return GEOSGeom_createLineString_r(h, seq);
}

double AppendGeos(GEOSContextHandle_t h, const Parcels& p)
{
    double box[4];
    Window(p, box);
    std::vector<GEOSGeometry*> lines;
    std::vector<GEOSGeometry*> sources;
    for (const Geometry& g : p.rings) {
        const BoundingBox& b = const_cast<Geometry&>(g).UpdateBox();
        if (b.maxX < box[0] || b.minX > box[2] || b.maxY < box[1] || b.minY > box[3])
            continue;
        lines.push_back(Ring(h, g.parts[0], true));
        GEOSGeometry* shell = GEOSGeom_createLinearRing_r(h, GEOSCoordSeq_clone_r(h, GEOSGeom_getCoordSeq_r(h, lines.back())));
        sources.push_back(GEOSGeom_createPolygon_r(h, shell, nullptr, 0));
    }
    lines.push_back(Ring(h, p.line.parts[0], false));
    GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(), unsigned(lines.size()));
    GEOSGeometry* noded = GEOSUnaryUnion_r(h, all);
    const GEOSGeometry* nodedList[] = { noded };
    GEOSGeometry* faces = GEOSPolygonize_r(h, nodedList, 1);
    const Point a = p.line.parts[0][0], c = p.line.parts[0][1];
    const double dE = c.x - a.x, dN = c.y - a.y, L = std::hypot(dE, dN);
    GEOSGeometry* side = GEOSGeom_createPointFromXY_r(h, (a.x + c.x) / 2 + dN * 0.5 / L, (a.y + c.y) / 2 - dE * 0.5 / L);
    double area = -1;
    for (int k = 0; k < GEOSGetNumGeometries_r(h, faces) && area < 0; k++) {
        const GEOSGeometry* face = GEOSGetGeometryN_r(h, faces, k);
        if (GEOSContains_r(h, face, side) != 1)
            continue;
        GEOSGeometry* inside = GEOSPointOnSurface_r(h, face);
        bool covered = false;
        for (GEOSGeometry* s : sources)
            covered = covered || GEOSContains_r(h, s, inside) == 1;
        GEOSGeom_destroy_r(h, inside);
        if (!covered)
            GEOSArea_r(h, face, &area);
    }
    GEOSGeom_destroy_r(h, side);
    GEOSGeom_destroy_r(h, faces);
    GEOSGeom_destroy_r(h, noded);
    GEOSGeom_destroy_r(h, all);
    for (GEOSGeometry* s : sources)
        GEOSGeom_destroy_r(h, s);
    return area;
}

void AppendArea_ref(benchmark::State& state)
{
    Parcels& p = Layer(int(state.range(0)));
    GEOSContextHandle_t h = GEOS_init_r();
    double area = 0;
    for (auto _ : state)
        area = AppendGeos(h, p);
    GEOS_finish_r(h);
    SetAnswer(state, area, 1e-9);
}
BENCHMARK(AppendArea_ref)->Name("AppendArea/ref")->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

#endif

} // namespace
