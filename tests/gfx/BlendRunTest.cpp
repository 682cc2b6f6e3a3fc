// Translucent spans are blended four or eight pixels at a time where the processor
// allows; every length and every pixel must match the one-pixel formula.
#include <gtest/gtest.h>

#include <cstdint>

#include "gfx/canvas/Canvas.h"

namespace {

uint32_t Expected(uint32_t d, uint32_t colour, int coverage)
{
    uint32_t f = ((colour >> 24) * uint32_t(coverage + 1)) >> 8;
    uint32_t out = d & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t dc = (d >> shift) & 0xFF, sc = (colour >> shift) & 0xFF;
        out |= ((dc * (256 - f) + sc * f) >> 8) << shift;
    }
    return out;
}

TEST(BlendRun, EveryLengthMatchesTheOnePixelFormula)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(19, 16));
    c.ResetClip();
    uint32_t seed = 12345;
    for (uint32_t colour : { 0x80000000u, 0x7FFF8040u, 0x01FFFFFFu, 0xFE123456u }) {
        for (int coverage : { 255, 200, 17 }) {
            for (int n = 1; n <= 19; ++n) {
                uint32_t before[19];
                for (int x = 0; x < 19; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    before[x] = seed;
                    c.RowPixels(0)[x] = seed;
                }
                c.BlendSpan(0, 0, n - 1, coverage, colour);
                for (int x = 0; x < 19; ++x) {
                    uint32_t want = x < n ? Expected(before[x], colour, coverage) : before[x];
                    ASSERT_EQ(c.RowPixels(0)[x], want)
                        << std::hex << colour << " n " << std::dec << n << " x " << x;
                }
            }
        }
    }
}

} // namespace
