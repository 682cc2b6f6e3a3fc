#pragma once

#include "foundation/Array.h"
#include "foundation/Property.h"
#include "foundation/String.h"
#include "reports/PdfDocument.h"

#include <memory>

class Field;
class Geometry;
class Map;
class MapView;
class Record;

// An image printed at the top or bottom of every report page; a height of 0
// means none.
struct ReportImage {
    String path;
    int width = 0;
    int height = 0;
    int dpi = 160;
    void Set(const char* imagePath, int imageHeight, int imageWidth);
};

// The report module: the report settings, the one PDF document reused for
// every report, the page and table layouts, the coordinate listing and the
// map view in which report maps are rendered. The shell makes one and keeps
// it for the whole run.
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
    // (-1 for anything else).
    int PrintGeometry(const Geometry& geometry, int y);
    int PrintGeometryTable(const Geometry& geometry, int y);

    // The chain of the first fourteen settings, for the settings panel.
    Property* GetProps() { return &ReportFielName; }

    int colWidth = 0;
    const int margin = 36;
    PdfDocument document;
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

private:
    // The grey of shaded rows and headers.
    static constexpr double kShade = 230.0 / 255.0;
    void DefineProps();
    bool IsGeographic() const;
    void DrawGroupHeader(const char* group, int y, int cw);
    void DrawTableRow(const char* const* cells, int count, int b, int c, bool header);
    int pad() const { return document.fontSize / 5; }
};
