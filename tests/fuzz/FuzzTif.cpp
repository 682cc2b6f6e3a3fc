// Runs the TIFF reader over arbitrary bytes saved as a file: Open refuses or
// succeeds, then the pixels at the corners and the middle are read at every
// level in a colour mode the last byte picks, inside their buffers or failing.
#include "raster/RasterTif.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/rv_fuzz_tif_" + std::to_string(getpid()) + ".tif";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    RasterTif layer;
    layer.Source.SetText(path.c_str());
    if (!layer.Open())
        return 0;
    const int mode = size ? 1 + data[size - 1] % 11 : 1;
    layer.ColorMode.SetInt(mode);
    float out[4];
    for (int level = 0; level < 4; ++level) {
        layer.GetPixelValues(0, 0, out, level, mode);
        layer.GetPixelValues(layer.width / 2, layer.height / 2, out, level, mode);
        layer.GetPixelValues(layer.width - 1, layer.height - 1, out, level, mode);
    }
    layer.ReleaseBlocks();
    return 0;
}
