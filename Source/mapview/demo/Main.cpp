// A window with a map view over a small in-memory map, for trying the
// pointer and click handling by hand and for the end-to-end test: drag to
// pan, choose RotateView to turn, Measure to measure, Line or Area to draw
// into an in-memory layer. "--slow" adds a layer that takes 150 ms to draw,
// so that panning shows the shifted cached image.
#include "foundation/AppGlobals.h"
#include "foundation/Core.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "platform/WindowHost.h"
#include "ui/surface/Surface.h"
#include "ui/surface/SurfaceWindow.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Draws nothing, slowly.
class SlowLayer final : public Layer {
public:
    int Draw(Canvas*) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return 0;
    }
};

// The view of the demo. Until the frame of the view draws the tool
// geometry and the overlays itself, the demo adds them after the frame.
class DemoMapView final : public MapView {
public:
    DemoMapView(Map* m, GnssMotion* g)
        : MapView(m, g)
    {
    }
    bool Draw(Canvas* target) override
    {
        if (!MapView::Draw(target))
            return false;
        Canvas* c = target ? target : GetCanvas(nullptr);
        if (!c)
            return false;
        if (Geometry* g = GetToolGeometry()) {
            if (activeTool == ToolMeasure) {
                String text;
                GetMeasureText(text, *g);
                SetHint(text.GetText());
            }
            for (const GeometryPart& part : g->parts) {
                for (int i = 0; i < part.GetCount(); ++i) {
                    if (i == 0)
                        c->MapMoveTo(part[i]);
                    else
                        c->MapLineTo(part[i]);
                }
                if (g->type == GeometryArea && part.GetCount() > 2)
                    c->MapLineTo(part[0]);
                c->StrokePath(0xFF000080, 0x100, 1);
                for (const Point& p : part) {
                    double x, y;
                    view.MapToScreen(p.x, p.y, x, y);
                    c->FrameRect(static_cast<int>(x) - 4, static_cast<int>(y) - 4, 9, 9, 0xFFFFFFFF, 0xFF000080);
                }
            }
        }
        DrawSnapMark(c);
        DrawHint(c);
        DrawCrosshair(c);
        if (!target)
            c->PopClip();
        std::printf("frame %d %.3f %.3f %.3f %d\n", renderCount, view.mapCentreX, view.mapCentreY, view.rotationDeg,
            drawGeometry.GetPointCount());
        std::fflush(stdout);
        return true;
    }
};

// The shell's part for the demo: tool commands on the view and the layer.
class DemoCore final : public Core, public CoreHost {
public:
    DemoMapView* view = nullptr;
    LayerVector* layer = nullptr;

    bool PostRequest(int, double) override { return false; }
    bool PostRequest(int, int) override { return false; }
    bool PostRequest(int, const char*) override { return false; }
    int ExecToolCommand(int code, int, const char*) override
    {
        if (!view)
            return 0;
        switch (code) {
        case 126: { // create the drawn geometry as a record
            Record record;
            if (!layer || !layer->table.Populate(record))
                return 0;
            record.geometry.CopyFrom(view->drawGeometry);
            if (!layer->table.AddRecord(record, 0))
                return 0;
            layer->CalcBound(0);
            view->drawGeometry.Init(GeometryPoint);
            view->Render(false);
            std::printf("record %d\n", layer->table.GetRecordCount());
            std::fflush(stdout);
            return 1;
        }
        case 124:
            view->drawGeometry.Init(GeometryPoint);
            return 1;
        case 111:
            view->queryGeometry.Init(GeometryPoint);
            return 1;
        default:
            return 0;
        }
    }
    bool Invoke(int, int, int, const char*) override { return true; }
    void DrawMap() override {}
    bool ScheduleRedraw() override { return true; }
    bool ScheduleViewRedraw() override { return true; }
    bool ZoomTo(double, double, double, double, int) override { return false; }
    bool GnssToMap(const Point& p, Point& out, int& geoid) override { return out = p, geoid = 0, false; }
    int SetCloudProjectRights(const char*, const char*) override { return 0; }
    bool ShowMenuPanel(int) override { return false; }
    bool ShowToolPanel(int, bool) override { return false; }
    Property* FindMapProperty(const char*) override { return nullptr; }
    double GetAntennaHeight() override { return 0; }
    void SetRecordBuffer(const Record*) override {}
    bool SetTool(int tool) override { return view && (view->SetTool(tool), true); }
    int GetActiveTool() override { return view ? view->activeTool : 0; }
    int GetActiveToolSet() override { return 0; }
    void SetTarget(double x, double y) override
    {
        if (view)
            view->SetTarget(x, y, true);
    }
    int Reserved() override { return 0; }
    bool Speak(const char*, int) override { return false; }
    void StartSyncProgress(const char*, int, int) override {}
    String GetCloudUser() override { return String(); }
    String GetWebApiUrl() override { return String(); }
    void GetGnssPosition(Point& out) override { out = Point(); }
    bool WaitWhileBusy() override { return true; }
    void SendCallStack() override {}
    int GetSurveyState() override { return 0; }
    void RequestRedraw(int) override {}
    void SendRedrawMessage() override {}
    bool GetProjectFolder(String& out) override { return out.Set(""), false; }
    bool SetClipboardText(const char*) override { return false; }
    Platform::SpeechVoice* GetVoice() override { return nullptr; }
    bool StartNtripClient() override { return false; }
};

// Prints one line per named control in window pixels after every layout,
// for the end-to-end test.
class DemoSurface final : public Surface {
public:
    bool Layout() override
    {
        bool laid = Surface::Layout();
        PrintBelow(*this, 0, 0);
        std::printf("layout done\n");
        std::fflush(stdout);
        return laid;
    }
    void PrintBelow(Panel& panel, int ox, int oy)
    {
        for (Control* c = panel.firstChild; c; c = c->next) {
            if (!c->name.IsEmpty())
                std::printf("control %s %d %d %d %d\n", c->name.GetText(), ox + c->x, oy + c->y, c->width, c->height);
            if (Panel* sub = dynamic_cast<Panel*>(c))
                PrintBelow(*sub, ox + c->x, oy + c->y);
        }
    }
};

// A tool button: chooses its tool on the view.
class ToolButton final : public Button {
public:
    MapView* view = nullptr;
    bool Click(int x, int y) override
    {
        bool taken = Button::Click(x, y);
        if (view)
            view->SetTool(value);
        return taken;
    }
};

// Some lines to pan over: a 100 m grid.
void AddGrid(LayerVector& layer)
{
    for (int k = 0; k <= 10; ++k) {
        for (int axis = 0; axis < 2; ++axis) {
            Record record;
            if (!layer.table.Populate(record))
                return;
            record.geometry.Init(GeometryLine);
            double a = 1000 + k * 100;
            record.geometry.AddPoint(axis ? Point { a, 2000, 0 } : Point { 1000, 2000 + k * 100.0, 0 });
            record.geometry.AddPoint(axis ? Point { a, 3000, 0 } : Point { 2000, 2000 + k * 100.0, 0 });
            layer.table.AddRecord(record, 0);
        }
    }
    layer.CalcBound(0);
}

} // namespace

int main(int argc, char** argv)
{
    AppFolder.Set(GetDefaultAppFolder().GetText());
    bool slow = false;
    int width = 1340, height = 860;
    int sizes = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--slow") == 0)
            slow = true;
        else if (sizes < 2)
            (sizes++ == 0 ? width : height) = std::atoi(argv[i]);
    }
    static Map map;
    map.projection.grid.projectionType = ProjNone; // metres
    GnssMotion gnss;
    auto* grid = new LayerVector;
    grid->Name.SetText("Grid");
    AddGrid(*grid);
    map.Append(grid);
    if (slow)
        map.Append(new SlowLayer);
    auto* drawing = new LayerVector;
    drawing->Name.SetText("Drawing");
    drawing->Edit.SetInt(1);
    map.Append(drawing);
    EditLayers.drawLayer = drawing;
    EditLayers.infoLayer = drawing;

    Surface* surface = new DemoSurface;
    surface->vertical = 1;
    auto* view = new DemoMapView(&map, &gnss);
    view->name.Set("MapView");
    DemoCore core;
    core.view = view;
    core.layer = drawing;
    SetCore(&core, &core);

    static int chosen = ToolPan;
    Panel* row = surface->AddPanel(new Panel, 0, "ToolRow", 1, false, false, true);
    const struct {
        const char* name;
        int tool;
    } tools[] = { { "Pan", ToolPan }, { "Rotate", ToolRotateView }, { "Measure", ToolMeasure },
        { "Line", ToolDrawLine }, { "Area", ToolDrawArea } };
    for (const auto& t : tools) {
        auto* b = new ToolButton;
        b->view = view;
        row->AddButton(b, 0, t.name, 20, "", t.tool, &chosen, 1, 1);
    }
    surface->Add(view, 0, "MapView", 100);
    view->SetView(1500, 2500, 5000, false);
    view->activeTool = ToolPan;

    const char* error = nullptr;
    if (!SurfaceWindow::Open(*surface, "Ravolin map demo", width, height, true, &error)) {
        std::fprintf(stderr, "Cannot open the window: %s\n", error ? error : "unknown reason");
        SetCore(nullptr, nullptr);
        delete surface;
        return 1;
    }
    Platform::RunMessageLoop();
    std::printf("closed\n");
    SetCore(nullptr, nullptr);
    delete surface;
    EditLayers.Clear();
    return 0;
}
