// Budgets of the map print and the agri-environment batch, ours alone (no
// other program does this work): an A4 page at 200 dpi rendered, encoded
// and written as a PDF (under 1.5 s), with the render's own time as a
// counter; and the 2021 form for 100 parcels, each written (under 30 s).
#include "Answer.h"

#include "features/Record.h"
#include "features/Table.h"
#include "foundation/AppGlobals.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "reports/Report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::string Scratch(const char* name)
{
    return std::string("/tmp/rv_bench_") + name + "_" + std::to_string(getpid()) + ".pdf";
}

// A map of 400 square parcels on a grid, a main view on it and the report.
struct PrintSetup {
    Map map;
    std::unique_ptr<MapView> main;
    Report report;
    LayerVector* parcels = nullptr;

    PrintSetup()
    {
        SetAppFolder(GetDefaultAppFolder());
        map.projection.grid.projectionType = ProjNone;
        parcels = new LayerVector;
        parcels->geomType = 3;
        parcels->AddClass(0xFF2020C0u, 0, 0, nullptr, 0);
        parcels->table.AddField("KotvETerSorszam", ValueString, 20, 0, 0, "", false);
        parcels->table.AddField("Igenylo_neve", ValueString, 60, 0, 0, "", false);
        for (int i = 0; i < 400; ++i) {
            Record r;
            parcels->table.Populate(r);
            r.SetText(0, std::to_string(i).c_str());
            r.SetText(1, "Kiss Anna");
            r.geometry.Init(GeometryArea);
            const double x = (i % 20) * 100.0, y = (i / 20) * 100.0;
            for (Point p : {Point {x, y, 0}, Point {x + 80, y, 0}, Point {x + 80, y + 80, 0}, Point {x, y + 80, 0}})
                r.geometry.AddPoint(p);
            parcels->table.AddRecord(r, WriteLoad);
        }
        map.Append(parcels);
        main = std::make_unique<MapView>(&map, nullptr);
        main->SetViewSize(800, 600);
        main->SetView(1000, 1000, 10000, false);
        report.map = &map;
        report.mapView = main.get();
        report.CreatePrintView();
    }
};

void MapPrintA4_ours(benchmark::State& state)
{
    PrintSetup setup;
    const std::string out = Scratch("mapprint");
    double renderMs = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        int w = 0, h = 0;
        setup.report.GetPdfPageSize(w, h);
        setup.report.document.Create(w, h);
        if (!setup.report.SetupPrintLayoutPdf(true) || !setup.report.document.writeToFile(out.c_str())) {
            state.SkipWithError("the map was not printed");
            break;
        }
        renderMs = setup.report.lastPrintRenderMs;
        bytes = int64_t(std::filesystem::file_size(out));
    }
    state.counters["render_ms"] = renderMs;
    state.counters["canvas_px"]
        = double(setup.report.printView->OwnCanvas().width) * setup.report.printView->OwnCanvas().height;
    SetAnswer(state, double(bytes > 0));
    std::remove(out.c_str());
}
BENCHMARK(MapPrintA4_ours)->Name("MapPrintA4/ours")->Unit(benchmark::kMillisecond)->Iterations(3);

void AkgBatch100_ours(benchmark::State& state)
{
    PrintSetup setup;
    const std::string out = Scratch("akg");
    int written = 0;
    for (auto _ : state) {
        written = 0;
        Record record;
        setup.parcels->table.Populate(record);
        for (int i = 0; i < 100; ++i) {
            setup.parcels->table.GetRecord(i, record, false, nullptr);
            if (setup.report.PrintAkgRecord2021(record) && setup.report.document.writeToFile(out.c_str()))
                ++written;
        }
    }
    SetAnswer(state, written);
    std::remove(out.c_str());
}
BENCHMARK(AkgBatch100_ours)->Name("AkgBatch100/ours")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
