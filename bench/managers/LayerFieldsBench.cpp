// Whole-layer field work of the Attributes page:
// - "Geom. fields" on 100,000 fifty-vertex polygons in UTM 33N: the Area
//   and Perimeter fields added and every record computed and stored,
//   against the GEOS C API computing the areas and perimeters of the same
//   polygons (GEOSArea_r, GEOSLength_r), which its users would do with the
//   geometries already built. Both answer the sum of areas and perimeters
//   in the settings' units (ours read back from the stored fields). Ours
//   reads the stored points on the press's thread and a helper where the
//   process may use two CPUs, so the pair is timed by the wall clock; the
//   reference runs on one thread, as its users would.
// - "Encoded" switched on a String field of 1,000,000 records through the
//   editor's save (budget 1 s). No outside library scrambles these values,
//   so it runs against its budget only; it answers the first record's text
//   after an even number of switches, which must be the text it started as.
#include "../ui/BenchRoot.h"
#include "Answer.h"
#include "coords/Grid.h"
#include "coords/GridItem.h"
#include "features/FieldCalculation.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/AppGlobals.h"
#include "foundation/Core.h"
#include "layers/EditLayers.h"
#include "layers/LayerRecording.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "managers/LayerVectorPanel.h"
#include "ui/controls/UiState.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if RAVOLIN_HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

constexpr int kFieldPolygons = 100000;
constexpr int kFieldVertices = 50;
constexpr int kEncodedRecords = 1000000;

class FieldBenchCore final : public QuietCore {
public:
    FieldBenchCore() { SetCore(this, this); }
    ~FieldBenchCore() { SetCore(nullptr, nullptr); }
};

using FieldRing = std::vector<Point>;

// Star-like rings of about a kilometre, on a grid in UTM 33N.
const std::vector<FieldRing>& FieldRings()
{
    static const std::vector<FieldRing> rings = [] {
        std::vector<FieldRing> out;
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> wobble(0.7, 1.0);
        for (int k = 0; k < kFieldPolygons; ++k) {
            const double cx = 400000 + (k % 300) * 2500.0, cy = 5000000 + (k / 300) * 2500.0;
            FieldRing ring;
            for (int v = 0; v < kFieldVertices - 1; ++v) {
                const double a = -2 * M_PI * v / (kFieldVertices - 1);
                const double r = 1000 * wobble(rng);
                // Whole metres: exact at any precision the table keeps.
                ring.push_back(
                    Point { std::round(cx + r * std::cos(a)), std::round(cy + r * std::sin(a)), 0 });
            }
            ring.push_back(ring.front());
            out.push_back(ring);
        }
        return out;
    }();
    return rings;
}

double AreaUnit()
{
    return GetUnitFactor(CurrentCalculationUnits().area);
}

double LengthUnit()
{
    return GetUnitFactor(CurrentCalculationUnits().length);
}

struct FieldBenchMap {
    FieldBenchMap()
    {
        SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
        GridItem utm;
        if (Grid::FindByEpsg(32633, utm))
            map.projection.grid.SetGridItem(utm);
        host = root.AddPanel(new Panel, 0, "LeftPanel", 100, true, false, true);
        LayerManagerShell().layerPanel = host;
        manager = std::make_unique<LayerManager>(&map, nullptr);
    }
    ~FieldBenchMap()
    {
        root.DeleteChildren();
        LayerManagerShell().layerPanel = nullptr;
        ClearEditLayers();
    }
    FieldBenchCore core;
    BenchRoot root { 280, 860 };
    Panel* host = nullptr;
    Map map;
    std::unique_ptr<LayerManager> manager;
};

void GeomFieldsOurs(benchmark::State& state)
{
    FieldBenchMap f;
    auto* layer = new LayerVector;
    layer->geomType = GeometryArea;
    layer->Name.SetText("Stands");
    layer->Edit.SetInt(1);
    layer->table.AddField("ID", ValueInt, 8, 0, 0, nullptr, false);
    Record record;
    layer->table.Populate(record);
    const auto& rings = FieldRings();
    for (size_t k = 0; k < rings.size(); ++k) {
        record.geometry.Init(GeometryArea);
        for (const Point& p : rings[k])
            record.geometry.AddPoint(p);
        record.values[0].SetInt(int(k));
        layer->table.AddRecord(record, WriteLoad);
    }
    f.map.Append(layer);
    LayerManager::AddGeomFieldsConfirmPanel confirm(*f.manager, layer);
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        while (layer->table.GetFieldCount() > 1)
            layer->table.DeleteField(layer->table.GetFieldCount() - 1);
        state.ResumeTiming();
        ok = confirm.PressOk() && ok;
    }
    double sum = 0;
    layer->table.Populate(record);
    for (int i = 0; i < layer->table.GetRecordCount() && record.GetCount() == 3; ++i)
        if (layer->table.GetRecord(i, record, false, nullptr))
            sum += record.values[1].GetReal() + record.values[2].GetReal();
    SetAnswer(state, ok ? sum : -1, 1e-5);
}
BENCHMARK(GeomFieldsOurs)
    ->Name("GeomFields100k/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

#if RAVOLIN_HAVE_GEOS
void GeomFieldsGeos(benchmark::State& state)
{
    FieldBenchMap f; // the same settings' units
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> polygons;
    for (const FieldRing& ring : FieldRings()) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(ring.size()), 2);
        for (size_t i = 0; i < ring.size(); ++i)
            GEOSCoordSeq_setXY_r(h, seq, unsigned(i), ring[i].x, ring[i].y);
        polygons.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0));
    }
    const double areaUnit = AreaUnit(), lengthUnit = LengthUnit();
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (const GEOSGeometry* g : polygons) {
            double area = 0, length = 0;
            GEOSArea_r(h, g, &area);
            GEOSLength_r(h, g, &length);
            // Stored with two decimals, as the fields hold them.
            sum += std::round(area / areaUnit * 100) / 100 + std::round(length / lengthUnit * 100) / 100;
        }
        benchmark::DoNotOptimize(sum);
    }
    for (GEOSGeometry* g : polygons)
        GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
    SetAnswer(state, sum, 1e-5);
}
BENCHMARK(GeomFieldsGeos)
    ->Name("GeomFields100k/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
#endif

void EncodedSwitch(benchmark::State& state)
{
    FieldBenchMap f;
    auto* layer = new LayerVector;
    layer->geomType = GeometryPoint;
    layer->Name.SetText("Owners");
    layer->Edit.SetInt(1);
    layer->table.AddField("OWNER", ValueString, 40, 0, 0, nullptr, false);
    layer->table.AddField("PLOT", ValueInt, 8, 0, 0, nullptr, false);
    Record record;
    layer->table.Populate(record);
    for (int i = 0; i < kEncodedRecords; ++i) {
        record.geometry.Init(GeometryPoint);
        record.geometry.AddPoint(Point { 400000.0 + i % 1000, 5000000.0 + i / 1000, 0 });
        const std::string owner = "Owner " + std::to_string(i) + " of the northern plots";
        record.values[0].SetText(owner.c_str());
        record.values[1].SetInt(i);
        layer->table.AddRecord(record, WriteLoad);
    }
    f.map.Append(layer);
    f.manager->OpenLayer(layer, false);
    int switches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.manager->OpenField(layer, 0);
        auto* panel = dynamic_cast<Panel*>(f.host->FindByName("LayerFieldPanel"));
        if (auto* encoded = panel ? dynamic_cast<Input*>(panel->FindByName("Encoded")) : nullptr)
            encoded->property->SetInt(switches % 2 == 0 ? 1 : 0);
        auto* header = panel ? dynamic_cast<SaveCancelHeaderButton*>(panel->firstChild) : nullptr;
        state.ResumeTiming();
        if (header && header->PressSave())
            ++switches;
    }
    // An odd count leaves the field encoded: one more switch, untimed.
    if (switches % 2 == 1) {
        f.manager->OpenField(layer, 0);
        auto* panel = dynamic_cast<Panel*>(f.host->FindByName("LayerFieldPanel"));
        if (auto* encoded = panel ? dynamic_cast<Input*>(panel->FindByName("Encoded")) : nullptr)
            encoded->property->SetInt(0);
        if (auto* header = panel ? dynamic_cast<SaveCancelHeaderButton*>(panel->firstChild) : nullptr)
            header->PressSave();
    }
    layer->table.Populate(record);
    layer->table.GetRecord(0, record, true, nullptr);
    const std::string first = record.values[0].GetText();
    SetAnswer(state,
        first == "Owner 0 of the northern plots" && layer->table.fields[0]->Encoded == 0 ? switches : -1);
    state.counters["budget_ms"] = 1000;
}
BENCHMARK(EncodedSwitch)
    ->Name("EncodedSwitch1M/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(4);

} // namespace
