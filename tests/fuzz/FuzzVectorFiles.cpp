// Reads arbitrary bytes as the vector layer files: the first byte picks the
// format (4 GeoJSON, 5 BNA, 6 MIF/MID, 7 DXF), the rest is split into the
// files of a set by little-endian u32 lengths in front (.map and .tab; .shp,
// .shx and .dbf; .mif and .mid). Reading must end without a fault and leave
// the table empty whenever it failed.
#include "formats/vector/VectorBna.h"
#include "formats/vector/VectorDxf.h"
#include "formats/vector/VectorGeoJson.h"
#include "formats/vector/VectorMapTab.h"
#include "formats/vector/VectorMifMid.h"
#include "formats/vector/VectorShpDbf.h"
#include "formats/vector/VectorText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string Folder()
{
    static std::string folder = "/tmp/rv_fuzz_vector_" + std::to_string(::getpid()) + "_";
    return folder;
}

void Put(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// The next piece: a u32 length, then that many bytes (or what is left).
size_t Piece(const uint8_t*& data, size_t& size)
{
    if (size < 4) {
        size_t n = size;
        size = 0;
        data += n;
        return 0;
    }
    size_t n = size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24;
    data += 4;
    size -= 4;
    return n < size ? n : size;
}

template <typename L>
void Check(L& layer)
{
    bool ok = layer.Load(nullptr);
    if (!ok && (layer.table.GetRecordCount() != 0 || layer.table.busy))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    int kind = data[0] % 8;
    ++data;
    --size;
    std::string stem = Folder() + "set";
    if (kind == 0) {
        size_t n = Piece(data, size);
        Put(stem + ".map", data, n);
        Put(stem + ".tab", data + n, size - n);
        VectorMapTab layer;
        layer.Source.SetText((stem + ".map").c_str());
        Check(layer);
        VectorMapTab alone(TypeTableTab);
        alone.Source.SetText((stem + ".tab").c_str());
        Check(alone);
    } else if (kind == 1) {
        size_t shp = Piece(data, size);
        const uint8_t* shpData = data;
        data += shp;
        size -= shp;
        size_t shx = Piece(data, size);
        Put(stem + ".shp", shpData, shp);
        Put(stem + ".shx", data, shx);
        Put(stem + ".dbf", data + shx, size - shx);
        VectorShpDbf layer;
        layer.Source.SetText((stem + ".shp").c_str());
        Check(layer);
        VectorShpDbf alone(TypeTableDbf);
        alone.Source.SetText((stem + ".dbf").c_str());
        Check(alone);
    } else if (kind == 7) {
        Put(stem + ".dxf", data, size);
        VectorDxf layer;
        layer.Source.SetText((stem + ".dxf").c_str());
        Check(layer);
    } else if (kind == 6) {
        size_t n = Piece(data, size);
        Put(stem + ".mif", data, n);
        Put(stem + ".mid", data + n, size - n);
        VectorMifMid layer;
        layer.Source.SetText((stem + ".mif").c_str());
        Check(layer);
    } else if (kind == 5) {
        Put(stem + ".bna", data, size);
        VectorBna layer;
        layer.Source.SetText((stem + ".bna").c_str());
        Check(layer);
    } else if (kind == 4) {
        Put(stem + ".geojson", data, size);
        VectorGeoJson layer;
        layer.Source.SetText((stem + ".geojson").c_str());
        Check(layer);
    } else {
        const char* ext = kind == 2 ? ".csv" : ".crd";
        Put(stem + ext, data, size);
        VectorText layer(kind == 2 ? TypeTableCsv : TypeTableTxt);
        layer.Source.SetText((stem + ext).c_str());
        Check(layer);
    }
    return 0;
}
