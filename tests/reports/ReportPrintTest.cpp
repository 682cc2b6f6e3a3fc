#include "reports/ReportFixture.h"
#include "reports/ReportPanels.h"

#include "layers/LayerVector.h"
#include "mapview/MapView.h"
#include "foundation/ToolCommands.h"
#include "settings/SettingsData.h"
#include "support/NewestLog.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
    report.printView->Transform().GetViewExtent(extent);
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
        report.printView->Transform().GetViewExtent(extent);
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
