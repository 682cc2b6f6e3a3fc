#pragma once

// Compares a canvas with a golden image file (a "RVIMG w h" line, then the
// deflated rows as the canvas holds them); with RAVOLIN_UPDATE_GOLDEN set it
// writes the file instead. Empty when they match within one step per
// channel, else what differs.
#include "gfx/canvas/Canvas.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline std::string CompareGoldenImage(const Canvas& canvas, const std::string& path)
{
    std::vector<unsigned char> raw;
    for (int y = 0; y < canvas.height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(canvas.RowPixels(y));
        raw.insert(raw.end(), row, row + size_t(canvas.width) * 4);
    }
    if (std::getenv("RAVOLIN_UPDATE_GOLDEN")) {
        uLongf packedSize = compressBound(uLong(raw.size()));
        std::vector<unsigned char> packed(packedSize);
        compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return "cannot write " + path;
        std::fprintf(f, "RVIMG %d %d\n", canvas.width, canvas.height);
        std::fwrite(packed.data(), 1, packedSize, f);
        std::fclose(f);
        return "";
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "no golden image " + path;
    int w = 0, h = 0;
    if (std::fscanf(f, "RVIMG %d %d", &w, &h) != 2 || std::fgetc(f) != '\n') {
        std::fclose(f);
        return "bad header in " + path;
    }
    std::vector<unsigned char> packed;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        packed.insert(packed.end(), buffer, buffer + n);
    std::fclose(f);
    if (w != canvas.width || h != canvas.height)
        return "size differs from " + path;
    std::vector<unsigned char> golden(raw.size());
    uLongf goldenSize = uLongf(golden.size());
    if (uncompress(golden.data(), &goldenSize, packed.data(), uLong(packed.size())) != Z_OK
        || goldenSize != golden.size())
        return "cannot unpack " + path;
    int differing = 0, firstX = -1, firstY = -1;
    for (size_t i = 0; i < raw.size(); i += 4) {
        // One step of rounding per channel is tolerated; anything else is a
        // changed picture.
        bool same = true;
        for (int k = 0; k < 4; ++k)
            same = same && std::abs(int(raw[i + k]) - int(golden[i + k])) <= 1;
        if (!same && differing++ == 0) {
            firstX = int(i / 4) % w;
            firstY = int(i / 4) / w;
        }
    }
    if (differing == 0)
        return "";
    return std::to_string(differing) + " pixels differ from " + path + ", first at "
        + std::to_string(firstX) + "," + std::to_string(firstY);
}
