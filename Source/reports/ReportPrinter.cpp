#include "reports/Report.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "mapview/MapView.h"
#include "platform/PrintQueue.h"
#include "raster/JpegWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kTile = 256;
constexpr double kPrinterMmPerPoint = 0.3528;
constexpr int kPrinterMaxSide = 16384;

void StartDocError(const char* detail)
{
    LogMessage(LogError, "Print StartDoc Error", detail ? detail : "");
}

// The page as a one-page PDF of the physical size, each tile a JPEG in its
// exact place, handed to the queue when the page ends.
class QueuePageSink final : public PrintPageSink {
public:
    bool BeginPage(const PrinterSetup& setup) override
    {
        printer = &setup;
        pointsPerPixel = 72.0 / setup.dpi;
        pageHeight = setup.physHeight * pointsPerPixel;
        if (!document.Create(setup.physWidth * pointsPerPixel, pageHeight)) {
            LogMessage(LogError, "Print StartPage Error", "");
            return false;
        }
        JpegWriter::InitColorTables();
        return true;
    }
    bool DrawTile(const uint8_t* pixels, int w, int h, int x0, int y0, int x1, int y1) override
    {
        MemFile jpeg;
        JpegWriter writer;
        writer.sink = &jpeg;
        writer.width = uint16_t(w);
        writer.height = uint16_t(h);
        writer.stride = kTile * 4;
        writer.pixels = pixels;
        writer.quality = 90;
        writer.topDown = true;
        if (!writer.Encode())
            return false;
        const double k = pointsPerPixel;
        return document.DrawJpegRect(jpeg, x0 * k, pageHeight - y1 * k, (x1 - x0) * k, (y1 - y0) * k);
    }
    bool EndPage() override
    {
        const std::string path = Platform::MakePrintFile();
        if (path.empty()) {
            document.Free();
            StartDocError("No temporary file for the print job");
            return false;
        }
        bool done = false;
        std::string error;
        if (!document.writeToFile(path.c_str()))
            error = "The print job could not be written";
        else
            done = Platform::SubmitPrintJob(printer->queue.GetText() ? printer->queue.GetText() : "", path, error);
        DeletePath(path.c_str());
        if (!done)
            StartDocError(error.c_str());
        return done;
    }

private:
    PdfDocument document;
    const PrinterSetup* printer = nullptr;
    double pointsPerPixel = 1.0;
    double pageHeight = 0.0;
};

} // namespace

bool PrinterSetup::SetPage(double widthMm, double heightMm, int resolution)
{
    paperWidthMm = widthMm;
    paperHeightMm = heightMm;
    dpi = resolution;
    physOffsetX = physOffsetY = 0;
    const double w = resolution * widthMm / 25.4;
    const double h = resolution * heightMm / 25.4;
    if (!(widthMm > 0) || !(heightMm > 0) || resolution <= 0 || !(w >= 1) || !(h >= 1) || w > 1e6 || h > 1e6) {
        paperWidthMm = paperHeightMm = 0;
        physWidth = physHeight = 0;
        return false;
    }
    physWidth = int(w + 0.5);
    physHeight = int(h + 0.5);
    return true;
}

bool PrintBitmap(const PrinterSetup& printer, const Canvas& canvas, PrintPageSink& sink)
{
    CallTrace trace("PrintBitmap");
    if (canvas.width <= 0 || canvas.height <= 0 || !canvas.pixels)
        return false;
    if (printer.physWidth <= 0 || printer.physHeight <= 0) {
        StartDocError("No printer page");
        return false;
    }
    if (!sink.BeginPage(printer))
        return false;
    // One reusable tile: the page is never held whole.
    std::vector<uint8_t> tile(size_t(kTile) * kTile * 4);
    const int64_t pw = printer.physWidth, ph = printer.physHeight;
    for (int r0 = 0; r0 < canvas.height; r0 += kTile) {
        const int th = std::min(kTile, canvas.height - r0);
        for (int c0 = 0; c0 < canvas.width; c0 += kTile) {
            const int tw = std::min(kTile, canvas.width - c0);
            for (int r = 0; r < th; ++r)
                std::memcpy(&tile[size_t(r) * kTile * 4], canvas.RowPixels(r0 + r) + c0, size_t(tw) * 4);
            const int x0 = int(c0 * pw / canvas.width), x1 = int((c0 + tw) * pw / canvas.width);
            const int y0 = int(r0 * ph / canvas.height), y1 = int((r0 + th) * ph / canvas.height);
            if (!sink.DrawTile(tile.data(), tw, th, x0, y0, x1, y1)) {
                sink.EndPage();
                return false;
            }
        }
    }
    return sink.EndPage();
}

bool Report::ChoosePrinterQueue()
{
    std::vector<std::string> queues;
    std::string error;
    if (!Platform::ListPrintQueues(queues, error)) {
        StartDocError(error.c_str());
        return false;
    }
    if (queues.empty()) {
        StartDocError("No printer is set up");
        return false;
    }
    // The last choice stays while its queue is there.
    String kept(printer.queue.GetText() ? printer.queue.GetText() : "");
    PrinterQueue.items.Clear();
    int chosen = 0;
    for (size_t i = 0; i < queues.size(); ++i) {
        PrinterQueue.AddEnumItem(int(i), queues[i].c_str(), queues[i].c_str(), 0, nullptr);
        if (kept == queues[i].c_str() && !kept.IsEmpty())
            chosen = int(i);
    }
    PrinterQueue.SetInt(chosen);
    printer.queue.Set(queues[size_t(chosen)].c_str());
    return true;
}

bool Report::SetupPrintLayoutPrinter(bool render)
{
    CallTrace trace("Report::SetupPrintLayoutPrinter");
    if (!mapView || !printView)
        return false;
    int w = 0, h = 0;
    GetPdfPageSize(w, h);
    const int dpi = PrintMapDpi.GetInt();
    const bool sized = printer.SetPage(w * kPrinterMmPerPoint, h * kPrinterMmPerPoint, dpi);
    ApplyPrintSettings(*mapView, 1, w * kPrinterMmPerPoint, h * kPrinterMmPerPoint);
    mapView->Render(false);
    GetCore().ScheduleViewRedraw();
    if (!render)
        return true;
    if (!sized || printer.physWidth < 16 || printer.physHeight < 16 || printer.physWidth > kPrinterMaxSide
        || printer.physHeight > kPrinterMaxSide) {
        LogMessage(LogError, "Map resolution too high for this paper size!", "");
        return false;
    }
    if (!PreparePrintCanvas(printer.physWidth, printer.physHeight, dpi))
        return false;
    ApplyPrintSettings(*printView, 2, printer.paperWidthMm, printer.paperHeightMm);
    // The layout took the scale kept within the panel's range.
    printView->SetView(mapView->Transform().mapCentreX, mapView->Transform().mapCentreY,
        printView->PageLayout().scale, false);
    return RenderPrintView();
}

bool Report::PrintMapToPrinter()
{
    CallTrace trace("Report::PrintMapToPrinter");
    if (printer.queue.IsEmpty()) {
        StartDocError("No printer is chosen");
        return false;
    }
    if (!SetupPrintLayoutPrinter(true))
        return false;
    QueuePageSink sink;
    return PrintBitmap(printer, printView->OwnCanvas(), sink);
}
