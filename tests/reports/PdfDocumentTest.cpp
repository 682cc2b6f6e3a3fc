#include "reports/PdfDocument.h"

#include "foundation/AppGlobals.h"
#include "foundation/File.h"
#include "reports/GreyJpeg.h"
#include "reports/PdfTools.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

class PdfDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppFolder(GetDefaultAppFolder());
        dir = TestFiles::TempFolder("pdfdoc", ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        File::ClearFaults();
        SetAppFolder(GetDefaultAppFolder());
        fs::remove_all(dir);
    }
    std::string dir;
    PdfDocument doc;
};

struct WidthCase {
    const char* text;
    int size;
};

// NotoSans' advance widths as fontTools reads them, summed for each text at
// its size in the document's integer arithmetic; one line a case.
std::vector<int> FontToolsWidths(const std::vector<WidthCase>& cases)
{
    std::string script = "import sys\n"
                         "from fontTools.ttLib import TTFont\n"
                         "f = TTFont(sys.argv[1])\n"
                         "cmap = f.getBestCmap(); hmtx = f['hmtx']; em = f['head'].unitsPerEm\n"
                         "for t, size in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                         "    s = sum(hmtx[cmap.get(ord(c), '.notdef')][0] * 1000 // em for c in t)\n"
                         "    print(s * int(size) // 1000)\n";
    std::string command = "/usr/bin/python3 -c " + PdfTools::Quote(script) + " "
        + PdfTools::Quote(GetDefaultAppFolder().GetText() + std::string("NotoSans.ttf"));
    for (const WidthCase& c : cases)
        command += " " + PdfTools::Quote(c.text) + " " + std::to_string(c.size);
    std::istringstream in(TestFiles::RunCommand(command));
    std::vector<int> out;
    for (int w; in >> w;)
        out.push_back(w);
    return out;
}

TEST_F(PdfDocumentTest, TextWidthAgreesWithTheFontsAdvances)
{
    ASSERT_TRUE(doc.Create(595, 841));
    EXPECT_EQ(doc.TextWidth(""), 0);
    EXPECT_EQ(doc.TextWidth(nullptr), 0);
    const std::vector<WidthCase> cases = {{"Ab", 11}, {"Árvíztűrő tükörfúrógép", 11}, {"1 234 567.89", 12},
        {"Kerület: 400 m", 20}, {"ŐőŰű Łł Ωω Жж", 9}};
    std::vector<int> expected = FontToolsWidths(cases);
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        doc.SetFont(cases[i].size, false);
        EXPECT_EQ(doc.TextWidth(cases[i].text), expected[i]) << cases[i].text;
    }
}

TEST_F(PdfDocumentTest, PageSizeFollowsTheDocument)
{
    EXPECT_EQ(doc.PageWidth(), 0);
    ASSERT_TRUE(doc.Create(595, 841));
    EXPECT_EQ(doc.PageWidth(), 595);
    EXPECT_EQ(doc.PageHeight(), 841);
    EXPECT_EQ(doc.pageCount, 1);
    EXPECT_EQ(doc.fontSize, 11);
    // A second Create drops the first document unsaved.
    ASSERT_TRUE(doc.Create(841, 595));
    EXPECT_EQ(doc.PageWidth(), 841);
    EXPECT_EQ(doc.pageCount, 1);
    doc.Free();
    EXPECT_EQ(doc.PageWidth(), 0);
    EXPECT_EQ(doc.PageHeight(), 0);
    EXPECT_EQ(doc.pageCount, 0);
}

TEST_F(PdfDocumentTest, WrittenDocumentReadsBackWithItsFontAndAccents)
{
    ASSERT_TRUE(doc.Create(595, 841));
    doc.DrawText("Árvíztűrő tükörfúrógép", 36, 800);
    doc.FillRect(36, 700, 100, 20);
    ASSERT_TRUE(doc.AddPage());
    doc.DrawText("Második oldal ŐŰ", 36, 800);
    std::string path = dir + "doc.pdf";
    ASSERT_TRUE(doc.writeToFile(path.c_str()));
    EXPECT_FALSE(doc.IsOpen());
    std::string report;
    EXPECT_TRUE(PdfTools::Check(path, &report)) << report;
    EXPECT_EQ(PdfTools::InfoField(path, "Pages"), "2");
    EXPECT_NE(PdfTools::InfoField(path, "Page size").find("595 x 841"), std::string::npos);
    std::string fonts = PdfTools::Fonts(path);
    EXPECT_NE(fonts.find("NotoSans"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("yes yes"), std::string::npos) << fonts; // embedded, subset
    std::string text = PdfTools::Text(path);
    EXPECT_NE(text.find("Árvíztűrő tükörfúrógép"), std::string::npos) << text;
    EXPECT_NE(text.find("Második oldal ŐŰ"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

// Each hidden text is found in the box asked for and leaves the page white;
// the text drawn after it is seen again in the page's own font and size.
TEST_F(PdfDocumentTest, HiddenTextIsFoundInItsBoxAndNotSeen)
{
    struct HiddenCase {
        const char* text;
        double x, top, size, width;
    };
    const HiddenCase cases[] = { { "Kőhegy", 100, 700, 10, 40 }, { "Szűrő-ű", 300.5, 650.25, 14, 90 },
        { "Narrow", 60, 500, 8, 12 }, { "12.50", 420, 400, 9, 30 } };
    ASSERT_TRUE(doc.Create(595, 841));
    doc.SetFont(12, true);
    for (const HiddenCase& c : cases)
        doc.DrawHiddenText(c.text, c.x, c.top, c.size, c.width);
    doc.DrawText("Seen", 36, 100);
    EXPECT_EQ(doc.fontSize, 12);
    const int seenWidth = doc.TextWidth("Seen");
    std::string path = dir + "hidden.pdf";
    ASSERT_TRUE(doc.writeToFile(path.c_str()));
    std::string report;
    EXPECT_TRUE(PdfTools::Check(path, &report)) << report;
    std::string warned = TestFiles::RunCommand("pdftotext " + PdfTools::Quote(path) + " /dev/null 2>&1");
    EXPECT_EQ(warned, "");
    // The boxes as poppler gives them: x from the left, y from the top.
    std::string script = "import sys, re, html\n"
                         "for m in re.finditer(r'<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" "
                         "xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">(.*?)</word>', sys.stdin.read()):\n"
                         "    print(html.unescape(m.group(5)), *m.groups()[:4])\n";
    std::istringstream boxes(TestFiles::RunCommand(
        "pdftotext -bbox " + PdfTools::Quote(path) + " - | /usr/bin/python3 -c " + PdfTools::Quote(script)));
    std::map<std::string, std::vector<double>> found;
    std::string word;
    for (double x1, y1, x2, y2; boxes >> word >> x1 >> y1 >> x2 >> y2;)
        found[word] = { x1, y1, x2, y2 };
    for (const HiddenCase& c : cases) {
        ASSERT_EQ(found.count(c.text), 1u) << c.text;
        const std::vector<double>& b = found[c.text];
        EXPECT_NEAR(b[0], c.x, 0.05) << c.text;
        EXPECT_NEAR(b[2], c.x + c.width, 0.05) << c.text;
        EXPECT_NEAR(b[1], 841 - c.top, 0.05) << c.text;
        EXPECT_GT(b[3] - b[1], c.size) << c.text;
    }
    ASSERT_EQ(found.count("Seen"), 1u);
    EXPECT_NEAR(found["Seen"][2] - found["Seen"][0], seenWidth, 1);
    // The darkest pixel above the seen line, and in it, at 72 dpi.
    std::string dark
        = TestFiles::RunCommand("pdftoppm -r 72 -gray " + PdfTools::Quote(path) + " | /usr/bin/python3 -c "
            + PdfTools::Quote("import sys\n"
                              "d = sys.stdin.buffer.read()\n"
                              "w, h = 595, 841\n"
                              "px = d[len(d) - w * h:]\n"
                              "print(min(px[:700 * w]), min(px[700 * w:]))\n"));
    EXPECT_EQ(dark.substr(0, 4), "255 ") << dark;
    EXPECT_LT(std::stoi(dark.substr(4)), 128) << dark;
}

TEST_F(PdfDocumentTest, FailedWritesLeaveNoFileAndAnEmptyDocument)
{
    std::string missing = dir + "no/such/folder/doc.pdf";
    ASSERT_TRUE(doc.Create(595, 841));
    EXPECT_FALSE(doc.writeToFile(missing.c_str()));
    EXPECT_FALSE(doc.IsOpen());
    // Nothing to write the second time.
    std::string path = dir + "doc.pdf";
    EXPECT_FALSE(doc.writeToFile(path.c_str()));
    EXPECT_FALSE(fs::exists(path));

    // A disk that fails in each step keeps the old file whole and leaves no
    // temporary file behind.
    TestFiles::WriteAll(path, "old report");
    for (File::FaultStep step : {File::FaultWrite, File::FaultFlush, File::FaultRename}) {
        ASSERT_TRUE(doc.Create(595, 841));
        doc.DrawText("new", 36, 800);
        File::FailNth(step, 1);
        EXPECT_FALSE(doc.writeToFile(path.c_str())) << step;
        File::ClearFaults();
        EXPECT_EQ(TestFiles::ReadAll(path), "old report") << step;
        EXPECT_FALSE(fs::exists(path + ".tmp")) << step;
        EXPECT_FALSE(doc.IsOpen());
    }
}

TEST_F(PdfDocumentTest, HostileTextsStillGiveAValidDocument)
{
    ASSERT_TRUE(doc.Create(595, 841));
    std::string big(100 * 1024, 'W');
    const std::string texts[] = {big, std::string("broken \xC3\x28 \xE2\x82 end"), "\xF0\x9F\x98\x80 emoji",
        "Chinese 中文 and Thai ภาษาไทย", std::string("\xFF\xFE\xFD")};
    int y = 800;
    for (const std::string& t : texts) {
        doc.DrawText(t.c_str(), 36, y);
        EXPECT_GE(doc.TextWidth(t.c_str()), 0);
        y -= 20;
    }
    EXPECT_TRUE(doc.IsUsable());
    std::string path = dir + "hostile.pdf";
    ASSERT_TRUE(doc.writeToFile(path.c_str()));
    std::string report;
    EXPECT_TRUE(PdfTools::Check(path, &report)) << report;
    EXPECT_NE(PdfTools::Text(path).find("broken .( .. end"), std::string::npos) << PdfTools::Text(path);
}

TEST_F(PdfDocumentTest, JpegSidesAreRoundedOneByOne)
{
    MemFile jpeg;
    WriteGreyJpeg(jpeg, 100, 50);
    ASSERT_TRUE(doc.Create(595, 841));
    EXPECT_TRUE(doc.DrawJpeg(jpeg, 40, 60, 100, 50, 0.5));
    EXPECT_TRUE(doc.DrawJpeg(jpeg, 200, 300, 100, 50, 0.333));
    std::string path = dir + "images.pdf";
    ASSERT_TRUE(doc.writeToFile(path.c_str()));
    std::string report;
    EXPECT_TRUE(PdfTools::Check(path, &report)) << report;
    std::string content = PdfTools::Uncompressed(path);
    EXPECT_NE(content.find("50 0 0 25 40 60 cm"), std::string::npos);
    EXPECT_NE(content.find("33 0 0 17 200 300 cm"), std::string::npos);
}

TEST_F(PdfDocumentTest, BrokenImagesAreRefusedAndTheDocumentStaysUsable)
{
    MemFile good;
    WriteGreyJpeg(good, 16, 16);
    const Array<unsigned char>& bytes = good.GetBytes();
    std::string whole(reinterpret_cast<const char*>(&bytes[0]), size_t(bytes.GetCount()));
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0", 29);
    const std::string cases[] = {"", whole.substr(0, whole.size() / 2), whole.substr(0, 20) + "\xFF\xD9", png,
        std::string("\xFF\xD8\xFF\xD9", 4)};
    ASSERT_TRUE(doc.Create(595, 841));
    for (const std::string& c : cases) {
        MemFile bad;
        if (!c.empty())
            bad.WriteExact(c.data(), int(c.size()));
        EXPECT_FALSE(doc.DrawJpeg(bad, 36, 36, 16, 16, 1.0)) << c.size();
        EXPECT_EQ(NewestLog().first, "The image is not a valid JPEG file!");
    }
    EXPECT_TRUE(doc.IsUsable());
    std::string path = dir + "after.pdf";
    EXPECT_TRUE(doc.writeToFile(path.c_str()));
}

TEST_F(PdfDocumentTest, MissingFontIsReportedAndNothingIsWritten)
{
    SetAppFolder(dir.c_str());
    int before = LogCount();
    ASSERT_TRUE(doc.Create(595, 841));
    EXPECT_EQ(doc.font, nullptr);
    EXPECT_EQ(doc.TextWidth("text"), 0);
    doc.DrawText("text", 36, 800);
    EXPECT_GT(LogCount(), before);
    EXPECT_EQ(NewestLog().first, "HPDF error");
    std::string path = dir + "nofont.pdf";
    EXPECT_FALSE(doc.writeToFile(path.c_str()));
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
