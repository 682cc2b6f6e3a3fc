#pragma once

#include "features/Geometry.h"
#include "features/SnapEngine.h"
#include "foundation/String.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/ViewTransform.h"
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
    // box: min east, min north, max east, max north.
    void ZoomToWindow(const double box[4], bool redraw);
    bool FollowPosition();
    bool RotateToCourse();
    // Next 1-2-5 step strictly above the current scale, at most 1e8.
    void RoundScale();

    // The measurement readouts of a geometry: one line of rows for the
    // survey and info views, line-separated text for the Measure tool.
    void GetMeasureRows(String& out, const Geometry& geometry);
    void GetMeasureText(String& out, const Geometry& geometry);

    void SetHint(const char* text);
    void SetHintAt(double x, double y, const char* text);
    void ClearHint();

    // Fits the view and its canvas to the control's size.
    void SetViewSize(int newWidth, int newHeight);

    // Milliseconds of a steady clock; tests replace it.
    std::function<int()> clock;
    // True while the application says no frame may be drawn (window
    // minimised, photo measurement open, project loading); none: never.
    std::function<bool()> drawBlocked;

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
    Geometry queryGeometry;
    Geometry drawGeometry;
    Geometry editGeometry;
    Geometry generalizeGeometry;
    Geometry bufferGeometry;
    Geometry auxPoints;
    Geometry auxLines;
    Geometry mergeGeometry;
    Geometry averageGeometry;
    Geometry selectionGeometry;
    Geometry highlightGeometry;
    LayerVector* editLayer = nullptr;
    MapToolButton toolButtons[3];
    MapPoint stakeoutTarget;
    MapPoint gnssPosition;
    MapPoint lastGnssPosition;
    bool reRender = false;
    bool showScaleBar = true;
    int editRecord = -1;
    int lastRenderTime = 0;
    int lastRenderMs = 0;
    int lastPressTime = 0;
    double hintX = 0.0;
    double hintY = 0.0;
    String hintText;
    // Number of renders, for the owner's statistics and the tests.
    int renderCount = 0;

    // ---- Editing-tool handlers, appended areas, record outline and the vertex list (mapview3) ----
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

    // The handlers of the tools that pick objects or construct points; the
    // click dispatcher calls it after snapping (snap holds the hit).
    bool ClickEditTool(int tool, const Point& mapPoint);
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

    SnapEngine snap;
    MapPoint pendingTarget;
    MapPoint firstSegment[2];
    MapPoint secondSegment[2];
    MapPoint intersectionPoint;
    bool azimuthMode = false;
    MapPoint baseA;
    MapPoint baseB;
    GeometryPart cogoPoints;
    MapPoint averagePoint;
    Array<Geometry> samplingPlots;
    Array<Geometry> divisionParts;
    MapPoint divisionA;
    MapPoint divisionB;
    // Ends of the raster profile; the samples are the profile's owner's.
    struct RasterProfileEnds {
        MapView* view = nullptr;
        MapPoint start;
        MapPoint end;
    };
    RasterProfileEnds rasterProfile { this, {}, {} };
    // ---- end of the editing-tool block ----

private:
    void Redraw();
    static bool Finite(double v);
};
