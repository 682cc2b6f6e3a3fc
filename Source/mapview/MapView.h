#pragma once

#include "features/Geometry.h"
#include "features/SnapEngine.h"
#include "foundation/Array.h"
#include "foundation/Point.h"
#include "foundation/String.h"
#include "mapview/PrintLayout.h"
#include "mapview/RasterProfile.h"
#include "mapview/ViewExtentReload.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/ViewTransform.h"
#include "ui/controls/Control.h"
#include "ui/surface/ConfirmPanel.h"

#include <functional>

class Layer;
class LayerVector;
class Map;

// One of the three buttons at the map's right edge; icon 0 hides it.
struct MapToolButton {
    int icon = 0;
    int command = 100;
    String text;
    int box[4] = { 0, 0, 0, 0 };
    bool pressed = false;
};

// What the view reads of the receiver: ground speed in metres per second
// and course in degrees. The application keeps it current; the view does
// not own it.
struct GnssMotion {
    double speed = 0.0;
    double course = 0.0;
};

struct MapPoint {
    double east = 0.0;
    double north = 0.0;
    double height = 0.0;
};

// The drawing and CoGo tools' state: the drawn geometry with its helper
// points and lines, the intersection's two segments, the baseline, the
// computed points and the averaged position.
struct DrawingTools {
    Geometry geometry;
    Geometry auxPoints;
    Geometry auxLines;
    Point firstSegment[2];
    Point secondSegment[2];
    Point intersectionPoint;
    bool azimuthMode = false;
    Point baseA;
    Point baseB;
    GeometryPart cogoPoints;
    Point averagePoint;
    Geometry averageGeometry;
};

// The GIS editing tools' state: the object being edited (also the stake-out
// line), its layer and record, the selections of merge, buffer and
// generalise, the query shape and the grabbed vertex.
struct EditingTools {
    Geometry geometry;
    LayerVector* layer = nullptr;
    int record = -1;
    Geometry merge;
    Geometry selection;
    Geometry generalize;
    Geometry buffer;
    Geometry query;
    struct QueryOptions {
        bool selectFlag = true;
        bool keepGeometry = false;
        int mode = 0;
    } queryOptions;
    Point* gripPoint = nullptr;
    int gripOffset = 0;
};

// Sampling plots and the area division: the plots and their next label, the
// division's parts and line, and the line the division tool picked.
struct SamplingTools {
    String label;
    Array<Geometry> plots;
    Array<Geometry> divisionParts;
    Point divisionA;
    Point divisionB;
    Layer* selectedLayer = nullptr;
    int selectedRecord = -1;
};

// The stake-out target, the pending one a second tap confirms, and the
// distance last announced.
struct StakeoutTools {
    MapPoint target;
    MapPoint pending;
    double lastDistance = 0.0;
};

// The raster tools' state: the profile line.
struct RasterTools {
    RasterProfile profile;
};

// Geometries the rest of the program marks on the map: the highlighted
// object and the report's shape.
struct ViewMarks {
    Geometry highlight;
    Geometry report;
};

// The interactive map control: shows the map through its own canvas, which
// borrows the view's transform while drawing.
class MapView : public Control {
public:
    MapView(Map* map, GnssMotion* gnss);
    MapView();
    ~MapView() override;
    MapView(const MapView&) = delete;
    MapView& operator=(const MapView&) = delete;

    bool Zoom(int x, int y, double factor, int settle) override;

    virtual void Reset(bool all, int drawType);
    // Re-renders the cached image; with onlyIfDirty only when a scaled copy
    // is on show.
    virtual bool Render(bool onlyIfDirty);
    // The body of Render, run under the process-wide render lock.
    bool RenderImage(bool onlyIfDirty);
    // One frame: the cached image copied onto the target (null: the parent
    // canvas), the view written back into the map's properties.
    bool Draw(Canvas* target) override;
    // Draw's first half, for views that draw their own overlays: the target
    // (null when there is none), with the cached image on it and the view
    // written back.
    Canvas* PresentRendered(Canvas* target);
    void DrawNorthArrow();
    // The cached image scaled and shifted to the current view, for zooms
    // that come faster than renders.
    bool DrawScaledCache(Canvas* target);

    // Length in metres of the scale bar: the first 1-2-5 step longer on
    // screen than 20 mm, at most 10,000 km.
    static double ScaleBarMetres(const ViewTransform& view);
    static String ScaleText(double scale);
    static String FrameTimeText(int objects, int ms);

    void InitDefaults();

    // Tool state.
    void SetTool(int tool);
    Layer* GetToolLayer();
    Geometry* GetToolGeometry();
    void UpdateToolButtons(bool hideAll, bool clearPressed);
    void SetTarget(double east, double north, bool redraw);
    void SetView(double east, double north, double scale, bool redraw);
    void SetScale(double scale, bool redraw);
    void RestoreView();
    void SetGeographic();
    // box: min east, min north, max east, max north; fitted inside margin
    // pixels of every edge (while the view is larger than two margins).
    void ZoomToWindow(const double box[4], bool redraw, int margin = 0);
    // Room kept around the whole map's extent: what lies at its edge must
    // not go under the status strip or the scale bar drawn over the map,
    // each a row of the interface high.
    int ExtentMargin() const;
    bool FollowPosition();
    bool RotateToCourse();
    // Next 1-2-5 step strictly above the current scale, at most 1e8.
    void RoundScale();

    // The receiver's position in map coordinates (east 0: none) and, with an
    // antenna offset, the antenna's own before the offset. The position
    // before is kept for the follow step. True when east or north changed.
    bool SetGnssPosition(const MapPoint& position, const MapPoint& antenna = MapPoint());
    // No position: the marker goes and the view stops following.
    void ClearGnssPosition();
    const MapPoint& GetGnssPosition() const { return gnssPosition; }
    const MapPoint& GetLastGnssPosition() const { return lastGnssPosition; }
    const MapPoint& GetAntennaPosition() const { return antennaPosition; }
    // The stake-out target (and the pending one) set to a point.
    void SetStakeoutTarget(const MapPoint& target);
    // The stake-out target moved to the point of the stake-out line (the
    // edit geometry) nearest to the position: the nearer of the nearest
    // segment point and the nearest vertex, the segment point on a tie; the
    // height is the position's.
    void SnapStakeoutTo(const Point& position);

    // The measurement readouts of a geometry: one line of rows for the
    // survey and info views, line-separated text for the Measure tool.
    void GetMeasureRows(String& out, const Geometry& geometry);
    void GetMeasureText(String& out, const Geometry& geometry);

    void SetHint(const char* text);
    void SetHintAt(double x, double y, const char* text);
    void ClearHint();

    // Fits the view and its canvas to the control's size.
    void SetViewSize(int newWidth, int newHeight);
    // The parent's layout gave a new size: the transform takes it at once.
    bool Layout() override;

    // Milliseconds of a steady clock; tests replace it.
    std::function<int()> clock;
    // True while the application says no frame may be drawn (window
    // minimised, photo measurement open, project loading); none: never.

    GnssMotion* gnss = nullptr;
    Map* map = nullptr;
    ViewTransform view;
    Canvas canvas;
    bool dirty = false;
    double renderedEast = 0.0;
    double renderedNorth = 0.0;
    double renderedScale = 0.0;
    bool pressed = false;
    double pressRotation = 0.0;
    int activeTool = 8;
    int pressX = 0;
    int pressY = 0;
    bool followed = false;
    DrawingTools drawing;
    EditingTools editing;
    SamplingTools sampling;
    StakeoutTools stakeout;
    RasterTools raster;
    ViewMarks marks;
    PrintLayout printLayout;
    // The texts the last render left readable on its canvas, each whole:
    // the labels drawn where the print sheet leaves the map open, then the
    // texts drawn over the map (the print sheet's, the report geometry's
    // vertex numbers and edge lengths); boxes in 24.8, h the em size. A
    // printed map writes them as text over its picture.
    void PlacedTexts(Array<TextLabel>& out) const;
    MapToolButton toolButtons[3];
    bool reRender = false;
    bool showScaleBar = true;
    int lastRenderTime = 0;
    int lastRenderMs = 0;
    int lastPressTime = 0;
    double hintX = 0.0;
    double hintY = 0.0;
    String hintText;
    // Number of renders, for the owner's statistics and the tests.
    int renderCount = 0;

    // Pointer input and the click dispatcher.
    bool Press(int x, int y) override;
    bool Drag(int x, int y, int dx, int dy) override;
    bool Release(int x, int y) override;
    bool Click(int x, int y) override;
    // Removes the vertex of g under c; may give back the line's first point
    // in c so that appending it closes the line.
    bool ClickDeleteVertex(Geometry* g, Point& c, bool alsoPoints);
    // The vector layer the active tool stores into; warns when there is none
    // or it is not editable.
    virtual bool GetEditLayer(LayerVector*& out);
    // Handlers of the object-picking and construction tools; false leaves the
    // click to the dispatcher's common ending.
    bool ClickEditTool(int tool, const Point& mapPoint);
    // Endings shared by every click handler.
    bool ClickCommonEnding();
    bool ClickWarning(const char* title);
    // The part of Reset that clears the overlay and construction state.
    void ResetMarks(bool all, int tool);

    // Overlays and construction marks a frame draws over the cached image.
    bool DrawGnssPosition(Canvas* target);
    bool DrawTargetMark(Canvas* target, const MapPoint& point, int radius, int& outX, int& outY, int width);
    bool DrawStakeout(Canvas* target);
    bool DrawSnapMark(Canvas* target);
    bool DrawWfsProgress(Canvas* target);
    bool DrawHint(Canvas* target);
    bool DrawCrosshair(Canvas* target);
    bool DrawBaseLine(Canvas* target);
    bool DrawCogoPoints(Canvas* target);
    bool DrawAveragePoints(Canvas* target);
    bool DrawIntersection(Canvas* target);
    bool DrawControlPoints(Canvas* target);
    bool DrawRasterProfile(Canvas* target);
    // The cached image shifted by the pointer's movement since the press, for
    // pans faster than renders.
    bool DrawShiftedCache(Canvas* target, int x, int y);

    // The remaining view state: gestures, snapping and the extent reload.
    double pressShiftEast = 0.0;
    double pressShiftNorth = 0.0;
    bool crosshairMode = false;
    bool freehandMode = false;
    bool queryDone = false;
    SnapEngine snap;
    ViewExtentReload extentReload;
    // The survey tool's side (MapViewSurvey.cpp).
    Point GetSurveyBaseA() const { return drawing.baseA; }
    Point GetSurveyBaseB() const { return drawing.baseB; }
    void SetSurveyBase(const Point& a, const Point& b);
    Array<Point>& GetSurveyPoints() { return drawing.cogoPoints; }
    bool DrawSurvey();
    bool RenderSurvey();
    void SetSurveyAzimuthMode(bool azimuth) { drawing.azimuthMode = azimuth; }
    Point GetSurveyGnssPosition() const;
    Layer* GetDivideSelection(int& record);

    bool DrawGeometry(uint32_t stroke, uint32_t fill, uint32_t vertex, Geometry* geometry, Canvas* target,
        bool showVertices, bool showMeasures, bool ownLabels, const char* label);
    void DrawToolGeometry(Canvas* target);
    void DrawSamplingPlots(Canvas* target);
    void DrawDivisionLine(Canvas* target);
    void DrawReportGeometry();
    void DrawHighlightGeometry();
    void DrawToolButtons(Canvas* target);
    // Everything a frame draws over the cached image, in order.
    void DrawFrameOverlays(Canvas* target);
    void ResetPrintLayout(bool render);
    void DrawPrintLayout();
    Array<TextLabel> overTexts;
    // The canvas rectangle (24.8) the last render's sheet left open.
    int openArea[4] = { 0, 0, 0, 0 };
    // Screen corners (24.8) of a page rectangle in page millimetres.
    void PageRectToScreen(double x1, double y1, double x2, double y2, int out[4]);
    // Snaps point to the layer (the map when none) within 8 points of the
    // cursor; returns the hit kind.
    int SnapPoint(Point& point, Point cursor, Layer* layer, int modes);
    // Inserts a vertex in the middle of the segment under (x, y).
    bool InsertVertex(Geometry* geometry, SnapEngine* hit, int x, int y);
    // Text of a sampling plot label after the given one: its trailing
    // number plus one.
    static String NextPlotLabel(const String& label);

    // Editing tools: the delete confirmation, appended areas and the vertex list.
    // The deletion a user confirms for a record that another user created.
    class DeleteConfirmPanel : public ConfirmPanel {
    public:
        explicit DeleteConfirmPanel(MapView* owner);
        bool PressOk() override;
        bool PressCancel() override;

        MapView* view = nullptr; // not owned
        LayerVector* layer = nullptr; // the record it was opened for
        int record = -1;
    };

    bool AppendArea();
    bool LoadSelectionGeometry(LayerVector* layer, int recordIndex);
    // The list named "GisGeomVertexListPanel" rebuilt; 0 without one.
    int BuildGeomVertexPanel();
    // Closes an open vertex editor ("EditVertexPanel"), so that no editor
    // outlives the geometry it edits.
    void CloseVertexEditor();
    // 8 points (pick) and 10 points (raster control points) in map units.
    double PickTolerance() const;
    double ControlPointTolerance() const;

private:
    MapPoint gnssPosition;
    MapPoint lastGnssPosition;
    MapPoint antennaPosition;

    void Redraw();
    static bool Finite(double v);
};
