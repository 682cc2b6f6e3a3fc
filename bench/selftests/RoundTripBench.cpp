// The format checks' round trip at 100,000 records: a layer of rectangles
// with an integer, a real and a text field is saved whole and loaded back.
// SHP, DXF and MIF run beside GDAL's C API saving and loading the same
// records; MAP/TAB is our own layout and has only its budget (1 s on one
// core). Each side reads every record after the load and answers its count,
// or 0 when the identifiers it read back do not add up.
#include <benchmark/benchmark.h>

#include "Answer.h"
#include "ScratchFile.h"
#include "features/Record.h"
#include "features/Table.h"
#include "formats/vector/VectorDxf.h"
#include "formats/vector/VectorMapTab.h"
#include "formats/vector/VectorMifMid.h"
#include "formats/vector/VectorShpDbf.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if RAVOLIN_HAVE_GDAL
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_api.h>
#endif

namespace {

constexpr int kRecords = 100000;
// 0 + 1 + ... + (kRecords - 1): what the identifiers read back add up to.
constexpr double kIdSum = double(kRecords) * (kRecords - 1) / 2;

enum Kind { KindShp, KindDxf, KindMif, KindMapTab };
const char* const kExtensions[] = {".shp", ".dxf", ".mif", ".map"};

struct Box {
    double x0, y0, x1, y1;
};

// The rectangles of the checks: corners on whole metres, up to 20 km.
const std::vector<Box>& Boxes()
{
    static const std::vector<Box> boxes = [] {
        std::mt19937 random(105);
        std::uniform_int_distribution<int> corner(0, 9999);
        std::vector<Box> all(kRecords);
        for (Box& b : all) {
            b.x0 = corner(random);
            b.y0 = corner(random);
            b.x1 = b.x0 + corner(random) + 1;
            b.y1 = b.y0 + corner(random) + 1;
        }
        return all;
    }();
    return boxes;
}

std::string TextOf(int i)
{
    return "Str" + std::to_string(i);
}

std::string Folder()
{
    return ScratchFolder("roundtrip");
}

// Everything a run left under the stem, backups included.
void RemoveStem(const std::string& stem)
{
    std::error_code ec;
    std::vector<std::filesystem::path> doomed;
    for (std::filesystem::directory_iterator it(Folder(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(stem, 0) == 0)
            doomed.push_back(it->path());
    for (const auto& path : doomed)
        std::filesystem::remove(path, ec);
}

std::unique_ptr<LayerVector> NewLayer(Kind kind)
{
    switch (kind) {
    case KindShp: return std::make_unique<VectorShpDbf>();
    case KindDxf: return std::make_unique<VectorDxf>();
    case KindMif: return std::make_unique<VectorMifMid>(nullptr, 9);
    case KindMapTab: return std::make_unique<VectorMapTab>();
    }
    return nullptr;
}

// The layer to save, built once per format outside the timing.
LayerVector& Filled(Kind kind)
{
    static std::unique_ptr<LayerVector> layers[4];
    std::unique_ptr<LayerVector>& layer = layers[kind];
    if (layer)
        return *layer;
    layer = NewLayer(kind);
    layer->geomType = GeometryArea;
    layer->Coordinates3d.SetInt(0);
    Table& table = layer->table;
    if (kind == KindDxf) {
        layer->CreateDefaultFields(false);
    } else {
        table.AddField("ID", ValueInt, 8, 0, 3, nullptr, false);
        table.AddField("Value", ValueReal, 12, 5, 3, nullptr, false);
        table.AddField("Text", ValueString, 8, 0, 3, nullptr, false);
    }
    Record r;
    table.Populate(r);
    const std::vector<Box>& boxes = Boxes();
    for (int i = 0; i < kRecords; ++i) {
        const Box& b = boxes[size_t(i)];
        r.Clear();
        r.geometry.Init(GeometryArea);
        r.geometry.AddPoint({b.x0, b.y0, 0});
        r.geometry.AddPoint({b.x1, b.y0, 0});
        r.geometry.AddPoint({b.x1, b.y1, 0});
        r.geometry.AddPoint({b.x0, b.y1, 0});
        r.values[0].SetInt(i);
        if (kind == KindDxf) {
            r.values[1].SetText(TextOf(i).c_str());
        } else {
            r.values[1].SetReal(i * 3.14159);
            r.values[2].SetText(TextOf(i).c_str());
        }
        table.AddRecord(r, WriteUser);
    }
    return *layer;
}

double NumberOf(const Property& cell)
{
    if (cell.GetKind() == ValueKind::Text) {
        const char* text = cell.GetText();
        return text ? std::strtod(text, nullptr) : 0;
    }
    return cell.GetReal();
}

// Saves the layer whole under a fresh name, loads it into a new layer and
// reads every record; the count, or 0 when the identifiers are off.
double OursRoundTrip(Kind kind)
{
    LayerVector& source = Filled(kind);
    const std::string stem = std::string("ours_") + (kExtensions[kind] + 1);
    const std::string path = Folder() + stem + kExtensions[kind];
    RemoveStem(stem);
    source.Source.SetText(path.c_str());
    for (RecordSlot& slot : source.table.slots)
        slot.flags |= RecordChanged;
    source.table.fieldsChanged = true;
    const bool saved = kind == KindDxf ? static_cast<VectorDxf&>(source).SaveDxf(nullptr) == 0 : source.Save(nullptr);
    if (!saved)
        return 0;
    std::unique_ptr<LayerVector> loaded = NewLayer(kind);
    loaded->Source.SetText(path.c_str());
    const bool read = kind == KindDxf ? static_cast<VectorDxf&>(*loaded).LoadDxf() == 0 : loaded->Load(nullptr);
    if (!read)
        return 0;
    Table& table = loaded->table;
    Record r;
    table.Populate(r);
    const int count = table.GetRecordCount();
    double ids = 0;
    for (int i = 0; i < count; ++i) {
        table.GetRecord(i, r, false, nullptr);
        if (r.GetCount() > 0)
            ids += NumberOf(r.values[0]);
        benchmark::DoNotOptimize(r.geometry.GetPointCount());
    }
    // Our drawing keeps the identifier in its own data; GDAL's does not,
    // so the pair compares counts alone there.
    return ids == kIdSum ? count : 0;
}

void RoundTripOurs(benchmark::State& state)
{
    const Kind kind = Kind(state.range(0));
    Filled(kind);
    double answer = 0;
    for (auto _ : state)
        answer = OursRoundTrip(kind);
    RemoveStem(std::string("ours_") + (kExtensions[kind] + 1));
    SetAnswer(state, answer);
}
BENCHMARK(RoundTripOurs)->Name("ShpRoundTrip/ours")->Arg(KindShp)->Unit(benchmark::kMillisecond);
BENCHMARK(RoundTripOurs)->Name("DxfRoundTrip/ours")->Arg(KindDxf)->Unit(benchmark::kMillisecond);
BENCHMARK(RoundTripOurs)->Name("MifRoundTrip/ours")->Arg(KindMif)->Unit(benchmark::kMillisecond);
// Ours only, held to 1 s.
BENCHMARK(RoundTripOurs)->Name("MapTabRoundTrip/ours")->Arg(KindMapTab)->Unit(benchmark::kMillisecond);

#if RAVOLIN_HAVE_GDAL

const char* const kDrivers[] = {"ESRI Shapefile", "DXF", "MapInfo File"};

// Creates the dataset, writes every record as a feature, closes it, opens
// it again and reads every feature with its fields, as a load does.
double RefRoundTrip(Kind kind)
{
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName(kDrivers[kind]);
    if (!driver)
        return 0;
    const std::string stem = std::string("ref_") + (kExtensions[kind] + 1);
    const std::string path = Folder() + stem + kExtensions[kind];
    RemoveStem(stem);
    char** options = kind == KindMif ? CSLSetNameValue(nullptr, "FORMAT", "MIF") : nullptr;
    GDALDatasetH ds = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, options);
    CSLDestroy(options);
    if (!ds)
        return 0;
    OGRLayerH layer = GDALDatasetCreateLayer(ds, stem.c_str(), nullptr, wkbPolygon, nullptr);
    if (!layer) {
        GDALClose(ds);
        return 0;
    }
    if (kind != KindDxf) {
        const char* names[3] = {"ID", "Value", "Text"};
        const OGRFieldType types[3] = {OFTInteger, OFTReal, OFTString};
        const int widths[3] = {8, 12, 8}, decimals[3] = {0, 5, 0};
        for (int k = 0; k < 3; ++k) {
            OGRFieldDefnH field = OGR_Fld_Create(names[k], types[k]);
            OGR_Fld_SetWidth(field, widths[k]);
            OGR_Fld_SetPrecision(field, decimals[k]);
            OGR_L_CreateField(layer, field, TRUE);
            OGR_Fld_Destroy(field);
        }
    }
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    const std::vector<Box>& boxes = Boxes();
    bool ok = true;
    for (int i = 0; i < kRecords; ++i) {
        const Box& b = boxes[size_t(i)];
        OGRFeatureH f = OGR_F_Create(defn);
        if (kind != KindDxf) {
            OGR_F_SetFieldInteger(f, 0, i);
            OGR_F_SetFieldDouble(f, 1, i * 3.14159);
            OGR_F_SetFieldString(f, 2, TextOf(i).c_str());
        }
        OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
        OGR_G_AddPoint_2D(ring, b.x0, b.y0);
        OGR_G_AddPoint_2D(ring, b.x1, b.y0);
        OGR_G_AddPoint_2D(ring, b.x1, b.y1);
        OGR_G_AddPoint_2D(ring, b.x0, b.y1);
        OGR_G_AddPoint_2D(ring, b.x0, b.y0);
        OGRGeometryH polygon = OGR_G_CreateGeometry(wkbPolygon);
        OGR_G_AddGeometryDirectly(polygon, ring);
        OGR_F_SetGeometryDirectly(f, polygon);
        ok = OGR_L_CreateFeature(layer, f) == OGRERR_NONE && ok;
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    if (!ok)
        return 0;
    ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    if (!ds)
        return 0;
    layer = GDALDatasetGetLayer(ds, 0);
    OGR_L_ResetReading(layer);
    int count = 0;
    double ids = 0;
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        if (kind != KindDxf)
            ids += OGR_F_GetFieldAsDouble(f, 0);
        for (int k = 1; k < OGR_F_GetFieldCount(f); ++k)
            benchmark::DoNotOptimize(OGR_F_GetFieldAsString(f, k));
        benchmark::DoNotOptimize(OGR_F_GetGeometryRef(f));
        ++count;
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    return kind == KindDxf || ids == kIdSum ? count : 0;
}

void RoundTripRef(benchmark::State& state)
{
    const Kind kind = Kind(state.range(0));
    Boxes();
    double answer = 0;
    for (auto _ : state)
        answer = RefRoundTrip(kind);
    RemoveStem(std::string("ref_") + (kExtensions[kind] + 1));
    SetAnswer(state, answer);
}
BENCHMARK(RoundTripRef)->Name("ShpRoundTrip/ref")->Arg(KindShp)->Unit(benchmark::kMillisecond);
BENCHMARK(RoundTripRef)->Name("DxfRoundTrip/ref")->Arg(KindDxf)->Unit(benchmark::kMillisecond);
BENCHMARK(RoundTripRef)->Name("MifRoundTrip/ref")->Arg(KindMif)->Unit(benchmark::kMillisecond);

#endif

} // namespace
