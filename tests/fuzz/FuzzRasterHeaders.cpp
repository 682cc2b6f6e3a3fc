// Runs the four raw raster header readers over arbitrary bytes: the first
// byte picks the reader, the rest is the header (the LAN file itself), with
// a small data file beside it. Open refuses or succeeds, and a block of
// every level then reads inside its buffers or fails.
#include "raster/RasterRaw.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const std::string& Folder()
{
    static const std::string folder = "/tmp/rv_fuzz_raster_" + std::to_string(getpid()) + "_";
    return folder;
}

void Save(const std::string& path, const uint8_t* data, size_t size)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    ++data;
    --size;
    // A data file of 4096 bytes of a fixed pattern serves every header.
    static uint8_t pattern[4096];
    for (size_t k = 0; k < sizeof pattern; ++k)
        pattern[k] = uint8_t(k * 7);
    std::unique_ptr<LayerRaster> layer;
    std::string source;
    switch (control & 3) {
    case 0:
        layer = std::make_unique<RasterBil>();
        source = Folder() + "a.bil";
        Save(source, pattern, sizeof pattern);
        Save(Folder() + "a.hdr", data, size);
        break;
    case 1:
        layer = std::make_unique<RasterErs>();
        source = Folder() + "b.ers";
        Save(Folder() + "b", pattern, sizeof pattern);
        Save(source, data, size);
        break;
    case 2:
        layer = std::make_unique<RasterENVI>();
        source = Folder() + "c.hdr";
        Save(Folder() + "c", pattern, sizeof pattern);
        Save(source, data, size);
        break;
    default:
        layer = std::make_unique<RasterLan>();
        source = Folder() + "d.lan";
        Save(source, data, size);
        break;
    }
    layer->Source.SetText(source.c_str());
    if (!layer->Open())
        return 0;
    layer->BuildMetadata();
    const int mode = 1 + (control >> 2) % 11;
    layer->ColorMode.SetInt(mode);
    float out[4];
    for (int level = 0; level < 4; ++level) {
        layer->GetPixelValues(layer->width - 1, layer->height - 1, out, level, mode);
        layer->GetPixelValues(0, 0, out, level, mode);
    }
    layer->ReleaseBlocks();
    return 0;
}
