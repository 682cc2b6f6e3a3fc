#include "forestry/BasalFile.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kBasalFileScript = RAVOLIN_SOURCE_DIR "/tests/forestry/basal_file.py";

std::string BasalFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

BasalBand BasalFileBand(const char* species, double x1, double y1, double x2, double y2)
{
    BasalBand b;
    b.species.Set(species);
    b.x1 = x1;
    b.y1 = y1;
    b.x2 = x2;
    b.y2 = y2;
    return b;
}

// Two measurements: bands of a known species in small letters, of an
// unknown one and of none, an empty path, a year beyond 16 bits.
std::vector<BasalMeasure> BasalFileSample()
{
    std::vector<BasalMeasure> list(2);
    list[0].year = 2024;
    list[0].serial = 3;
    list[0].name.Set("OTHER");
    list[0].AddPhoto("/w/ForestryData/Basal/12A/2024-3-1.jpg", 4);
    list[0].photos[0].bands = {BasalFileBand("kst", 100, 50, 200, 50), BasalFileBand("Oak", 1.5, 2.25, -3, 1e300),
        BasalFileBand("", 0, 0, 0, 0)};
    list[0].AddPhoto("", 1);
    list[0].AddPhoto("/w/b\xc3\xbckk.jpg", -5);
    list[1].year = 40000;
    list[1].serial = 1;
    return list;
}

} // namespace

TEST(BasalFile, ExampleBytesAndIndependentReader)
{
    const std::string folder = TestFiles::TempFolder("forestry", "basal_file");
    BasalMeasure one;
    one.year = 2024;
    one.serial = 1;
    one.AddPhoto("/w/2024-1-1.jpg", 1);
    one.photos[0].bands.push_back(BasalFileBand("KST", 100, 50, 200, 50));
    ASSERT_TRUE(WriteBasalFile((folder + "ours.bas").c_str(), {one}));
    TestFiles::RunCommand("/usr/bin/python3 " + kBasalFileScript + " example " + folder + "ref.bas /w/2024-1-1.jpg");
    const std::string ref = BasalFileBytes(folder + "ref.bas");
    ASSERT_FALSE(ref.empty());
    EXPECT_EQ(BasalFileBytes(folder + "ours.bas"), ref);
    EXPECT_EQ(ref.substr(19, 8), std::string("\x01\x00\xE8\x07\x01\x00\x01\x00", 8));
    EXPECT_EQ(ref.substr(ref.size() - 2), std::string("\x6F\x00", 2));

    const std::string path = folder + "sample.bas";
    ASSERT_TRUE(WriteBasalFile(path.c_str(), BasalFileSample()));
    EXPECT_EQ(TestFiles::RunCommand("/usr/bin/python3 " + kBasalFileScript + " read " + path + " 2>&1"),
        "measure 2024 3 3\n"
        "photo '/w/ForestryData/Basal/12A/2024-3-1.jpg' 4 3\n"
        "band 100.0 50.0 200.0 50.0 111\n"
        "band 1.5 2.25 -3.0 1e+300 -1\n"
        "band 0.0 0.0 0.0 0.0 0\n"
        "photo '' 1 0\n"
        "photo '/w/b\xc3\xbckk.jpg' -5 0\n"
        "measure -25536 1 0\n");
    std::vector<BasalMeasure> back;
    ASSERT_TRUE(ReadBasalFile(path.c_str(), "12A", back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_STREQ(back[0].name.GetText(), "12A"); // the parcel of the file, whatever was stored
    EXPECT_EQ(back[1].year, -25536); // 40000 does not survive 16 bits
    ASSERT_EQ(back[0].photos.size(), 3u);
    EXPECT_STREQ(back[0].photos[1].path.GetText(), "");
    EXPECT_EQ(back[0].photos[2].standPoint, -5);
    const std::vector<BasalBand>& bands = back[0].photos[0].bands;
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_STREQ(bands[0].species.GetText(), "KST");
    EXPECT_STREQ(bands[1].species.GetText(), "");
    EXPECT_STREQ(bands[2].species.GetText(), "");
    EXPECT_EQ(bands[1].y2, 1e300);
    EXPECT_TRUE(back[0].stats.empty());

    // An empty list is the magic line and a zero count, and reads back empty.
    ASSERT_TRUE(WriteBasalFile(path.c_str(), {}));
    EXPECT_EQ(BasalFileBytes(path), std::string("Bramsel_BasalTable\n\0\0", 21));
    EXPECT_TRUE(ReadBasalFile(path.c_str(), "12A", back));
    EXPECT_TRUE(back.empty());
}

TEST(BasalFile, DamagedFilesKeepWhatWasReadWhole)
{
    std::string bytes;
    ASSERT_TRUE(EncodeBasalMeasures(BasalFileSample(), bytes));
    // The second measurement is its last 6 bytes.
    const size_t firstEnd = bytes.size() - 6;
    std::vector<BasalMeasure> out;
    for (size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(DecodeBasalMeasures(reinterpret_cast<const uint8_t*>(bytes.data()), n, "P", out));
        ASSERT_EQ(out.size(), n >= firstEnd ? 1u : 0u);
    }
    EXPECT_TRUE(DecodeBasalMeasures(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "P", out));
    EXPECT_EQ(out.size(), 2u);

    struct Case {
        const char* what;
        std::string bytes;
        bool read;
    };
    const std::string magic = "Bramsel_BasalTable\n";
    const std::string photo = std::string("a.jpg\0", 6);
    const std::vector<Case> cases = {
        {"first line in other letter case", "bramsel_basaltable\n" + std::string("\0\0", 2), true},
        {"more on the first line", "Bramsel_BasalTable x\n" + std::string("\0\0", 2), false},
        {"longer first word", "Bramsel_BasalTableX\n" + std::string("\0\0", 2), false},
        {"empty", "", false},
        {"negative measurement count", magic + "\xFF\xFF", false},
        {"negative photo count", magic + std::string("\x01\x00\xE8\x07\x01\x00\xFE\xFF", 8), false},
        {"negative band count", magic + std::string("\x01\x00\xE8\x07\x01\x00\x01\x00", 8) + photo + "\x01\x00\x00\x80",
            false},
        {"a count far beyond the bytes", magic + "\xFF\x7F", false},
        {"a photo count far beyond the bytes", magic + std::string("\x01\x00\xE8\x07\x01\x00\xFF\x7F", 8), false},
        {"trailing bytes are left", magic + std::string("\0\0", 2) + "junk", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeBasalMeasures(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), "P", out),
            c.read);
        EXPECT_TRUE(out.empty());
    }
}

TEST(BasalFile, CountsBeyondSixteenBitsAndFailedWritesKeepTheOldFile)
{
    const std::string folder = TestFiles::TempFolder("forestry", "basal_limits");
    const std::string path = folder + "P.bas";
    ASSERT_TRUE(WriteBasalFile(path.c_str(), BasalFileSample()));
    const std::string before = BasalFileBytes(path);

    std::vector<BasalMeasure> big(1);
    big[0].AddPhoto("/w/a.jpg", 1);
    big[0].photos[0].bands.resize(size_t(BasalMaxCount));
    std::string bytes;
    EXPECT_TRUE(EncodeBasalMeasures(big, bytes));
    big[0].photos[0].bands.resize(size_t(BasalMaxCount) + 1);
    EXPECT_FALSE(EncodeBasalMeasures(big, bytes));
    EXPECT_FALSE(WriteBasalFile(path.c_str(), big));
    EXPECT_EQ(BasalFileBytes(path), before);
    std::vector<BasalMeasure> many(size_t(BasalMaxCount) + 1);
    EXPECT_FALSE(WriteBasalFile(path.c_str(), many));
    EXPECT_EQ(BasalFileBytes(path), before);
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(WriteBasalFile((folder + "missing/P.bas").c_str(), {}));
    EXPECT_FALSE(WriteBasalFile("", {}));
    std::vector<BasalMeasure> out(1);
    EXPECT_FALSE(ReadBasalFile((folder + "none.bas").c_str(), "P", out));
    EXPECT_TRUE(out.empty());
}
