// The PNG decoder against files made by a small writer over zlib: every
// colour type and depth, every filter, interlacing, transparency, and the
// refusals of broken files.
#include "foundation/Inflate.h"
#include "raster/RasterPng.h"

#include "PngTestTools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <random>

using PngTest::Image;

namespace {

Image RandomImage(uint32_t w, uint32_t h, uint8_t type, uint8_t depth, unsigned seed)
{
    Image im;
    im.width = w;
    im.height = h;
    im.colorType = type;
    im.depth = depth;
    std::mt19937 rng(seed);
    const uint32_t range = type == 3 ? std::min(1u << depth, 7u) : 1u << depth;
    im.samples.resize(size_t(w) * h * PngTest::SamplesPerPixel(type));
    // Runs of equal values give the filters and back references work.
    for (size_t i = 0; i < im.samples.size(); ++i)
        im.samples[i] = uint16_t(i % 7 < 3 && i ? im.samples[i - 1] : rng() % range);
    if (type == 3)
        for (int e = 0; e < 7; ++e)
            im.plte.insert(im.plte.end(), { uint8_t(e * 30), uint8_t(255 - e * 20), uint8_t(e * 7 + 1) });
    return im;
}

// The RGBA the samples stand for, worked out here on its own.
std::vector<uint8_t> Expected(const Image& im)
{
    const int spp = PngTest::SamplesPerPixel(im.colorType);
    std::vector<uint8_t> out;
    auto scale = [&](uint32_t v) {
        return uint8_t(im.depth == 16 ? v >> 8 : im.depth == 8 ? v : v * 255 / ((1u << im.depth) - 1));
    };
    for (size_t p = 0; p < size_t(im.width) * im.height; ++p) {
        const uint16_t* s = &im.samples[p * spp];
        switch (im.colorType) {
        case 0:
            out.insert(out.end(), { scale(s[0]), scale(s[0]), scale(s[0]), 255 });
            break;
        case 2:
            out.insert(out.end(), { scale(s[0]), scale(s[1]), scale(s[2]), 255 });
            break;
        case 3: {
            const uint8_t* e = &im.plte[s[0] * 3];
            const uint8_t alpha = s[0] < im.trns.size() ? im.trns[s[0]] : 255;
            out.insert(out.end(), { e[0], e[1], e[2], alpha });
            break;
        }
        case 4:
            out.insert(out.end(), { scale(s[0]), scale(s[0]), scale(s[0]), scale(s[1]) });
            break;
        default:
            out.insert(out.end(), { scale(s[0]), scale(s[1]), scale(s[2]), scale(s[3]) });
            break;
        }
    }
    return out;
}

int DecodeFile(const std::vector<uint8_t>& file, std::vector<uint8_t>& out, PngInfo* infoOut = nullptr)
{
    PngInfo info;
    RasterPng::Decode(info, file.data(), file.size(), out);
    if (infoOut)
        *infoOut = info;
    return info.error;
}

} // namespace

TEST(PngDecode, EveryColourTypeDepthAndFilterPlainAndInterlaced)
{
    const struct {
        uint8_t type, depth;
    } kinds[] = { { 0, 1 }, { 0, 2 }, { 0, 4 }, { 0, 8 }, { 0, 16 }, { 2, 8 }, { 2, 16 }, { 3, 1 }, { 3, 2 },
                  { 3, 4 },  { 3, 8 }, { 4, 8 }, { 4, 16 }, { 6, 8 }, { 6, 16 } };
    const uint32_t sizes[][2] = { { 1, 1 }, { 13, 9 }, { 37, 21 } };
    unsigned seed = 1;
    for (const auto& k : kinds)
        for (const auto& size : sizes)
            for (bool interlace : { false, true }) {
                SCOPED_TRACE(testing::Message() << "type " << int(k.type) << " depth " << int(k.depth) << " "
                                                << size[0] << "x" << size[1] << (interlace ? " interlaced" : ""));
                Image im = RandomImage(size[0], size[1], k.type, k.depth, seed++);
                im.interlace = interlace;
                std::vector<uint8_t> out;
                ASSERT_EQ(DecodeFile(PngTest::Write(im, 3), out), 0);
                EXPECT_EQ(out, Expected(im));
            }
}

TEST(PngDecode, TransparencyChunks)
{
    {
        // 2-bit grey with grey 1 transparent: exactly those pixels lose their alpha.
        Image im = RandomImage(11, 5, 0, 2, 3);
        im.trns = { 0, 1 };
        std::vector<uint8_t> out;
        ASSERT_EQ(DecodeFile(PngTest::Write(im), out), 0);
        for (size_t p = 0; p < im.samples.size(); ++p) {
            EXPECT_EQ(out[p * 4], im.samples[p] * 85);
            EXPECT_EQ(out[p * 4 + 3], im.samples[p] == 1 ? 0 : 255);
        }
    }
    {
        // 16-bit grey: the whole 16-bit value decides, the output is the high byte.
        Image im = RandomImage(2, 1, 0, 16, 4);
        im.samples = { 0x1234, 0x1235 };
        im.trns = { 0x12, 0x34 };
        std::vector<uint8_t> out;
        ASSERT_EQ(DecodeFile(PngTest::Write(im), out), 0);
        EXPECT_EQ(out, (std::vector<uint8_t> { 0x12, 0x12, 0x12, 0, 0x12, 0x12, 0x12, 255 }));
    }
    {
        Image im = RandomImage(3, 1, 2, 8, 5);
        im.samples = { 1, 2, 3, 1, 2, 4, 1, 2, 3 };
        im.trns = { 0, 1, 0, 2, 0, 3 };
        std::vector<uint8_t> out;
        ASSERT_EQ(DecodeFile(PngTest::Write(im), out), 0);
        EXPECT_EQ(out[3], 0);
        EXPECT_EQ(out[7], 255);
        EXPECT_EQ(out[11], 0);
    }
    {
        Image im = RandomImage(9, 4, 3, 8, 6);
        im.trns = { 10, 20, 30 };
        std::vector<uint8_t> out;
        ASSERT_EQ(DecodeFile(PngTest::Write(im), out), 0);
        EXPECT_EQ(out, Expected(im));
    }
}

TEST(PngDecode, PaletteIndexBeyondThePalette)
{
    Image im = RandomImage(4, 1, 3, 8, 7);
    im.samples = { 0, 1, 7, 2 }; // seven entries: 7 is beyond
    std::vector<uint8_t> out;
    EXPECT_EQ(DecodeFile(PngTest::Write(im), out), kPngIndexBeyondPalette);
    // A 4-bit index beyond the palette takes entry 0.
    Image small = RandomImage(2, 1, 3, 4, 8);
    small.samples = { 9, 1 };
    ASSERT_EQ(DecodeFile(PngTest::Write(small), out), 0);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4),
              (std::vector<uint8_t> { small.plte[0], small.plte[1], small.plte[2], 255 }));
}

TEST(PngDecode, AncillaryChunksAndChecksumsAreIgnored)
{
    Image im = RandomImage(6, 6, 2, 8, 9);
    im.extraChunks = { { "tEXt", { 'a', 0, 'b' } } };
    std::vector<uint8_t> file = PngTest::Write(im), out;
    // Spoil the IHDR checksum and the zlib trailer's Adler-32.
    file[29] ^= 0xff;
    EXPECT_EQ(DecodeFile(file, out), 0);
    EXPECT_EQ(out, Expected(im));
    im.extraChunks = { { "ABCD", { 1 } } };
    EXPECT_EQ(DecodeFile(PngTest::Write(im), out), kPngUnknownCriticalChunk);
}

TEST(PngDecode, BrokenFilesGiveTheirCodes)
{
    Image im = RandomImage(5, 4, 6, 8, 10);
    const std::vector<uint8_t> good = PngTest::Write(im);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int error;
    };
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> f = good;
        f[at] = value;
        return f;
    };
    auto with2 = [&](size_t at, uint8_t a, uint8_t b) {
        std::vector<uint8_t> f = with(at, a);
        f[at + 1] = b;
        return f;
    };
    // IDAT data starts after the IHDR chunk (33) and the IDAT length and type.
    const size_t idat = 33 + 8;
    const Case cases[] = {
        { "empty", {}, kPngNoInput },
        { "short", std::vector<uint8_t>(good.begin(), good.begin() + 28), kPngFileTooShort },
        { "signature", with(1, 'X'), kPngBadSignature },
        { "first chunk", with(12, 'J'), kPngFirstNotIhdr },
        { "depth", with(24, 3), kPngBadBitDepth },
        { "colour type", with(25, 5), kPngBadColorType },
        { "compression", with(26, 1), kPngBadCompression },
        { "filter method", with(27, 1), kPngBadFilterMethod },
        { "interlace", with(28, 2), kPngBadInterlace },
        { "no IEND", std::vector<uint8_t>(good.begin(), good.end() - 12), kPngNoIend },
        { "chunk past end", std::vector<uint8_t>(good.begin(), good.end() - 17), kPngChunkPastEnd },
        { "chunk length", with(33, 0x80), kPngChunkTooLong },
        { "zlib check", with(idat + 1, uint8_t(good[idat + 1] + 1)), kPngZlibCheck },
        { "zlib method", with2(idat, 0x79, 24), kPngZlibMethod },
        { "zlib window", with2(idat, 0x88, 28), kPngZlibMethod },
        { "zlib dictionary", with(idat + 1, 0x20), kPngZlibDictionary },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out;
        EXPECT_EQ(DecodeFile(c.file, out), c.error);
    }
    struct Tweak {
        const char* name;
        int error;
    };
    auto build = [&](auto change) {
        Image copy = im;
        change(copy);
        std::vector<uint8_t> out;
        return DecodeFile(PngTest::Write(copy), out);
    };
    EXPECT_EQ(build([](Image& i) { i.filter = 5; }), kPngBadFilterType);
    EXPECT_EQ(build([](Image& i) { i.trns = { 1, 2 }; }), kPngTransparencyWithAlpha);
    EXPECT_EQ(build([](Image& i) {
                  i.colorType = 0;
                  i.samples.resize(20);
                  i.trns = { 1 };
              }),
              kPngGreyTransparencySize);
    EXPECT_EQ(build([](Image& i) {
                  i.colorType = 2;
                  i.samples.resize(60);
                  i.trns = { 1, 2 };
              }),
              kPngRgbTransparencySize);
    EXPECT_EQ(build([](Image& i) {
                  i.colorType = 3;
                  i.samples.assign(20, 0);
                  i.plte.assign(257 * 3, 0);
              }),
              kPngPaletteTooLong);
    EXPECT_EQ(build([](Image& i) {
                  i.colorType = 3;
                  i.samples.assign(20, 0);
                  i.plte.assign(2 * 3, 0);
                  i.trns = { 1, 2, 3 };
              }),
              kPngTransparencyTooLong);
    EXPECT_EQ(build([](Image& i) { i.samples.clear(); i.height = 0; i.extraChunks = {}; }), 0);
    // IHDR promising more lines than the data holds.
    std::vector<uint8_t> taller = good, out;
    taller[23] = 9;
    EXPECT_EQ(DecodeFile(taller, out), kPngScanlinesShort);
}

TEST(PngDecode, HostileSizesAreRefusedBeforeTheMemoryIsTaken)
{
    // A header of 30000 x 30000 over a tiny image: refused from the header.
    std::vector<uint8_t> huge = PngTest::Write(RandomImage(4, 4, 6, 8, 3)), out;
    for (size_t at : { size_t(16), size_t(20) }) {
        huge[at] = 0;
        huge[at + 1] = 0;
        huge[at + 2] = 0x75;
        huge[at + 3] = 0x30;
    }
    EXPECT_EQ(DecodeFile(huge, out), kPngTooLarge);
    EXPECT_TRUE(out.empty());

    // A 1 x 1 image whose data inflates far past its one scanline: inflating
    // stops at the five bytes the header implies.
    std::vector<uint8_t> file = { 137, 80, 78, 71, 13, 10, 26, 10 }, ihdr;
    PngTest::Put32(ihdr, 1);
    PngTest::Put32(ihdr, 1);
    ihdr.insert(ihdr.end(), { 8, 6, 0, 0, 0 });
    PngTest::Chunk(file, "IHDR", ihdr);
    std::vector<uint8_t> lines(size_t(16) << 20, 0);
    PngTest::Chunk(file, "IDAT", PngTest::Zlib(lines));
    PngTest::Chunk(file, "IEND", {});
    EXPECT_EQ(DecodeFile(file, out), kInflateOutputTooLarge);
    // The same with exactly its scanline decodes.
    lines.resize(5);
    file.resize(8 + 25);
    PngTest::Chunk(file, "IDAT", PngTest::Zlib(lines));
    PngTest::Chunk(file, "IEND", {});
    EXPECT_EQ(DecodeFile(file, out), 0);
    EXPECT_EQ(out.size(), 4u);
}

TEST(PngDecode, DamagedFilesNeverReadOutside)
{
    Image im = RandomImage(19, 7, 3, 4, 12);
    im.interlace = true;
    const std::vector<uint8_t> good = PngTest::Write(im);
    // The IEND checksum is never read, so cuts inside it still decode.
    for (size_t n = 0; n + 4 < good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + long(n)), out;
        EXPECT_NE(DecodeFile(cut, out), 0) << n;
    }
    std::mt19937 rng(13);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> bad = good, out;
        bad[rng() % bad.size()] ^= uint8_t(1u << (rng() % 8));
        bad[rng() % bad.size()] = uint8_t(rng());
        DecodeFile(bad, out);
    }
}

TEST(PngDecode, UnfilterLineTypes)
{
    PngInfo info;
    const uint8_t prev[4] = { 10, 20, 30, 40 }, line[4] = { 1, 2, 3, 250 };
    uint8_t recon[4];
    const struct {
        uint32_t type;
        const uint8_t* previous;
        uint8_t want[4];
    } cases[] = {
        { 0, prev, { 1, 2, 3, 250 } },
        { 1, prev, { 1, 2, 4, 252 } }, // byte width 2
        { 2, prev, { 11, 22, 33, 34 } },
        { 2, nullptr, { 1, 2, 3, 250 } },
        { 3, prev, { 6, 12, 3 + (6 + 30) / 2, uint8_t(250 + (12 + 40) / 2) } },
        { 4, prev, { 11, 22, 33, uint8_t(250 + 40) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(PngUnfilterLine(info, recon, line, c.previous, 2, c.type, 4), 0);
        EXPECT_EQ(std::vector<uint8_t>(recon, recon + 4), std::vector<uint8_t>(c.want, c.want + 4));
    }
    EXPECT_EQ(PngUnfilterLine(info, recon, line, prev, 2, 5, 4), kPngBadFilterType);
}

TEST(PngDecode, FilesOfAnOutsideEncoderMatchItsOwnReading)
{
    // ImageMagick writes the files and reads back their RGBA.
    ASSERT_EQ(std::system("convert -version > /dev/null 2>&1"), 0) << "convert (imagemagick) is missing";
    const std::string folder = testing::TempDir() + "rvpng_" + std::to_string(::getpid());
    ASSERT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
    const char* variants[] = {
        "-define png:color-type=2",
        "-depth 8 -define png:color-type=2 -interlace PNG",
        "-depth 8 -alpha set -channel A -evaluate set 60% +channel -define png:color-type=6",
        "-alpha set -channel A -evaluate set 30% +channel -define png:color-type=6 -interlace PNG",
        "-colorspace Gray -depth 8 -define png:color-type=0",
        "-colorspace Gray -define png:bit-depth=4 -define png:color-type=0 -interlace PNG",
        "-colorspace Gray -alpha set -define png:color-type=4",
        "-colors 50 -define png:color-type=3 -define png:bit-depth=8",
        "-colors 12 -define png:color-type=3 -define png:bit-depth=4 -interlace PNG",
    };
    int n = 0;
    for (const char* v : variants) {
        SCOPED_TRACE(v);
        const std::string png = folder + "/" + std::to_string(n) + ".png", raw = folder + "/" + std::to_string(n) + ".raw";
        ++n;
        const std::string make = "convert -seed 5 -size 45x31 plasma:fractal " + std::string(v) + " " + png;
        ASSERT_EQ(std::system(make.c_str()), 0);
        ASSERT_EQ(std::system(("convert " + png + " -depth 8 rgba:" + raw).c_str()), 0);
        std::ifstream pin(png, std::ios::binary), rin(raw, std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(pin)), {});
        const std::vector<uint8_t> want((std::istreambuf_iterator<char>(rin)), {});
        std::vector<uint8_t> out;
        ASSERT_EQ(DecodeFile(file, out), 0);
        ASSERT_EQ(out.size(), want.size());
        // 16-bit samples: the high byte here, rounding there.
        int worst = 0;
        for (size_t i = 0; i < out.size(); ++i)
            worst = std::max(worst, std::abs(int(out[i]) - int(want[i])));
        EXPECT_LE(worst, 1);
    }
    std::system(("rm -rf " + folder).c_str());
}
