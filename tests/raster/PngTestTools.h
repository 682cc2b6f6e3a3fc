#pragma once

// A small PNG writer for the tests: samples in, a complete file out, with a
// chosen filter per row, Adam7 interlacing and extra chunks; zlib deflates.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace PngTest {

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t colorType = 6;
    uint8_t depth = 8;
    bool interlace = false;
    int filter = -1; // -1: cycle through all five by row
    std::vector<uint16_t> samples; // width x height x samples per pixel
    std::vector<uint8_t> plte; // red, green, blue per entry
    std::vector<uint8_t> trns;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> extraChunks; // before IDAT
};

inline int SamplesPerPixel(int type) { return type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1; }

inline void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(uint8_t(x >> s));
}

inline void Chunk(std::vector<uint8_t>& file, const std::string& type, const std::vector<uint8_t>& data)
{
    Put32(file, uint32_t(data.size()));
    std::vector<uint8_t> body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    file.insert(file.end(), body.begin(), body.end());
    Put32(file, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

inline uint8_t Paeth(int a, int b, int c)
{
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Filtered scanlines of the sub-image of pixels (x0 + i dx, y0 + j dy).
inline void AddScanlines(const Image& im, uint32_t x0, uint32_t y0, uint32_t dx, uint32_t dy, std::vector<uint8_t>& out)
{
    const int spp = SamplesPerPixel(im.colorType), bpp = spp * im.depth;
    const uint32_t w = im.width > x0 ? (im.width - x0 + dx - 1) / dx : 0;
    const uint32_t h = im.height > y0 ? (im.height - y0 + dy - 1) / dy : 0;
    if (w == 0 || h == 0)
        return;
    const size_t lineBytes = (size_t(w) * bpp + 7) / 8, bw = size_t(bpp + 7) / 8;
    std::vector<uint8_t> prev(lineBytes, 0);
    for (uint32_t j = 0; j < h; ++j) {
        std::vector<uint8_t> raw(lineBytes, 0);
        size_t bit = 0;
        for (uint32_t i = 0; i < w; ++i) {
            const size_t pixel = size_t(y0 + j * dy) * im.width + x0 + i * dx;
            for (int s = 0; s < spp; ++s) {
                const uint32_t v = im.samples[pixel * spp + s];
                if (im.depth == 16) {
                    raw[bit / 8] = uint8_t(v >> 8);
                    raw[bit / 8 + 1] = uint8_t(v);
                } else {
                    raw[bit / 8] |= uint8_t(v << (8 - im.depth - bit % 8));
                }
                bit += im.depth;
            }
        }
        const int f = im.filter >= 0 ? im.filter : int(j % 5);
        out.push_back(uint8_t(f));
        for (size_t k = 0; k < lineBytes; ++k) {
            const int a = k >= bw ? raw[k - bw] : 0, b = j ? prev[k] : 0, c = j && k >= bw ? prev[k - bw] : 0;
            const int pred = f == 0 ? 0 : f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : Paeth(a, b, c);
            out.push_back(uint8_t(raw[k] - pred));
        }
        prev = raw;
    }
}

inline std::vector<uint8_t> Zlib(const std::vector<uint8_t>& data)
{
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, data.data(), uLong(data.size()), 9);
    out.resize(size);
    return out;
}

inline std::vector<uint8_t> Write(const Image& im, size_t idatPieces = 1)
{
    std::vector<uint8_t> lines;
    if (!im.interlace) {
        AddScanlines(im, 0, 0, 1, 1, lines);
    } else {
        const uint32_t x0[7] = { 0, 4, 0, 2, 0, 1, 0 }, y0[7] = { 0, 0, 4, 0, 2, 0, 1 };
        const uint32_t dx[7] = { 8, 8, 4, 4, 2, 2, 1 }, dy[7] = { 8, 8, 8, 4, 4, 2, 2 };
        for (int p = 0; p < 7; ++p)
            AddScanlines(im, x0[p], y0[p], dx[p], dy[p], lines);
    }
    std::vector<uint8_t> file = { 137, 80, 78, 71, 13, 10, 26, 10 }, ihdr;
    Put32(ihdr, im.width);
    Put32(ihdr, im.height);
    ihdr.insert(ihdr.end(), { im.depth, im.colorType, 0, 0, uint8_t(im.interlace ? 1 : 0) });
    Chunk(file, "IHDR", ihdr);
    for (const auto& [type, data] : im.extraChunks)
        Chunk(file, type, data);
    if (!im.plte.empty())
        Chunk(file, "PLTE", im.plte);
    if (!im.trns.empty())
        Chunk(file, "tRNS", im.trns);
    const std::vector<uint8_t> z = Zlib(lines);
    const size_t piece = (z.size() + idatPieces - 1) / idatPieces;
    for (size_t at = 0; at < z.size(); at += piece)
        Chunk(file, "IDAT", std::vector<uint8_t>(z.begin() + long(at), z.begin() + long(std::min(z.size(), at + piece))));
    Chunk(file, "IEND", {});
    return file;
}

} // namespace PngTest
