#include "reports/PDF.h"

#include "foundation/AppGlobals.h"
#include "reports/PdfTools.h"
#include "settings/SettingsData.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class PdfWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = TestFiles::TempFolder("pdfwriter", ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        File::ClearFaults();
        SetAppFolder(GetDefaultAppFolder());
        fs::remove_all(dir);
    }
    std::string Written(const PDF& pdf, const std::string& name = "out.pdf")
    {
        std::string path = dir + name;
        EXPECT_TRUE(pdf.writeToFile(path.c_str()));
        return TestFiles::ReadAll(path);
    }
    // Every xref entry points at the line "<n> 0 obj", and startxref at "xref".
    static void ExpectConsistentXref(const std::string& file)
    {
        size_t start = file.rfind("startxref\n");
        ASSERT_NE(start, std::string::npos);
        size_t xref = std::stoul(file.substr(start + 10));
        ASSERT_EQ(file.compare(xref, 5, "xref\n"), 0);
        std::istringstream in(file.substr(xref + 5));
        int first, count;
        in >> first >> count;
        std::string entry;
        std::getline(in, entry);
        std::getline(in, entry);
        EXPECT_EQ(entry, "0000000000 65535 f ");
        for (int n = 1; n < count; ++n) {
            std::getline(in, entry);
            ASSERT_EQ(entry.size(), 19u) << n;
            size_t offset = std::stoul(entry.substr(0, 10));
            std::string head = std::to_string(n) + " 0 obj\n";
            EXPECT_EQ(file.compare(offset, head.size(), head), 0) << n;
        }
    }
    std::string dir;
};

TEST_F(PdfWriterTest, ObjectNumbersFollowImagesAndPages)
{
    {
        PDF empty(595, 841);
        std::string file = Written(empty);
        EXPECT_NE(file.find(" /Count 0\n /Kids [ ]\n"), std::string::npos);
        EXPECT_NE(file.find("xref\n0 18\n"), std::string::npos);
        EXPECT_NE(file.find(" /Size 18\n /Root 16 0 R\n"), std::string::npos);
        ExpectConsistentXref(file);
    }
    {
        PDF pdf(595, 841);
        pdf.newPage(); // an empty closed page is a page
        pdf.setFont(5, 12);
        pdf.drawText(String("second"), 10, 10);
        std::string file = Written(pdf);
        EXPECT_NE(file.find(" /Count 2\n /Kids [ 18 0 R 19 0 R ]\n"), std::string::npos);
        EXPECT_NE(file.find("15 0 obj\n<<\n /Font <<\n /F1 1 0 R\n"), std::string::npos);
        EXPECT_NE(file.find("18 0 obj\n<<\n /Type /Page\n /Parent 17 0 R\n /Contents 20 0 R\n /Resources 15 0 R\n"),
            std::string::npos);
        EXPECT_NE(file.find("/Length 5\n>>\nstream\nBT\nET\nendstream\nendobj\n\n"), std::string::npos);
        ExpectConsistentXref(file);
        std::string report;
        EXPECT_TRUE(PdfTools::Check(dir + "out.pdf", &report)) << report;
    }
    {
        PDF pdf(300, 200);
        Array<Array<uint32_t>> rows;
        Array<uint32_t> row;
        row.Add(0xFFFF0000u);
        rows.Add(row);
        PdfImageRef a, b;
        ASSERT_TRUE(pdf.addImage(rows, a));
        ASSERT_TRUE(pdf.addImage(rows, b));
        EXPECT_EQ(a.objectNumber, 15);
        EXPECT_STREQ(b.name.GetText(), "/Img16");
        pdf.drawImage(b, 0, 0, 10, 10);
        std::string file = Written(pdf);
        EXPECT_NE(file.find(" /XObject <<\n /Img15 15 0 R\n /Img16 16 0 R\n >>\n"), std::string::npos);
        EXPECT_NE(file.find(" /Kids [ 20 0 R ]"), std::string::npos);
        EXPECT_NE(file.find(" /MediaBox [ 0 0 300 200 ]"), std::string::npos);
        ExpectConsistentXref(file);
        std::string report;
        EXPECT_TRUE(PdfTools::Check(dir + "out.pdf", &report)) << report;
        std::string shown = TestFiles::RunCommand("mutool show " + PdfTools::Quote(dir + "out.pdf") + " 16 2>&1");
        EXPECT_NE(shown.find("/Subtype /Image"), std::string::npos) << shown;
    }
}

TEST_F(PdfWriterTest, OperatorTexts)
{
    PDF pdf(595, 841);
    Array<Array<uint32_t>> rows;
    Array<uint32_t> row;
    for (int i = 0; i < 3; ++i)
        row.Add(0xFFFFFF00u);
    rows.Add(row);
    rows.Add(row);
    PdfImageRef image;
    ASSERT_TRUE(pdf.addImage(rows, image));
    pdf.drawImage(image, 120, 220, 50, 50);
    EXPECT_STREQ(pdf.page.GetText(), "q 150 0 0 100 120 220 cm /Img15 Do Q\n");

    const struct {
        const char* text;
        const char* written;
    } texts[] = {{"(a) b", "(\\(a\\) b) Tj\n"}, {"back\\slash", "(back\\\\slash) Tj\n"}, {"ñ ő", "(? \xF5) Tj\n"}};
    for (const auto& t : texts) {
        pdf.page.Clear();
        pdf.drawText(String(t.text), 5, 6);
        EXPECT_EQ(std::string(pdf.page.GetText()), std::string("1 0 0 1 5 6 Tm\n") + t.written) << t.text;
    }
    pdf.page.Clear();
    pdf.drawText(String(), 5, 6);
    EXPECT_TRUE(pdf.page.IsEmpty());

    EXPECT_STREQ(pdfColorOp(255, 0, 51, "rg").GetText(), "1 0 0.2 rg\n");
    EXPECT_STREQ(pdfRectOp(1, 2, 3, 4, "f").GetText(), "1 2 3 4 re f\n");
    Array<PdfPoint> points;
    pdfEllipsePoints(100, 100, 0, 50, points);
    EXPECT_EQ(points.GetCount(), 1);
    pdf.page.Clear();
    pdf.drawEllipse(100, 100, 0, 50);
    EXPECT_TRUE(pdf.page.IsEmpty());
    pdfEllipsePoints(100, 100, 5, 3, points);
    EXPECT_EQ(points.GetCount(), 21);
    EXPECT_EQ(points[0].x, points[20].x);
    EXPECT_EQ(points[0].y, points[20].y);
    String path;
    Array<PdfPoint> two;
    two.Add(PdfPoint{0, 0});
    two.Add(PdfPoint{5, 5});
    pdfPathOp(two, "S", path);
    EXPECT_TRUE(path.IsEmpty());
    two.Add(PdfPoint{5, 0});
    pdfPathOp(two, "f", path);
    EXPECT_STREQ(path.GetText(), "0 0 m\n5 5 l\n5 0 l\n0 0 l\nf\n");
}

TEST_F(PdfWriterTest, WidthTablesAgreeWithReportlab)
{
    EXPECT_EQ(pdfTextWidth(5, 10, String("A")), 7);
    EXPECT_EQ(pdfTextWidth(1, 10, String("W")), 6);
    EXPECT_EQ(pdfTextWidth(0, 10, String("A")), 0);
    EXPECT_EQ(pdfTextWidth(15, 10, String("A")), 0);
    EXPECT_EQ(pdfTextWidth(5, 10, String("")), 0);
    const char* fonts[] = {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique", "Helvetica",
        "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", nullptr, "Times-Roman", "Times-Bold",
        "Times-Italic", "Times-BoldItalic", nullptr};
    const std::string texts[] = {"Hello World", "The quick brown fox jumps over 13 lazy dogs.", "iiiWWWmmm,;:!?"};
    // One run of reportlab: for each text, the width in each font.
    std::string script = "import sys\nfrom reportlab.pdfbase.pdfmetrics import stringWidth\n"
                         "texts, fonts = sys.argv[1].split('|'), sys.argv[2:]\n"
                         "for t in texts:\n"
                         "    for font in fonts:\n"
                         "        print(int(stringWidth(t, font, 11) + 0.5))\n";
    std::string joined;
    for (const std::string& text : texts)
        joined += (joined.empty() ? "" : "|") + text;
    std::string command = "/usr/bin/python3 -c " + PdfTools::Quote(script) + " " + PdfTools::Quote(joined);
    for (const char* f : fonts)
        if (f)
            command += std::string(" ") + f;
    std::istringstream in(TestFiles::RunCommand(command));
    for (const std::string& text : texts) {
        for (int f = 1; f <= 14; ++f) {
            if (!fonts[f - 1])
                continue;
            int expected = -1;
            in >> expected;
            EXPECT_EQ(pdfTextWidth(f, 11, String(text.c_str())), expected) << fonts[f - 1] << ": " << text;
        }
    }
}

TEST_F(PdfWriterTest, WrappedLinesAreJustifiedToTheColumn)
{
    PDF pdf(595, 841);
    Array<String> lines;
    pdf.wrapText(String("no font means one line however long it is."), lines);
    ASSERT_EQ(lines.GetCount(), 1);
    EXPECT_STREQ(lines[0].GetText(), "no font means one line however long it is.");

    pdf.setFont(5, 12);
    lines.Clear();
    pdf.wrapText(String("Incomprehensibilities first. Then short words follow here and there"), lines);
    ASSERT_GE(lines.GetCount(), 3);
    EXPECT_STREQ(lines[0].GetText(), "");
    EXPECT_STREQ(lines[1].GetText(), "Incomprehensibilities");
    const int space = pdfTextWidth(5, 12, String(" "));
    for (int i = 2; i < lines.GetCount(); ++i) {
        int w = pdfTextWidth(5, 12, lines[i]);
        // Blanks go in while the width and one more blank fit, widths
        // rounded as the writer rounds them.
        EXPECT_LE(w, 100 + 1) << lines[i].GetText();
        if (std::string(lines[i].GetText()).find(' ') != std::string::npos) {
            EXPECT_GT(w + space, 100) << lines[i].GetText();
        }
    }
    lines.Clear();
    pdf.setFont(1, 6);
    pdf.wrapText(String("Hi. Go"), lines);
    ASSERT_EQ(lines.GetCount(), 1);
    EXPECT_EQ(std::string(lines[0].GetText()).find("Hi.  "), 0u) << lines[0].GetText();
    lines.Clear();
    pdf.wrapText(String(""), lines);
    EXPECT_EQ(lines.GetCount(), 1);
}

TEST_F(PdfWriterTest, ExamplesPassTheChecksAndReadBack)
{
    SetAppFolder(RAVOLIN_SOURCE_DIR "/Source/reports/");
    SettingsData::StoreText(SettingsData::Get().app.workDir, dir.c_str());
    ASSERT_TRUE(PDF::WriteExamples());
    const char* pages[] = {"4", "1", nullptr};
    for (int i = 0; i < 3; ++i) {
        std::string path = dir + "example-" + std::to_string(i) + ".pdf";
        std::string report;
        EXPECT_TRUE(PdfTools::Check(path, &report)) << i << report;
        if (pages[i]) {
            EXPECT_EQ(PdfTools::InfoField(path, "Pages"), pages[i]) << i;
        }
        EXPECT_NE(PdfTools::InfoField(path, "Page size").find("595 x 841"), std::string::npos);
        ExpectConsistentXref(TestFiles::ReadAll(path));
    }
    std::string one = PdfTools::Text(dir + "example-0.pdf", false);
    for (const char* shown : {"Helvetica-BoldOblique", "Times-Italic", "Courier-Bold", "library: every word"})
        EXPECT_NE(one.find(shown), std::string::npos) << shown;
    std::string three = PdfTools::Text(dir + "example-2.pdf", false);
    EXPECT_NE(three.find("void demoThree(PDF& pdf)"), std::string::npos) << three;
    EXPECT_EQ(three.find("begin: demoThree"), std::string::npos);
    EXPECT_GE(std::stoi(PdfTools::InfoField(dir + "example-2.pdf", "Pages")), 2);

    // The 3 x 2 image of page 4 really is the pixels it was made of: its
    // top-left pixel yellow, its bottom-middle red.
    std::string ppm = dir + "page4";
    TestFiles::RunCommand("pdftoppm -r 72 -f 4 -l 4 " + PdfTools::Quote(dir + "example-0.pdf") + " " + ppm);
    std::string pixels = TestFiles::ReadAll(ppm + "-4.ppm");
    ASSERT_GT(pixels.size(), 100u);
    std::istringstream header(pixels);
    std::string magic;
    int w, h, max;
    header >> magic >> w >> h >> max;
    size_t base = size_t(header.tellg()) + 1;
    auto at = [&](int x, int y) {
        size_t o = base + (size_t(y) * w + x) * 3;
        return std::make_tuple(uint8_t(pixels[o]), uint8_t(pixels[o + 1]), uint8_t(pixels[o + 2]));
    };
    auto [r, g, b] = at(135, h - 300);
    EXPECT_GT(r, 200);
    EXPECT_GT(g, 200);
    EXPECT_LT(b, 60);
    std::tie(r, g, b) = at(135, h - 230);
    EXPECT_LT(r, 60);
    EXPECT_LT(g, 60);
    EXPECT_GT(b, 200);
}

TEST_F(PdfWriterTest, FailedWritesKeepTheOldFile)
{
    PDF pdf(595, 841);
    pdf.setFont(5, 12);
    pdf.drawText(String("new"), 10, 10);
    std::string path = dir + "kept.pdf";
    TestFiles::WriteAll(path, "old");
    for (File::FaultStep step : {File::FaultWrite, File::FaultFlush, File::FaultRename}) {
        File::FailNth(step, 1);
        EXPECT_FALSE(pdf.writeToFile(path.c_str())) << step;
        File::ClearFaults();
        EXPECT_EQ(TestFiles::ReadAll(path), "old") << step;
        EXPECT_FALSE(fs::exists(path + ".tmp")) << step;
    }
    SettingsData::StoreText(SettingsData::Get().app.workDir, (dir + "missing/").c_str());
    EXPECT_FALSE(PDF::WriteExamples());
    EXPECT_FALSE(fs::exists(dir + "missing"));
}

} // namespace
