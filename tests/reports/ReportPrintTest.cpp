#include "reports/ReportFixture.h"
#include "reports/ReportPanels.h"

#include "layers/LayerVector.h"
#include "mapview/MapView.h"
#include "foundation/ToolCommands.h"
#include "settings/SettingsData.h"
#include "support/NewestLog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A report over a map with one square parcel, a main view on it and the
// report's own print view.
class ReportPrintTest : public ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        map.projection.grid.projectionType = ProjNone;
        auto* areas = new LayerVector;
        areas->geomType = 3;
        areas->AddClass(0xFF2020C0u, 0, 0, nullptr, 0);
        Record record;
        ASSERT_TRUE(areas->table.Populate(record));
        record.geometry.Init(GeometryArea);
        for (Point p : {Point {100, 100, 0}, Point {300, 100, 0}, Point {300, 300, 0}, Point {100, 300, 0}})
            record.geometry.AddPoint(p);
        ASSERT_TRUE(areas->table.AddRecord(record, WriteLoad));
        map.Append(areas);
        main = std::make_unique<MapView>(&map, nullptr);
        main->SetViewSize(400, 300);
        main->SetView(200, 200, 2000, false);
        report.mapView = main.get();
        ASSERT_TRUE(report.CreatePrintView());
        report.ReportTitle.SetText("Parcel map");
    }
    void TearDown() override
    {
        SettingsData::Get().map.DarkStyle.SetInt(0);
        ReportFixture::TearDown();
    }

    // "WxH" of each image pdfimages lists, with its drawn size in points.
    static std::string ImageList(const std::string& pdf)
    {
        return TestFiles::RunCommand("pdfimages -list " + PdfTools::Quote(pdf) + " 2>&1");
    }

    // Mean absolute difference per channel between the print canvas and
    // the JPEG the PDF holds, decoded by djpeg; -1 when it cannot be read.
    double CanvasDifference(const std::string& pdf)
    {
        const std::string root = dir + "img";
        TestFiles::RunCommand("pdfimages -j " + PdfTools::Quote(pdf) + " " + PdfTools::Quote(root));
        const std::string ppm = dir + "map.ppm";
        TestFiles::RunCommand("djpeg -pnm -outfile " + PdfTools::Quote(ppm) + " " + PdfTools::Quote(root + "-000.jpg"));
        std::string bytes = TestFiles::ReadAll(ppm);
        std::istringstream in(bytes);
        std::string magic;
        int w = 0, h = 0, maxval = 0;
        in >> magic >> w >> h >> maxval;
        in.get();
        const Canvas& c = report.printView->OwnCanvas();
        if (magic != "P6" || w != c.width || h != c.height)
            return -1;
        const size_t start = size_t(in.tellg());
        double sum = 0;
        for (int y = 0; y < h; ++y) {
            const uint32_t* row = c.RowPixels(y);
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data() + start)
                    + (size_t(y) * w + x) * 3;
                const uint32_t v = row[x];
                sum += std::abs(int(p[0]) - int((v >> 16) & 255)) + std::abs(int(p[1]) - int((v >> 8) & 255))
                    + std::abs(int(p[2]) - int(v & 255));
            }
        }
        return sum / (3.0 * w * h);
    }

    std::unique_ptr<MapView> main;
};

TEST_F(ReportPrintTest, A4MapAt200DpiFillsThePageAndMatchesTheCanvas)
{
    String path;
    ASSERT_TRUE(report.PrintMapToPdf(path));
    const std::string pdf = path.GetText();
    EXPECT_EQ(fs::path(pdf).parent_path().string() + "/", dir);
    EXPECT_EQ(PdfTools::InfoField(pdf, "Page size").substr(0, 10), "595 x 841 ");
    const std::string list = ImageList(pdf);
    EXPECT_NE(list.find("1654  2339"), std::string::npos) << list;
    EXPECT_NE(TestFiles::RunCommand("qpdf --check " + PdfTools::Quote(pdf) + " 2>&1").find("No syntax or stream"),
        std::string::npos);
    // The print render is the page: 210 x 297 mm at 1:10,000 with the layout.
    EXPECT_EQ(report.printView->PageLayout().shown, 2);
    EXPECT_EQ(report.printView->PageLayout().pageWidth, 210);
    EXPECT_EQ(report.printView->PageLayout().pageHeight, 297);
    EXPECT_FALSE(report.printView->ShowsScaleBar());
    // The sheet is the canvas: 210 mm at 1:10,000 is 2,100 m across.
    double extent[4];
    report.printView->Transform().VisibleExtent(extent);
    EXPECT_NEAR(extent[2] - extent[0], 2100, 3);
    EXPECT_NEAR(extent[3] - extent[1], 2970, 3);
    const double diff = CanvasDifference(pdf);
    EXPECT_GE(diff, 0);
    EXPECT_LT(diff, 4.0);
    // The parcel is on the canvas: not every pixel is paper.
    const Canvas& c = report.printView->OwnCanvas();
    double east = 200, north = 200, x = 0, y = 0;
    report.printView->Transform().MapToScreen(east, north, x, y);
    EXPECT_NE(c.RowPixels(int(y))[int(x)], 0xFFFFFFFFu);
}

TEST_F(ReportPrintTest, OversizedCanvasSavesNothing)
{
    report.PdfPaperSize.SetInt(5);
    report.PrintMapDpi.SetInt(400);
    String path;
    EXPECT_FALSE(report.PrintMapToPdf(path));
    EXPECT_EQ(NewestLog().first, "Map resolution too high for this paper size!");
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_FALSE(report.document.IsOpen());

    // A zero resolution is refused the same way.
    report.PdfPaperSize.SetInt(1);
    report.PrintMapDpi.SetInt(0);
    EXPECT_FALSE(report.PrintMapToPdf(path));
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(ReportPrintTest, StoredScalesOutOfRangePrintAtTheNearestLimit)
{
    const struct {
        int stored;
        double metresAcross; // 210 mm at the scale used
    } cases[] = {{0, 2.1}, {-5, 2.1}, {2000000000, 210000}};
    for (const auto& c : cases) {
        report.PrintMapScale.SetInt(c.stored);
        String path;
        ASSERT_TRUE(report.PrintMapToPdf(path)) << c.stored;
        double extent[4];
        report.printView->Transform().VisibleExtent(extent);
        EXPECT_NEAR(extent[2] - extent[0], c.metresAcross, c.metresAcross * 0.01) << c.stored;
    }
}

TEST_F(ReportPrintTest, WithoutProjectNothingIsPrinted)
{
    core.hasProject = false;
    String path;
    EXPECT_FALSE(report.PrintMapToPdf(path));
    EXPECT_EQ(NewestLog().first, "There is no loaded project, please load one!");
    EXPECT_TRUE(path.IsEmpty());
}

TEST_F(ReportPrintTest, DarkStyleIsOffForTheRenderAndBackAfter)
{
    SettingsData::Get().map.DarkStyle.SetInt(1);
    String path;
    ASSERT_TRUE(report.PrintMapToPdf(path));
    EXPECT_FALSE(report.printView->OwnCanvas().nightMode);
    EXPECT_EQ(SettingsData::Get().map.DarkStyle.GetInt(), 1);
}

TEST_F(ReportPrintTest, PanelShowsThePreviewAndInputsKeepTheScaleInRange)
{
    SettingsData::Get().map.ReportTitle.SetText("Parcel map");
    Panel host;
    ASSERT_TRUE(report.OpenPrintPanel(&host, true));
    EXPECT_EQ(main->PageLayout().shown, 1);
    EXPECT_STREQ(main->PageLayout().title.GetText(), "Parcel map");
    EXPECT_NEAR(main->PageLayout().pageWidth, 595 * 0.3528, 1e-9);
    auto* panel = dynamic_cast<PrintViewPanel*>(host.FindByName("PrintMapSettingsPanel"));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(host.FindByName("PrintReportPropPanel"), nullptr);

    PrintMapInput input(&report, true);
    input.property = &report.PrintMapScale;
    const struct {
        int typed, kept;
    } scales[] = {{5, 10}, {0, 10}, {2000000, 1000000}, {25000, 25000}};
    for (const auto& s : scales) {
        report.PrintMapScale.SetInt(s.typed);
        input.Change();
        EXPECT_EQ(report.PrintMapScale.GetInt(), s.kept) << s.typed;
        EXPECT_EQ(main->PageLayout().scale, s.kept) << s.typed;
    }
    // The title is remembered for the next panel.
    report.ReportTitle.SetText("Field sheet");
    input.property = &report.ReportTitle;
    input.Change();
    EXPECT_EQ(SettingsData::CopyText(SettingsData::Get().map.ReportTitle), "Field sheet");
    SettingsData::Get().map.ReportTitle.SetText("");

    // Destroying the panel ends the preview.
    ASSERT_TRUE(panel->Destroy(false, false));
    EXPECT_EQ(main->PageLayout().shown, 0);
}

TEST_F(ReportPrintTest, NewPanelTakesTitlesFromTheSettingsOrDefaults)
{
    SettingsData::Get().map.ReportTitle.SetText("");
    SettingsData::Get().map.ReportSubTitle.SetText("");
    Panel host;
    ASSERT_TRUE(report.OpenPrintPanel(&host, true));
    EXPECT_STREQ(report.ReportTitle.GetText(), "Report");
    EXPECT_STREQ(report.ReportSubTitle.GetText(), "Date: <date> <time>");
    host.DeleteChildren();
    EXPECT_EQ(main->PageLayout().shown, 0);
    EXPECT_FALSE(report.OpenPrintPanel(nullptr, true));
}

TEST_F(ReportPrintTest, ToolCommandOpensThePanelUntilTheReportGoes)
{
    Panel host;
    {
        Report other;
        other.map = &map;
        other.mapView = main.get();
        ASSERT_TRUE(other.CreatePrintView());
        ASSERT_TRUE(other.RegisterPrintCommands(&host));
        EXPECT_EQ(RunToolCommand(104, 0, nullptr), 1);
        EXPECT_NE(host.FindByName("PrintMapSettingsPanel"), nullptr);
        host.DeleteChildren();
    }
    EXPECT_FALSE(HasToolCommand(104));
}

TEST_F(ReportPrintTest, MapOfAnExtentFillsItsRectangle)
{
    ASSERT_TRUE(report.NewPdfDocument());
    const double box[4] = {100, 100, 300, 300};
    ASSERT_TRUE(report.PrintMap(box, 36, 400, 523, 280));
    // 523 x 280 points at 200 dpi.
    EXPECT_EQ(report.printView->OwnCanvas().width, 1453);
    EXPECT_EQ(report.printView->OwnCanvas().height, 778);
    const std::string pdf = Save();
    ASSERT_FALSE(pdf.empty());
    EXPECT_NE(ImageList(pdf).find("1453   778"), std::string::npos) << ImageList(pdf);
    // Non-finite or empty boxes draw nothing and do not crash.
    ASSERT_TRUE(report.NewPdfDocument());
    const double bad[4] = {NAN, 0, 1, 1};
    report.PrintMap(bad, 36, 400, 523, 280);
    EXPECT_FALSE(report.PrintMap(box, 36, 400, 0, 280));
    report.document.Free();
}

} // namespace

namespace {

std::string GreyJpegBytes(int w, int h)
{
    MemFile jpeg;
    WriteGreyJpeg(jpeg, w, h);
    const Array<unsigned char>& b = jpeg.GetBytes();
    return std::string(reinterpret_cast<const char*>(&b[0]), size_t(b.GetCount()));
}

// A PNG as PIL writes it, read back as bytes; empty without PIL.
std::string PilPng(const std::string& path)
{
    TestFiles::RunCommand("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (6, 4), (200, 30, 10))"
                          ".save('" + path + "')\"");
    return std::filesystem::exists(path) ? TestFiles::ReadAll(path) : std::string();
}

} // namespace

// A logo file that is set and cannot be used is said with its path and the
// byte where it stopped being a picture; a whole one reads.
TEST_F(ReportPrintTest, DamagedLogoFilesSayTheFileAndTheByte)
{
    const std::string jpeg = GreyJpegBytes(40, 30);
    const std::string png = PilPng(dir + "pil.png");
    ASSERT_GT(png.size(), 40u) << "PIL wrote no PNG";
    const size_t idat = png.find("IDAT") - 4;
    std::string badJpeg = jpeg;
    badJpeg[2] = '\x00';
    std::string badPng = png;
    badPng[idat + 9] ^= 0x55; // a data byte of IDAT: its check sum fails
    const std::string cutPng = png.substr(0, png.size() - 12); // no IEND
    const struct {
        const char* file;
        std::string bytes; // empty: no file
        bool missing;
        std::string said; // empty: read
    } cases[] = {
        {"whole.jpg", jpeg, false, ""},
        {"whole.png", png, false, ""},
        {"missing.jpg", "", true, "File cannot be opened!|*"},
        {"empty.jpg", "", false, "File is damaged!|*, empty"},
        {"cut.jpg", jpeg.substr(0, jpeg.size() - 2), false,
            "File is damaged!|*, no JPEG image at byte " + std::to_string(jpeg.size() - 2) + " of "
                + std::to_string(jpeg.size() - 2)},
        {"bad.jpg", badJpeg, false, "File is damaged!|*, no JPEG image at byte 2 of " + std::to_string(jpeg.size())},
        {"cut.png", cutPng, false,
            "File is damaged!|*, no PNG image at byte " + std::to_string(cutPng.size()) + " of "
                + std::to_string(cutPng.size())},
        {"bad.png", badPng, false,
            "File is damaged!|*, no PNG image at byte " + std::to_string(idat) + " of " + std::to_string(png.size())},
        {"jpeg-named.png", jpeg, false,
            "File is damaged!|*, no PNG image at byte 0 of " + std::to_string(jpeg.size())},
        {"bad.tif", "GIF89a......", false, "File is damaged!|*, no TIFF image at byte 0 of 12"},
        {"logo.bmp", "BM......", false, "Unsupported file format!|*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir + c.file;
        if (!c.missing)
            TestFiles::WriteAll(path, c.bytes);
        const int start = LogCount();
        MemFile bytes;
        EXPECT_EQ(ReadPageImage(path.c_str(), bytes), c.said.empty());
        std::string said = MessagesSince(start);
        if (c.said.empty()) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(bytes.GetBytes().GetCount(), int(c.bytes.size()));
            continue;
        }
        // "*" stands for the detail's text up to the path.
        const size_t star = c.said.find('*');
        EXPECT_EQ(said.substr(0, star), c.said.substr(0, star)) << said;
        EXPECT_NE(said.find(path + c.said.substr(star + 1)), std::string::npos) << said;
    }
}

// The sheet on screen says a bad logo once for its path, the print each
// time; the page is printed without it, the map whole.
TEST_F(ReportPrintTest, ABadLogoIsSaidAndThePageIsPrintedWithoutIt)
{
    const std::string jpeg = GreyJpegBytes(40, 30);
    const std::string logo = dir + "logo.jpg";
    TestFiles::WriteAll(logo, jpeg.substr(0, jpeg.size() / 2));
    report.LogoPath.SetText(logo.c_str());
    const std::string cut = logo + ", no JPEG image at byte ";
    int start = LogCount();
    ASSERT_TRUE(report.SetupPrintLayoutPdf(false));
    ASSERT_TRUE(report.SetupPrintLayoutPdf(false));
    std::string said = MessagesSince(start);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(cut), std::string::npos) << said;
    EXPECT_EQ(main->PageLayout().logoWidth, 0);
    EXPECT_EQ(main->PageLayout().logo.GetCount(), 0);

    // Each print says it once, a print of a newly bad logo once too.
    start = LogCount();
    String path;
    ASSERT_TRUE(report.PrintMapToPdf(path));
    said = MessagesSince(start);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(cut), std::string::npos) << said;
    const std::string other = dir + "other.jpg";
    TestFiles::WriteAll(other, jpeg.substr(0, jpeg.size() / 2));
    report.LogoPath.SetText(other.c_str());
    start = LogCount();
    ASSERT_TRUE(report.PrintMapToPdf(path));
    said = MessagesSince(start);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(ImageList(path.GetText()).find("1654  2339"), std::string::npos) << ImageList(path.GetText());
    EXPECT_EQ(report.printView->PageLayout().logoWidth, 0);

    EXPECT_NE(said.find(other + ", no JPEG image at byte "), std::string::npos) << said;

    // Mended under the same path: the next print takes it, and says nothing.
    report.LogoPath.SetText(logo.c_str());
    TestFiles::WriteAll(logo, jpeg);
    start = LogCount();
    ASSERT_TRUE(report.PrintMapToPdf(path));
    EXPECT_EQ(MessagesSince(start).find("File is damaged!"), std::string::npos) << MessagesSince(start);
    EXPECT_EQ(report.printView->PageLayout().logoWidth, 40);
    EXPECT_EQ(report.printView->PageLayout().logoHeight, 30);
}
