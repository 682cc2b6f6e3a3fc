// JPEG 2000 views of one file in a row, as the block reader asks for them:
// a view inside an area decoded before, one that needs a new decode, another
// resolution, and a return to an earlier window, each against
// opj_decompress's image at that reduction (tests/data/raster/jp2).
#include "platform/Jp2Codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kJp2Dir = std::string(RAVOLIN_TEST_DATA) + "/raster/jp2/";

int Ceil(int v, int level)
{
    return (v + (1 << level) - 1) >> level;
}

} // namespace

TEST(Jp2View, WindowsInTurnEqualTheReferenceDecoder)
{
    std::vector<std::vector<uint8_t>> refs;
    for (int level = 0; level < 3; ++level) {
        std::ifstream in(kJp2Dir + "rgb_n5_r" + std::to_string(level) + ".raw", std::ios::binary);
        refs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_EQ(refs.back().size(), size_t(Ceil(100, level)) * Ceil(70, level) * 3) << level;
    }
    // Areas around each window first, then the whole-image decode a file
    // this small gets by default; each on one thread and on the library's
    // threads, which the view turns to when a decode is large.
    for (const int64_t whole : {int64_t(0), int64_t(1) << 22})
    for (const int64_t threaded : {int64_t(1) << 40, int64_t(0), int64_t(4000)}) {
        SCOPED_TRACE(::testing::Message() << "whole limit " << whole << ", threaded from " << threaded);
        Platform::Jp2View view;
        view.SetWholeLimit(whole);
        view.SetThreadedLimit(threaded);
        ASSERT_EQ(view.Open(kJp2Dir + "rgb_n5.jp2"), 0);
        struct Window {
            int left, top, right, bottom, level;
        };
        const Window windows[] = {
            {0, 0, 31, 15, 0},
            {37, 5, 80, 33, 0}, // inside the area the first decode took
            {10, 40, 99, 69, 0},
            {50, 10, 97, 61, 1},
            {3, 3, 42, 42, 1},
            {37, 5, 80, 33, 0}, // above the last area: decoded again
            {20, 21, 95, 66, 2},
            {0, 0, 99, 69, 0},
        };
        for (const Window& w : windows) {
            SCOPED_TRACE(::testing::Message() << w.left << "," << w.top << " level " << w.level);
            const int outW = Ceil(w.right + 1, w.level) - Ceil(w.left, w.level);
            const int outH = Ceil(w.bottom + 1, w.level) - Ceil(w.top, w.level);
            // The view picks the reduction whose pixels match the output's.
            ASSERT_EQ((w.right - w.left + 1) >> w.level, outW);
            ASSERT_EQ((w.bottom - w.top + 1) >> w.level, outH);
            ASSERT_EQ(view.SetView({0, 1, 2}, w.left, w.top, w.right, w.bottom, outW, outH), 0);
            const int rw = Ceil(100, w.level), rh = Ceil(70, w.level);
            const std::vector<uint8_t>& ref = refs[size_t(w.level)];
            std::vector<uint8_t> lines(size_t(outW) * 3);
            uint8_t* buffers[3] = {lines.data(), lines.data() + outW, lines.data() + 2 * outW};
            int wrong = 0;
            for (int j = 0; j < outH; ++j) {
                ASSERT_EQ(view.ReadLineBands(buffers), 0);
                const int y = Ceil(w.top, w.level) + j;
                for (int c = 0; c < 3; ++c)
                    for (int i = 0; i < outW; ++i)
                        wrong += buffers[c][i] != ref[(size_t(c) * rh + size_t(y)) * rw + size_t(Ceil(w.left, w.level) + i)];
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_NE(view.ReadLineBands(buffers), 0);
        }
    }
}
