// The export of 100,000 selected points with three fields (of 110,000) to a
// shapefile and to GeoJSON, against the GDAL C API writing the same records
// from memory with its "ESRI Shapefile" and "GeoJSON" drivers, as a program
// using GDAL would. Each run writes a new file, removed outside the timing.
// The answer reads each output back through OGR: the feature count, the sum
// of the heights and the sum of the x coordinates.
#include <benchmark/benchmark.h>

#include "Answer.h"

#include "editing/InfoExport.h"
#include "features/Record.h"
#include "foundation/AppGlobals.h"
#include "formats/vector/VectorShpDbf.h"
#include "layers/LayerType.h"
#include "layers/Map.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if RAVOLIN_HAVE_GDAL
#include <gdal.h>
#include <ogr_api.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 110000;
constexpr int kSkipEvery = 11; // every 11th record stays unselected

struct Row {
    std::string species;
    double height;
    int age;
    double x, y;
};

struct Data {
    std::string folder;
    std::vector<Row> rows; // the selected ones, in table order
    std::unique_ptr<Map> map;
    VectorShpDbf* layer = nullptr; // owned by map
    ~Data()
    {
        map.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Data& GetData()
{
    static std::unique_ptr<Data> data = [] {
        auto d = std::make_unique<Data>();
        d->folder = (fs::temp_directory_path() / "ravolin_bench_export/").string();
        fs::remove_all(d->folder);
        fs::create_directories(d->folder);
        FILE* project = fopen((d->folder + "p.rvp").c_str(), "w");
        if (project)
            fclose(project);
        d->map = std::make_unique<Map>();
        d->map->SetProjectPath((d->folder + "p.rvp").c_str());
        d->layer = new VectorShpDbf();
        d->map->Append(d->layer);
        VectorShpDbf& layer = *d->layer;
        layer.geomType = GeometryPoint;
        layer.Coordinates3d.SetInt(0);
        layer.SetGeomDec(2);
        layer.table.AddField("Species", ValueString, 20, 0, 0, nullptr, false);
        layer.table.AddField("Height", ValueReal, 10, 2, 0, nullptr, false);
        layer.table.AddField("Age", ValueInt, 6, 0, 0, nullptr, false);
        layer.Name.SetText("trees");
        const char* species[] = {"Oak", "Ash", "Elm", "Lime", "Pine", "Beech"};
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> cm(0, 5000000);
        Record record;
        layer.table.Populate(record);
        for (int i = 0; i < kRecords; ++i) {
            // Centimetres: both writers keep them exactly.
            Row row {species[i % 6], (1000 + i % 3000) / 100.0, 10 + i % 150, 600000 + cm(rng) / 100.0,
                200000 + cm(rng) / 100.0};
            record.geometry.Init(GeometryPoint);
            record.geometry.AddPoint(Point {row.x, row.y, 0});
            record.values[0].SetText(row.species.c_str());
            record.values[1].SetReal(row.height);
            record.values[2].SetInt(row.age);
            layer.table.AddRecord(record, WriteLoad);
            if (i % kSkipEvery != 0) {
                layer.table.slots[i].flags |= RecordSelected;
                d->rows.push_back(row);
            }
        }
        Editing::GetExportSettings().Reset();
        Editing::GetExportSettings().PropExportFileName.SetText("out");
        return d;
    }();
    return *data;
}

void RemoveWritten(const std::string& folder)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != "p.rvp")
            fs::remove_all(entry.path());
    }
}

#if RAVOLIN_HAVE_GDAL
// Count, height sum and x sum of a written file, read through OGR.
double ReadBack(const std::string& path)
{
    GDALAllRegister();
    GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (!ds)
        return -1;
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    double count = 0, heights = 0, xs = 0;
    OGR_L_ResetReading(layer);
    const int height = OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), "Height");
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        ++count;
        heights += OGR_F_GetFieldAsDouble(f, height);
        if (OGRGeometryH g = OGR_F_GetGeometryRef(f))
            xs += OGR_G_GetX(g, 0);
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    return count * 1e6 + heights + xs * 1e-6;
}
#else
double ReadBack(const std::string&)
{
    return 0;
}
#endif

void ExportOurs(benchmark::State& state, int code)
{
    Data& d = GetData();
    Editing::GetExportSettings().PropExportFileType.SetInt(code);
    std::string written;
    for (auto _ : state) {
        if (!Editing::ExportInfoLayer(d.layer, false, nullptr)) {
            state.SkipWithError("the export failed");
            return;
        }
        state.PauseTiming();
        written = Editing::LastExportPath().GetText();
        const double answer = ReadBack(written);
        SetAnswer(state, answer, 1e-14);
        RemoveWritten(d.folder);
        state.ResumeTiming();
    }
    state.counters["records"] = double(d.rows.size());
}
BENCHMARK_CAPTURE(ExportOurs, shp, TypeVectorShp)->Name("ExportShp/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExportOurs, geojson, TypeVectorGeoJson)->Name("ExportGeoJson/ours")->Unit(benchmark::kMillisecond);

#if RAVOLIN_HAVE_GDAL
bool WriteGdal(const char* driverName, const std::string& path, const std::vector<Row>& rows)
{
    GDALDriverH driver = GDALGetDriverByName(driverName);
    if (!driver)
        return false;
    GDALDatasetH ds = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!ds)
        return false;
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "out", nullptr, wkbPoint, nullptr);
    OGRFieldDefnH species = OGR_Fld_Create("Species", OFTString);
    OGR_Fld_SetWidth(species, 20);
    OGR_L_CreateField(layer, species, 1);
    OGR_Fld_Destroy(species);
    OGRFieldDefnH height = OGR_Fld_Create("Height", OFTReal);
    OGR_Fld_SetWidth(height, 10);
    OGR_Fld_SetPrecision(height, 2);
    OGR_L_CreateField(layer, height, 1);
    OGR_Fld_Destroy(height);
    OGRFieldDefnH age = OGR_Fld_Create("Age", OFTInteger);
    OGR_Fld_SetWidth(age, 6);
    OGR_L_CreateField(layer, age, 1);
    OGR_Fld_Destroy(age);
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    bool ok = true;
    for (const Row& row : rows) {
        OGRFeatureH f = OGR_F_Create(defn);
        OGR_F_SetFieldString(f, 0, row.species.c_str());
        OGR_F_SetFieldDouble(f, 1, row.height);
        OGR_F_SetFieldInteger(f, 2, row.age);
        OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(point, 0, row.x, row.y);
        OGR_F_SetGeometryDirectly(f, point);
        ok = OGR_L_CreateFeature(layer, f) == OGRERR_NONE && ok;
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    return ok;
}

void ExportRef(benchmark::State& state, const char* driver, const char* ext)
{
    Data& d = GetData();
    GDALAllRegister();
    const std::string path = d.folder + "ref" + ext;
    for (auto _ : state) {
        if (!WriteGdal(driver, path, d.rows)) {
            state.SkipWithError("GDAL did not write");
            return;
        }
        state.PauseTiming();
        SetAnswer(state, ReadBack(path), 1e-14);
        RemoveWritten(d.folder);
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(ExportRef, shp, "ESRI Shapefile", ".shp")->Name("ExportShp/ref")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExportRef, geojson, "GeoJSON", ".json")->Name("ExportGeoJson/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
