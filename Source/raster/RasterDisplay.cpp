// Pixel colours by colour mode, bilinear RGB sampling and the display stretch.
#include "foundation/Property.h"
#include "foundation/String.h"
#include "foundation/Value.h"
#include "raster/LayerRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

template <typename T>
T Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Integer reading of a sample: 32-bit unsigned stays unsigned.
int64_t IntSample(const uint8_t* p, int dataType)
{
    switch (dataType) {
    case RasterTypeInt16:
        return Load<int16_t>(p);
    case RasterTypeUInt16:
        return Load<uint16_t>(p);
    case RasterTypeInt32:
        return Load<int32_t>(p);
    case RasterTypeUInt32:
        return Load<uint32_t>(p);
    default:
        return *p;
    }
}

float FloatSample(const uint8_t* p, int dataType)
{
    switch (dataType) {
    case RasterTypeFloat32:
        return Load<float>(p);
    case RasterTypeFloat64:
        return NarrowToFloat(Load<double>(p));
    default:
        return static_cast<float>(IntSample(p, dataType));
    }
}

uint32_t MapInt(int64_t v, const RasterChannel& ch)
{
    if (v < ch.lo)
        return 0;
    if (v > ch.hi)
        return 255;
    const int64_t span = int64_t(ch.hi) - ch.lo;
    if (span <= 0)
        return 0;
    return static_cast<uint32_t>((v - ch.lo) * 255 / span) & 0xFF;
}

uint32_t MapFloat(float v, const RasterChannel& ch)
{
    if (v < ch.minF)
        return 0;
    if (v > ch.maxF)
        return 255;
    const float t = (v - ch.minF) * 255.0f / (ch.maxF - ch.minF);
    // NaN samples and an empty float range give 0 rather than an undefined
    // conversion.
    if (!(t >= 0.0f) || !(t < 2147483648.0f))
        return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(t)) & 0xFF;
}

uint32_t ColorBgr(uint32_t b, uint32_t g, uint32_t r, uint32_t keep)
{
    return (keep & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

void AddToSlot(RasterChannel& ch, double v)
{
    if (ch.count == 0) {
        ch.min = ch.max = v;
    } else if (v < ch.min) {
        ch.min = v;
    } else if (v > ch.max) {
        ch.max = v;
    }
    ++ch.count;
    ch.sum += v;
    ch.sumSquares += v * v;
}

void WriteRange(Property& p, double v)
{
    switch (p.GetKind()) {
    case ValueKind::Integer:
        p.SetInt(TruncateToInt(v));
        break;
    case ValueKind::Real:
        p.SetReal(v);
        break;
    case ValueKind::Text: {
        char text[40];
        std::snprintf(text, sizeof text, "%.12g", v);
        p.SetText(text);
        break;
    }
    }
}

// The first sample of pixel (x, y), in the level's block that holds it.
const uint8_t* PixelOf(const RasterBlock& block, int x, int y, int level, int pixelBytes)
{
    return block.data.GetData() + int64_t((y - block.originY) >> level) * block.stride
        + int64_t((x - block.originX) >> level) * pixelBytes;
}

} // namespace

bool LayerRaster::GetPixelColor(int x, int y, uint32_t* out, int level, int mode)
{
    const RasterBlock* block = FindBlock(x, y, level);
    if (!block)
        return false;
    const int bytes = bitsPerSample >= 16 ? bitsPerSample / 8 : 1;
    const int samples = SamplesPerPixel();
    const uint8_t* pixel = PixelOf(*block, x, y, level, samples * bytes);
    // A mode asking for more samples than the block holds reads the first.
    auto at = [&](int k) { return pixel + (k < samples ? k : 0) * bytes; };
    const bool byteData = dataType < RasterTypeByte + 1;
    const bool integer = dataType < RasterTypeFloat32;

    switch (mode) {
    case 1:
        if (byteData)
            *out = palette[channels[0].lut[*at(0)]];
        else if (integer)
            *out = palette[MapInt(IntSample(at(0), dataType), channels[0])];
        else
            *out = palette[MapFloat(FloatSample(at(0), dataType), channels[0])];
        return true;
    case 2:
    case 3: {
        uint32_t c[4];
        const int n = mode == 2 ? 3 : 4;
        for (int k = 0; k < n; ++k) {
            if (byteData)
                c[k] = k == 3 ? *at(3) : channels[k].lut[*at(k)];
            else if (integer)
                c[k] = MapInt(IntSample(at(k), dataType), channels[k]);
            else
                c[k] = MapFloat(FloatSample(at(k), dataType), channels[k]);
        }
        *out = mode == 2 ? ColorBgr(c[0], c[1], c[2], *out) : ColorBgr(c[0], c[1], c[2], c[3] << 24);
        return true;
    }
    case 4:
        if (integer) {
            // In 64 bits so that 32-bit samples cannot overflow.
            const int64_t b0 = IntSample(at(0), dataType);
            const int64_t b1 = IntSample(at(1), dataType);
            const int64_t b2 = IntSample(at(2), dataType);
            *out = ColorBgr(MapInt(((b1 - b2) * 5 + b0 * 11) >> 4, channels[0]),
                MapInt(((b0 * 2 - b1 + b2) * 8) >> 4, channels[1]),
                MapInt((b1 * 18 + b2 * 8 - b0 * 10) >> 4, channels[2]), *out);
        } else {
            const float b0 = FloatSample(at(0), dataType);
            const float b1 = FloatSample(at(1), dataType);
            const float b2 = FloatSample(at(2), dataType);
            *out = ColorBgr(MapFloat(0.3f * b1 - 0.3f * b2 + 0.7f * b0, channels[0]),
                MapFloat(0.5f * b2 - 0.5f * b1 + b0, channels[1]),
                MapFloat(1.1f * b1 + 0.5f * b2 - 0.6f * b0, channels[2]), *out);
        }
        return true;
    case 5:
    case 6:
    case 7: {
        const float c1 = FloatSample(at(0), dataType);
        const float c2 = FloatSample(at(1), dataType);
        float r;
        if (mode == 5)
            r = c1 - c2;
        else if (mode == 6)
            r = c2 == 0 ? 0 : c1 / c2;
        else
            r = c1 + c2 == 0 ? 0 : (c1 - c2) / (c1 + c2);
        *out = palette[MapFloat(r, channels[4])];
        return true;
    }
    case 8:
    case 9:
    case 10:
    case 11: {
        // The centre first: loading a neighbour may take its slot.
        const float z = FloatSample(at(0), dataType);
        const TerrainCell cell = TerrainAt(x, y, z);
        const float h = cell.Shade();
        if (mode == 8) {
            const uint32_t c = palette[MapFloat(z, channels[0])];
            const float shade = h * reliefGain + 128;
            int s = 0;
            if (shade >= 255)
                s = 255;
            else if (shade > 0)
                s = static_cast<int>(shade);
            const uint32_t b = ((c & 0xFF) + s) / 2;
            const uint32_t g = (((c >> 8) & 0xFF) + s) / 2;
            const uint32_t r = (((c >> 16) & 0xFF) + s) / 2;
            *out = ColorBgr(b, g, r, c);
            return true;
        }
        if (mode == 9) {
            *out = palette[MapFloat(h + 128, channels[0])];
            return true;
        }
        const float value = mode == 10 ? cell.Aspect(pixelWidth, pixelHeight) : cell.Slope(pixelWidth, pixelHeight);
        *out = palette[MapFloat(value, channels[0])];
        return true;
    }
    default:
        return true;
    }
}

bool LayerRaster::NoDataCanMatch() const
{
    if (std::isnan(noData))
        return dataType >= RasterTypeFloat32;
    if (dataType >= RasterTypeFloat32)
        return std::isfinite(noData);
    if (noData != std::floor(noData))
        return false;
    switch (dataType) {
    case RasterTypeInt16:
        return noData >= -32768 && noData <= 32767;
    case RasterTypeUInt16:
        return noData >= 0 && noData <= 65535;
    case RasterTypeInt32:
        return noData >= -2147483648.0 && noData <= 2147483647.0;
    case RasterTypeUInt32:
        return noData >= 0 && noData <= 4294967295.0;
    default:
        return noData >= 0 && noData <= 255;
    }
}

bool LayerRaster::IsNoDataPixel(int x, int y, int level, int mode)
{
    const RasterBlock* block = FindBlock(x, y, level);
    if (!block)
        return false;
    const int bytes = bitsPerSample >= 16 ? bitsPerSample / 8 : 1;
    const int samples = SamplesPerPixel();
    const uint8_t* pixel = PixelOf(*block, x, y, level, samples * bytes);
    const int count = mode >= 2 && mode <= 4 ? std::min(samples, 3) : 1;
    for (int k = 0; k < count; ++k) {
        const uint8_t* at = pixel + k * bytes;
        bool same;
        if (dataType == RasterTypeFloat64) {
            const double v = Load<double>(at);
            same = v == noData || (std::isnan(v) && std::isnan(noData));
        } else if (dataType == RasterTypeFloat32) {
            // The file's text names the float the samples were written as.
            const float v = Load<float>(at);
            same = v == NarrowToFloat(noData) || (std::isnan(v) && std::isnan(noData));
        } else {
            same = double(IntSample(at, dataType)) == noData;
        }
        if (!same)
            return false;
    }
    return true;
}

bool LayerRaster::GetRowColors(int x, int y, int count, uint32_t* out, int level, int mode)
{
    if (count <= 0)
        return true;
    bool all = true;
    const bool byteData = dataType < RasterTypeByte + 1;
    if (!byteData || (mode != 2 && mode != 3) || level < 0 || level > 24) {
        for (int k = 0; k < count; ++k) {
            const bool inside = x + k >= 0 && x + k < width && y >= 0 && y < height;
            all = inside && GetPixelColor(x + k, y, out + k, level, mode) && all;
        }
        return all;
    }
    // Byte samples through the stretch tables, as GetPixelColor reads them,
    // a block at a time.
    const int samples = SamplesPerPixel();
    const int n = mode == 2 ? 3 : 4;
    int offsets[4];
    for (int k = 0; k < 4; ++k)
        offsets[k] = k < samples ? k : 0;
    int k = 0;
    while (k < count) {
        const int px = x + k;
        const RasterBlock* block = px >= 0 && px < width && y >= 0 && y < height ? FindBlock(px, y, level) : nullptr;
        if (!block) {
            all = false;
            ++k;
            continue;
        }
        const int end = static_cast<int>(std::min<int64_t>(int64_t(block->endX) - x, count));
        const uint8_t* line = block->data.GetData() + int64_t((y - block->originY) >> level) * block->stride;
        for (; k < end; ++k) {
            const uint8_t* pixel = line + int64_t((x + k - block->originX) >> level) * samples;
            uint32_t c[4];
            for (int s = 0; s < n; ++s)
                c[s] = s == 3 ? pixel[offsets[3]] : channels[s].lut[pixel[offsets[s]]];
            out[k] = mode == 2 ? ColorBgr(c[0], c[1], c[2], out[k]) : ColorBgr(c[0], c[1], c[2], c[3] << 24);
        }
    }
    return all;
}

bool LayerRaster::SampleBilinearRgb(double x, double y, uint8_t out[3])
{
    if (width <= 0 || height <= 0)
        return false;
    // Clamped to the pixel centres so that the edges replicate.
    double u = x - 0.5;
    double v = y - 0.5;
    if (!(u >= 0))
        u = 0;
    if (!(u <= width - 1))
        u = width - 1;
    if (!(v >= 0))
        v = 0;
    if (!(v <= height - 1))
        v = height - 1;
    const int c = static_cast<int>(u);
    const int r = static_cast<int>(v);
    const int c1 = c + 1 < width ? c + 1 : c;
    const int r1 = r + 1 < height ? r + 1 : r;
    const double fx = c1 > c ? u - c : 0;
    const double fy = r1 > r ? v - r : 0;
    uint32_t p[4] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    const bool ok = GetPixelColor(c, r, &p[0], 0, 2);
    GetPixelColor(c1, r, &p[1], 0, 2);
    GetPixelColor(c, r1, &p[2], 0, 2);
    GetPixelColor(c1, r1, &p[3], 0, 2);
    for (int k = 0; k < 3; ++k) {
        const int shift = 8 * k;
        const double value = (1 - fx) * (1 - fy) * ((p[0] >> shift) & 0xFF) + fx * (1 - fy) * ((p[1] >> shift) & 0xFF)
            + (1 - fx) * fy * ((p[2] >> shift) & 0xFF) + fx * fy * ((p[3] >> shift) & 0xFF);
        out[k] = static_cast<uint8_t>(value <= 0 ? 0 : value >= 255 ? 255 : static_cast<int>(value));
    }
    return ok;
}

void LayerRaster::ComputeStretch()
{
    int32_t* w = statsWindow;
    if (w[0] == 0 && w[2] == 0) {
        w[0] = 0;
        w[1] = 0;
        w[2] = width - 1;
        w[3] = height - 1;
    }
    int step = (w[2] - w[0] + 1) / 256;
    if (step <= 0)
        step = 1;
    const int sy = (w[3] - w[1] + 1) / 256;
    if (sy > step)
        step = sy;

    for (RasterChannel& ch : channels) {
        ch.count = 0;
        ch.min = ch.max = ch.sum = ch.sumSquares = 0;
        std::memset(ch.histogram, 0, sizeof ch.histogram);
    }

    const int mode = ColorMode.GetInt();
    const bool integer = dataType < RasterTypeFloat32;
    const bool unsignedWide = dataType == RasterTypeUInt32;
    const int slotsByMode[5] = {0, 1, 3, 4, 3};
    union {
        int32_t i[4];
        float f[4];
    } values;
    // 8-bit samples in modes 1 to 3 are counted in the histograms straight
    // from the blocks, a row of a block at a time; the sums taken from the
    // histograms afterwards are exact integers, the same as adding each
    // sample through GetPixelValues.
    const bool direct = bitsPerSample == 8 && dataType <= RasterTypeByte && mode >= 1 && mode <= 3;
    const int samples = SamplesPerPixel();
    if (direct) {
        const int slotCount = slotsByMode[mode];
        int32_t* histograms[4];
        int offsets[4];
        for (int k = 0; k < slotCount; ++k) {
            histograms[k] = channels[k].histogram;
            offsets[k] = k < samples ? k : 0;
        }
        for (int64_t y = w[1]; y <= w[3]; y += step) {
            if (y < 0 || y >= height)
                continue;
            for (int64_t x = w[0]; x <= w[2];) {
                const RasterBlock* block
                    = x >= 0 && x < width ? FindBlock(static_cast<int>(x), static_cast<int>(y), statsLevel) : nullptr;
                if (!block) {
                    x += step;
                    continue;
                }
                const int64_t stop = std::min<int64_t>(w[2], block->endX - 1);
                const uint8_t* line = block->data.GetData() + ((y - block->originY) >> statsLevel) * block->stride;
                const int64_t originX = block->originX;
                if (slotCount == 1) {
                    for (; x <= stop; x += step)
                        ++histograms[0][line[((x - originX) >> statsLevel) * samples]];
                } else {
                    for (; x <= stop; x += step) {
                        const uint8_t* p = line + ((x - originX) >> statsLevel) * samples;
                        for (int k = 0; k < slotCount; ++k)
                            ++histograms[k][p[offsets[k]]];
                    }
                }
            }
        }
        for (int k = 0; k < slotCount; ++k) {
            RasterChannel& ch = channels[k];
            for (int v = 0; v < 256; ++v) {
                const int32_t n = ch.histogram[v];
                if (n == 0)
                    continue;
                if (ch.count == 0)
                    ch.min = v;
                ch.max = v;
                ch.count += n;
                ch.sum += double(v) * n;
                ch.sumSquares += double(v) * v * n;
            }
        }
    }
    for (int64_t y = w[1]; y <= w[3] && !direct; y += step) {
        for (int64_t x = w[0]; x <= w[2]; x += step) {
            if (!GetPixelValues(static_cast<int>(x), static_cast<int>(y), &values, statsLevel, mode))
                continue;
            if (mode >= 1 && mode <= 4) {
                for (int k = 0; k < slotsByMode[mode]; ++k) {
                    if (!integer) {
                        AddToSlot(channels[k], values.f[k]);
                        continue;
                    }
                    // 32-bit unsigned samples stay unsigned as in the colours.
                    const int64_t v = unsignedWide && mode != 4 ? int64_t(uint32_t(values.i[k])) : values.i[k];
                    AddToSlot(channels[k], static_cast<double>(v));
                    if (v >= 0 && v <= 255)
                        ++channels[k].histogram[v];
                }
            } else if (mode >= 5 && mode <= 7) {
                AddToSlot(channels[4], values.f[0]);
            } else if (mode == 8) {
                AddToSlot(channels[0], values.f[0]);
                AddToSlot(channels[1], values.f[1]);
            } else if (mode >= 9 && mode <= 11) {
                AddToSlot(channels[0], values.f[0]);
            }
        }
    }

    const int stretch = StretchMode.GetInt();
    const int slots[4] = {0, 1, 2, 4};
    Property* mins[4] = {&BlueMin, &GreenMin, &RedMin, &AlgMin};
    Property* maxs[4] = {&BlueMax, &GreenMax, &RedMax, &AlgMax};
    for (int i = 0; i < 4; ++i) {
        RasterChannel& ch = channels[slots[i]];
        switch (stretch) {
        case 1: {
            double n = 256;
            while (n <= ch.max && n < 65536)
                n *= 2;
            ch.displayMin = 0;
            ch.displayMax = n - 1;
            ch.BuildLinearStretch();
            break;
        }
        case 2:
            ch.BuildLinearStretch();
            break;
        case 3:
            ch.displayMin = ch.min;
            ch.displayMax = ch.max;
            ch.BuildLinearStretch();
            break;
        case 4: {
            const double mean = ch.count > 0 ? ch.sum / ch.count : 0;
            double dev = 0;
            if (ch.count > 1) {
                const double var = (ch.sumSquares - ch.sum * ch.sum / ch.count) / (ch.count - 1);
                dev = var > 0 ? std::sqrt(var) : 0;
            } else if (ch.count == 1) {
                // One point has no sample deviation: its value stands in.
                dev = std::fabs(ch.min);
            }
            if (dev == 0)
                dev = 1;
            ch.displayMin = mean - 2 * dev;
            ch.displayMax = mean + 2 * dev;
            ch.BuildLinearStretch();
            break;
        }
        case 5:
        case 6:
            ch.displayMin = ch.min;
            ch.displayMax = ch.max;
            ch.BuildEqualizeStretch(stretch == 5 ? 0 : 115);
            break;
        default:
            break;
        }
        WriteRange(*mins[i], ch.displayMin);
        WriteRange(*maxs[i], ch.displayMax);
    }
}
