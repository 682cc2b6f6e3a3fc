// The JPEG decoder against libjpeg-turbo's djpeg on fixtures made by
// tests/data/raster/make_jpeg_fixtures.sh, the MCU index file, colour modes,
// and refused or broken input.
#include "JpegTestTools.h"
#include "raster/JpegDecoder.h"
#include "raster/JpegWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <utime.h>

using namespace JpegTest;

namespace {

// Decodes the whole image at a level through blocks of tileW x tileH output
// samples, laid out as the block cache lays them; samples of the mode per pixel.
std::vector<uint8_t> DecodeImage(JpegDecoder& decoder, int level, int tileW, int tileH, int mode, bool* ok,
    int blue = 1, int green = 2, int red = 3)
{
    const int w = decoder.GetWidth(), h = decoder.GetHeight();
    const int step = 1 << level;
    const int outW = (w + step - 1) / step, outH = (h + step - 1) / step;
    const int spp = JpegSamplesPerPixel(mode);
    std::vector<uint8_t> image(size_t(outW) * outH * spp, 0);
    std::vector<uint8_t> block(size_t(tileW) * tileH * spp);
    *ok = true;
    for (int oy = 0; oy < h; oy += tileH << level)
        for (int ox = 0; ox < w; ox += tileW << level) {
            JpegBlockRequest q;
            q.level = level;
            q.originX = ox;
            q.originY = oy;
            q.endX = std::min(w, ox + (tileW << level));
            q.endY = std::min(h, oy + (tileH << level));
            q.data = block.data();
            q.dataSize = block.size();
            q.stride = tileW * spp;
            q.colorMode = mode;
            q.blue = blue;
            q.green = green;
            q.red = red;
            if (!decoder.LoadBlock(q)) {
                *ok = false;
                return image;
            }
            for (int y = oy; y < q.endY; y += step)
                for (int x = ox; x < q.endX; x += step)
                    for (int k = 0; k < spp; ++k)
                        image[(size_t(y / step) * outW + x / step) * spp + k]
                            = block[size_t((y - oy) / step) * q.stride + size_t((x - ox) / step) * spp + k];
        }
    return image;
}

// Compares our blue-green-red (or grey) samples with a PNM, the reference
// taken at every refStep-th pixel. Colour pixels near black or white are
// left out: our luma is not clamped before the chroma terms are added.
void ExpectClose(const std::vector<uint8_t>& ours, int oursW, int oursH, int channels, const Image& ref, int refStep,
    int tolerance, const std::string& what)
{
    int compared = 0, worst = 0, total = 0;
    for (int y = 0; y < oursH; ++y)
        for (int x = 0; x < oursW; ++x) {
            int rx = x * refStep, ry = y * refStep;
            if (rx >= ref.width || ry >= ref.height)
                continue;
            ++total;
            bool edge = false;
            for (int c = 0; c < ref.channels; ++c)
                edge |= channels == 3 && (ref.At(rx, ry, c) < 8 || ref.At(rx, ry, c) > 247);
            if (edge)
                continue;
            ++compared;
            for (int c = 0; c < channels; ++c) {
                int mine = ours[(size_t(y) * oursW + x) * channels + c];
                int theirs = ref.At(rx, ry, channels == 3 ? 2 - c : 0);
                worst = std::max(worst, std::abs(mine - theirs));
            }
        }
    EXPECT_LE(worst, tolerance) << what;
    EXPECT_GT(compared, total / 3) << what;
}

struct Fixture {
    const char* name;
    bool grey;
    bool unsubsampled; // grey or 4:4:4: the reduced levels compare with libjpeg's
};

void PrintTo(const Fixture& f, std::ostream* os)
{
    *os << f.name;
}

const Fixture kFixtures[] = {
    { "gray.jpg", true, true },
    { "gray_restart.jpg", true, true },
    { "rgb444.jpg", false, true },
    { "rgb444_restart.jpg", false, true },
    { "rgb422.jpg", false, false },
    { "rgb420.jpg", false, false },
    { "rgb420_restart.jpg", false, false },
    { "long420.jpg", false, false },
    { "long444_restart.jpg", false, true },
    { "tiny420_restart.jpg", false, false },
    { "tinygray_restart.jpg", true, true },
};

} // namespace

class JpegFixture : public testing::TestWithParam<Fixture> {};

TEST_P(JpegFixture, MatchesLibjpegAtEveryLevelWithAndWithoutIndex)
{
    if (!HaveTool("djpeg"))
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    TempFolder folder;
    const Fixture& f = GetParam();
    std::string path = folder.Copy(f.name);
    const int channels = f.grey ? 1 : 3;
    const int mode = f.grey ? kModePseudo : kModeRgb;
    Image full;
    ASSERT_TRUE(Djpeg(path, {}, full, folder.Path("ref.pnm"))) << f.name;
    for (int pass = 0; pass < 2; ++pass) {
        JpegDecoder decoder;
        ASSERT_TRUE(decoder.Open(path.c_str())) << f.name;
        EXPECT_EQ(decoder.IndexWasLoaded(), pass == 1) << f.name;
        EXPECT_EQ(decoder.GetWidth(), full.width);
        EXPECT_EQ(decoder.GetHeight(), full.height);
        EXPECT_EQ(decoder.GetBandCount(), channels);
        std::string what = std::string(f.name) + (pass ? " with index" : " building index");
        bool ok;
        std::vector<uint8_t> level0 = DecodeImage(decoder, 0, 1024, 64, mode, &ok);
        ASSERT_TRUE(ok) << what;
        if (f.grey) {
            EXPECT_EQ(level0, full.pixels) << what;
        }
        ExpectClose(level0, full.width, full.height, channels, full, 1, f.grey ? 0 : 3, what + " level 0");

        // Small blocks that start inside MCUs decode the same pixels.
        std::vector<uint8_t> tiled = DecodeImage(decoder, 0, 24, 8, mode, &ok);
        ASSERT_TRUE(ok) << what;
        EXPECT_EQ(tiled, level0) << what << " in small blocks";
        // Odd origins split the pairs of pixels that share a chroma sample.
        tiled = DecodeImage(decoder, 0, 13, 8, mode, &ok);
        ASSERT_TRUE(ok) << what;
        EXPECT_EQ(tiled, level0) << what << " in blocks at odd columns";

        // Level 1: every second pixel of the full decode.
        std::vector<uint8_t> level1 = DecodeImage(decoder, 1, 40, 16, mode, &ok);
        ASSERT_TRUE(ok) << what;
        int w1 = (full.width + 1) / 2, h1 = (full.height + 1) / 2;
        for (int y = 0; y < h1; ++y)
            for (int x = 0; x < w1; ++x)
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ(level1[(size_t(y) * w1 + x) * channels + c],
                        level0[(size_t(2 * y) * full.width + 2 * x) * channels + c])
                        << what << " level 1 at " << x << "," << y;
        ExpectClose(level1, w1, h1, channels, full, 2, f.grey ? 0 : 3, what + " level 1");

        if (!f.unsubsampled)
            continue;
        for (int level : { 2, 3 }) {
            Image scaled;
            ASSERT_TRUE(Djpeg(path, { "-scale", level == 2 ? "1/4" : "1/8" }, scaled, folder.Path("ref.pnm")));
            std::vector<uint8_t> ours = DecodeImage(decoder, level, 16, 8, mode, &ok);
            ASSERT_TRUE(ok) << what;
            int step = 1 << level;
            int wl = (full.width + step - 1) / step, hl = (full.height + step - 1) / step;
            ExpectClose(ours, wl, hl, channels, scaled, 1, f.grey ? 0 : 3,
                what + " level " + std::to_string(level));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JpegFixture, testing::ValuesIn(kFixtures),
    [](const testing::TestParamInfo<Fixture>& info) {
        std::string name = info.param.name;
        return name.substr(0, name.find('.'));
    });

// A picture of several input chunks is read a chunk at a time, and a block
// finds the bytes of the block before it in the chunk kept from it: blocks
// taken forwards, backwards and far apart must give the same pixels, and
// those of libjpeg.
TEST(JpegDecoder, PictureLargerThanOneReadDecodesAlikeInAnyBlockOrder)
{
    TempFolder folder;
    constexpr int w = 1500, h = 700;
    std::vector<uint8_t> px(size_t(w) * h * 4);
    std::mt19937 rng(5);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint8_t((i / 4 % w) / 6 + rng() % 64);
    const std::string path = folder.Path("noise.jpg");
    {
        File out;
        ASSERT_TRUE(out.Open(path.c_str(), File::kWrite, 0));
        JpegWriter::InitColorTables();
        JpegWriter writer;
        writer.sink = &out;
        writer.width = w;
        writer.height = h;
        writer.stride = w * 4;
        writer.pixels = px.data();
        writer.quality = 95;
        ASSERT_TRUE(writer.Encode());
        ASSERT_TRUE(out.Close());
    }
    ASSERT_GT(std::filesystem::file_size(path), 4u * 131072);
    std::filesystem::copy_file(path, folder.Path("noise.jpg.kept"));

    auto decode = [&](JpegDecoder& decoder, int tileW, int tileH, bool backwards) {
        std::vector<uint8_t> image(size_t(w) * h * 3);
        std::vector<std::pair<int, int>> origins;
        for (int y = 0; y < h; y += tileH)
            for (int x = 0; x < w; x += tileW)
                origins.push_back({ x, y });
        if (backwards)
            std::reverse(origins.begin(), origins.end());
        for (auto [x, y] : origins) {
            JpegBlockRequest q;
            q.originX = x;
            q.originY = y;
            q.endX = std::min(w, x + tileW);
            q.endY = std::min(h, y + tileH);
            q.data = image.data() + (size_t(y) * w + x) * 3;
            q.dataSize = image.size() - (size_t(y) * w + x) * 3;
            q.stride = w * 3;
            EXPECT_TRUE(decoder.LoadBlock(q)) << x << "," << y << ": " << decoder.GetError();
        }
        return image;
    };
    JpegDecoder decoder;
    ASSERT_TRUE(decoder.Open(path.c_str()));
    const std::vector<uint8_t> forwards = decode(decoder, 1024, 64, false);
    EXPECT_EQ(decode(decoder, 1024, 64, true), forwards);
    // Tall narrow blocks jump a long way back to the top for each column.
    EXPECT_EQ(decode(decoder, 200, 700, false), forwards);
    JpegDecoder fresh;
    ASSERT_TRUE(fresh.Open(path.c_str()));
    EXPECT_TRUE(fresh.IndexWasLoaded());
    EXPECT_EQ(decode(fresh, 96, 48, true), forwards);

    // Gone while open: a block beyond the bytes kept says so.
    std::filesystem::remove(path);
    JpegBlockRequest q;
    std::vector<uint8_t> block(size_t(64) * 8 * 3);
    q.endX = 64;
    q.endY = 8;
    q.data = block.data();
    q.dataSize = block.size();
    q.stride = 64 * 3;
    EXPECT_FALSE(decoder.LoadBlock(q));
    EXPECT_STREQ(decoder.GetError(), "The file cannot be opened");
    std::filesystem::copy_file(folder.Path("noise.jpg.kept"), path);

    if (!HaveTool("djpeg"))
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    Image full;
    ASSERT_TRUE(Djpeg(path, {}, full, folder.Path("ref.pnm")));
    ExpectClose(forwards, w, h, 3, full, 1, 3, "noise");
}

// libjpeg scales subsampled chroma its own way, so the reduced levels of a
// 4:2:0 file are checked against our full decode instead: at level 3 each
// pixel is the luma of its 8 x 8 block with the chroma of its 16 x 16 MCU,
// at level 2 the same at quarter-block size.
TEST(JpegDecoder, ReducedLevelsOfSubsampledFilesAverageTheirArea)
{
    TempFolder folder;
    JpegDecoder decoder;
    ASSERT_TRUE(decoder.Open(folder.Copy("long420.jpg").c_str()));
    bool ok;
    const int w = decoder.GetWidth(), h = decoder.GetHeight();
    std::vector<uint8_t> full = DecodeImage(decoder, 0, 1024, 64, kModeRgb, &ok);
    ASSERT_TRUE(ok);
    auto channel = [&](int x, int y, int c) { return double(full[(size_t(y) * w + x) * 3 + size_t(c)]); };
    for (int level : { 2, 3 }) {
        const int lumaSize = level == 3 ? 8 : 4;
        const int chromaSize = 2 * lumaSize;
        const int step = 1 << level, outW = (w + step - 1) / step;
        std::vector<uint8_t> ours = DecodeImage(decoder, level, 64, 16, kModeRgb, &ok);
        ASSERT_TRUE(ok);
        double total = 0;
        int count = 0;
        for (int y = 0; y + chromaSize <= h; y += chromaSize)
            for (int x = 0; x + chromaSize <= w; x += chromaSize) {
                double cb = 0, cr = 0;
                for (int j = 0; j < chromaSize; ++j)
                    for (int i = 0; i < chromaSize; ++i) {
                        double b = channel(x + i, y + j, 0), g = channel(x + i, y + j, 1), r = channel(x + i, y + j, 2);
                        cb += -0.168736 * r - 0.331264 * g + 0.5 * b;
                        cr += 0.5 * r - 0.418688 * g - 0.081312 * b;
                    }
                cb /= chromaSize * chromaSize;
                cr /= chromaSize * chromaSize;
                for (int qy = 0; qy < chromaSize; qy += lumaSize)
                    for (int qx = 0; qx < chromaSize; qx += lumaSize) {
                        double luma = 0;
                        for (int j = 0; j < lumaSize; ++j)
                            for (int i = 0; i < lumaSize; ++i)
                                luma += 0.299 * channel(x + qx + i, y + qy + j, 2)
                                    + 0.587 * channel(x + qx + i, y + qy + j, 1)
                                    + 0.114 * channel(x + qx + i, y + qy + j, 0);
                        luma /= lumaSize * lumaSize;
                        const double expected[3] = { luma + 1.772 * cb, luma - 0.344136 * cb - 0.714136 * cr,
                            luma + 1.402 * cr };
                        const size_t at = (size_t((y + qy) / step) * outW + size_t((x + qx) / step)) * 3;
                        for (int c = 0; c < 3; ++c) {
                            total += std::abs(std::clamp(expected[c], 0.0, 255.0) - ours[at + size_t(c)]);
                            ++count;
                        }
                    }
            }
        ASSERT_GT(count, 0);
        EXPECT_LT(total / count, 2.0) << "level " << level;
    }
}

TEST(JpegDecoder, RefusesProgressiveArithmeticAndNonJpeg)
{
    TempFolder folder;
    // Each refusal names what the decoder cannot read, not damage.
    const struct {
        const char* name;
        const char* error;
    } refused[] = {
        { "progressive.jpg", "Only baseline JPEG pictures can be read, not progressive ones" },
        { "arithmetic.jpg", "Only baseline JPEG pictures can be read, not arithmetic-coded ones" },
        { "gdal_arithmetic.jpg", "Only baseline JPEG pictures can be read, not arithmetic-coded ones" },
        { "gdal_12bit.jpg", "Only JPEG pictures of 8-bit samples can be read, not 12-bit ones" },
    };
    for (const auto& r : refused) {
        JpegDecoder decoder;
        EXPECT_FALSE(decoder.Open(folder.Copy(r.name).c_str())) << r.name;
        EXPECT_STREQ(decoder.GetError(), r.error) << r.name;
    }
    // A decoder reused for a progressive file after a baseline one refuses it too.
    JpegDecoder reused;
    ASSERT_TRUE(reused.Open(folder.Copy("rgb444.jpg").c_str()));
    EXPECT_FALSE(reused.Open(folder.Path("progressive.jpg").c_str()));
    JpegBlockRequest q;
    uint8_t out[64 * 3];
    q.endX = q.endY = 1;
    q.data = out;
    q.dataSize = sizeof out;
    q.stride = 64 * 3;
    EXPECT_FALSE(reused.LoadBlock(q));

    WriteFile(folder.Path("text.jpg"), "not a picture");
    JpegDecoder decoder;
    EXPECT_FALSE(decoder.Open(folder.Path("text.jpg").c_str()));
    EXPECT_STREQ(decoder.GetError(), "The file is not a JPEG picture");
    EXPECT_FALSE(decoder.Open(folder.Path("missing.jpg").c_str()));
    EXPECT_STREQ(decoder.GetError(), "The file cannot be opened");
}

TEST(JpegDecoder, IndexEntriesAfterARestartStartClean)
{
    TempFolder folder;
    JpegDecoder decoder;
    // One restart interval per MCU row.
    ASSERT_TRUE(decoder.Open(folder.Copy("rgb420_restart.jpg").c_str()));
    const auto& index = decoder.GetMcuIndex();
    ASSERT_GT(index.size(), 2u);
    for (size_t i = 1; i < index.size(); ++i) {
        EXPECT_EQ(index[i].bitPosition % 8, 0u) << i;
        EXPECT_EQ(index[i].dc[0], 0);
        EXPECT_EQ(index[i].dc[1], 0);
        EXPECT_EQ(index[i].dc[2], 0);
    }
    // A row of 69 MCUs has three entries; ours begin after the previous one.
    ASSERT_TRUE(decoder.Open(folder.Copy("long420.jpg").c_str()));
    EXPECT_EQ(decoder.GetIndexEntriesPerRow(), 3);
    const auto& longIndex = decoder.GetMcuIndex();
    for (size_t i = 1; i < longIndex.size(); ++i)
        EXPECT_GT(longIndex[i].bitPosition, longIndex[i - 1].bitPosition);
}

TEST(JpegDecoder, IndexFileIsReusedRebuiltAndNeverWrittenOverAPicture)
{
    TempFolder folder;
    std::string image = folder.Copy("long420.jpg");
    std::string index = JpegDecoder::IndexPath(image.c_str());
    EXPECT_EQ(index, folder.Path("long420.jpx"));
    EXPECT_EQ(JpegDecoder::IndexPath("/a.b/name"), "/a.b/name.jpx");

    JpegDecoder decoder;
    ASSERT_TRUE(decoder.Open(image.c_str()));
    EXPECT_FALSE(decoder.IndexWasLoaded());
    const std::string written = ReadFile(index);
    EXPECT_EQ(written.size(), decoder.GetMcuIndex().size() * 10);
    EXPECT_FALSE(std::filesystem::exists(index + ".tmp"));
    bool ok;
    std::vector<uint8_t> expected = DecodeImage(decoder, 0, 1024, 64, kModeRgb, &ok);
    ASSERT_TRUE(ok);

    ASSERT_TRUE(decoder.Open(image.c_str()));
    EXPECT_TRUE(decoder.IndexWasLoaded());

    // A short index is rebuilt.
    WriteFile(index, written.substr(0, written.size() - 1));
    ASSERT_TRUE(decoder.Open(image.c_str()));
    EXPECT_FALSE(decoder.IndexWasLoaded());
    EXPECT_EQ(ReadFile(index), written);

    // An image newer than its index rebuilds it.
    struct utimbuf old = { 1000000000, 1000000000 };
    utime(index.c_str(), &old);
    ASSERT_TRUE(decoder.Open(image.c_str()));
    EXPECT_FALSE(decoder.IndexWasLoaded());

    // A JPEG 2000 picture under the index name is the user's: kept as it is,
    // and the index serves from memory.
    std::string jp2("\0\0\0\x0cjP  \r\n\x87\n-picture-", 22);
    WriteFile(index, jp2);
    utime(index.c_str(), &old);
    ASSERT_TRUE(decoder.Open(image.c_str()));
    EXPECT_EQ(ReadFile(index), jp2);
    EXPECT_EQ(DecodeImage(decoder, 0, 1024, 64, kModeRgb, &ok), expected);
    EXPECT_TRUE(ok);
}

TEST(JpegDecoder, HostileIndexFailsTheBlockCleanly)
{
    TempFolder folder;
    std::string image = folder.Copy("rgb444.jpg");
    JpegDecoder decoder;
    ASSERT_TRUE(decoder.Open(image.c_str()));
    std::string index = ReadFile(JpegDecoder::IndexPath(image.c_str()));
    const std::string bad[] = {
        std::string(index.size(), '\xff'), // positions far past the file
        std::string(index.size(), '\0'), // before the first byte
    };
    for (const std::string& b : bad) {
        WriteFile(JpegDecoder::IndexPath(image.c_str()), b);
        ASSERT_TRUE(decoder.Open(image.c_str()));
        ASSERT_TRUE(decoder.IndexWasLoaded());
        bool ok;
        DecodeImage(decoder, 0, 1024, 64, kModeRgb, &ok);
        EXPECT_FALSE(ok);
        EXPECT_STREQ(decoder.GetError(), "The JPEG image data is damaged");
    }
}

TEST(JpegDecoder, ColourModesPickComponents)
{
    TempFolder folder;
    JpegDecoder colour, grey;
    ASSERT_TRUE(colour.Open(folder.Copy("rgb444.jpg").c_str()));
    ASSERT_TRUE(grey.Open(folder.Copy("gray.jpg").c_str()));
    bool ok;
    std::vector<uint8_t> bgr = DecodeImage(colour, 0, 64, 64, kModeRgb, &ok);
    ASSERT_TRUE(ok);
    const size_t pixels = bgr.size() / 3;

    struct Case {
        int mode, blue, green, red;
        std::vector<int> picks; // component of each sample, -1 for 255
    };
    const Case cases[] = {
        { kModePseudo, 1, 2, 3, { 0 } },
        { kModePseudo, 3, 2, 1, { 2 } },
        { kModeRgb, 3, 2, 1, { 2, 1, 0 } },
        { kModeGrn, 1, 2, 3, { 0, 1, 2 } },
        { kModeRgba, 1, 2, 3, { 0, 1, 2, -1 } },
        { kModeBandDifference, 1, 2, 3, { 2, 0 } }, // inputs 3 and 1 below
        { 99, 2, 2, 3, { 1 } },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        if (c.mode == kModeBandDifference) {
            // Inputs go through their own fields.
            const int w = colour.GetWidth(), h = colour.GetHeight();
            std::vector<uint8_t> block(size_t(64) * 64 * 2);
            JpegBlockRequest q;
            q.endX = w;
            q.endY = h;
            q.data = block.data();
            q.dataSize = block.size();
            q.stride = 64 * 2;
            q.colorMode = c.mode;
            q.input1 = 3;
            q.input2 = 1;
            ASSERT_TRUE(colour.LoadBlock(q));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    out.push_back(block[size_t(y) * q.stride + 2 * x]);
                    out.push_back(block[size_t(y) * q.stride + 2 * x + 1]);
                }
        } else {
            out = DecodeImage(colour, 0, 64, 64, c.mode, &ok, c.blue, c.green, c.red);
            ASSERT_TRUE(ok);
        }
        const size_t spp = c.picks.size();
        ASSERT_EQ(out.size(), pixels * spp) << c.mode;
        for (size_t p = 0; p < pixels; ++p)
            for (size_t k = 0; k < spp; ++k)
                ASSERT_EQ(out[p * spp + k], c.picks[k] < 0 ? 255 : bgr[p * 3 + size_t(c.picks[k])])
                    << "mode " << c.mode << " pixel " << p;
    }

    // A grey image gives its one sample in every position.
    std::vector<uint8_t> g = DecodeImage(grey, 0, 64, 64, kModePseudo, &ok);
    std::vector<uint8_t> g3 = DecodeImage(grey, 0, 64, 64, kModeRgba, &ok, 3, 2, 1);
    ASSERT_TRUE(ok);
    for (size_t p = 0; p < g.size(); ++p) {
        EXPECT_EQ(g3[4 * p], g[p]);
        EXPECT_EQ(g3[4 * p + 1], g[p]);
        EXPECT_EQ(g3[4 * p + 2], g[p]);
        EXPECT_EQ(g3[4 * p + 3], 255);
    }
}

TEST(JpegDecoder, RefusesRequestsOutsideTheImageOrBuffer)
{
    TempFolder folder;
    JpegDecoder decoder;
    ASSERT_TRUE(decoder.Open(folder.Copy("rgb444.jpg").c_str()));
    std::vector<uint8_t> buffer(size_t(64) * 64 * 3);
    JpegBlockRequest base;
    base.endX = 61;
    base.endY = 45;
    base.data = buffer.data();
    base.dataSize = buffer.size();
    base.stride = 64 * 3;
    EXPECT_TRUE(decoder.LoadBlock(base));
    auto with = [&](auto change) {
        JpegBlockRequest q = base;
        change(q);
        return decoder.LoadBlock(q);
    };
    EXPECT_FALSE(with([](JpegBlockRequest& q) { q.endX = 62; }));
    EXPECT_FALSE(with([](JpegBlockRequest& q) { q.originY = -1; }));
    EXPECT_FALSE(with([](JpegBlockRequest& q) { q.originX = 61; }));
    EXPECT_FALSE(with([](JpegBlockRequest& q) { q.stride = 60 * 3; }));
    EXPECT_FALSE(with([](JpegBlockRequest& q) { q.dataSize = 44 * 64 * 3; }));
    EXPECT_FALSE(with([](JpegBlockRequest& q) { q.colorMode = kModeRgba; }));
    EXPECT_FALSE(with([](JpegBlockRequest& q) { q.level = 40; }));
}

// --- Broken input -------------------------------------------------------------

namespace {

std::string Segment(int marker, const std::string& payload)
{
    size_t n = payload.size() + 2;
    return std::string { '\xff', char(marker), char(n >> 8), char(n & 0xff) } + payload;
}

// An 8 x 8 grey picture: quantisation all 1, a DC and an AC table of two
// one-bit codes each ("0" and "1"), then the given entropy bytes.
struct TinyJpeg {
    std::string dqt = std::string(1, '\0') + std::string(64, '\1');
    std::string sof = std::string("\x08\x00\x08\x00\x08\x01\x01\x11\x00", 9);
    std::string dcSymbols = std::string("\x00\x01", 2);
    std::string acSymbols = std::string("\x00\x11", 2);
    std::string dhtExtra;
    std::string sos = std::string("\x01\x01\x00\x00\x3f\x00", 6);
    std::string data = std::string("\x00", 1);

    std::string Build() const
    {
        std::string counts(16, '\0');
        counts[0] = 2;
        std::string dht = std::string(1, '\x00') + counts + dcSymbols + std::string(1, '\x10') + counts + acSymbols;
        return std::string("\xff\xd8", 2) + Segment(0xDB, dqt) + Segment(0xC0, sof) + Segment(0xC4, dht + dhtExtra)
            + Segment(0xDA, sos) + data + "\xff\xd9";
    }
};

} // namespace

TEST(JpegDecoder, MalformedFilesAreRefused)
{
    TempFolder folder;
    std::string path = folder.Path("bad.jpg");
    auto opens = [&](const std::string& bytes) {
        std::filesystem::remove(JpegDecoder::IndexPath(path.c_str()));
        WriteFile(path, bytes);
        JpegDecoder decoder;
        return decoder.Open(path.c_str());
    };
    ASSERT_TRUE(opens(TinyJpeg().Build()));

    struct Case {
        const char* what;
        void (*change)(TinyJpeg&);
    };
    const Case cases[] = {
        { "DHT counts over 256", [](TinyJpeg& j) {
             std::string counts(16, '\0');
             counts[15] = char(200);
             counts[14] = char(57);
             j.dhtExtra = std::string(1, '\x01') + counts + std::string(257, '\0');
         } },
        { "DHT codes past the segment", [](TinyJpeg& j) {
             std::string counts(16, '\0');
             counts[3] = 9;
             j.dhtExtra = std::string(1, '\x01') + counts + std::string(5, '\0');
         } },
        { "DHT table number 4", [](TinyJpeg& j) { j.dhtExtra = std::string(1, '\x14') + std::string(17, '\0'); } },
        { "DQT length not whole tables", [](TinyJpeg& j) { j.dqt += std::string(10, '\1'); } },
        { "DQT table number 5", [](TinyJpeg& j) { j.dqt[0] = 5; } },
        { "precision 12", [](TinyJpeg& j) { j.sof[0] = 12; } },
        { "five components", [](TinyJpeg& j) { j.sof[5] = 5; } },
        { "horizontal sampling 5", [](TinyJpeg& j) { j.sof[7] = 0x51; } },
        { "vertical sampling 0", [](TinyJpeg& j) { j.sof[7] = 0x10; } },
        { "quantisation table 4", [](TinyJpeg& j) { j.sof[8] = 4; } },
        { "scan of two components", [](TinyJpeg& j) { j.sos = std::string("\x02\x01\x00\x01\x00\x00\x3f\x00", 8); } },
        { "scan names a missing component", [](TinyJpeg& j) { j.sos[1] = 7; } },
        { "scan names one component three times", [](TinyJpeg& j) {
             j.sos = std::string("\x03\x01\x00\x01\x00\x01\x00\x00\x3f\x00", 10);
         } },
        { "scan table selector 4", [](TinyJpeg& j) { j.sos[2] = 0x40; } },
        { "DC category 17", [](TinyJpeg& j) { j.dcSymbols[0] = 17; } },
        { "code longer than 16 bits", [](TinyJpeg& j) {
             j.data = std::string("\xff\x00\xff\x00\xff\x00\xff\x00", 8);
             j.dcSymbols = std::string("\x00\x00", 2);
             j.acSymbols = std::string("\x00\x00", 2);
             // Only code "0" exists in a rebuilt table of one code.
             std::string counts(16, '\0');
             counts[0] = 1;
             j.dhtExtra = std::string(1, '\x00') + counts + std::string(1, '\0');
         } },
        { "AC position past 63", [](TinyJpeg& j) {
             j.acSymbols = std::string("\x00\xf1", 2);
             j.data = std::string("\x7f\xff\x00\xff\x00", 5);
         } },
        { "marker inside the entropy data", [](TinyJpeg& j) { j.data = std::string("\xff\xd9", 2); } },
        { "no frame before the scan", [](TinyJpeg& j) { j.sof[5] = 0; } },
    };
    for (const Case& c : cases) {
        TinyJpeg j;
        c.change(j);
        EXPECT_FALSE(opens(j.Build())) << c.what;
    }

    // Ends right after the frame header.
    std::string whole = TinyJpeg().Build();
    EXPECT_FALSE(opens(whole.substr(0, whole.find("\xff\xc4"))));
}

namespace {

// Opens every prefix of a fixture; a file missing more than its last bytes
// must be refused, and whatever opens must decode or fail without harm.
void CutAtEveryByte(const char* name)
{
    TempFolder folder;
    const std::string bytes = ReadFile(FixturePath(name));
    std::vector<uint8_t> block(size_t(1024) * 64 * 3);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // A new name each time: rewriting one file would wait for its writeback.
        std::string path = folder.Path("cut" + std::to_string(cut) + ".jpg");
        WriteFile(path, bytes.substr(0, cut));
        JpegDecoder decoder;
        bool opened = decoder.Open(path.c_str());
        if (cut + 4 <= bytes.size()) {
            EXPECT_FALSE(opened) << name << " cut at " << cut;
        }
        if (opened) {
            JpegBlockRequest q;
            q.endX = decoder.GetWidth();
            q.endY = decoder.GetHeight();
            q.data = block.data();
            q.dataSize = block.size();
            q.stride = 1024 * 3;
            decoder.LoadBlock(q);
        }
        std::filesystem::remove(path);
        std::filesystem::remove(JpegDecoder::IndexPath(path.c_str()));
    }
}

} // namespace

TEST(JpegDecoder, GreyFileCutAtEveryByteFailsWithoutHarm)
{
    CutAtEveryByte("tinygray_restart.jpg");
}

TEST(JpegDecoder, ColourFileCutAtEveryByteFailsWithoutHarm)
{
    CutAtEveryByte("tiny420_restart.jpg");
}

TEST(JpegDecoder, IndexEntryOnAStuffedByteResumesWithTheDataByte)
{
    // 33 grey MCUs in one row. DC code "0" is category 2, "1" category 1;
    // AC code "1" ends a block. MCU 0 is "0 11 1" (DC +3), the others "1 1 1"
    // (DC +1 each): 97 bits before MCU 32, so its index entry falls inside
    // the 13th 0xFF data byte, which the file stores as 0xFF 0x00.
    TinyJpeg j;
    j.sof = std::string("\x08\x00\x08\x01\x08\x01\x01\x11\x00", 9);
    j.dcSymbols = std::string("\x02\x01", 2);
    j.acSymbols = std::string("\x11\x00", 2);
    j.data = "\x7f";
    for (int i = 0; i < 12; ++i)
        j.data += std::string("\xff\x00", 2);
    TempFolder folder;
    std::string path = folder.Path("stuffed.jpg");
    WriteFile(path, j.Build());
    JpegDecoder decoder;
    ASSERT_TRUE(decoder.Open(path.c_str()));
    const auto& index = decoder.GetMcuIndex();
    ASSERT_EQ(index.size(), 2u);
    const std::string bytes = ReadFile(path);
    const size_t at = size_t(index[1].bitPosition / 8);
    EXPECT_EQ(index[1].bitPosition % 8, 7u);
    EXPECT_EQ(index[1].dc[0], 34);
    ASSERT_EQ(uint8_t(bytes[at - 1]), 0xFF);
    ASSERT_EQ(uint8_t(bytes[at]), 0x00);

    // The last MCU from its own entry equals the same pixels decoded from the row start.
    std::vector<uint8_t> fromEntry(8 * 8), fromRow(264 * 8);
    JpegBlockRequest q;
    q.colorMode = kModePseudo;
    q.originX = 256;
    q.endX = 264;
    q.endY = 8;
    q.data = fromEntry.data();
    q.dataSize = fromEntry.size();
    q.stride = 8;
    ASSERT_TRUE(decoder.LoadBlock(q));
    q.originX = 0;
    q.data = fromRow.data();
    q.dataSize = fromRow.size();
    q.stride = 264;
    ASSERT_TRUE(decoder.LoadBlock(q));
    EXPECT_EQ(fromRow[0], 128); // DC 3: 3/8 rounds to 0
    EXPECT_EQ(fromRow[256], 132); // DC 35
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(0, std::memcmp(&fromEntry[size_t(y) * 8], &fromRow[size_t(y) * 264 + 256], 8)) << y;
}
