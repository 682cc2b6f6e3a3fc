// Runs the JPEG decoder over arbitrary bytes, with and without an MCU index
// file taken from the input: Open refuses or succeeds, and a block at any
// level and colour mode decodes or fails inside its buffer.
#include "raster/JpegDecoder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string& Folder()
{
    static const std::string folder = "/tmp/rv_fuzz_jpeg_" + std::to_string(getpid()) + "_";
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
    if (size < 2)
        return 0;
    const uint8_t control = data[0], split = data[1];
    data += 2;
    size -= 2;
    const std::string image = Folder() + "image.jpg";
    const std::string index = JpegDecoder::IndexPath(image.c_str());
    std::remove(index.c_str());
    size_t imageSize = size;
    if (control & 1) {
        // The tail of the input is the index, written after the image so it counts as current.
        size_t tail = std::min(size, size_t(split) * 10);
        imageSize = size - tail;
        Save(image, data, imageSize);
        Save(index, data + imageSize, tail);
    } else {
        Save(image, data, imageSize);
    }

    JpegDecoder decoder;
    if (!decoder.Open(image.c_str()))
        return 0;
    if (decoder.GetWidth() <= 0 || decoder.GetHeight() <= 0)
        return 0;
    static const int modes[] = { kModePseudo, kModeRgb, kModeRgba, kModeBandRatio };
    JpegBlockRequest q;
    q.level = (control >> 1) & 7;
    q.colorMode = modes[(control >> 4) & 3];
    q.blue = (control >> 6) & 3;
    q.red = 4;
    const int blockW = 64, blockH = 16;
    q.originX = (control & 0x80) ? (decoder.GetWidth() - 1) / (blockW << q.level) * (blockW << q.level) : 0;
    q.endX = std::min(decoder.GetWidth(), q.originX + (blockW << q.level));
    q.endY = std::min(decoder.GetHeight(), blockH << q.level);
    const int spp = JpegSamplesPerPixel(q.colorMode);
    std::vector<uint8_t> block(size_t(blockW) * blockH * spp);
    q.data = block.data();
    q.dataSize = block.size();
    q.stride = blockW * spp;
    decoder.LoadBlock(q);
    return 0;
}
