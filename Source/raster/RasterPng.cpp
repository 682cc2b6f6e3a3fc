#include "raster/RasterPng.h"

#include "foundation/CallTrace.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "foundation/Workers.h"
#include "layers/LayerType.h"
#include "raster/JpegDecoder.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>

namespace {

const uint8_t kPngSignature[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };

// Pixel byte of a band number (1-4), or -1 for a band the image lacks.
int PixelByte(int band) { return band >= 1 && band <= 4 ? band - 1 : -1; }

} // namespace

RasterPng::RasterPng()
{
    type = TypeRasterPng;
    geomType = kLayerGeomRaster;
    bandCount = 4;
    bitsPerSample = 8;
    dataType = RasterTypeByte;
}

RasterPng::~RasterPng() = default;

int RasterPng::OpenErrorAsync()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string title = std::string("PNG ") + Translation::Lookup("Error");
    const std::string text =
        std::string(Translation::Lookup("The selected file is too large.The maximum size is:")) + " 25.0 mb";
    LogMessage(LogError, title.c_str(), text.c_str());
    return 0;
}

bool RasterPng::Open()
{
    CallTrace trace("RasterPng::Open");
    // Blocks of an earlier image must not answer for this one.
    ReleaseBlocks();
    // Emptied, its room kept: a tile layer opens one tile after another.
    decodedImage.clear();
    const char* path = Source.GetText();
    if (!path || !*path)
        return false;
    const int64_t size = GetFileSize(path);
    if (size < 0)
        return false;
    if (size > kMaxFileSize) {
        Workers::Start([] { OpenErrorAsync(); });
        return false;
    }
    // The file's bytes in a buffer kept for the next file on this thread.
    thread_local std::vector<uint8_t> bytes;
    struct Release {
        ~Release()
        {
            if (bytes.capacity() > (size_t(4) << 20))
                bytes = std::vector<uint8_t>();
        }
    } release;
    {
        CallTrace load("RasterPng::Load");
        File file;
        bytes.resize(size_t(size));
        if (!file.Open(path, File::kRead, 0) || (size && !file.ReadExact(bytes.data(), int(size))))
            return false;
    }
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kPngSignature, 8) != 0)
        return false;
    PngInfo info;
    if (maxSide > 0 && ReadPngHeader(info, bytes.data(), bytes.size()) == 0
        && (info.width > maxSide || info.height > maxSide))
        return false;
    Decode(info, bytes.data(), bytes.size(), decodedImage);
    if (info.error == kPngTooLarge)
        LogMessage(LogWarning, "PNG image too large", path);
    width = int32_t(info.width > INT_MAX ? INT_MAX : info.width);
    height = int32_t(info.height > INT_MAX ? INT_MAX : info.height);
    bitsPerSample = 8;
    if (info.error) {
        decodedImage = std::vector<uint8_t>();
        return false;
    }
    if (!LoadWorldFile("pgw"))
        LoadWorldFile("pngw");
    return FinishOpen();
}

bool RasterPng::LoadBlock(RasterBlock* block)
{
    CallTrace trace("RasterPng::LoadBlock");
    if (!block || block->owner != this)
        return false;
    if (decodedImage.empty() && !Open())
        return false;
    const size_t w = size_t(width > 0 ? width : 0), h = size_t(height > 0 ? height : 0);
    if (decodedImage.size() < w * h * 4)
        return false;
    const int mode = ColorMode.GetInt();
    int bytes[4] = { -1, -1, -1, -1 };
    int count = 1;
    switch (mode) {
    case kModeRgb:
    case kModeGrn:
    case kModeRgba:
        bytes[0] = PixelByte(Blue.GetInt());
        bytes[1] = PixelByte(Green.GetInt());
        bytes[2] = PixelByte(Red.GetInt());
        bytes[3] = 3;
        count = mode == kModeRgba ? 4 : 3;
        break;
    case kModeBandDifference:
    case kModeBandRatio:
    case kModeNdsi:
        bytes[0] = PixelByte(InputChannel1.GetInt());
        bytes[1] = PixelByte(InputChannel2.GetInt());
        count = 2;
        break;
    default:
        bytes[0] = PixelByte(Blue.GetInt());
        break;
    }
    const int level = block->level;
    if (level < 0 || level > 30 || block->stride < 0 || block->originX < 0 || block->originY < 0)
        return false;
    const int step = 1 << level;
    const int endX = std::min(block->endX, width), endY = std::min(block->endY, height);
    uint8_t* data = block->data.GetData();
    const size_t capacity = size_t(block->data.GetCount());
    size_t row = 0;
    for (int y = block->originY; y < endY; y += step, ++row) {
        const size_t columns = size_t((endX - block->originX + step - 1) / step);
        const size_t start = row * size_t(block->stride);
        // A block too small for its own range is left alone rather than overrun.
        if (endX > block->originX && (start > capacity || columns * size_t(count) > capacity - start))
            return false;
        uint8_t* out = data + start;
        if (step == 1 && endX > block->originX && count >= 3 && bytes[0] >= 0 && bytes[1] >= 0 && bytes[2] >= 0) {
            // Whole rows of colour pixels: the bytes picked without tests.
            const uint8_t* pixel = decodedImage.data() + (size_t(y) * w + size_t(block->originX)) * 4;
            const int b0 = bytes[0], b1 = bytes[1], b2 = bytes[2];
            if (count == 4) {
                for (size_t i = 0; i < columns; ++i, pixel += 4, out += 4) {
                    out[0] = pixel[b0];
                    out[1] = pixel[b1];
                    out[2] = pixel[b2];
                    out[3] = pixel[3];
                }
            } else {
                for (size_t i = 0; i < columns; ++i, pixel += 4, out += 3) {
                    out[0] = pixel[b0];
                    out[1] = pixel[b1];
                    out[2] = pixel[b2];
                }
            }
            continue;
        }
        for (int x = block->originX; x < endX; x += step) {
            const uint8_t* pixel = decodedImage.data() + (size_t(y) * w + size_t(x)) * 4;
            for (int k = 0; k < count; ++k)
                *out++ = bytes[k] >= 0 ? pixel[bytes[k]] : 0;
        }
    }
    return true;
}
