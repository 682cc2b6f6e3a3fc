// Runs the PNG decoder over arbitrary bytes, and the inflater alone over the
// same bytes as a raw deflate stream: each answers an error or an image that
// fits the header, without reading outside its input.
#include "foundation/Inflate.h"
#include "raster/RasterPng.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PngInfo info;
    std::vector<uint8_t> image;
    RasterPng::Decode(info, data, size, image);
    if (info.error == 0 && image.size() != size_t(info.width) * info.height * 4)
        std::abort();

    std::vector<uint8_t> out;
    Inflater inflater;
    if (size > 8)
        inflater.Inflate(data + 8, size - 8, out);
    return 0;
}
