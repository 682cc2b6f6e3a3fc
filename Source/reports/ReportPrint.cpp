#include "reports/Report.h"
#include "reports/ReportPanels.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/Fail.h"
#include "foundation/LogWriter.h"
#include "foundation/SystemServices.h"
#include "foundation/ToolCommands.h"
#include "foundation/Translation.h"
#include "mapview/MapView.h"
#include "raster/JpegWriter.h"
#include "raster/RgbaImage.h"
#include "settings/SettingsData.h"
#include "ui/widgets/SectionWidgets.h"

#include <cmath>

namespace {

// Millimetres a PDF point, as the page layouts have always measured it.
constexpr double kMmPerPoint = 0.3528;
// The canvas sides a print render may have.
constexpr int kMinCanvas = 16;
constexpr int kMaxCanvas = 16384;

// The print scale as the panel keeps it, whatever was stored.
int PrintScale(const Property& scale)
{
    const int value = scale.GetInt();
    return value < 10 ? 10 : value > 1000000 ? 1000000 : value;
}

bool CanvasSideFits(double side)
{
    return side >= kMinCanvas && side <= kMaxCanvas;
}

// The logo as the layout wants it: ARGB rows, top first. A logo that is set
// and cannot be used is said with its file and the place where it stopped,
// and the sheet is laid out without it: false then.
bool LoadLogo(PrintLayout& layout, const char* path)
{
    layout.logo.Clear();
    layout.logoWidth = layout.logoHeight = 0;
    if (!path || !*path)
        return true;
    MemFile bytes;
    if (!ReadPageImage(path, bytes))
        return false;
    RgbaImage image;
    // A logo with pixels that cannot be decoded is none: never half black.
    if (!image.Load(path) || image.width <= 0 || image.height <= 0 || image.failedRow >= 0) {
        const std::string where = image.failedRow >= 0
            ? "pixel row " + std::to_string(image.failedRow) + " of " + std::to_string(image.height)
                + " cannot be decoded"
            : std::string("the picture cannot be decoded");
        return Fail(FileError::Damaged, path, where);
    }
    if (!layout.logo.SetCount(image.width * image.height))
        return Fail(FileError::NoMemory, path);
    for (int row = 0; row < image.height; ++row) {
        const uint32_t* from = image.pixels.data() + size_t(image.height - 1 - row) * size_t(image.width);
        for (int col = 0; col < image.width; ++col)
            layout.logo[row * image.width + col] = from[col];
    }
    layout.logoWidth = image.width;
    layout.logoHeight = image.height;
    return true;
}

} // namespace

void Report::ApplyPrintSettings(MapView& view, int mode, double pageWidthMm, double pageHeightMm)
{
    PrintLayout layout = view.PageLayout();
    layout.shown = mode;
    layout.pageWidth = pageWidthMm;
    layout.pageHeight = pageHeightMm;
    layout.scale = PrintScale(PrintMapScale);
    layout.title.Set(ReportTitle.GetText());
    layout.description.Set(ReportSubTitle.GetText());
    // A bad logo is said once for its path on the sheet on screen (each
    // change of the panel lays it out again) and once in each print, whose
    // sheet comes just before its page.
    const String logo(LogoPath.GetText() ? LogoPath.GetText() : "");
    const bool known = !refusedLogo.IsEmpty() && CompareText(logo.GetText(), refusedLogo.GetText(), true) == 0;
    const bool quiet = known && (mode != 2 || logoJustSaid);
    logoJustSaid = false;
    if (quiet) {
        layout.logo.Clear();
        layout.logoWidth = layout.logoHeight = 0;
    } else {
        const bool loaded = LoadLogo(layout, logo.GetText());
        refusedLogo.Set(loaded ? "" : logo.GetText());
        logoJustSaid = !loaded && mode != 2;
    }
    layout.showGrid = PrintGrid.GetInt() != 0;
    layout.legend = PrintMapLegend.GetInt();
    // The print render's sheet is opaque around the map, never over it.
    layout.mapOpen = mode == 2;
    view.SetPageLayout(layout);
}

bool Report::PreparePrintCanvas(int canvasWidth, int canvasHeight, double dpi)
{
    MapView& view = *printView;
    view.SetViewSize(canvasWidth, canvasHeight);
    if (view.OwnCanvas().width != canvasWidth || view.OwnCanvas().height != canvasHeight) {
        LogMessage(LogError, "Map resolution too high for this paper size!", "");
        return false;
    }
    // The scale and the layout are measured in these pixels.
    view.SetPixelSizeMm(25.4 / dpi);
    view.SetShowScaleBar(false);
    return true;
}

bool Report::RenderPrintView()
{
    MapView& view = *printView;
    // The render is synchronous: a finished frame counts one more render.
    const int before = view.RenderCount();
    Property& dark = SettingsData::Get().map.DarkStyle;
    const int darkStyle = dark.GetInt();
    if (darkStyle != 0)
        dark.SetInt(0);
    const bool rendered = view.Render(false);
    if (darkStyle != 0)
        dark.SetInt(darkStyle);
    lastPrintRenderMs = view.LastRenderMs();
    if (!rendered || view.RenderCount() == before) {
        LogMessage(LogError, "Unable to render the map!", "");
        return false;
    }
    return true;
}

bool Report::EncodePrintCanvas(MemFile& jpeg)
{
    const Canvas& canvas = printView->OwnCanvas();
    if (!canvas.pixels || canvas.width <= 3 || canvas.height <= 3)
        return false;
    return JpegWriter::EncodeBottomUp(&jpeg, canvas.pixels, canvas.width, canvas.height, canvas.stride, 80)
        && jpeg.GetSize() > 0;
}

void Report::WriteMapTexts(int x, int y, int w, int h)
{
    const Canvas& canvas = printView->OwnCanvas();
    if (canvas.width <= 0 || canvas.height <= 0 || w <= 0 || h <= 0)
        return;
    const double sx = w / (canvas.width * 256.0);
    const double sy = h / (canvas.height * 256.0);
    Array<TextLabel> texts;
    printView->PlacedTexts(texts);
    for (const TextLabel& t : texts)
        document.DrawHiddenText(t.text.GetText(), x + t.x * sx, y + h - t.y * sy, t.h * sy, t.w * sx);
}

bool Report::SetupPrintLayoutPdf(bool render)
{
    CallTrace trace("Report::SetupPrintLayoutPdf");
    if (!mapView || !printView)
        return false;
    int w = 0, h = 0;
    GetPdfPageSize(w, h);
    ApplyPrintSettings(*mapView, 1, w * kMmPerPoint, h * kMmPerPoint);
    mapView->Render(false);
    GetCore().ScheduleViewRedraw();
    if (!render)
        return true;
    const int dpi = PrintMapDpi.GetInt();
    const int pageW = int(w * kMmPerPoint + 0.5);
    const int pageH = int(h * kMmPerPoint + 0.5);
    const double cw = std::floor(dpi * pageW / 25.4 + 0.5);
    const double ch = std::floor(dpi * pageH / 25.4 + 0.5);
    // A map the canvas cannot hold is refused whole: no page without its map.
    if (dpi <= 0 || !CanvasSideFits(cw) || !CanvasSideFits(ch)) {
        LogMessage(LogError, "Map resolution too high for this paper size!", "");
        return false;
    }
    if (!PreparePrintCanvas(int(cw), int(ch), dpi))
        return false;
    ApplyPrintSettings(*printView, 2, pageW, pageH);
    printView->SetView(
        mapView->Transform().mapCentreX, mapView->Transform().mapCentreY, PrintScale(PrintMapScale), false);
    if (!RenderPrintView())
        return false;
    MemFile jpeg;
    if (!EncodePrintCanvas(jpeg)) {
        LogMessage(LogError, "Unable to render the map!", "");
        return false;
    }
    const double scale = pageW / double(printView->OwnCanvas().width) / kMmPerPoint;
    const int pixelsW = printView->OwnCanvas().width, pixelsH = printView->OwnCanvas().height;
    if (!document.DrawJpeg(jpeg, 0, 0, pixelsW, pixelsH, scale))
        return false;
    WriteMapTexts(0, 0, int(pixelsW * scale + 0.5), int(pixelsH * scale + 0.5));
    return true;
}

bool Report::PrintMapToPdf(String& path)
{
    CallTrace trace("Report::PrintMapToPdf");
    path.Clear();
    String folder;
    if (!GetCoreHost().GetProjectFolder(folder) || folder.IsEmpty()) {
        LogMessage(LogWarning, "There is no loaded project, please load one!", "");
        return false;
    }
    int w = 0, h = 0;
    GetPdfPageSize(w, h);
    if (!document.Create(w, h)) {
        LogMessage(LogError, "Unable to save PDF file!", "");
        return false;
    }
    if (!SetupPrintLayoutPdf(true)) {
        document.Free();
        return false;
    }
    return SavePdf(path);
}

bool Report::PrintMap(const double box[4], int x, int y, int width, int height)
{
    CallTrace trace("Report::PrintMap");
    if (!printView)
        return false;
    const int dpi = PrintMapDpi.GetInt();
    const double cw = std::floor(width * kMmPerPoint * dpi / 25.4 + 0.5);
    const double ch = std::floor(height * kMmPerPoint * dpi / 25.4 + 0.5);
    if (dpi <= 0 || !CanvasSideFits(cw) || !CanvasSideFits(ch)) {
        LogMessage(LogError, "Map resolution too high for this paper size!", "");
        return false;
    }
    if (!PreparePrintCanvas(int(cw), int(ch), dpi))
        return false;
    printView->ZoomToWindow(box, false);
    if (!RenderPrintView())
        return false;
    MemFile jpeg;
    if (!EncodePrintCanvas(jpeg))
        return false;
    const double s = (1 / kMmPerPoint) / (dpi / 25.4);
    const int w = int(width / s + 0.5), h = int(height / s + 0.5);
    if (!document.DrawJpeg(jpeg, x, y, w, h, s))
        return false;
    WriteMapTexts(x, y, int(w * s + 0.5), int(h * s + 0.5));
    return true;
}

void Report::EndPreview(bool render)
{
    if (mapView)
        mapView->ResetPrintLayout(render);
    GetCore().ScheduleViewRedraw();
}

bool Report::OpenPrintPanel(Panel* host, bool toPdf)
{
    CallTrace trace("Report::OpenPrintPanel");
    if (!host || !map || !mapView || !printView)
        return false;
    auto& settings = SettingsData::Get().map;
    ReportTitle.SetText(SettingsData::CopyText(settings.ReportTitle).GetText());
    if (ReportTitle.GetText() == nullptr || !*ReportTitle.GetText())
        ReportTitle.SetText(Translation::Lookup("Report"));
    ReportSubTitle.SetText(SettingsData::CopyText(settings.ReportSubTitle).GetText());
    if (ReportSubTitle.GetText() == nullptr || !*ReportSubTitle.GetText()) {
        String text(Translation::Lookup("Date"));
        text.Append(": <date> <time>");
        ReportSubTitle.SetText(text.GetText());
    }
    if (!toPdf && !ChoosePrinterQueue())
        return false;
    if (toPdf)
        SetupPrintLayoutPdf(false);
    else
        SetupPrintLayoutPrinter(false);
    GetCore().ShowToolPanel(ToolPanelShow, true);
    const char* title = toPdf ? "Print to Pdf" : "Print";
    auto* panel = new PrintViewPanel(this);
    panel->name.Set("PrintMapSettingsPanel");
    panel->sizeSpec = 100;
    auto* close = new ReportCloseButton(this);
    panel->AddButton(close, 18, title, 1, "Print settings", 0, nullptr, 0, 1);
    Panel* props = panel->AddPanel(new Panel, 0, "PrintReportPropPanel", 100, true, false, false);
    if (toPdf)
        props->AddInput(new Input, 0, 1, &ReportFielName, false, false);
    else
        props->AddInput(new PrintMapInput(this, false), 0, 1, &PrinterQueue, false, false);
    props->AddInput(new PrintMapInput(this, toPdf), 0, 1, &ReportTitle, true, false);
    props->AddInput(new PrintMapInput(this, toPdf), 0, 1, &ReportSubTitle, true, false);
    auto* logo = new ReportLogoInput;
    logo->filter.Set(".png.jpg.tif");
    props->AddInput(logo, 0, 1, &LogoPath, true, false);
    // The printer's page is chosen here as well: the queue tells no size.
    for (Property* p : {&PrintMapScale, &PrintMapLegend, &PrintMapDpi, &PrintGrid, &PdfPaperSize, &Landscape})
        props->AddInput(new PrintMapInput(this, toPdf), 0, 1, p, true, false);
    auto* print = new PrintMapViewButton(this, toPdf);
    panel->AddButton(print, toPdf ? 127 : 129, title, 1, "", 0, nullptr, 0, 1);
    if (!host->Open(panel, 0, 0, 0, 0, 0)) {
        delete panel;
        EndPreview(true);
        return false;
    }
    host->Layout();
    return true;
}

bool Report::RegisterPrintCommands(Panel* host)
{
    commandHost = host;
    if (ownsPrintCommands)
        return true;
    ownsPrintCommands = RegisterToolCommands(CommandPdf, CommandPrint, [this](int code, int, const char*) {
        return OpenPrintPanel(commandHost, code == CommandPdf) ? 1 : 0;
    });
    return ownsPrintCommands;
}

// The panel and its controls.

PrintViewPanel::PrintViewPanel(Report* owner)
    : report(owner)
{
}

PrintViewPanel::~PrintViewPanel()
{
    if (report)
        report->EndPreview(true);
}

bool ReportCloseButton::Click(int, int)
{
    if (report)
        report->EndPreview(false);
    Panel* panel = dynamic_cast<Panel*>(parent);
    if (auto* print = dynamic_cast<PrintViewPanel*>(panel))
        print->report = nullptr; // the preview has ended already
    if (!panel || !panel->Destroy(false, true))
        return false;
    GetCore().ShowToolPanel(ToolPanelHide, true);
    return true;
}

bool PrintMapInput::Change()
{
    if (!report || !property)
        return true;
    auto& settings = SettingsData::Get().map;
    if (property == &report->PrintMapScale) {
        const int scale = report->PrintMapScale.GetInt();
        if (scale < 10)
            report->PrintMapScale.SetInt(10);
        else if (scale > 1000000)
            report->PrintMapScale.SetInt(1000000);
    } else if (property == &report->ReportTitle) {
        settings.ReportTitle.SetText(report->ReportTitle.GetText());
    } else if (property == &report->ReportSubTitle) {
        settings.ReportSubTitle.SetText(report->ReportSubTitle.GetText());
    }
    if (property == &report->PrinterQueue) {
        String name;
        report->PrinterQueue.GetEnumNameByValue(report->PrinterQueue.GetInt(), name);
        report->printer.queue.Set(name.GetText());
    }
    if (toPdf)
        report->SetupPrintLayoutPdf(false);
    else
        report->SetupPrintLayoutPrinter(false);
    return true;
}

bool ReportLogoInput::Change()
{
    if (property)
        SettingsData::Get().map.LogoPath.SetText(property->GetText());
    return true;
}

bool PrintMapViewButton::Click(int, int)
{
    CallTrace trace("Report::PrintMapViewButton::Click");
    if (!report)
        return false;
    if (!toPdf)
        return report->PrintMapToPrinter();
    String path;
    if (!report->PrintMapToPdf(path))
        return false;
    ViewDocument(path.GetText());
    return true;
}
