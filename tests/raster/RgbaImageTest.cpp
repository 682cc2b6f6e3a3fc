// The picture loader over JPEG files and over a recording layer maker, and
// the photo resizer fed by a real JPEG.
#include "JpegTestTools.h"
#include "raster/JpegPicture.h"
#include "raster/RgbaImage.h"

#include <gtest/gtest.h>

using namespace JpegTest;

namespace {

struct Recorded {
    std::vector<std::string> made;
    int opened = 0;
};
Recorded g_recorded;

// A 3 x 2 layer whose pixel (x, y) has colour 0x00YYXXnn; pixel (2, 1) cannot be read.
class RecordingLayer : public PictureLayer {
public:
    bool Open(const char* path) override
    {
        ++g_recorded.opened;
        return std::string(path).find("missing") == std::string::npos;
    }
    int GetWidth() const override { return 3; }
    int GetHeight() const override { return 2; }
    bool GetPixelColor(int x, int y, uint32_t& colour) override
    {
        if (x == 2 && y == 1)
            return false;
        colour = (colour & 0xFF000000u) | uint32_t(y) << 16 | uint32_t(x) << 8 | 0x11;
        return true;
    }
};

std::unique_ptr<PictureLayer> RecordingFactory(const char* extension)
{
    g_recorded.made.push_back(extension);
    std::string ext = extension;
    for (char& c : ext)
        c = char(std::tolower(c));
    if (ext == ".png" || ext == ".tif" || ext == ".jpg")
        return std::make_unique<RecordingLayer>();
    return nullptr;
}

class FactoryScope {
public:
    FactoryScope()
    {
        g_recorded = Recorded();
        RgbaImage::SetLayerFactory(RecordingFactory);
    }
    ~FactoryScope() { RgbaImage::SetLayerFactory(nullptr); }
};

} // namespace

TEST(RgbaImage, JpegLoadsBottomUpWithTheDecodedColours)
{
    if (!HaveTool("djpeg"))
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    TempFolder folder;
    for (const char* name : { "rgb420.jpg", "gray.jpg" }) {
        std::string path = folder.Copy(name);
        Image ref;
        ASSERT_TRUE(Djpeg(path, {}, ref, folder.Path("ref.pnm")));
        RgbaImage image;
        ASSERT_TRUE(image.Load(path.c_str())) << name;
        ASSERT_EQ(image.width, ref.width);
        ASSERT_EQ(image.height, ref.height);
        EXPECT_STREQ(image.path.GetText(), path.c_str());
        int worst = 0;
        for (int y = 0; y < ref.height; ++y)
            for (int x = 0; x < ref.width; ++x) {
                uint32_t c = image.pixels[size_t(ref.height - 1 - y) * ref.width + x];
                ASSERT_EQ(c >> 24, 0xFFu);
                // Colour pixels near black or white differ by our unclamped luma.
                bool edge = false;
                for (int k = 0; k < ref.channels; ++k)
                    edge |= ref.channels == 3 && (ref.At(x, y, k) < 8 || ref.At(x, y, k) > 247);
                for (int k = 0; k < 3 && !edge; ++k) {
                    int theirs = ref.At(x, y, ref.channels == 3 ? 2 - k : 0);
                    worst = std::max(worst, std::abs(int((c >> (8 * k)) & 0xFF) - theirs));
                }
            }
        EXPECT_LE(worst, ref.channels == 3 ? 3 : 0) << name;
    }
}

TEST(RgbaImage, ExtensionsPickTheLayerAndFailuresLeaveItEmpty)
{
    TempFolder folder;
    std::string jpeg = folder.Copy("rgb444.jpg");
    std::string upper = folder.Path("PHOTO.JPG");
    std::filesystem::copy_file(jpeg, upper);
    RgbaImage image;
    EXPECT_TRUE(image.Load(upper.c_str()));
    EXPECT_EQ(image.width, 61);
    // Without the PNG and TIFF layers only JPEG loads; longer forms never do.
    for (const char* name : { "a.jpeg", "a.tiff", "a.png", "a.tif", "noextension" }) {
        EXPECT_FALSE(image.Load(folder.Path(name).c_str())) << name;
        EXPECT_EQ(image.width, 0);
        EXPECT_TRUE(image.pixels.empty());
        EXPECT_EQ(image.path.GetLength(), 0);
    }
    WriteFile(folder.Path("broken.jpg"), "\xff\xd8\xff");
    EXPECT_FALSE(image.Load(folder.Path("broken.jpg").c_str()));
    EXPECT_TRUE(image.Load(nullptr));
}

TEST(RgbaImage, FormatLibrariesSetTheirMakers)
{
    TempFolder folder;
    const std::string png = folder.Copy("rgb444.jpg") + ".png";
    std::filesystem::copy_file(folder.Path("rgb444.jpg"), png);
    RgbaImage image;
    EXPECT_FALSE(image.Load(png.c_str()));
    // A maker stands in for the PNG layer; ".tiff" is no picture extension.
    EXPECT_TRUE(RgbaImage::SetMaker(".PNG", [] { return std::unique_ptr<PictureLayer>(new JpegPicture()); }));
    EXPECT_FALSE(RgbaImage::SetMaker(".tiff", nullptr));
    EXPECT_TRUE(image.Load(png.c_str()));
    EXPECT_EQ(image.width, 61);
    EXPECT_TRUE(RgbaImage::SetMaker(".png", nullptr));
    EXPECT_EQ(RgbaImage::MakeLayer(".png"), nullptr);
}

TEST(RgbaImage, SamePathLoadsOnceAndRowsAreBottomUp)
{
    FactoryScope scope;
    RgbaImage image;
    ASSERT_TRUE(image.Load("/pictures/logo.PNG"));
    ASSERT_TRUE(image.Load("/Pictures/LOGO.png"));
    EXPECT_EQ(g_recorded.opened, 1);
    ASSERT_EQ(g_recorded.made.size(), 1u);
    EXPECT_EQ(g_recorded.made[0], ".PNG");
    ASSERT_EQ(image.pixels.size(), 6u);
    // Row 0 in memory is the picture's bottom row (y = 1); the unreadable
    // pixel stays opaque black; alpha is what the buffer held.
    EXPECT_EQ(image.pixels[0], 0xFF010011u);
    EXPECT_EQ(image.pixels[1], 0xFF010111u);
    EXPECT_EQ(image.pixels[2], 0xFF000000u);
    EXPECT_EQ(image.pixels[3], 0xFF000011u);
    EXPECT_EQ(image.pixels[5], 0xFF000211u);

    // Another path releases the first picture even when it fails.
    EXPECT_FALSE(image.Load("/pictures/missing.tif"));
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_EQ(image.width, 0);
    EXPECT_FALSE(image.Load("/pictures/logo.bmp"));
    EXPECT_EQ(g_recorded.made.back(), ".bmp");
}

TEST(JpegPicture, EncodePhotoFromARealJpeg)
{
    if (!HaveTool("djpeg"))
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    TempFolder folder;
    JpegPicture photo;
    ASSERT_TRUE(photo.Open(folder.Copy("rgb444.jpg").c_str()));

    // At a pixel centre the sample is that pixel's colour.
    uint32_t colour = 0;
    ASSERT_TRUE(photo.GetPixelColor(5, 7, colour));
    uint8_t rgb[3];
    ASSERT_TRUE(photo.SampleBilinearRgb(5.5, 7.5, rgb));
    EXPECT_EQ(rgb[0], colour & 0xFF);
    EXPECT_EQ(rgb[1], (colour >> 8) & 0xFF);
    EXPECT_EQ(rgb[2], (colour >> 16) & 0xFF);
    EXPECT_FALSE(photo.GetPixelColor(61, 0, colour));

    MemFile sink;
    JpegWriter writer;
    writer.latitude = 46.5;
    writer.longitude = 17.25;
    ASSERT_TRUE(JpegWriter::EncodePhoto(&writer, &photo, &sink));
    std::string bytes(reinterpret_cast<const char*>(sink.GetBytes().GetData()), size_t(sink.GetSize()));
    EXPECT_EQ(bytes.substr(2, 4), std::string("\xff\xe1\x00\xa8", 4));
    WriteFile(folder.Path("photo.jpg"), bytes);
    Image out;
    ASSERT_TRUE(Djpeg(folder.Path("photo.jpg"), {}, out, folder.Path("out.ppm")));
    EXPECT_EQ(out.width, 1024);
    EXPECT_EQ(out.height, 45 * 1024 / 61);
}
