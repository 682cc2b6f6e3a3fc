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
#include <utility>

class GeomVertexPanel;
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
    // The geometry the active tool collects into; null when it has none.
    const Geometry* GetToolGeometry() const { return const_cast<MapView*>(this)->ToolGeometryInPlace(); }
    // The tool commands' changes to it: a new empty part, emptied of its
    // own type, cleaned before it is stored, the last vertex of a part
    // taken back; each false when the tool has no geometry (or no such
    // vertex).
    bool AddToolPart();
    bool RestartToolGeometry();
    bool ValidateToolGeometry();
    bool UndoToolVertex(int part);
    void UpdateToolButtons(bool hideAll, bool clearPressed);
    void SetTarget(double east, double north, bool redraw);
    void SetView(double east, double north, double scale, bool redraw);
    void SetScale(double scale, bool redraw);
    // The scale times factor about the view's centre, within the
    // transform's limits.
    void ScaleBy(double factor);
    // The view turned to degrees, as the rotate tool turns it.
    void RotateTo(double degrees);
    // The size of one pixel of the target in millimetres, which a print
    // sets to its dots; the scale and the layout are measured in it.
    void SetPixelSizeMm(double mm);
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
    void SetClock(std::function<int()> source) { clock = std::move(source); }
    int Now() const { return clock(); }

    // The view's parts, for the shell, the tools and the panels: the map
    // shown, the receiver's motion, the transform and the cached image.
    Map* GetMap() const { return map; }
    void SetMap(Map* shown) { map = shown; }
    GnssMotion* GetGnss() const { return gnss; }
    const ViewTransform& Transform() const { return view; }
    const Canvas& OwnCanvas() const { return canvas; }
    // The canvas's look: the style settings and the font family; the next
    // render shows them.
    bool ApplyCanvasStyle(const StyleSettings& style) { return canvas.ApplyStyle(style); }
    void SetCanvasFont(int family) { canvas.SetFont(family); }
    // A caller's own drawing into the cached image: a filled rectangle
    // (whole pixels), or the map's layers once more (the records drawn).
    bool FillCachedImage(int x, int y, int w, int h, uint32_t colour) { return canvas.FillRect(x, y, w, h, colour); }
    int DrawLayersIntoCache(Map& layers);
    int ActiveTool() const { return activeTool; }
    // The tool as it stands, without SetTool's reset of the marks.
    void SetActiveTool(int tool) { activeTool = tool; }
    // Number of renders, for the owner's statistics and the tests.
    int RenderCount() const { return renderCount; }
    // What the last render left: a scaled copy on show (dirty), the scale
    // it was made at, when it ended and how long it took.
    bool IsDirty() const { return dirty; }
    double RenderedScale() const { return renderedScale; }
    int LastRenderTime() const { return lastRenderTime; }
    int LastRenderMs() const { return lastRenderMs; }
    // A render's length as if one had taken ms (the shell's throttle reads it).
    void SetLastRenderMs(int ms) { lastRenderMs = ms; }
    // The next frame renders the layers again, not only the cached image
    // (the shell's delayed redraw asks so).
    void SetRenderPending(bool pending) { reRender = pending; }
    void SetShowScaleBar(bool show) { showScaleBar = show; }
    bool ShowsScaleBar() const { return showScaleBar; }

    // The pointer's gesture: held, where it went down and how far the view
    // has turned and shifted since; the last press time holds back the
    // position follow for a while.
    bool IsPressed() const { return pressed; }
    void SetPressed(bool held) { pressed = held; }
    int PressX() const { return pressX; }
    int PressY() const { return pressY; }
    double PressRotation() const { return pressRotation; }
    double PressShiftEast() const { return pressShiftEast; }
    double PressShiftNorth() const { return pressShiftNorth; }
    void SetLastPressTime(int ms) { lastPressTime = ms; }
    // True once the view has moved to follow the position.
    bool Followed() const { return followed; }
    void SetFollowed(bool moved) { followed = moved; }

    // Points are taken at the view's centre (crosshair) or along the drag
    // (freehand); one excludes the other.
    bool CrosshairMode() const { return crosshairMode; }
    void SetCrosshairMode(bool on)
    {
        crosshairMode = on;
        if (on)
            freehandMode = false;
    }
    bool FreehandMode() const { return freehandMode; }
    void SetFreehandMode(bool on)
    {
        freehandMode = on;
        if (on)
            crosshairMode = false;
    }
    // The query shape is complete: the next point starts a new one.
    bool QueryDone() const { return queryDone; }
    void SetQueryDone(bool done) { queryDone = done; }

    // The three buttons at the map's right edge.
    const MapToolButton* ToolButtons() const { return toolButtons; }
    // Button slot (0 to 2) shows icon and runs command with text; icon 0
    // hides it. A slot out of range changes nothing.
    void ShowToolButton(int slot, int icon, int command, const char* text);
    // Where slot's button answers presses: left, top, right, bottom.
    void PlaceToolButton(int slot, const int (&box)[4]);
    // A held button takes the next tap on the map.
    void HoldToolButton(int slot, bool held);

    // The hint line: its text and where SetHintAt put it (-1, -1 after
    // SetHint).
    const String& HintText() const { return hintText; }
    double HintX() const { return hintX; }
    double HintY() const { return hintY; }

    // The tools' state, kept by the view: the tool commands and panels read
    // it here and change it through the verbs below.
    const DrawingTools& Drawing() const { return drawing; }
    const EditingTools& Editing() const { return editing; }
    const SamplingTools& Sampling() const { return sampling; }
    // The sampling plots and the label the next one takes: replaced by a
    // generated pattern, or dropped once stored.
    void SetPlotLabel(const char* label) { sampling.label.Set(label); }
    void SetSamplingPlots(Array<Geometry>&& plots) { sampling.plots = std::move(plots); }
    void ClearSamplingPlots() { sampling.plots.Clear(); }
    // The area division: the cutting line's ends and the parts it made.
    void SetDivisionLine(const Point& a, const Point& b)
    {
        sampling.divisionA = a;
        sampling.divisionB = b;
    }
    void SetDivisionParts(Array<Geometry>&& parts) { sampling.divisionParts = std::move(parts); }
    void ClearDivisionParts() { sampling.divisionParts.Clear(); }
    // The line the division tool picked: its layer and record.
    void SetDivideSelection(Layer* layer, int record)
    {
        sampling.selectedLayer = layer;
        sampling.selectedRecord = record;
    }
    const StakeoutTools& Stakeout() const { return stakeout; }
    // A tap's target waits as the pending one until a second tap near it
    // confirms it; the confirmed one alone can also be set or dropped.
    void ProposeStakeoutTarget(const MapPoint& target) { stakeout.pending = target; }
    void ConfirmStakeoutTarget(const MapPoint& target) { stakeout.target = target; }
    void ClearStakeoutTarget() { stakeout.target = MapPoint(); }
    // The distance the next frame compares with to announce a band.
    void SetAnnouncedDistance(double metres) { stakeout.lastDistance = metres; }
    const RasterProfile& Profile() const { return raster.profile; }
    // The profile line's two ends as picked, and the raster sampled along
    // it again (false when the tool, a raster or an end is missing).
    void SetProfileEnds(const Point& start, const Point& end)
    {
        raster.profile.start = start;
        raster.profile.end = end;
    }
    bool UpdateProfile() { return raster.profile.Update(); }
    // Samples taken elsewhere shown as the profile: east, north and value,
    // the values' range and the line's direction.
    void SetProfileSamples(const Array<Point>& samples, double minimum, double maximum, double directionEast,
        double directionNorth)
    {
        raster.profile.samples = samples;
        raster.profile.minimum = minimum;
        raster.profile.maximum = maximum;
        raster.profile.directionEast = directionEast;
        raster.profile.directionNorth = directionNorth;
    }
    const ViewMarks& Marks() const { return marks; }
    // Verbs of the marks and the query the panels and commands use.
    void Highlight(const Geometry& shape) { marks.highlight.CopyFrom(shape); }
    // The report's shape shown on its map, or dropped with its box and label
    // point so that the next map of the run starts bare.
    void ShowReportShape(const Geometry& shape) { marks.report.CopyFrom(shape); }
    void ClearReportShape()
    {
        marks.report.Init(GeometryPoint);
        marks.report.box = BoundingBox();
        marks.report.labelPoint = Point();
    }
    // The highlight emptied; as a shape of type, or of its own.
    void ClearHighlight(int type) { marks.highlight.Init(type); }
    void ClearHighlight() { marks.highlight.Init(marks.highlight.type); }
    void ClearQuery() { editing.query.Init(GeometryPoint); }
    void ClearMerge() { editing.merge.Init(GeometryPoint); }
    void ClearMerge(int type) { editing.merge.Init(type); }
    // The drawn geometry emptied, of the type it had.
    void ClearDrawing() { drawing.geometry.Init(drawing.geometry.type); }
    // A new drawn geometry of type begun, and a vertex added to its last part.
    void StartDrawing(int type) { drawing.geometry.Init(type); }
    bool AddDrawnVertex(const Point& at) { return drawing.geometry.AddPoint(at); }
    // The helper points and lines emptied, or the lines replaced by a shape.
    void ClearAuxPoints() { drawing.auxPoints.Init(GeometryPoint); }
    void ClearAuxLines() { drawing.auxLines.Init(GeometryLine); }
    void SetAuxLines(const Geometry& lines) { drawing.auxLines.CopyFrom(lines); }
    // The intersection tool's two segments and their crossing.
    void SetIntersection(const Point (&first)[2], const Point (&second)[2], const Point& crossing);
    void ClearIntersection() { SetIntersection({ Point(), Point() }, { Point(), Point() }, Point()); }
    // An averaged position with the points it was taken from and its shape.
    void SetAverage(const Point& at, const Array<Point>& points, const Geometry& shape);
    // The averaged position and the points it was taken from dropped.
    void ClearAverage()
    {
        drawing.averagePoint = Point();
        drawing.cogoPoints.SetCount(0);
        drawing.averageGeometry.Init(GeometryPoint);
    }
    // The object the editing tools hold: a record of a layer with its shape,
    // a shape alone (the layer and record kept), or none; the record let go
    // while the shape stays.
    void HoldEditedObject(LayerVector* layer, int record, const Geometry& shape);
    void SetEditGeometry(const Geometry& shape) { editing.geometry.CopyFrom(shape); }
    void ClearEditGeometry() { editing.geometry.Init(GeometryPoint); }
    void ReleaseEditedRecord()
    {
        editing.layer = nullptr;
        editing.record = -1;
    }
    // The held shape cleaned up before it is stored.
    void ValidateEditGeometry() { editing.geometry.Validate(); }
    // The vertex list set up on the held shape, which it edits in place.
    void SetUpVertexList(GeomVertexPanel& list, bool geographic);
    // The split and merge tools' cut: a line or the tapped points.
    void SetCut(const Geometry& cut) { editing.merge.CopyFrom(cut); }
    // The query shape: replaced, grown by a point, emptied of its own type,
    // cleaned; and the options the selection panels give it.
    void SetQuery(const Geometry& shape) { editing.query.CopyFrom(shape); }
    bool AddQueryPoint(const Point& at) { return editing.query.AddPoint(at); }
    void RestartQuery() { editing.query.Init(editing.query.type); }
    void ValidateQuery() { editing.query.Validate(); }
    void SetQueryOptions(bool selectInside, bool keepGeometry, int mode)
    {
        editing.queryOptions.selectFlag = selectInside;
        editing.queryOptions.keepGeometry = keepGeometry;
        editing.queryOptions.mode = mode;
    }
    void KeepQueryGeometry(bool keep) { editing.queryOptions.keepGeometry = keep; }
    // The results the analysis tools show before they are stored: the
    // generalised shape, the buffer zone, the selection.
    void ShowGeneralized(const Geometry& shape) { editing.generalize.CopyFrom(shape); }
    void ShowBuffer(const Geometry& zone) { editing.buffer.CopyFrom(zone); }
    void ShowSelection(const Geometry& shape) { editing.selection.CopyFrom(shape); }
    // The record the editing tools hold of layer; -1 when they hold none
    // of it.
    int EditedRecordOf(const LayerVector* layer) const
    {
        return layer && editing.layer == layer ? editing.record : -1;
    }
    const PrintLayout& PageLayout() const { return printLayout; }
    // The print sheet replaced by one laid out from settings; the next
    // render places it on the view.
    void SetPageLayout(const PrintLayout& sheet) { printLayout = sheet; }
    // The last snap; only the view's own tools search with it.
    const SnapEngine& Snap() const { return snap; }
    void SetSnapEnabled(bool on) { snap.enabled = on; }
    // What a snap left behind, for a caller that found it another way: the
    // layer and record hit, the kind of hit, the segment hit, the point the
    // mark is drawn at, the tapped place.
    void SetSnapHit(Layer* layer, int record)
    {
        snap.layer = layer;
        snap.recordIndex = record;
    }
    void SetSnapKind(int kind) { snap.hitKind = kind; }
    void SetSnapSegment(const Point& start, const Point& end)
    {
        snap.segmentStart = start;
        snap.segmentEnd = end;
    }
    void SetSnappedPoint(const Point& at) { snap.snapped = at; }
    void SetSnapCursor(const Point& at) { snap.cursor = at; }
    const ViewExtentReload& ExtentReload() const { return extentReload; }
    // Blocks until the extent reload's worker has ended.
    void WaitForExtentReload() { extentReload.Wait(); }
    // The reload indicator as if a worker ran, for a caller that fetches
    // another way.
    void MarkExtentReloadRunning(bool running) { extentReload.MarkRunning(running); }

    // The texts the last render left readable on its canvas, each whole:
    // the labels drawn where the print sheet leaves the map open, then the
    // texts drawn over the map (the print sheet's, the report geometry's
    // vertex numbers and edge lengths); boxes in 24.8, h the em size. A
    // printed map writes them as text over its picture.
    void PlacedTexts(Array<TextLabel>& out) const;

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

    // The survey tool's side (MapViewSurvey.cpp).
    Point GetSurveyBaseA() const { return drawing.baseA; }
    Point GetSurveyBaseB() const { return drawing.baseB; }
    void SetSurveyBase(const Point& a, const Point& b);
    const Array<Point>& GetSurveyPoints() const { return drawing.cogoPoints; }
    void SetSurveyPoints(const Array<Point>& points) { drawing.cogoPoints.Assign(points); }
    void AddSurveyPoint(const Point& at) { drawing.cogoPoints.Add(at); }
    // Every survey point moved back to the origin; false when there were
    // none or they are there already.
    bool RestartSurveyPoints();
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
        DeleteConfirmPanel(MapView* owner, LayerVector* target, int index);
        bool PressOk() override;
        bool PressCancel() override;

    private:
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

    // The vertex grip's screen offset, for views that size it their own way.
    int GripOffset() const { return editing.gripOffset; }
    void SetGripOffset(int offset) { editing.gripOffset = offset; }

private:
    // The view's own click and pointer files change the tool state in place.
    friend struct MapViewToolState;
    std::function<int()> clock;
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
    MapToolButton toolButtons[3];
    bool reRender = false;
    bool showScaleBar = true;
    int lastRenderTime = 0;
    int lastRenderMs = 0;
    int lastPressTime = 0;
    double hintX = 0.0;
    double hintY = 0.0;
    String hintText;
    int renderCount = 0;
    // Gestures, snapping and the extent reload.
    double pressShiftEast = 0.0;
    double pressShiftNorth = 0.0;
    bool crosshairMode = false;
    bool freehandMode = false;
    bool queryDone = false;
    SnapEngine snap;
    ViewExtentReload extentReload;
    Array<TextLabel> overTexts;
    // The canvas rectangle (24.8) the last render's sheet left open.
    int openArea[4] = { 0, 0, 0, 0 };

private:
    MapPoint gnssPosition;
    MapPoint lastGnssPosition;
    MapPoint antennaPosition;

    void Redraw();
    static bool Finite(double v);
    Geometry* ToolGeometryInPlace();
};
