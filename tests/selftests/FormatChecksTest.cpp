// The format and codec checks of the unit-test panel, run against private
// folders: what they write is read back by the reference tools (from the
// copies the checks keep when asked), and nothing stays behind.
#include "selftests/UnitTest.h"

#include "foundation/File.h"

#include "settings/SettingsData.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FormatChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root = TestFiles::TempFolder("selfchecks", name);
        copies = TestFiles::TempFolder("selfcopies", name);
        oldWorkDir = SettingsData::CopyText(SettingsData::Get().app.workDir).GetText();
        oldFullSave = SettingsData::Get().map.ShpFullSave.GetInt();
        SettingsData::StoreText(SettingsData::Get().app.workDir, root.c_str());
    }
    void TearDown() override
    {
        UnitTest::SetCopyFolder(nullptr);
        SettingsData::StoreText(SettingsData::Get().app.workDir, oldWorkDir.c_str());
        SettingsData::Get().map.ShpFullSave.SetInt(oldFullSave);
        ::chmod(root.c_str(), 0700);
        fs::remove_all(root);
        fs::remove_all(copies);
    }
    std::vector<std::string> Left() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root))
            names.push_back(e.path().filename().string());
        return names;
    }
    std::string CopyWith(const std::string& extension) const
    {
        for (const auto& e : fs::directory_iterator(copies))
            if (e.path().extension() == extension)
                return e.path().string();
        return "";
    }

    std::string root, copies, oldWorkDir;
    int oldFullSave = 1;
};

struct RoundTripCase {
    const char* name;
    std::function<bool(const char*)> run;
};
const RoundTripCase kRoundTrips[] = {
    {"MapTab", UnitTest::MapTabTest},
    {"ShpDbf", UnitTest::ShpDbfTest},
    {"Dxf", UnitTest::DxfTest},
    {"MifMid", [](const char* root) { return UnitTest::MifMidTest(root, nullptr); }},
    {"Txt", UnitTest::TextTest},
    {"Crd", UnitTest::CrdTest},
    {"Bna", UnitTest::BnaTest},
};

TEST_F(FormatChecks, EveryRoundTripPassesTwiceAndLeavesNoFile)
{
    for (const RoundTripCase& c : kRoundTrips) {
        for (int run = 0; run < 2; ++run)
            EXPECT_TRUE(c.run(root.c_str())) << c.name << " run " << run;
        EXPECT_TRUE(Left().empty()) << c.name << " left " << (Left().empty() ? "" : Left()[0]);
    }
}

// ogrinfo sees the second pass's files as the checks left them: 100
// features, and in the SHP and MIF attributes the changed and the added
// record's texts, the deleted one's gone (DXF keeps its values in extended
// data, which ogrinfo does not show).
TEST_F(FormatChecks, ReferenceReaderSeesTheWrittenRecords)
{
    UnitTest::SetCopyFolder(copies.c_str());
    ASSERT_TRUE(UnitTest::ShpDbfTest(root.c_str()));
    ASSERT_TRUE(UnitTest::DxfTest(root.c_str()));
    ASSERT_TRUE(UnitTest::MifMidTest(root.c_str(), nullptr));
    for (const char* extension : {".shp", ".dxf", ".mif"}) {
        const std::string path = CopyWith(extension);
        ASSERT_FALSE(path.empty()) << extension;
        const std::string out = TestFiles::RunCommand("ogrinfo -al '" + path + "' 2>&1");
        EXPECT_NE(out.find("Feature Count: 100"), std::string::npos) << extension << "\n" << out.substr(0, 2000);
        EXPECT_EQ(out.find("ERROR"), std::string::npos) << extension;
        if (std::string(extension) == ".dxf")
            continue;
        EXPECT_NE(out.find("Str101"), std::string::npos) << extension;
        EXPECT_NE(out.find("Str100"), std::string::npos) << extension;
        EXPECT_EQ(out.find("Str73\n"), std::string::npos) << extension;
        EXPECT_EQ(out.find("Str73 "), std::string::npos) << extension;
    }
    EXPECT_TRUE(Left().empty());
}

// Without the whole rewrite a text table's changed record comes back
// behind the others, so the Txt check fails; the shapefile update puts the
// record back in its own place and still passes.
TEST_F(FormatChecks, WithoutFullSaveTheTextCheckFails)
{
    SettingsData::Get().map.ShpFullSave.SetInt(0);
    EXPECT_TRUE(UnitTest::ShpDbfTest(root.c_str()));
    EXPECT_FALSE(UnitTest::TextTest(root.c_str()));
    EXPECT_TRUE(UnitTest::MapTabTest(root.c_str()));
    EXPECT_TRUE(UnitTest::CrdTest(root.c_str()));
    EXPECT_TRUE(Left().empty());
}

TEST_F(FormatChecks, UnwritableRootFailsEveryCheckWithoutCrash)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes through permissions";
    ::chmod(root.c_str(), 0500);
    for (const RoundTripCase& c : kRoundTrips)
        EXPECT_FALSE(c.run(root.c_str())) << c.name;
    EXPECT_FALSE(UnitTest::PngTest(root.c_str()));
    EXPECT_FALSE(UnitTest::PdfTest(root.c_str()));
    ::chmod(root.c_str(), 0700);
    EXPECT_TRUE(Left().empty());
}

TEST_F(FormatChecks, MissingRootFailsEveryCheck)
{
    const std::string missing = root + "missing/";
    for (const RoundTripCase& c : kRoundTrips)
        EXPECT_FALSE(c.run(missing.c_str())) << c.name;
    SettingsData::StoreText(SettingsData::Get().app.workDir, missing.c_str());
    EXPECT_FALSE(UnitTest::PngTest(missing.c_str()));
    EXPECT_FALSE(UnitTest::PdfTest(missing.c_str()));
    const uint32_t pixels[16] = {};
    EXPECT_FALSE(UnitTest::JpegEncoderTest(pixels, 4, 4, missing.c_str()));
    EXPECT_TRUE(Left().empty());
}

TEST_F(FormatChecks, SampleLoadersReadTheShippedSamples)
{
    const std::string samples = std::string(RAVOLIN_SOURCE_DIR) + "/samples/";
    EXPECT_EQ(UnitTest::LoadMapTabSample(samples.c_str()), 3);
    EXPECT_EQ(UnitTest::LoadShpDbfSample(samples.c_str()), 3);
    EXPECT_GE(UnitTest::LoadDxfSample(samples.c_str()), 3);
    EXPECT_EQ(UnitTest::LoadMifMidSample(samples.c_str(), nullptr), 3);
    EXPECT_GE(UnitTest::LoadTextSample(samples.c_str()), 3);
    // A folder without the samples: each load fails and says so itself.
    EXPECT_EQ(UnitTest::LoadMapTabSample(root.c_str()), -1);
    EXPECT_EQ(UnitTest::LoadShpDbfSample(root.c_str()), -1);
    EXPECT_EQ(UnitTest::LoadDxfSample(root.c_str()), -1);
    EXPECT_EQ(UnitTest::LoadMifMidSample(root.c_str(), nullptr), -1);
    EXPECT_EQ(UnitTest::LoadTextSample(root.c_str()), -1);
}

// The carried picture is a valid PNG and our display sums are those of the
// reference decoder, band by band (blue, green, red in memory order).
TEST_F(FormatChecks, PngPictureAgreesWithReferenceDecoder)
{
    int length = 0;
    const uint8_t* bytes = UnitTest::CheckPicture(&length);
    const std::string path = copies + "picture.png";
    TestFiles::WriteAll(path, std::string(reinterpret_cast<const char*>(bytes), size_t(length)));
    const std::string check = TestFiles::RunCommand("pngcheck '" + path + "' 2>&1");
    EXPECT_NE(check.find("OK"), std::string::npos) << check;
    EXPECT_NE(check.find("64x64, 24-bit RGB"), std::string::npos) << check;
    const std::string pil = TestFiles::RunCommand("/usr/bin/python3 -c \"from PIL import Image; "
                                                  "im = Image.open('"
        + path + "'); print(*[sum(b.getdata()) for b in im.split()])\"");
    int64_t red = 0, green = 0, blue = 0;
    std::istringstream(pil) >> red >> green >> blue;
    ASSERT_GT(red + green + blue, 0) << pil;
    int64_t sums[3] = {};
    ASSERT_TRUE(UnitTest::PictureSums(root.c_str(), sums));
    EXPECT_EQ(sums[0], blue);
    EXPECT_EQ(sums[1], green);
    EXPECT_EQ(sums[2], red);
    for (int run = 0; run < 2; ++run)
        EXPECT_TRUE(UnitTest::PngTest(root.c_str()));
    EXPECT_TRUE(Left().empty());
}

TEST_F(FormatChecks, PdfExamplesAreValidAndDeleted)
{
    UnitTest::SetCopyFolder(copies.c_str());
    ASSERT_TRUE(UnitTest::PdfTest(root.c_str()));
    EXPECT_TRUE(Left().empty());
    for (int i = 0; i < 3; ++i) {
        const std::string path = copies + "example-" + std::to_string(i) + ".pdf";
        ASSERT_TRUE(fs::exists(path)) << path;
        const std::string qpdf = TestFiles::RunCommand("qpdf --check '" + path + "' 2>&1");
        EXPECT_NE(qpdf.find("No syntax or stream encoding errors"), std::string::npos) << qpdf;
        const std::string info = TestFiles::RunCommand("pdfinfo '" + path + "' 2>&1");
        EXPECT_NE(info.find("595 x 841 pts"), std::string::npos) << info;
    }
}

TEST_F(FormatChecks, JpegOfTheViewDecodesToItsSize)
{
    UnitTest::SetCopyFolder(copies.c_str());
    const int width = 40, height = 30;
    std::vector<uint32_t> pixels(size_t(width * height));
    for (int i = 0; i < width * height; ++i)
        pixels[size_t(i)] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    ASSERT_TRUE(UnitTest::JpegEncoderTest(pixels.data(), width, height, root.c_str()));
    EXPECT_TRUE(Left().empty());
    const std::string jpeg = CopyWith(".jpg");
    ASSERT_FALSE(jpeg.empty());
    const std::string ppm = TestFiles::RunCommand("djpeg -pnm '" + jpeg + "' | head -c 20");
    EXPECT_EQ(ppm.rfind("P6\n40 30\n255\n", 0), 0u) << ppm;
    // Too small a view fails before any file is made.
    EXPECT_FALSE(UnitTest::JpegEncoderTest(pixels.data(), 3, 3, root.c_str()));
    EXPECT_FALSE(UnitTest::JpegEncoderTest(nullptr, width, height, root.c_str()));
    EXPECT_TRUE(Left().empty());
}

// A kept copy is whole or missing: a failed step of its save leaves neither
// the copy nor its temporary file, and the next copy is byte for byte.
TEST_F(FormatChecks, KeptCopyIsWholeOrMissing)
{
    UnitTest::SetCopyFolder(copies.c_str());
    const std::string source = root + "/kept.bin";
    std::string bytes;
    for (int i = 0; i < 70000; ++i)
        bytes += char(i * 7);
    std::ofstream(source, std::ios::binary) << bytes;
    for (File::FaultStep step : {File::FaultWrite, File::FaultFlush, File::FaultRename}) {
        File::FailNth(step, 1);
        UnitTest::KeepCopy(source.c_str());
        File::ClearFaults();
        EXPECT_TRUE(fs::is_empty(copies)) << int(step);
    }
    UnitTest::KeepCopy(source.c_str());
    std::ifstream in(copies + "/kept.bin", std::ios::binary);
    const std::string copied((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(copied, bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(copies), fs::directory_iterator()), 1);
}

} // namespace
