#include "raster/JpegPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kBlockWidth = 1024, kBlockHeight = 64;

} // namespace

bool JpegPicture::Open(const char* path)
{
    m_blockX = m_blockY = -1;
    return m_decoder.Open(path);
}

bool JpegPicture::GetPixelColor(int x, int y, uint32_t& colour)
{
    if (!m_decoder.IsOpen() || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        return false;
    const int bx = x / kBlockWidth * kBlockWidth, by = y / kBlockHeight * kBlockHeight;
    if (bx != m_blockX || by != m_blockY) {
        m_block.resize(size_t(kBlockWidth) * kBlockHeight * 3);
        JpegBlockRequest q;
        q.originX = bx;
        q.originY = by;
        q.endX = std::min(GetWidth(), bx + kBlockWidth);
        q.endY = std::min(GetHeight(), by + kBlockHeight);
        q.data = m_block.data();
        q.dataSize = m_block.size();
        q.stride = kBlockWidth * 3;
        q.colorMode = kModeRgb;
        m_blockX = m_blockY = -1;
        if (!m_decoder.LoadBlock(q))
            return false;
        m_blockX = bx;
        m_blockY = by;
    }
    const uint8_t* p = &m_block[size_t(y - by) * kBlockWidth * 3 + size_t(x - bx) * 3];
    uint32_t bgr = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    // A colour file leaves alpha alone; a grey one is a palette colour, opaque.
    colour = m_decoder.GetBandCount() == 1 ? (bgr | 0xFF000000u) : ((colour & 0xFF000000u) | bgr);
    return true;
}

bool JpegPicture::SampleBilinearRgb(double x, double y, uint8_t out[3])
{
    const double u = x - 0.5, v = y - 0.5;
    int c = int(u), r = int(v);
    const double fx = u - c, fy = v - r;
    c = std::clamp(c, 0, std::max(0, GetWidth() - 1));
    r = std::clamp(r, 0, std::max(0, GetHeight() - 1));
    uint32_t p[4] = { 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u };
    bool first = GetPixelColor(c, r, p[0]);
    GetPixelColor(c + 1, r, p[1]);
    GetPixelColor(c, r + 1, p[2]);
    GetPixelColor(c + 1, r + 1, p[3]);
    const double w[4] = { (1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy };
    for (int k = 0; k < 3; ++k) {
        double sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += w[i] * double((p[i] >> (8 * k)) & 0xFF);
        // The low 8 bits of the truncated sum, as the raster layer keeps them.
        out[k] = uint8_t(int64_t(sum));
    }
    return first;
}
