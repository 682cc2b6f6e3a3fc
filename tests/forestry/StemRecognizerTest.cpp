#include "forestry/BasalModel.h"
#include "forestry/StemRecognizer.h"

#include "raster/RasterJpeg.h"
#include "raster/RasterPng.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kStemPhotos = RAVOLIN_SOURCE_DIR "/tests/forestry/basal_photos.py";
const std::string kStemReference = RAVOLIN_SOURCE_DIR "/tests/forestry/stem_reference.py";

struct StemTrunk {
    int left, right, top, bottom;
    std::string kind;
};

std::string StemPhoto(const std::string& kind, std::vector<StemTrunk>* trunks = nullptr)
{
    static const std::string folder = TestFiles::TempFolder("forestry", "stems");
    const std::string path = folder + kind + ".png";
    const std::string listing = TestFiles::RunCommand("/usr/bin/python3 " + kStemPhotos + " " + kind + " " + path);
    if (trunks) {
        std::istringstream lines(listing);
        StemTrunk t;
        while (lines >> t.left >> t.right >> t.top >> t.bottom >> t.kind)
            trunks->push_back(t);
    }
    return path;
}

std::vector<DetectedStem> StemReference(const std::string& path)
{
    std::istringstream lines(TestFiles::RunCommand("/usr/bin/python3 " + kStemReference + " " + path));
    std::vector<DetectedStem> out;
    DetectedStem s;
    while (lines >> s.row >> s.left >> s.right)
        out.push_back(s);
    return out;
}

std::string StemText(const std::vector<DetectedStem>& stems)
{
    std::string text;
    for (const DetectedStem& s : stems)
        text += std::to_string(s.row) + " " + std::to_string(s.left) + " " + std::to_string(s.right) + "\n";
    return text;
}

// A texture map of even undergrowth with smooth trunks: low texture over
// the trunk's columns and rows, each side a ramp centred on a column (the
// left - 1 and right + 1) so that the edge profile has single extremes.
struct StemTexture {
    int left, right, top, bottom;
};

std::unique_ptr<StemRecognizer> StemOnTexture(int w, int h, const std::vector<StemTexture>& trunks)
{
    std::vector<uint8_t> texture(size_t(w) * h, 60);
    for (const StemTexture& t : trunks) {
        for (int y = t.top; y <= t.bottom; ++y) {
            for (int x = t.left - 2; x <= t.right + 2; ++x) {
                const int inside = std::min({x - (t.left - 2), (t.right + 2) - x, 2});
                texture[size_t(y) * w + x] = uint8_t(60 - inside * 30);
            }
        }
    }
    auto r = std::make_unique<StemRecognizer>();
    EXPECT_TRUE(r->SetTexture(std::move(texture), w, h));
    return r;
}

} // namespace

TEST(StemRecognition, SyntheticTrunksGiveTheReferenceBands)
{
    std::vector<StemTrunk> trunks;
    const std::string path = StemPhoto("trunks", &trunks);
    ASSERT_EQ(trunks.size(), 5u);
    RasterPng photo;
    photo.Source.SetText(path.c_str());
    ASSERT_TRUE(photo.Open());
    auto recognizer = std::make_unique<StemRecognizer>();
    std::vector<DetectedStem> stems;
    ASSERT_TRUE(StemRecognizer::Recognize(*recognizer, 10.44, 13.2, photo, stems));
    EXPECT_EQ(StemText(stems), StemText(StemReference(path)));
    EXPECT_TRUE(recognizer->Grey().empty() && recognizer->Texture().empty());
    // One band per qualifying trunk, within the smoothing window (and the
    // soft edge) of its sides; none for the narrow, the too wide and the
    // short trunk.
    const int window = (1536 / 768) * 2 + 1 + 3;
    for (const StemTrunk& t : trunks) {
        SCOPED_TRACE(std::to_string(t.left) + " " + t.kind);
        int onIt = 0;
        for (const DetectedStem& s : stems) {
            if (s.right < t.left || s.left > t.right)
                continue;
            ++onIt;
            EXPECT_LE(std::abs(s.left - t.left), window);
            EXPECT_LE(std::abs(s.right - t.right), window);
            EXPECT_GE(s.row, t.top);
            EXPECT_LE(s.row, t.bottom);
        }
        EXPECT_EQ(onIt, t.kind == "band" ? 1 : 0);
    }
    EXPECT_EQ(NewestLog(), std::make_pair(std::to_string(stems.size()) + " stems detected!", std::string("trunks")));
}

TEST(StemRecognition, FlatThinAndTinyPhotos)
{
    struct Case {
        const char* kind;
        bool runs;
    } cases[] = {{"grey", true}, {"box", true}, {"thin", true}, {"small", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string path = StemPhoto(c.kind);
        RasterPng photo;
        photo.Source.SetText(path.c_str());
        ASSERT_TRUE(photo.Open());
        auto recognizer = std::make_unique<StemRecognizer>();
        std::vector<DetectedStem> stems(3);
        const int before = LogCount();
        EXPECT_EQ(StemRecognizer::Recognize(*recognizer, 10.44, 13.2, photo, stems), c.runs);
        EXPECT_TRUE(stems.empty());
        if (c.runs) {
            EXPECT_EQ(NewestLog(), std::make_pair(std::string("No stems detected!"), std::string(c.kind)));
            EXPECT_EQ(StemText(StemReference(path)), "");
        } else {
            EXPECT_EQ(LogCount(), before);
            EXPECT_EQ(TestFiles::RunCommand("/usr/bin/python3 " + kStemReference + " " + path), "small\n");
        }
    }
}

TEST(StemRecognition, TracksAcrossScanLines)
{
    // 1536 x 1024: scan lines 716, 707, ... 311 (9 rows apart, windows of 9
    // rows); a line counts a trunk when its window lies in the trunk.
    struct Case {
        const char* what;
        std::vector<StemTexture> trunks;
        std::vector<int> rows; // of the bands, in track order
    };
    const std::vector<Case> cases = {
        {"three scan lines", {{300, 360, 595, 621}}, {}},
        {"four scan lines: the one nearest the middle below", {{300, 360, 586, 621}}, {590}},
        // Lines 4 x 9 rows apart are too far: a gap of three lines.
        {"a gap of three lines starts a second, shadowed track; a later one still counts",
            {{300, 360, 676, 720}, {300, 360, 586, 648}, {900, 960, 586, 621}}, {680, 590}},
        {"a gap of two lines is bridged", {{300, 360, 676, 720}, {300, 360, 586, 657}}, {617}},
        {"narrower than the critical width", {{300, 320, 300, 720}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = StemOnTexture(1536, 1024, c.trunks);
        std::vector<DetectedStem> stems;
        r->TrackStems(stems);
        std::vector<int> rows;
        for (const DetectedStem& s : stems) {
            rows.push_back(s.row);
            EXPECT_EQ(s.zero, 0);
        }
        EXPECT_EQ(rows, c.rows);
    }
}

TEST(StemRecognition, FullSizePhotoScanLinesAndTrackLimit)
{
    // A trunk over the whole height of a 5472 x 3648 photo: 51 scan lines
    // from row 2553 to 1103, 29 rows apart; the track keeps its first 31
    // segments and its 32nd is the latest line.
    auto r = StemOnTexture(5472, 3648, {{2000, 2200, 0, 3647}});
    std::vector<DetectedStem> stems;
    r->TrackStems(stems);
    ASSERT_EQ(r->TrackCount(), 1);
    const StemTrack& t = r->Track(0);
    EXPECT_EQ(t.id, 1);
    ASSERT_EQ(t.count, 32);
    EXPECT_EQ(t.segments[0].row, 2553);
    EXPECT_EQ(t.segments[30].row, 2553 - 30 * 29);
    EXPECT_EQ(t.segments[31].row, 1103);
    ASSERT_EQ(stems.size(), 1u);
    EXPECT_EQ(stems[0].row, 2176); // nearest to 1824 + (2553 - 1824) / 2
    EXPECT_NEAR(stems[0].left, 2000, 15);
    EXPECT_NEAR(stems[0].right, 2200, 15);
}

TEST(StemRecognition, ScanLineSegmentLimitsAndStrictExtremes)
{
    // 36 trunks on one line: only 32 are kept, in column order.
    std::vector<StemTexture> many;
    for (int k = 0; k < 36; ++k)
        many.push_back({200 + k * 140, 325 + k * 140, 0, 3647});
    auto r = StemOnTexture(5472, 3648, many);
    StemSegment line[StemRecognizer::kMaxLineSegments];
    ASSERT_EQ(r->ScanRow(1824, 15, 29, line), 32);
    for (int k = 1; k < 32; ++k)
        EXPECT_GT(line[k].left, line[k - 1].right);
    // A perfectly sharp, symmetric step shares its extreme between two
    // columns: no valley, no peak, no segment.
    std::vector<uint8_t> step(size_t(1536) * 1024, 60);
    for (int y = 0; y < 1024; ++y)
        std::fill_n(step.begin() + y * 1536 + 400, 100, uint8_t(0));
    auto sharp = std::make_unique<StemRecognizer>();
    ASSERT_TRUE(sharp->SetTexture(std::move(step), 1536, 1024));
    EXPECT_EQ(sharp->ScanRow(512, 5, 9, line), 0);
}

TEST(StemRecognition, RealStandPhotosGiveTheReferenceBands)
{
    // Spruce trunks over a forest floor, and dense grass (where a few smooth
    // stretches of grass pass for stems alike on both sides); made lossless
    // by ImageMagick so that both sides read the same pixels.
    const std::string folder = TestFiles::TempFolder("forestry", "real_stands");
    struct Case {
        const char* photo;
        const char* name;
        bool stems;
    } cases[] = {
        {"/usr/share/wallpapers/Path/contents/images/2560x1600.jpg", "path", true},
        {"/usr/share/backgrounds/mate/nature/GreenMeadow.jpg", "meadow", false},
    };
    // The trunks of "Path" near the middle band, columns read off the photo
    // by eye.
    const int trunks[][2] = {{60, 140}, {150, 265}, {330, 420}, {1224, 1320}, {1450, 1510}, {1520, 1600},
        {1770, 1830}, {1956, 2020}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = folder + c.name + ".png";
        TestFiles::RunCommand(std::string("convert ") + c.photo + " " + png);
        RasterPng photo;
        photo.Source.SetText(png.c_str());
        ASSERT_TRUE(photo.Open());
        auto recognizer = std::make_unique<StemRecognizer>();
        std::vector<DetectedStem> stems;
        ASSERT_TRUE(StemRecognizer::Recognize(*recognizer, 10.44, 13.2, photo, stems));
        EXPECT_EQ(StemText(stems), StemText(StemReference(png)));
        if (!c.stems)
            continue;
        ASSERT_GE(stems.size(), 9u);
        size_t onTrunks = 0;
        for (const DetectedStem& s : stems) {
            const int centre = (s.left + s.right) / 2;
            for (const auto& t : trunks)
                onTrunks += centre >= t[0] && centre <= t[1] ? 1 : 0;
        }
        EXPECT_EQ(onTrunks, stems.size());
    }
}

TEST(StemRecognition, JpegGreyMatchesAnIndependentDecoder)
{
    // The photo path reads JPEG through the raster layer; djpeg decodes the
    // same file on its own. Grey levels agree within 2.
    const std::string folder = TestFiles::TempFolder("forestry", "jpeg_grey");
    const std::string jpeg = "/usr/share/wallpapers/Path/contents/images/1280x800.jpg";
    const std::string ppm = folder + "path.ppm";
    ASSERT_EQ(std::system(("djpeg -pnm -outfile " + ppm + " " + jpeg).c_str()), 0);
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxValue = 0;
    in >> magic >> w >> h >> maxValue;
    in.get();
    ASSERT_EQ(magic, "P6");
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    ASSERT_TRUE(in);
    RasterJpeg photo;
    photo.Source.SetText(jpeg.c_str());
    ASSERT_TRUE(photo.Open());
    auto recognizer = std::make_unique<StemRecognizer>();
    ASSERT_TRUE(recognizer->LoadGrey(photo));
    ASSERT_EQ(recognizer->Width(), w);
    ASSERT_EQ(recognizer->Height(), h);
    int worst = 0;
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        const int grey = (20 * rgb[3 * i] + 38 * rgb[3 * i + 1] + 6 * rgb[3 * i + 2]) >> 6;
        worst = std::max(worst, std::abs(grey - int(recognizer->Grey()[i])));
    }
    EXPECT_LE(worst, 2);
}
