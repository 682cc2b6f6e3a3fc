// The vector formats against GDAL's C API doing the same work: writing and
// reading a shapefile of 1,000,000 points with 8 attributes and one of
// 100,000 polygons of 30 vertices, and reading the points' attributes as a
// ";" CSV. Loading the million points from MAP/TAB is ours only (it must
// stay under half a second on one core). GeoJSON: polygons in degrees
// written and read, the argument their count: 100,000 make about 80 MB of
// text, 125,000 about 100 MB. The readers also report the memory the load
// took at its peak ("peakMB", above what the process held before).
#include <benchmark/benchmark.h>

#include "Answer.h"
#include "ScratchFile.h"
#include "formats/vector/VectorGeoJson.h"
#include "formats/vector/VectorMapTab.h"
#include "formats/vector/VectorShpDbf.h"
#include "formats/vector/VectorText.h"
#include "settings/SettingsData.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#if RAVOLIN_HAVE_GDAL
#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_api.h>
#endif

namespace {

constexpr int kPoints = 1000000;
constexpr int kPolygons = 100000;
constexpr int kVertices = 30;
const char* const kNames[] = {"Oak", "Birch", "Pine", "Spruce", "Beech"};
const char* const kFieldNames[8] = {"Id", "Height", "Diameter", "Code", "Species", "Age", "Volume", "Note"};

std::string Folder() { return ScratchFolder("formats"); }

void AddFields(Table& table)
{
    table.AddField("Id", ValueInt, 9, 0, 0, nullptr, false);
    table.AddField("Height", ValueReal, 8, 2, 0, nullptr, false);
    table.AddField("Diameter", ValueReal, 8, 3, 0, nullptr, false);
    table.AddField("Code", ValueInt, 4, 0, 0, nullptr, false);
    table.AddField("Species", ValueString, 10, 0, 0, nullptr, false);
    table.AddField("Age", ValueInt, 4, 0, 0, nullptr, false);
    table.AddField("Volume", ValueReal, 10, 2, 0, nullptr, false);
    table.AddField("Note", ValueString, 12, 0, 0, nullptr, false);
}

struct Row {
    int id, code, age;
    double height, diameter, volume;
};

Row MakeRow(int i)
{
    return Row {i, i % 5, 20 + i % 80, 10 + (i % 2000) / 100.0, (i % 997) / 1000.0, (i % 50000) / 100.0};
}

// The layer with the million points, or the polygons.
LayerVector& Points()
{
    static std::unique_ptr<VectorShpDbf> layer = [] {
        auto l = std::make_unique<VectorShpDbf>();
        l->geomType = GeometryPoint;
        l->Coordinates3d.SetInt(0);
        AddFields(l->table);
        Record r;
        l->table.Populate(r);
        for (int i = 0; i < kPoints; ++i) {
            Row row = MakeRow(i);
            r.Clear();
            r.geometry.Init(GeometryPoint);
            r.geometry.AddPoint(Point {(i % 1000) * 10.0 + 0.25, (i / 1000) * 10.0 + 0.5, 0});
            r.values[0].SetInt(row.id);
            r.values[1].SetReal(row.height);
            r.values[2].SetReal(row.diameter);
            r.values[3].SetInt(row.code);
            r.values[4].SetText(kNames[row.code]);
            r.values[5].SetInt(row.age);
            r.values[6].SetReal(row.volume);
            r.values[7].SetText("checked");
            l->table.AddRecord(r, WriteLoad);
        }
        return l;
    }();
    return *layer;
}

std::vector<Point> Ring(int i)
{
    std::vector<Point> ring;
    double cx = (i % 316) * 40.0, cy = (i / 316) * 40.0;
    for (int k = 0; k < kVertices; ++k) {
        double a = -2 * M_PI * k / kVertices; // clockwise
        ring.push_back(Point {cx + 15 * std::cos(a), cy + 15 * std::sin(a), 0});
    }
    return ring;
}

LayerVector& Polygons()
{
    static std::unique_ptr<VectorShpDbf> layer = [] {
        auto l = std::make_unique<VectorShpDbf>();
        l->geomType = GeometryArea;
        l->Coordinates3d.SetInt(0);
        l->table.AddField("Id", ValueInt, 9, 0, 0, nullptr, false);
        Record r;
        l->table.Populate(r);
        for (int i = 0; i < kPolygons; ++i) {
            r.Clear();
            r.geometry.Init(GeometryArea);
            for (const Point& p : Ring(i))
                r.geometry.AddPoint(p);
            r.values[0].SetInt(i);
            l->table.AddRecord(r, WriteLoad);
        }
        return l;
    }();
    return *layer;
}

bool SaveAs(LayerVector& layer, const std::string& path)
{
    layer.Source.SetText(path.c_str());
    // Each run writes the set whole.
    for (RecordSlot& slot : layer.table.slots)
        slot.flags |= RecordChanged;
    layer.table.fieldsChanged = true;
    bool ok = layer.Save();
    for (const char* ext : {".bk1", ".bk2", ".bk3"})
        for (const char* part : {".shp", ".shx", ".dbf", ".cpg", ".map", ".tab", ".csv"})
            std::remove((path.substr(0, path.size() - 4) + part + ext).c_str());
    return ok;
}

const std::string& OurPointsShp()
{
    static std::string path = [] {
        std::string p = Folder() + "points.shp";
        SaveAs(Points(), p);
        return p;
    }();
    return path;
}

const std::string& OurPolygonsShp()
{
    static std::string path = [] {
        std::string p = Folder() + "polygons.shp";
        SaveAs(Polygons(), p);
        return p;
    }();
    return path;
}

const std::string& PointsCsv()
{
    static std::string path = [] {
        std::string p = Folder() + "points.csv";
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fputs("Id;Height;Diameter;Code;Species;Age;Volume;Note\r\n", f);
        for (int i = 0; i < kPoints; ++i) {
            Row row = MakeRow(i);
            std::fprintf(f, "%d;%.2f;%.3f;%d;%s;%d;%.2f;checked\r\n", row.id, row.height, row.diameter, row.code,
                kNames[row.code], row.age, row.volume);
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

void ShpWriteOurs(benchmark::State& state)
{
    bool polygons = state.range(0) != 0;
    LayerVector& layer = polygons ? Polygons() : Points();
    std::string path = Folder() + (polygons ? "w_polygons.shp" : "w_points.shp");
    bool ok = false;
    for (auto _ : state)
        ok = SaveAs(layer, path);
    SetAnswer(state, ok ? (polygons ? kPolygons : kPoints) : 0);
}

void ShpReadOurs(benchmark::State& state)
{
    bool polygons = state.range(0) != 0;
    const std::string& path = polygons ? OurPolygonsShp() : OurPointsShp();
    size_t count = 0;
    for (auto _ : state) {
        VectorShpDbf layer;
        layer.Source.SetText(path.c_str());
        layer.Load(nullptr);
        count = size_t(layer.table.GetRecordCount());
    }
    SetAnswer(state, double(count));
}

void CsvReadOurs(benchmark::State& state)
{
    SettingsData::Get().map.CsvHasHeader.SetInt(1);
    const std::string& path = PointsCsv();
    size_t count = 0;
    for (auto _ : state) {
        VectorText layer(TypeTableCsv);
        layer.CodePage.SetInt(1209);
        layer.Source.SetText(path.c_str());
        layer.Load(nullptr);
        count = size_t(layer.table.GetRecordCount());
    }
    SetAnswer(state, double(count));
}

// The polygons in degrees (a thousandth of their metres), for GeoJSON.
std::vector<Point> DegreeRing(int i)
{
    std::vector<Point> ring = Ring(i);
    for (Point& p : ring) {
        p.x /= 1000;
        p.y /= 1000;
    }
    return ring;
}

LayerVector& JsonPolygons(int count)
{
    static std::map<int, std::unique_ptr<VectorGeoJson>> layers;
    std::unique_ptr<VectorGeoJson>& layer = layers[count];
    if (!layer) {
        layers.clear(); // one size at a time
        auto l = std::make_unique<VectorGeoJson>();
        l->geomType = GeometryArea;
        l->Coordinates3d.SetInt(0);
        l->SetGeomDec(9);
        l->table.AddField("Id", ValueInt, 9, 0, 0, nullptr, false);
        Record r;
        l->table.Populate(r);
        for (int i = 0; i < count; ++i) {
            r.Clear();
            r.geometry.Init(GeometryArea);
            for (const Point& p : DegreeRing(i))
                r.geometry.AddPoint(p);
            r.values[0].SetInt(i);
            l->table.AddRecord(r, WriteLoad);
        }
        layers[count] = std::move(l);
    }
    return *layers[count];
}

// The polygons as GeoJSON, written by us; both readers read this file.
const std::string& OurPolygonsJson(int count)
{
    static std::map<int, std::string> paths;
    std::string& path = paths[count];
    if (path.empty()) {
        path = Folder() + "polygons" + std::to_string(count) + ".geojson";
        VectorGeoJson writer;
        writer.Source.SetText(path.c_str());
        writer.Coordinates3d.SetInt(0);
        writer.Save(&JsonPolygons(count).table);
    }
    return path;
}

// Peak memory of a stretch of work: the kernel's high-water mark is reset
// to what the process holds now, and read again afterwards.
struct PeakMemory {
    static long ReadKb(const char* key)
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(key, 0) == 0)
                return std::atol(line.c_str() + std::strlen(key));
        return 0;
    }
    PeakMemory()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        base = ReadKb("VmRSS:");
    }
    double Megabytes() const { return double(ReadKb("VmHWM:") - base) / 1024.0; }
    long base = 0;
};

void GeoJsonWriteOurs(benchmark::State& state)
{
    int count = int(state.range(0));
    std::string path = Folder() + "w_polygons.geojson";
    JsonPolygons(count);
    bool ok = false;
    for (auto _ : state) {
        VectorGeoJson writer;
        writer.Source.SetText(path.c_str());
        writer.Coordinates3d.SetInt(0);
        ok = writer.Save(&JsonPolygons(count).table);
    }
    std::remove((path + ".bk1").c_str());
    SetAnswer(state, ok ? count : 0);
}

void GeoJsonReadOurs(benchmark::State& state)
{
    int count = int(state.range(0));
    const std::string& path = OurPolygonsJson(count);
    size_t read = 0;
    double peak = 0;
    for (auto _ : state) {
        PeakMemory memory;
        VectorGeoJson layer;
        layer.Source.SetText(path.c_str());
        layer.Load(nullptr);
        read = size_t(layer.table.GetRecordCount());
        peak = memory.Megabytes();
    }
    state.counters["peakMB"] = peak;
    state.counters["fileMB"] = double(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    SetAnswer(state, double(read));
}

void MapTabLoadOurs(benchmark::State& state)
{
    static std::string path = [] {
        std::string p = Folder() + "points.map";
        Points().CodePage.SetInt(1209);
        VectorMapTab writer;
        writer.Source.SetText(p.c_str());
        writer.CodePage.SetInt(1209);
        writer.geomType = GeometryPoint;
        writer.Save(&Points().table);
        return p;
    }();
    size_t count = 0;
    for (auto _ : state) {
        VectorMapTab layer;
        layer.Source.SetText(path.c_str());
        layer.Load(nullptr);
        count = size_t(layer.table.GetRecordCount());
    }
    SetAnswer(state, double(count));
}

#if RAVOLIN_HAVE_GDAL

bool WriteShpRef(const std::string& path, bool polygons)
{
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    if (!driver)
        return false;
    if (std::filesystem::exists(path))
        GDALDeleteDataset(driver, path.c_str());
    GDALDatasetH ds = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!ds)
        return false;
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "data", nullptr, polygons ? wkbPolygon : wkbPoint, nullptr);
    const OGRFieldType types[8] = {OFTInteger, OFTReal, OFTReal, OFTInteger, OFTString, OFTInteger, OFTReal, OFTString};
    const int widths[8] = {9, 8, 8, 4, 10, 4, 10, 12};
    const int decimals[8] = {0, 2, 3, 0, 0, 0, 2, 0};
    for (int k = 0; k < (polygons ? 1 : 8); ++k) {
        OGRFieldDefnH field = OGR_Fld_Create(kFieldNames[k], types[k]);
        OGR_Fld_SetWidth(field, widths[k]);
        OGR_Fld_SetPrecision(field, decimals[k]);
        OGR_L_CreateField(layer, field, TRUE);
        OGR_Fld_Destroy(field);
    }
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    bool ok = true;
    int count = polygons ? kPolygons : kPoints;
    for (int i = 0; i < count; ++i) {
        OGRFeatureH f = OGR_F_Create(defn);
        OGRGeometryH g;
        if (polygons) {
            OGR_F_SetFieldInteger(f, 0, i);
            OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
            std::vector<Point> points = Ring(i);
            points.push_back(points[0]);
            for (const Point& p : points)
                OGR_G_AddPoint_2D(ring, p.x, p.y);
            g = OGR_G_CreateGeometry(wkbPolygon);
            OGR_G_AddGeometryDirectly(g, ring);
        } else {
            Row row = MakeRow(i);
            OGR_F_SetFieldInteger(f, 0, row.id);
            OGR_F_SetFieldDouble(f, 1, row.height);
            OGR_F_SetFieldDouble(f, 2, row.diameter);
            OGR_F_SetFieldInteger(f, 3, row.code);
            OGR_F_SetFieldString(f, 4, kNames[row.code]);
            OGR_F_SetFieldInteger(f, 5, row.age);
            OGR_F_SetFieldDouble(f, 6, row.volume);
            OGR_F_SetFieldString(f, 7, "checked");
            g = OGR_G_CreateGeometry(wkbPoint);
            OGR_G_SetPoint_2D(g, 0, (i % 1000) * 10.0 + 0.25, (i / 1000) * 10.0 + 0.5);
        }
        OGR_F_SetGeometryDirectly(f, g);
        ok = OGR_L_CreateFeature(layer, f) == OGRERR_NONE && ok;
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    return ok;
}

// Reads every feature with its geometry and every field, as a load does.
size_t ReadRef(const std::string& path)
{
    GDALAllRegister();
    GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    if (!ds)
        return 0;
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    OGR_L_ResetReading(layer);
    size_t n = 0;
    double sink = 0;
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        int fields = OGR_F_GetFieldCount(f);
        for (int k = 0; k < fields; ++k)
            sink += OGR_F_GetFieldAsDouble(f, k);
        ++n;
        OGR_F_Destroy(f);
    }
    benchmark::DoNotOptimize(sink);
    GDALClose(ds);
    return n;
}

void ShpWriteRef(benchmark::State& state)
{
    bool polygons = state.range(0) != 0;
    std::string path = Folder() + (polygons ? "r_polygons.shp" : "r_points.shp");
    bool ok = false;
    for (auto _ : state)
        ok = WriteShpRef(path, polygons);
    SetAnswer(state, ok ? (polygons ? kPolygons : kPoints) : 0);
}

void ShpReadRef(benchmark::State& state)
{
    bool polygons = state.range(0) != 0;
    // The same files ours reads.
    const std::string& path = polygons ? OurPolygonsShp() : OurPointsShp();
    size_t count = 0;
    for (auto _ : state)
        count = ReadRef(path);
    SetAnswer(state, double(count));
}

void CsvReadRef(benchmark::State& state)
{
    const std::string& path = PointsCsv();
    size_t count = 0;
    for (auto _ : state)
        count = ReadRef(path);
    SetAnswer(state, double(count));
}

BENCHMARK(ShpWriteRef)->Name("ShpWrite/ref")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ShpReadRef)->Name("ShpRead/ref")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CsvReadRef)->Name("CsvRead/ref")->Iterations(1)->Unit(benchmark::kMillisecond);

// GeoJSON of the polygons through GDAL's driver (RFC 7946 form, as ours).
bool WriteJsonRef(const std::string& path, int count)
{
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName("GeoJSON");
    if (!driver)
        return false;
    std::remove(path.c_str());
    GDALDatasetH ds = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!ds)
        return false;
    char** options = CSLSetNameValue(nullptr, "RFC7946", "YES");
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "data", nullptr, wkbPolygon, options);
    CSLDestroy(options);
    OGRFieldDefnH field = OGR_Fld_Create("Id", OFTInteger);
    OGR_L_CreateField(layer, field, TRUE);
    OGR_Fld_Destroy(field);
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        OGRFeatureH f = OGR_F_Create(defn);
        OGR_F_SetFieldInteger(f, 0, i);
        OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
        std::vector<Point> points = DegreeRing(i);
        points.push_back(points.front());
        for (const Point& p : points)
            OGR_G_AddPoint_2D(ring, p.x, p.y);
        OGRGeometryH g = OGR_G_CreateGeometry(wkbPolygon);
        OGR_G_AddGeometryDirectly(g, ring);
        OGR_F_SetGeometryDirectly(f, g);
        ok = OGR_L_CreateFeature(layer, f) == OGRERR_NONE && ok;
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    return ok;
}

void GeoJsonWriteRef(benchmark::State& state)
{
    int count = int(state.range(0));
    std::string path = Folder() + "r_polygons.geojson";
    bool ok = false;
    for (auto _ : state)
        ok = WriteJsonRef(path, count);
    SetAnswer(state, ok ? count : 0);
}

void GeoJsonReadRef(benchmark::State& state)
{
    const std::string& path = OurPolygonsJson(int(state.range(0)));
    size_t count = 0;
    double peak = 0;
    for (auto _ : state) {
        PeakMemory memory;
        count = ReadRef(path);
        peak = memory.Megabytes();
    }
    state.counters["peakMB"] = peak;
    SetAnswer(state, double(count));
}

BENCHMARK(GeoJsonWriteRef)->Name("GeoJsonWrite/ref")->Arg(100000)->Arg(125000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(GeoJsonReadRef)->Name("GeoJsonRead/ref")->Arg(100000)->Arg(125000)->Iterations(1)->Unit(benchmark::kMillisecond);

#endif

BENCHMARK(ShpWriteOurs)->Name("ShpWrite/ours")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ShpReadOurs)->Name("ShpRead/ours")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CsvReadOurs)->Name("CsvRead/ours")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(GeoJsonWriteOurs)->Name("GeoJsonWrite/ours")->Arg(100000)->Arg(125000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(GeoJsonReadOurs)->Name("GeoJsonRead/ours")->Arg(100000)->Arg(125000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MapTabLoadOurs)->Name("MapTabLoad/ours")->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
