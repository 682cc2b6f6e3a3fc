// The JPEG writer: its tables against cjpeg's, its output read back by djpeg
// and exiftool, the Exif GPS block byte by byte, and the photo resizer.
#include "JpegTestTools.h"
#include "raster/JpegDecoder.h"
#include "raster/JpegWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace JpegTest;

namespace {

// A picture with shading, edges and noise, 4 bytes a pixel (blue, green, red, x).
std::vector<uint8_t> Picture(int w, int h, uint32_t seed = 7)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int noise = int(seed >> 28) - 8;
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            int r = 128 + int(100 * std::sin(x / 6.0) * std::cos(y / 9.0));
            int g = 255 * x / std::max(1, w - 1);
            int b = (x / 8 + y / 8) % 3 == 0 ? 220 : 40;
            p[0] = uint8_t(std::clamp(b + noise, 0, 255));
            p[1] = uint8_t(std::clamp(g + noise, 0, 255));
            p[2] = uint8_t(std::clamp(r + noise, 0, 255));
            p[3] = 0x55;
        }
    return px;
}

std::string Bytes(const MemFile& f)
{
    const auto& b = f.GetBytes();
    return std::string(reinterpret_cast<const char*>(b.GetData()), size_t(b.GetCount()));
}

std::string Encode(JpegWriter& writer, const std::vector<uint8_t>& px, int w, int h, bool topDown = true)
{
    MemFile sink;
    writer.sink = &sink;
    writer.width = uint16_t(w);
    writer.height = uint16_t(h);
    writer.stride = w * 4;
    writer.pixels = px.data();
    writer.topDown = topDown;
    EXPECT_TRUE(writer.Encode());
    return Bytes(sink);
}

void WritePpm(const std::string& path, const std::vector<uint8_t>& px, int w, int h)
{
    std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (size_t i = 0; i < px.size(); i += 4) {
        out += char(px[i + 2]);
        out += char(px[i + 1]);
        out += char(px[i]);
    }
    WriteFile(path, out);
}

double Psnr(const Image& decoded, const std::vector<uint8_t>& px)
{
    double sum = 0;
    for (int y = 0; y < decoded.height; ++y)
        for (int x = 0; x < decoded.width; ++x)
            for (int c = 0; c < 3; ++c) {
                double d = decoded.At(x, y, c) - px[(size_t(y) * decoded.width + x) * 4 + size_t(2 - c)];
                sum += d * d;
            }
    double mse = sum / (double(decoded.width) * decoded.height * 3);
    return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

// The payloads of the segments with this marker before the scan, joined.
std::string SegmentPayload(const std::string& jpeg, uint8_t marker)
{
    std::string out;
    size_t i = 2;
    while (i + 4 <= jpeg.size() && uint8_t(jpeg[i]) == 0xFF) {
        uint8_t m = uint8_t(jpeg[i + 1]);
        size_t length = size_t(uint8_t(jpeg[i + 2])) << 8 | uint8_t(jpeg[i + 3]);
        if (m == marker)
            out += jpeg.substr(i + 4, length - 2);
        if (m == 0xDA)
            break;
        i += 2 + length;
    }
    return out;
}

} // namespace

TEST(JpegWriter, QuantisationFollowsQuality)
{
    JpegWriter writer;
    std::vector<uint8_t> px = Picture(8, 8);
    Encode(writer, px, 8, 8);
    const uint8_t row80[8] = { 3, 2, 2, 3, 5, 8, 10, 12 };
    writer.quality = 80;
    std::string jpeg = Encode(writer, px, 8, 8);
    // The first row of the luminance table in natural order.
    const uint8_t* dqt = writer.GetQuantTables();
    const int zigzagOfFirstRow[8] = { 0, 1, 5, 6, 14, 15, 27, 28 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(dqt[zigzagOfFirstRow[i]], row80[i]) << i;
    std::string payload = SegmentPayload(jpeg, 0xDB);
    ASSERT_EQ(payload.size(), 130u);
    EXPECT_EQ(payload, std::string(1, '\0') + std::string(reinterpret_cast<const char*>(dqt), 64) + '\1'
            + std::string(reinterpret_cast<const char*>(dqt + 64), 64));

    writer.quality = 100;
    Encode(writer, px, 8, 8);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(writer.GetQuantTables()[i], 1) << i;

    if (!HaveTool("cjpeg"))
        GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
    // Our quality 80 scales the tables as libjpeg's quality 90 does.
    TempFolder folder;
    WritePpm(folder.Path("in.ppm"), px, 8, 8);
    ASSERT_EQ(RunTool({ "cjpeg", "-quality", "90", "-baseline", folder.Path("in.ppm") }, folder.Path("ref.jpg")), 0);
    writer.quality = 80;
    EXPECT_EQ(SegmentPayload(Encode(writer, px, 8, 8), 0xDB), SegmentPayload(ReadFile(folder.Path("ref.jpg")), 0xDB));
}

TEST(JpegWriter, OutputDecodesInLibjpegAsWellAsCjpegs)
{
    if (!HaveTool("djpeg") || !HaveTool("cjpeg"))
        GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
    TempFolder folder;
    for (auto [w, h] : { std::pair { 61, 45 }, std::pair { 64, 32 }, std::pair { 203, 9 } }) {
        std::vector<uint8_t> px = Picture(w, h);
        JpegWriter writer;
        writer.quality = 80;
        std::string jpeg = Encode(writer, px, w, h);
        ASSERT_EQ(jpeg.substr(0, 2), "\xff\xd8");
        ASSERT_EQ(jpeg.substr(jpeg.size() - 2), "\xff\xd9");
        WriteFile(folder.Path("ours.jpg"), jpeg);
        Image ours;
        ASSERT_TRUE(Djpeg(folder.Path("ours.jpg"), {}, ours, folder.Path("ours.ppm"))) << w << "x" << h;
        ASSERT_EQ(ours.width, w);
        ASSERT_EQ(ours.height, h);

        WritePpm(folder.Path("in.ppm"), px, w, h);
        ASSERT_EQ(RunTool({ "cjpeg", "-quality", "90", "-dct", "fast", "-sample", "1x1", folder.Path("in.ppm") },
                      folder.Path("ref.jpg")),
            0);
        Image ref;
        ASSERT_TRUE(Djpeg(folder.Path("ref.jpg"), {}, ref, folder.Path("ref.ppm")));
        double psnrOurs = Psnr(ours, px), psnrRef = Psnr(ref, px);
        EXPECT_GT(psnrOurs, psnrRef - 2) << w << "x" << h << ": ours " << psnrOurs << " dB, cjpeg " << psnrRef;

        // Our own decoder reads it too.
        JpegDecoder decoder;
        ASSERT_TRUE(decoder.Open(folder.Path("ours.jpg").c_str()));
        EXPECT_EQ(decoder.GetWidth(), w);
        EXPECT_EQ(decoder.GetBandCount(), 3);
    }
}

TEST(JpegWriter, BottomUpBufferGivesTheSameFile)
{
    const int w = 37, h = 29;
    std::vector<uint8_t> px = Picture(w, h);
    std::vector<uint8_t> flipped(px.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(&px[size_t(y) * w * 4], w * 4, &flipped[size_t(h - 1 - y) * w * 4]);
    JpegWriter a, b;
    a.quality = b.quality = 75;
    EXPECT_EQ(Encode(a, px, w, h, true), Encode(b, flipped, w, h, false));
}

TEST(JpegWriter, ExifGpsBlockIsExact)
{
    uint8_t app1[170];
    ASSERT_TRUE(JpegWriter::BuildExifGps(-47.5, 19.25, 123.456, app1));
    auto u32 = [](uint32_t v) {
        return std::string { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
    };
    auto entry = [&](int tag, int type, uint32_t count, std::string value) {
        return std::string { char(tag >> 8), char(tag), char(type >> 8), char(type) } + u32(count) + value;
    };
    std::string expected = std::string("\xff\xe1\x00\xa8" "Exif\0\0" "MM\0\x2a\0\0\0\x08" "\0\x01", 20)
        + entry(0x8825, 4, 1, u32(26)) + u32(0) + std::string("\0\x06", 2)
        + entry(1, 2, 2, std::string("S\0\0\0", 4)) + entry(2, 5, 3, u32(104))
        + entry(3, 2, 2, std::string("E\0\0\0", 4)) + entry(4, 5, 3, u32(128))
        + entry(0x0E, 2, 2, std::string("T\0\0\0", 4)) + entry(0x0F, 5, 1, u32(152)) + u32(0)
        + u32(47) + u32(1) + u32(30) + u32(1) + u32(0) + u32(35791394)
        + u32(19) + u32(1) + u32(15) + u32(1) + u32(0) + u32(35791394)
        + u32(12345) + u32(100);
    ASSERT_EQ(expected.size(), 170u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(app1), 170), expected);

    // No block for no position or one that is not a place on Earth.
    const double noBlock[][2] = { { 0, 0 }, { NAN, 10 }, { 10, INFINITY }, { 91, 10 }, { 10, -180.5 } };
    for (const auto& p : noBlock)
        EXPECT_FALSE(JpegWriter::BuildExifGps(p[0], p[1], 0, app1)) << p[0] << " " << p[1];

    // The direction is brought into [0, 360); a non-finite one is 0.
    const double directions[][2] = { { -90, 27000 }, { 720.5, 50 }, { NAN, 0 }, { 359.999, 35999 } };
    for (const auto& d : directions) {
        ASSERT_TRUE(JpegWriter::BuildExifGps(1, 1, d[0], app1));
        uint32_t numerator = uint32_t(app1[162]) << 24 | uint32_t(app1[163]) << 16 | uint32_t(app1[164]) << 8
            | app1[165];
        EXPECT_EQ(numerator, uint32_t(d[1])) << d[0];
    }

    // Encode puts it right after SOI, and only with a position.
    JpegWriter writer;
    writer.quality = 80;
    std::vector<uint8_t> px = Picture(8, 8);
    std::string plain = Encode(writer, px, 8, 8);
    EXPECT_EQ(uint8_t(plain[3]), 0xDB);
    writer.latitude = -47.5;
    writer.longitude = 19.25;
    writer.direction = 123.456;
    std::string tagged = Encode(writer, px, 8, 8);
    EXPECT_EQ(tagged.substr(2, 170), expected);
    EXPECT_EQ(tagged.substr(172), plain.substr(2));
}

TEST(JpegWriter, ExiftoolReadsThePositionBack)
{
    if (!HaveTool("exiftool"))
        GTEST_SKIP() << "exiftool (libimage-exiftool-perl) is not installed";
    TempFolder folder;
    JpegWriter writer;
    writer.quality = 80;
    writer.latitude = 47.123456;
    writer.longitude = -122.654321;
    writer.direction = 271.5;
    std::vector<uint8_t> px = Picture(16, 16);
    WriteFile(folder.Path("tagged.jpg"), Encode(writer, px, 16, 16));
    ASSERT_EQ(RunTool({ "exiftool", "-n", "-s3", "-GPSLatitude", "-GPSLongitude", "-GPSTrack", "-GPSLatitudeRef",
                      "-GPSLongitudeRef", "-GPSTrackRef", folder.Path("tagged.jpg") },
                  folder.Path("out.txt")),
        0);
    std::istringstream out(ReadFile(folder.Path("out.txt")));
    double lat = 0, lon = 0, track = 0;
    std::string latRef, lonRef, trackRef;
    out >> lat >> lon >> track >> latRef >> lonRef >> trackRef;
    // exiftool gives the magnitude with -n for the coordinates of this block.
    EXPECT_NEAR(std::fabs(lat), 47.123456, 1e-6);
    EXPECT_NEAR(std::fabs(lon), 122.654321, 1e-6);
    EXPECT_NEAR(track, 271.5, 1e-9);
    EXPECT_EQ(latRef, "N");
    EXPECT_EQ(lonRef, "W");
    EXPECT_EQ(trackRef, "T");
}

namespace {

class FailingSink : public MemFile {
public:
    explicit FailingSink(int allowed) : m_allowed(allowed) {}
    bool PutChar(int c) override { return m_allowed-- > 0 && MemFile::PutChar(c); }
    // The writer hands over its bytes in blocks: a block past the allowance fails.
    bool WriteExact(const void* buf, int n) override
    {
        if (n > m_allowed)
            return false;
        m_allowed -= n;
        return MemFile::WriteExact(buf, n);
    }

private:
    int m_allowed;
};

// A photo of one colour, or a gradient, sampled as the raster layer does.
class FakePhoto : public RgbSampleSource {
public:
    FakePhoto(int w, int h) : m_w(w), m_h(h) {}
    int GetWidth() const override { return m_w; }
    int GetHeight() const override { return m_h; }
    bool SampleBilinearRgb(double x, double y, uint8_t out[3]) override
    {
        ++samples;
        out[0] = 30;
        out[1] = uint8_t(std::clamp(x * 255 / m_w, 0.0, 255.0));
        out[2] = 200;
        return true;
    }
    int samples = 0;

private:
    int m_w, m_h;
};

} // namespace

TEST(JpegWriter, FailedWritesAreReported)
{
    std::vector<uint8_t> px = Picture(16, 16);
    for (int allowed : { 0, 1, 100, 590 }) {
        FailingSink sink(allowed);
        JpegWriter writer;
        writer.quality = 80;
        writer.sink = &sink;
        writer.width = writer.height = 16;
        writer.stride = 64;
        writer.pixels = px.data();
        EXPECT_FALSE(writer.Encode()) << allowed;
    }
    JpegWriter empty;
    MemFile sink;
    empty.sink = &sink;
    EXPECT_FALSE(empty.Encode());
    EXPECT_EQ(sink.GetSize(), 0);
}

TEST(JpegWriter, EncodePhotoScalesTheLongSideTo1024)
{
    struct Case {
        int w, h, outW, outH;
    };
    const Case cases[] = { { 4000, 3000, 1024, 768 }, { 3000, 4000, 768, 1024 }, { 640, 480, 1024, 768 },
        { 500, 500, 1024, 1024 } };
    TempFolder folder;
    for (const Case& c : cases) {
        FakePhoto photo(c.w, c.h);
        MemFile sink;
        JpegWriter writer;
        ASSERT_TRUE(JpegWriter::EncodePhoto(&writer, &photo, &sink));
        EXPECT_EQ(writer.quality, 80);
        EXPECT_EQ(photo.samples, c.outW * c.outH);
        std::string jpeg = Bytes(sink);
        std::string sof = SegmentPayload(jpeg, 0xC0);
        ASSERT_EQ(sof.size(), 15u);
        EXPECT_EQ(uint8_t(sof[1]) << 8 | uint8_t(sof[2]), c.outH) << c.w << "x" << c.h;
        EXPECT_EQ(uint8_t(sof[3]) << 8 | uint8_t(sof[4]), c.outW) << c.w << "x" << c.h;
    }
    FakePhoto photo(640, 480), none(0, 480);
    MemFile sink;
    JpegWriter writer;
    EXPECT_FALSE(JpegWriter::EncodePhoto(&writer, nullptr, &sink));
    EXPECT_FALSE(JpegWriter::EncodePhoto(&writer, &photo, nullptr));
    EXPECT_FALSE(JpegWriter::EncodePhoto(&writer, &none, &sink));
    EXPECT_EQ(sink.GetSize(), 0);
}

TEST(JpegWriter, EncodesOnTwoThreadsAsOnOne)
{
    std::vector<uint8_t> px = Picture(40, 24);
    JpegWriter a, b;
    a.quality = 30;
    b.quality = 95;
    std::string expectA = Encode(a, px, 40, 24), expectB = Encode(b, px, 40, 24);
    std::string gotA, gotB;
    std::thread ta([&] {
        for (int i = 0; i < 20; ++i) {
            JpegWriter w;
            w.quality = 30;
            MemFile sink;
            w.sink = &sink;
            w.width = 40;
            w.height = 24;
            w.stride = 160;
            w.pixels = px.data();
            w.Encode();
            if (Bytes(sink) != expectA)
                gotA = "differs";
        }
    });
    std::thread tb([&] {
        for (int i = 0; i < 20; ++i) {
            JpegWriter w;
            w.quality = 95;
            MemFile sink;
            w.sink = &sink;
            w.width = 40;
            w.height = 24;
            w.stride = 160;
            w.pixels = px.data();
            w.Encode();
            if (Bytes(sink) != expectB)
                gotB = "differs";
        }
    });
    ta.join();
    tb.join();
    EXPECT_EQ(gotA, "");
    EXPECT_EQ(gotB, "");
}

// The writer's bytes are pinned: a hash over edge sizes, qualities from 1 to
// 100 (divisors of 1 and 0), both row orders, noise that stuffs 0xFF bytes
// and a saturated checkerboard, taken from the straightforward encoder that
// the faster transform, quantiser and bit writer must match exactly.
TEST(JpegWriter, OutputBytesStayTheSame)
{
    uint64_t hash = 1469598103934665603ull;
    const int sizes[][2] = { { 1, 1 }, { 7, 5 }, { 17, 9 }, { 64, 64 }, { 333, 211 } };
    for (const auto& size : sizes)
        for (int kind = 0; kind < 3; ++kind)
            for (int quality : { 1, 30, 80, 95, 100 })
                for (bool topDown : { false, true }) {
                    const int w = size[0], h = size[1];
                    std::vector<uint8_t> px(size_t(w) * h * 4);
                    uint32_t seed = 7;
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            seed = seed * 1664525u + 1013904223u;
                            uint8_t* p = &px[(size_t(y) * w + x) * 4];
                            if (kind == 0) {
                                p[0] = uint8_t(x * 3 + y);
                                p[1] = uint8_t(std::abs((x * 9 + y * 5) % 512 - 256));
                                p[2] = uint8_t(y * 7);
                            } else if (kind == 1) {
                                p[0] = uint8_t(seed >> 24);
                                p[1] = uint8_t(seed >> 16);
                                p[2] = uint8_t(seed >> 8);
                            } else {
                                const bool on = (x ^ y) & 1;
                                p[0] = p[2] = on ? 255 : 0;
                                p[1] = on ? 0 : 255;
                            }
                            p[3] = 0x55;
                        }
                    JpegWriter writer;
                    writer.quality = quality;
                    if (kind == 1) {
                        writer.latitude = 47.5;
                        writer.longitude = 8.25;
                    }
                    for (char c : Encode(writer, px, w, h, topDown)) {
                        hash ^= uint8_t(c);
                        hash *= 1099511628211ull;
                    }
                }
    EXPECT_EQ(hash, 0xfe77de0a621c2f22ull);
}
