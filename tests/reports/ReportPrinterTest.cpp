#include "reports/ReportFixture.h"
#include "reports/ReportPanels.h"

#include "foundation/ToolCommands.h"
#include "layers/LayerVector.h"
#include "mapview/MapView.h"
#include "support/NewestLog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Records each tile as it arrives.
struct TileRecorder final : PrintPageSink {
    struct Tile {
        int w, h, x0, y0, x1, y1;
        uint32_t first, last; // the tile's first pixel and the last of its first row
    };
    bool BeginPage(const PrinterSetup&) override { return ++begun, true; }
    bool DrawTile(const uint8_t* pixels, int w, int h, int x0, int y0, int x1, int y1) override
    {
        const auto* p = reinterpret_cast<const uint32_t*>(pixels);
        tiles.push_back({w, h, x0, y0, x1, y1, p[0], p[w - 1]});
        return true;
    }
    bool EndPage() override { return ++ended, true; }
    std::vector<Tile> tiles;
    int begun = 0, ended = 0;
};

// The CUPS clients replaced on PATH: "lpstat -e" prints the queues of a
// file, "lp" keeps its arguments and a copy of the job, or fails when told.
class ReportPrinterTest : public ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        map.projection.grid.projectionType = ProjNone;
        main = std::make_unique<MapView>(&map, nullptr);
        main->SetViewSize(300, 200);
        main->SetView(0, 0, 1000, false);
        report.mapView = main.get();
        ASSERT_TRUE(report.CreatePrintView());
        bin = dir + "bin/";
        fs::create_directories(bin);
        Script("lpstat", "[ -f '" + dir + "queues' ] || { echo 'lpstat: No destinations added.'; exit 1; }\n"
                         "cat '" + dir + "queues'\n");
        Script("lp", "[ -f '" + dir + "lp-fails' ] && { echo 'lp: The printer or class does not exist.'; exit 1; }\n"
                     "echo \"$@\" >> '" + dir + "lp-args'\ncp \"$4\" '" + dir + "job.pdf'\n");
        oldPath = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
        report.PrintMapScale.SetInt(1000);
    }
    void TearDown() override
    {
        setenv("PATH", oldPath.c_str(), 1);
        ReportFixture::TearDown();
    }
    void Script(const std::string& name, const std::string& body)
    {
        TestFiles::WriteAll(bin + name, "#!/bin/sh\n" + body);
        fs::permissions(bin + name, fs::perms::owner_all);
    }

    std::unique_ptr<MapView> main;
    std::string bin, oldPath;
};

TEST_F(ReportPrinterTest, CanvasGoesOutInTilesScaledToThePage)
{
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(300, 257));
    for (int y = 0; y < 257; ++y)
        for (int x = 0; x < 300; ++x)
            canvas.RowPixels(y)[x] = 0xFF000000u | uint32_t(y << 9) | uint32_t(x);
    PrinterSetup printer;
    ASSERT_TRUE(printer.SetPage(25.4 * 600 / 100, 25.4 * 514 / 100, 100));
    EXPECT_EQ(printer.physWidth, 600);
    EXPECT_EQ(printer.physHeight, 514);
    TileRecorder sink;
    ASSERT_TRUE(PrintBitmap(printer, canvas, sink));
    EXPECT_EQ(sink.begun, 1);
    EXPECT_EQ(sink.ended, 1);
    ASSERT_EQ(sink.tiles.size(), 4u);
    const struct {
        int w, h, x0, y0, x1, y1, firstX, firstY;
    } expected[] = {{256, 256, 0, 0, 512, 512, 0, 0}, {44, 256, 512, 0, 600, 512, 256, 0},
        {256, 1, 0, 512, 512, 514, 0, 256}, {44, 1, 512, 512, 600, 514, 256, 256}};
    for (size_t i = 0; i < 4; ++i) {
        const auto& t = sink.tiles[i];
        const auto& e = expected[i];
        EXPECT_EQ(t.w, e.w) << i;
        EXPECT_EQ(t.h, e.h) << i;
        EXPECT_EQ(t.x0, e.x0) << i;
        EXPECT_EQ(t.y0, e.y0) << i;
        EXPECT_EQ(t.x1, e.x1) << i;
        EXPECT_EQ(t.y1, e.y1) << i;
        EXPECT_EQ(t.first, canvas.RowPixels(e.firstY)[e.firstX]) << i;
        EXPECT_EQ(t.last, canvas.RowPixels(e.firstY)[e.firstX + e.w - 1]) << i;
    }
    // Nothing to print, or no page: nothing reaches the sink.
    Canvas empty;
    TileRecorder none;
    EXPECT_FALSE(PrintBitmap(printer, empty, none));
    EXPECT_FALSE(PrintBitmap(PrinterSetup(), canvas, none));
    EXPECT_EQ(none.begun, 0);
}

TEST_F(ReportPrinterTest, PageSizesOutOfReachAreRefused)
{
    PrinterSetup p;
    for (double mm : {0.0, -10.0, 0.1, std::nan(""), 1e12}) {
        EXPECT_FALSE(p.SetPage(mm, 297, 200)) << mm;
        EXPECT_EQ(p.physWidth, 0);
    }
    EXPECT_FALSE(p.SetPage(210, 297, 0));
}

TEST_F(ReportPrinterTest, ChosenQueueGetsTheMapAsOnePdfPageTwice)
{
    TestFiles::WriteAll(dir + "queues", "office\nplotter\n");
    Panel host;
    ASSERT_TRUE(report.OpenPrintPanel(&host, false));
    ASSERT_NE(host.FindByName("PrintMapSettingsPanel"), nullptr);
    EXPECT_EQ(main->PageLayout().shown, 1);
    EXPECT_STREQ(report.printer.queue.GetText(), "office");
    EXPECT_EQ(report.PrinterQueue.GetEnumCount(), 2);
    // The second queue is chosen in the panel.
    PrintMapInput input(&report, false);
    input.property = &report.PrinterQueue;
    report.PrinterQueue.SetInt(1);
    input.Change();
    EXPECT_STREQ(report.printer.queue.GetText(), "plotter");

    report.PrintMapDpi.SetInt(100);
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(report.PrintMapToPrinter()) << round;
        // A4 at 100 dpi: 826 x 1168 device pixels, 4 x 5 tiles.
        const std::string job = dir + "job.pdf";
        EXPECT_EQ(PdfTools::InfoField(job, "Page size").substr(0, 17), "594.72 x 840.96 p");
        const std::string list = TestFiles::RunCommand("pdfimages -list " + PdfTools::Quote(job));
        int images = 0;
        for (size_t at = list.find("jpeg"); at != std::string::npos; at = list.find("jpeg", at + 1))
            ++images;
        EXPECT_EQ(images, 20) << list;
        EXPECT_NE(TestFiles::RunCommand("qpdf --check " + PdfTools::Quote(job) + " 2>&1").find("No syntax"),
            std::string::npos);
    }
    // Each job went to the chosen queue, the file as its own argument; the
    // temporary file is gone.
    const std::string args = TestFiles::ReadAll(dir + "lp-args");
    EXPECT_EQ(args.substr(0, 14), "-d plotter -- ");
    EXPECT_EQ(std::count(args.begin(), args.end(), '\n'), 2);
    const std::string file = args.substr(14, args.find('\n') - 14);
    EXPECT_FALSE(fs::exists(file)) << file;
    host.DeleteChildren();
    EXPECT_EQ(main->PageLayout().shown, 0);
}

TEST_F(ReportPrinterTest, FailuresSayWhyAndPrintNothing)
{
    // No queue at all: the panel does not open.
    Panel host;
    EXPECT_FALSE(report.OpenPrintPanel(&host, false));
    EXPECT_EQ(NewestLog().first, "Print StartDoc Error");
    EXPECT_EQ(host.firstChild, nullptr);
    // Nothing chosen yet.
    EXPECT_FALSE(report.PrintMapToPrinter());
    EXPECT_EQ(NewestLog().first, "Print StartDoc Error");

    // A queue that vanished: lp's own words are the detail.
    TestFiles::WriteAll(dir + "queues", "office\n");
    ASSERT_TRUE(report.OpenPrintPanel(&host, false));
    TestFiles::WriteAll(dir + "lp-fails", "");
    EXPECT_FALSE(report.PrintMapToPrinter());
    EXPECT_EQ(NewestLog().first, "Print StartDoc Error");
    EXPECT_EQ(NewestLog().second, "lp: The printer or class does not exist.");
    EXPECT_FALSE(fs::exists(dir + "job.pdf"));

    // A page the canvas cannot hold goes nowhere.
    fs::remove(dir + "lp-fails");
    report.PdfPaperSize.SetInt(5);
    report.PrintMapDpi.SetInt(400);
    EXPECT_FALSE(report.PrintMapToPrinter());
    EXPECT_EQ(NewestLog().first, "Map resolution too high for this paper size!");
    EXPECT_FALSE(fs::exists(dir + "job.pdf"));

    // Without the clients on PATH the panel says so.
    setenv("PATH", dir.c_str(), 1);
    EXPECT_FALSE(report.OpenPrintPanel(&host, false));
    EXPECT_EQ(NewestLog().first, "Print StartDoc Error");
    EXPECT_EQ(NewestLog().second, "cannot start lpstat");
    host.DeleteChildren();
}

} // namespace
