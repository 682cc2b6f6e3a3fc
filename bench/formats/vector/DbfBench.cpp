// Writing numbers into a DBF table: 200,000 rows of eight real columns at
// 0 to 12 decimals, values from units to hundreds of millions, every cell
// written with all its digits at the column's decimals. Ours saves a table
// layer to a .dbf; the reference is GDAL's shapefile driver writing a
// table without geometry through its C API, the fields declared at the same
// widths and decimals. After the timing both files' rows are hashed byte
// for byte: every cell must hold the same text in the same place.
#include <benchmark/benchmark.h>

#include "Answer.h"
#include "ScratchFile.h"
#include "formats/vector/VectorShpDbf.h"
#include "layers/LayerType.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#if RAVOLIN_HAVE_GDAL
#include <gdal.h>
#include <ogr_api.h>
#endif

namespace {

constexpr int kRows = 200000;
constexpr int kColumns = 8;
const int kDecimals[kColumns] = {0, 1, 2, 3, 4, 6, 9, 12};
const int kWidths[kColumns] = {12, 12, 13, 14, 15, 16, 19, 22};

// A value of at most the column's decimals and fifteen digits in all, so
// that its shortest text and its text at the decimals name the same number.
double Cell(int row, int column)
{
    const int d = kDecimals[column];
    const long long digits[kColumns] = {100000000LL, 100000000LL, 10000000000LL, 10000000000LL, 100000000000LL,
        10000000000LL, 10000000000LL, 1000000000000LL};
    const long long k = (static_cast<long long>(row) * 7919 + column * 104729LL) % digits[column];
    const double v = double(k) / std::pow(10.0, d);
    // No negative zero: GDAL keeps its sign, this program writes zero plain.
    return row % 3 == 0 && k != 0 ? -v : v;
}

std::string Folder() { return ScratchFolder("dbf"); }

std::string ColumnName(int column)
{
    char name[16];
    std::snprintf(name, sizeof name, "N%d", kDecimals[column]);
    return name;
}

VectorShpDbf& OurTable()
{
    static std::unique_ptr<VectorShpDbf> layer = [] {
        auto l = std::make_unique<VectorShpDbf>(TypeTableDbf);
        l->geomType = GeometryNone;
        for (int c = 0; c < kColumns; ++c) {
            const std::string name = ColumnName(c);
            l->table.AddField(name.c_str(), ValueReal, kWidths[c], kDecimals[c], 0, nullptr, false);
        }
        Record r;
        l->table.Populate(r);
        for (int i = 0; i < kRows; ++i) {
            r.Clear();
            for (int c = 0; c < kColumns; ++c)
                r.values[c].SetReal(Cell(i, c));
            l->table.AddRecord(r, WriteLoad);
        }
        return l;
    }();
    return *layer;
}

// The rows of the .dbf at path, byte for byte: the hash of its records (the
// headers differ in their dates), or -1 when it does not hold every row.
double RowsHash(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    std::string bytes;
    char chunk[1 << 16];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.append(chunk, n);
    std::fclose(f);
    if (bytes.size() < 32)
        return -1;
    auto at = [&](size_t k) { return size_t(static_cast<unsigned char>(bytes[k])); };
    const size_t count = at(4) | at(5) << 8 | at(6) << 16 | at(7) << 24;
    const size_t header = at(8) | at(9) << 8, record = at(10) | at(11) << 8;
    if (count != size_t(kRows) || bytes.size() < header + count * record)
        return -1;
    return double(HashBytes(bytes.data() + header, count * record));
}

void DbfWriteOurs(benchmark::State& state)
{
    VectorShpDbf& layer = OurTable();
    const std::string path = Folder() + "ours.dbf";
    layer.Source.SetText(path.c_str());
    bool ok = true;
    for (auto _ : state) {
        // Each run writes the table whole.
        for (RecordSlot& slot : layer.table.slots)
            slot.flags |= RecordChanged;
        layer.table.fieldsChanged = true;
        ok = layer.Save() && ok;
    }
    SetAnswer(state, ok ? RowsHash(path) : -1);
}

#if RAVOLIN_HAVE_GDAL
void DbfWriteRef(benchmark::State& state)
{
    const std::string path = Folder() + "ref.dbf";
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    bool ok = driver != nullptr;
    for (auto _ : state) {
        if (!ok)
            break;
        if (std::filesystem::exists(path))
            GDALDeleteDataset(driver, path.c_str());
        GDALDatasetH ds = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
        if (!ds) {
            ok = false;
            break;
        }
        OGRLayerH layer = GDALDatasetCreateLayer(ds, "ref", nullptr, wkbNone, nullptr);
        for (int c = 0; c < kColumns; ++c) {
            const std::string name = ColumnName(c);
            OGRFieldDefnH field = OGR_Fld_Create(name.c_str(), OFTReal);
            OGR_Fld_SetWidth(field, kWidths[c]);
            OGR_Fld_SetPrecision(field, kDecimals[c]);
            OGR_L_CreateField(layer, field, TRUE);
            OGR_Fld_Destroy(field);
        }
        OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
        for (int i = 0; i < kRows; ++i) {
            OGRFeatureH f = OGR_F_Create(defn);
            for (int c = 0; c < kColumns; ++c)
                OGR_F_SetFieldDouble(f, c, Cell(i, c));
            ok = OGR_L_CreateFeature(layer, f) == OGRERR_NONE && ok;
            OGR_F_Destroy(f);
        }
        GDALClose(ds);
    }
    SetAnswer(state, ok ? RowsHash(path) : -1);
}
BENCHMARK(DbfWriteRef)->Name("DbfNumbers/ref")->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(DbfWriteOurs)->Name("DbfNumbers/ours")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
