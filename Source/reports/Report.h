#pragma once

#include "foundation/Array.h"
#include "foundation/Property.h"
#include "foundation/String.h"
#include "reports/PdfDocument.h"

#include <cstdint>
#include <memory>

class Canvas;
class Field;
class Geometry;
class Map;
class MapView;
class Panel;
class Record;
class Table;

// An image printed at the top or bottom of every report page; a height of 0
// means none.
struct ReportImage {
    String path;
    int width = 0;
    int height = 0;
    int dpi = 160;
    void Set(const char* imagePath, int imageHeight, int imageWidth);
};

// The printer chosen in the print panel: a print queue and the page it
// prints, in millimetres and in device pixels at its resolution.
struct PrinterSetup {
    String queue;
    double paperWidthMm = 0.0;
    double paperHeightMm = 0.0;
    int dpi = 0;
    int physWidth = 0;
    int physHeight = 0;
    int physOffsetX = 0;
    int physOffsetY = 0;
    // The page of widthMm x heightMm at dpi; false (sizes cleared) when a
    // size comes out below one pixel.
    bool SetPage(double widthMm, double heightMm, int resolution);
};

// Takes one printed page tile by tile: each tile is w x h pixels (blue,
// green, red and a pad byte; rows top first, 1024 bytes apart) for the
// device rectangle x0, y0 to x1, y1 (pixels from the page's top left).
class PrintPageSink {
public:
    virtual ~PrintPageSink() = default;
    virtual bool BeginPage(const PrinterSetup& printer) = 0;
    virtual bool DrawTile(const uint8_t* pixels, int w, int h, int x0, int y0, int x1, int y1) = 0;
    virtual bool EndPage() = 0;
};

// Prints canvas on one page of the printer, scaled to its physical size, in
// tiles of 256 x 256 pixels; false when the canvas is empty or the sink
// fails (it says why).
bool PrintBitmap(const PrinterSetup& printer, const Canvas& canvas, PrintPageSink& sink);

// The report module: the report settings, the one PDF document reused for
// every report, the page and table layouts, the coordinate listing and the
// map view in which report maps are rendered. The shell makes one and keeps
// it for the whole run.
// The map window of a record report: the geometry's box with room around
// it for the vertex numbers and edge lengths drawn outside its outline (a
// sixth of its larger side on every side; 10 map units around a point).
void RecordMapExtent(double minX, double minY, double maxX, double maxY, double out[4]);

// Reads the bytes of a picture for a page (a logo), saying through Fail at
// the first failed check the file and the byte where it stopped being one:
// JPEG and PNG files are checked whole, TIFF files by their header. False
// when said, or quietly for an empty path.
bool ReadPageImage(const char* path, MemFile& bytes);

class Report {
public:
    Report();
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // After the project map and the main map view are set: the report's own
    // view over the map, without parent; false when it cannot be made.
    bool CreatePrintView();

    // Writes the open document under a name made unique in the project
    // folder (the report name made safe, ".pdf"); path receives the full
    // path. The document is freed whatever the result.
    bool SavePdf(String& path);

    // Page and table layout; y is the baseline of the next line, in points
    // from the bottom, and decreases down the page.
    void GetPdfPageSize(int& width, int& height);
    bool NewPdfDocument();
    bool NewPdfPage(int& y, int needed);
    bool PrintImageFile(const char* path, int& y, int heightPx, int widthPx, bool atTop, int dpi);
    bool PrintText(const char* text, int x, int y, int width, int align);
    void SetCurrentColWith(const Record& record);
    int PrintRecordGrid(const Record& record, int y, bool shade, bool recomputeWidths);
    int PrintTableFormat(const Record& record, int y, const Array<Field*>& fields);

    // The coordinate listing of a geometry, and the boxed table of an area
    // from y down, y then below it (false for anything but an area).
    int PrintGeometry(const Geometry& geometry, int y);
    bool PrintGeometryTable(const Geometry& geometry, int& y);

    // Map printing. The print panel (PDF only; printers are not offered)
    // shows the page layout over the main view while it is open.
    bool OpenPrintPanel(Panel* host, bool toPdf);
    // The layout of the main view from the PDF page; with render the print
    // view is rendered at PrintMapDpi and drawn over the whole current page.
    // False (nothing drawn) when the render cannot be made.
    bool SetupPrintLayoutPdf(bool render);
    // The printer page's layout on the main view; with render the print
    // view is rendered for the printer.
    bool SetupPrintLayoutPrinter(bool render);
    // Renders the map for the chosen queue and hands it over as a one-page
    // PDF; the queue stays chosen for the next print.
    bool PrintMapToPrinter();
    // Creates the page, renders and saves the map; the saved path in path.
    bool PrintMapToPdf(String& path);
    // The map of box (min x, min y, max x, max y) into a rectangle of the
    // current page, in points; false (no image drawn) on a failed render.
    bool PrintMap(const double box[4], int x, int y, int width, int height);
    // Ends the preview of the main view.
    void EndPreview(bool render);
    // Tool commands 104 (print to PDF) with the side panel as host; taken
    // back when the report goes.
    bool RegisterPrintCommands(Panel* host);

    // Record and table reports into a new document.
    bool PrintRecord(Record& record, Table* table);
    bool PrintTable(Table& table);
    bool PrintDataTable(Table& table, int y);
    // The agri-environment area records, 2021 form and older form, from a
    // record's fixed fields. The 2021 form is false for anything but an area.
    bool PrintAkgRecord2021(Record& record);
    bool PrintAkgRecord(Record& record);
    // The 2021 form for every record of the table, each saved as its
    // "KotvETerSorszam" followed by "_1"; the number saved.
    int PrintAkgBatch(Table& table);
    // ReportSubTitle with "<date>" and "<time>" replaced by now.
    String MakeSubTitle() const;

    // The report settings panel of a record and/or a table; false when both
    // are missing or the panel cannot open.
    bool BuildSettingsPanel(Panel* host, Record* record, Table* table, bool akg);
    // What a generate button does: the report made, saved and shown. The
    // saved path in path.
    // akg with type 1 the 2021 form, 0 the older form.
    bool Generate(Record* record, Table* table, bool akg, int type, String& path);

    // The chain of the first fourteen settings, for the settings panel.
    Property* GetProps() { return &ReportFielName; }

    int colWidth = 0;
    const int margin = 36;
    PdfDocument document;
    PrinterSetup printer;
    // The queues of the print panel; the chosen one becomes printer.queue.
    Property PrinterQueue;
    Map* map = nullptr;
    MapView* mapView = nullptr;
    std::unique_ptr<MapView> printView;
    ReportImage headerImage;
    ReportImage footerImage;

    Property ReportFielName;
    Property ReportTitle;
    Property ReportSubTitle;
    Property LogoPath;
    Property PdfPaperSize;
    Property Landscape;
    Property PrintMapView;
    Property PrintMapDpi;
    Property PrintCoordList;
    Property DisplayVerticesOnMap;
    Property PrintAttributes;
    Property UsedFields;
    Property RowColNum;
    Property SelectedRecords;
    Property PrintMapScale;
    Property PrintMapLegend;
    Property PrintGrid;
    Property DonePlaceProp;
    Property DoneDateProp;
    Property PrintAllProp;

    // Milliseconds of the last print render, for the benchmark.
    int lastPrintRenderMs = 0;
    // The logo path last said to be unusable, and whether the sheet on
    // screen said it in the call just before.
    String refusedLogo;
    bool logoJustSaid = false;

private:
    // Lists the queues into PrinterQueue, keeping the chosen one when it is
    // still there; false, saying why, when there is none.
    bool ChoosePrinterQueue();
    void ClearVertexGeometry();
    // The map of the geometry's box and 5 per cent around it, a third of
    // the page high, its top at y; the vertex geometry cleared after.
    void PrintSketchMap(Geometry& geometry, int y);
    bool PreparePrintCanvas(int canvasWidth, int canvasHeight, double dpi);
    bool RenderPrintView();
    bool EncodePrintCanvas(MemFile& jpeg);
    // The print view's placed texts as hidden text over its picture, drawn
    // at (x, y) w x h points: the words of the map can be found and copied.
    void WriteMapTexts(int x, int y, int w, int h);
    void ApplyPrintSettings(MapView& view, int mode, double pageWidthMm, double pageHeightMm);
    Panel* commandHost = nullptr;
    // The record the settings panel reports on: a copy, so the panel never
    // points at a record the info view has moved on from.
    std::unique_ptr<Record> panelRecord;
    bool ownsPrintCommands = false;
    // The grey of shaded rows and headers.
    static constexpr double kShade = 230.0 / 255.0;
    void DefineProps();
    bool IsGeographic() const;
    void DrawGroupHeader(const char* group, int y, int cw);
    void DrawTableRow(const char* const* cells, int count, int b, int c, bool header);
    int pad() const { return document.fontSize / 5; }
};
