#include "CanvasTestUtil.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <zlib.h>

void FillAll(Canvas& c, uint32_t value)
{
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            c.RowPixels(y)[x] = value;
}

int CountNot(const Canvas& c, uint32_t value)
{
    int n = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            n += PixelAt(c, x, y) != value;
    return n;
}

int WhiteOverBlack(int coverage)
{
    int f = (255 * (coverage + 1)) >> 8;
    return f >= 255 ? 255 : (f * 255) >> 8;
}

namespace {

uint32_t Crc(const uint8_t* p, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    Put32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, Crc(out.data() + start, out.size() - start));
}

} // namespace

// RGB PNG of the canvas, for looking at test sheets.
void DumpPng(const Canvas& c, const std::string& name)
{
    const char* dir = std::getenv("RAVOLIN_DUMP_PNG");
    if (!dir || !*dir)
        return;
    std::vector<uint8_t> raw;
    for (int y = 0; y < c.height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < c.width; ++x) {
            uint32_t p = PixelAt(c, x, y);
            raw.push_back(uint8_t(p >> 16));
            raw.push_back(uint8_t(p >> 8));
            raw.push_back(uint8_t(p));
        }
    }
    uLongf packed = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(packed);
    if (compress2(z.data(), &packed, raw.data(), uLong(raw.size()), 9) != Z_OK)
        return;
    z.resize(packed);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    Put32(ihdr, uint32_t(c.width));
    Put32(ihdr, uint32_t(c.height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    std::string path = std::string(dir) + "/" + name + ".png";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
}
