// A window with a map view over a small map built in memory, for trying the
// view by hand and for the end-to-end tests: a 100 m grid, classed parcels,
// roads and labelled trees, three parcels and a road to edit. Drag to pan,
// the wheel zooms about the pointer; RotateView turns, Measure measures,
// Line or Area draw into an in-memory layer; Delete (with a confirmation
// for another user's parcel), Flip, Append and Vertices edit. "--slow" adds
// a layer that takes 150 ms to draw, so that panning shows the shifted
// cached image. The tests read the lines it prints: every named control in
// window pixels after each layout, a line per frame and per render, and the
// parcels still in the layer after each click.
#include "features/Record.h"
#include "foundation/AppGlobals.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/GeomVertexPanel.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "mapview/ProjectionManager.h"
#include "platform/WindowHost.h"
#include "ui/controls/Button.h"
#include "ui/surface/Surface.h"
#include "ui/surface/SurfaceWindow.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

LayerVector* Parcels = nullptr;
MapView* MainView = nullptr;

// The parcels still in the layer, then the window pixel of each one's
// middle.
void PrintRecords()
{
    Record r;
    std::printf("records");
    if (Parcels && Parcels->table.Populate(r)) {
        for (int i = 0; i < Parcels->table.GetRecordCount(); ++i) {
            if (Parcels->table.GetRecord(i, r, false, nullptr))
                std::printf(" %d", i);
        }
    }
    std::printf("\n");
    if (Parcels && MainView && Parcels->table.Populate(r)) {
        int ox = 0, oy = 0;
        for (Control* c = MainView; c; c = c->parent) {
            ox += c->x;
            oy += c->y;
        }
        for (int i = 0; i < Parcels->table.GetRecordCount(); ++i) {
            if (!Parcels->table.GetRecord(i, r, false, nullptr))
                continue;
            const BoundingBox& b = r.geometry.UpdateBox();
            double sx = 0, sy = 0;
            MainView->Transform().MapToScreen((b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2, sx, sy);
            std::printf("parcel %d %d %d\n", i, ox + int(sx), oy + int(sy));
        }
    }
    std::fflush(stdout);
}

// Draws nothing, slowly.
class SlowLayer final : public Layer {
public:
    int Draw(Canvas*) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return 0;
    }
};

// The view of the demo: it reports every render, frame and click.
class DemoMapView final : public MapView {
public:
    using MapView::MapView;
    // The view's transform and cached image follow the control's size.
    bool Layout() override
    {
        SetViewSize(width, height);
        return true;
    }
    bool Render(bool onlyIfDirty) override
    {
        bool rendered = MapView::Render(onlyIfDirty);
        const ViewTransform& view = Transform();
        std::printf("map render scale %.3f centre %.3f %.3f size %d %d\n", view.scale, view.mapCentreX,
            view.mapCentreY, width, height);
        std::fflush(stdout);
        return rendered;
    }
    bool Draw(Canvas* target) override
    {
        if (!MapView::Draw(target))
            return false;
        const ViewTransform& view = Transform();
        std::printf("frame %d %.3f %.3f %.3f %d\n", RenderCount(), view.mapCentreX, view.mapCentreY, view.rotationDeg,
            Drawing().geometry.GetPointCount());
        std::fflush(stdout);
        return true;
    }
    bool Click(int x, int y) override
    {
        bool taken = MapView::Click(x, y);
        PrintRecords();
        return taken;
    }
};

// The shell's part for the demo: tool commands on the view and the layer.
class DemoCore final : public QuietCore {
public:
    DemoMapView* view = nullptr;
    LayerVector* layer = nullptr;

    int ExecToolCommand(int code, int, const char*) override
    {
        if (!view)
            return 0;
        switch (code) {
        case CommandDrawCreateGeom: { // create the drawn geometry as a record
            Record record;
            if (!layer || !layer->table.Populate(record))
                return 0;
            record.geometry.CopyFrom(view->Drawing().geometry);
            if (!layer->table.AddRecord(record, 0))
                return 0;
            layer->CalcBound(0);
            view->StartDrawing(GeometryPoint);
            view->Render(false);
            std::printf("record %d\n", layer->table.GetRecordCount());
            std::fflush(stdout);
            return 1;
        }
        case CommandDrawRestart:
            view->StartDrawing(GeometryPoint);
            return 1;
        case CommandInfoRestart:
            view->ClearQuery();
            return 1;
        default:
            return 0;
        }
    }
    bool GnssToMap(const Point& p, Point& out, int& geoid) override { return out = p, geoid = 0, false; }
    bool SetTool(int tool) override { return view && (view->SetTool(tool), true); }
    int GetActiveTool() override { return view ? view->ActiveTool() : 0; }
    void SetTarget(double x, double y) override
    {
        if (view)
            view->SetTarget(x, y, true);
    }
    void GetGnssPosition(Point& out) override { out = Point(); }
};

// Prints one line per named control in window pixels after every layout,
// then the parcels.
class DemoSurface final : public Surface {
public:
    // The projection editor lays itself out without the surface: after each
    // release and key its controls are printed on their own, in window pixels.
    bool Release(int x, int y) override
    {
        bool taken = Surface::Release(x, y);
        PrintProjectionEditor();
        return taken;
    }
    bool Key(int code, int virtualKey, int extra) override
    {
        bool taken = Surface::Key(code, virtualKey, extra);
        PrintProjectionEditor();
        return taken;
    }
    void PrintProjectionEditor()
    {
        auto* editor = dynamic_cast<ProjectionManager*>(FindByName("ProjManagerPanel"));
        if (!editor)
            return;
        int ox = 0, oy = 0;
        for (Control* c = editor->parent; c && c != this; c = c->parent) {
            ox += c->x;
            oy += c->y;
        }
        std::printf("control ProjManagerPanel %d %d %d %d\n", ox + editor->x, oy + editor->y, editor->width,
            editor->height);
        PrintBelow(*editor, ox + editor->x, oy + editor->y);
        std::printf("editor epsg %d tab %d\n", editor->FindParam("EpsgCode")->GetInt(), editor->CurrentTab());
        std::printf("projection done\n");
        std::fflush(stdout);
    }
    bool Layout() override
    {
        bool laid = Surface::Layout();
        PrintBelow(*this, 0, 0);
        std::printf("layout done\n");
        std::fflush(stdout);
        PrintRecords();
        return laid;
    }
    void PrintBelow(Panel& panel, int ox, int oy)
    {
        for (Control* c = panel.firstChild; c; c = c->next) {
            if (!c->name.IsEmpty())
                std::printf("control %s %d %d %d %d\n", c->name.GetText(), ox + c->x, oy + c->y, c->width, c->height);
            // A scrolled panel shows its children moved by its offset.
            if (Panel* sub = dynamic_cast<Panel*>(c))
                PrintBelow(*sub, ox + c->x - (sub->vertical ? 0 : sub->scrollOffset),
                    oy + c->y - (sub->vertical ? sub->scrollOffset : 0));
        }
    }
};

// A tool button: chooses its tool on the view and, for the editing tools,
// the GIS layer the tool works on.
class ToolButton final : public Button {
public:
    MapView* view = nullptr;
    LayerVector* layer = nullptr;
    bool Click(int x, int y) override
    {
        bool taken = Button::Click(x, y);
        if (!view)
            return taken;
        if (layer) {
            view->Reset(false, 0);
            SetGisLayer(layer);
        }
        view->SetTool(value);
        return taken;
    }
};

// Stands in for the shell's finish command of the append tool: the
// appended area becomes a parcel.
class FinishButton final : public Button {
public:
    bool Click(int, int) override
    {
        if (view->Editing().geometry.type != GeometryArea || view->Editing().geometry.IsEmpty())
            return false;
        Record r;
        Parcels->table.Populate(r);
        r.geometry.CopyFrom(view->Editing().geometry);
        Parcels->table.AddRecord(r, WriteUser);
        Parcels->RecalcBound();
        view->Reset(false, 0);
        view->Render(false);
        PrintRecords();
        return true;
    }
    MapView* view = nullptr;
};

// Opens the projection parameter editor on the map's grid beside the map,
// as the settings page does.
class ProjectionButton final : public Button {
public:
    ProjectionButton(Panel* into, Control* covered, Grid* edited) : host(into), hidden(covered), grid(edited) {}
    bool Click(int, int) override
    {
        if (!host || host->FindByName("ProjManagerPanel"))
            return false;
        // The editor takes the vertex list's room.
        if (hidden)
            hidden->flags |= ControlFlag::Hidden;
        return OpenProjectionManager(*host, grid, "Settings", false);
    }

private:
    Panel* host = nullptr;
    Control* hidden = nullptr;
    Grid* grid = nullptr;
};

// Some lines to pan over: a 100 m grid over (1000, 2000) - (2000, 3000).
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

void AddNamed(LayerVector& layer, int type, std::initializer_list<Point> points, const char* name)
{
    Record record;
    if (!layer.table.Populate(record))
        return;
    record.geometry.Init(type);
    for (const Point& p : points)
        record.geometry.AddPoint(p);
    record.values[0].SetText(name);
    layer.table.AddRecord(record, WriteLoad);
}

LayerVector* NewNamedLayer(int geomType, const char* name)
{
    auto* layer = new LayerVector;
    layer->geomType = geomType;
    layer->Name.SetText(name);
    layer->table.AddField("Name", ValueString, 20, 0, 0, nullptr, false);
    return layer;
}

// Parcels in two classes, roads and labelled trees in the north-west
// quarter of the grid, a 200 m square from (1050, 2750).
void AddClassedLayers(Map& map)
{
    LayerVector* parcels = NewNamedLayer(3, "Land use");
    parcels->AddClass(0xFF60B060u, 0, 0, "Forest", ValueString);
    parcels->AddClass(0xFF50C0E0u, 0, 0, "Meadow", ValueString);
    parcels->ClassField.SetInt(2);
    parcels->Style.SetInt(2);
    parcels->Label1.SetInt(2);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double e = 1050 + i * 50, n = 2750 + j * 50;
            AddNamed(*parcels, GeometryArea,
                { { e + 2, n + 2, 0 }, { e + 48, n + 2, 0 }, { e + 48, n + 48, 0 }, { e + 2, n + 48, 0 } },
                (i + j) % 2 ? "Forest" : "Meadow");
        }
    }
    LayerVector* roads = NewNamedLayer(2, "Tracks");
    roads->AddClass(0xFF2020C0u, 0, 0, nullptr, 0)->LineSize.SetReal(2);
    AddNamed(*roads, GeometryLine, { { 1050, 2850, 0 }, { 1250, 2850, 0 } }, "Main road");
    AddNamed(*roads, GeometryLine, { { 1150, 2750, 0 }, { 1175, 2825, 0 }, { 1150, 2950, 0 } }, "Lane");
    LayerVector* trees = NewNamedLayer(1, "Trees");
    LayerClass* tree = trees->AddClass(0xFF105010u, 0, 0, nullptr, 0);
    tree->Symbol.SetInt(1006);
    tree->SymbolSize.SetReal(12);
    trees->Label1.SetInt(2);
    const char* names[] = { "Oak", "Ash", "Pine", "Lime", "Elm" };
    for (int k = 0; k < 5; ++k)
        AddNamed(*trees, GeometryPoint, { { 1080 + k * 35.0, 2810 + (k % 2) * 70.0, 0 } }, names[k]);
    map.Append(trees);
    map.Append(roads);
    map.Append(parcels);
}

// Three parcels to edit, the middle one another user's, south of the
// centre, and a road to flip above them.
void AddParcel(LayerVector& layer, double x, const char* owner)
{
    Record r;
    layer.table.Populate(r);
    r.geometry.Init(GeometryArea);
    for (Point p : { Point { x, 2400, 0 }, Point { x, 2450, 0 }, Point { x + 30, 2450, 0 }, Point { x + 30, 2400, 0 } })
        r.geometry.AddPoint(p);
    r.SetText(layer.table.FindField("RVUSER"), owner);
    layer.table.AddRecord(r, WriteLoad);
}

LayerVector* AddEditLayers(Map& map, LayerVector*& roads)
{
    auto* parcels = new LayerVector;
    parcels->geomType = GeometryArea;
    parcels->Name.SetText("Parcels", true);
    parcels->Visible.SetInt(1, true);
    parcels->Edit.SetInt(1, true);
    parcels->table.AddField("RVUSER", ValueString, 20, 0, 0, nullptr, false);
    AddParcel(*parcels, 1400, "");
    AddParcel(*parcels, 1440, "bob");
    AddParcel(*parcels, 1480, "");
    parcels->AddClass();
    parcels->RecalcBound();
    map.layers.Add(parcels);
    roads = new LayerVector;
    roads->geomType = GeometryLine;
    roads->Name.SetText("Roads", true);
    roads->Visible.SetInt(1, true);
    roads->Edit.SetInt(1, true);
    {
        Record r;
        roads->table.Populate(r);
        r.geometry.Init(GeometryLine);
        for (Point p : { Point { 1400, 2455, 0 }, Point { 1455, 2458, 0 }, Point { 1510, 2455, 0 } })
            r.geometry.AddPoint(p);
        roads->table.AddRecord(r, WriteLoad);
    }
    roads->AddClass();
    roads->RecalcBound();
    map.layers.Add(roads);
    return parcels;
}

} // namespace

int main(int argc, char** argv)
{
    SetAppFolder(GetDefaultAppFolder().GetText());
    // The shipped catalogue for the projection editor.
    const char* projections = std::getenv("RAVOLIN_PROJECTION_FOLDER");
    SetProjectionFolder(projections ? projections : RAVOLIN_DEMO_PROJECTION_FOLDER);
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
    AddClassedLayers(map);
    if (slow)
        map.Append(new SlowLayer);
    LayerVector* roads = nullptr;
    Parcels = AddEditLayers(map, roads);
    auto* drawing = new LayerVector;
    drawing->Name.SetText("Drawing");
    drawing->Edit.SetInt(1);
    map.Append(drawing);
    SetDrawLayer(drawing);
    SetInfoLayer(drawing);
    SetGisLayer(Parcels);

    Surface* surface = new DemoSurface;
    surface->vertical = 1;
    auto* title = new Content;
    surface->Add(title, 0, "Ravolin map", 1);
    title->detailText.Set("Map view demo: drag to pan, the wheel zooms; choose a tool; Esc to exit");
    auto* view = new DemoMapView(&map, &gnss);
    MainView = view;
    DemoCore core;
    core.view = view;
    core.layer = drawing;
    SetCore(&core, &core);

    static int chosen = ToolPan;
    Panel* row = surface->AddPanel(new Panel, 0, "ToolRow", 1, false, false, true);
    Panel* editRow = surface->AddPanel(new Panel, 0, "EditRow", 1, false, false, true);
    const struct {
        const char* name;
        int tool;
        LayerVector* layer;
    } tools[] = { { "Pan", ToolPan, nullptr }, { "Rotate", ToolRotateView, nullptr },
        { "Measure", ToolMeasure, nullptr }, { "Line", ToolDrawLine, nullptr }, { "Area", ToolDrawArea, nullptr },
        { "Delete", ToolGisDeleteObject, Parcels }, { "Flip", ToolGisFlipLine, roads },
        { "Append", ToolGisAppendArea, Parcels }, { "Vertices", ToolGisVertexEdit, Parcels } };
    for (const auto& t : tools) {
        auto* b = new ToolButton;
        b->view = view;
        b->layer = t.layer;
        (t.layer ? editRow : row)->AddButton(b, 0, t.name, 20, "", t.tool, &chosen, 1, 1);
    }
    auto* finish = new FinishButton;
    finish->view = view;
    editRow->AddButton(finish, 9, "Finish", 20, "", 0, nullptr, 0, 1);
    Panel* mapRow = surface->AddPanel(new Panel, 0, "MapRow", 100, false, false, true);
    mapRow->Add(view, 0, "MapView", 70);
    Panel* right = mapRow->AddPanel(new Panel, 0, "RightPanel", 30, true, false, false);
    Panel* holder = right->AddPanel(new Panel, 0, "VertexPanel", 100, true, false, false);
    auto* projection = new ProjectionButton(right, holder, &map.projection.grid);
    right->AddButton(projection, 12, "Projection", 1, "", 0, nullptr, 0, 1);
    auto* list = new GeomVertexPanel;
    holder->Add(list, 0, "GisGeomVertexListPanel", 100);
    view->SetUpVertexList(*list, false);
    view->SetView(1500, 2500, 5000, false);
    view->SetActiveTool(ToolPan);

    const char* error = nullptr;
    if (!SurfaceWindow::Open(*surface, "Ravolin map demo", width, height, true, &error)) {
        std::fprintf(stderr, "Cannot open the window: %s\n", error ? error : "unknown reason");
        SetCore(nullptr, nullptr);
        delete surface;
        ClearEditLayers();
        return 1;
    }
    Platform::RunMessageLoop();
    std::printf("closed\n");
    SetCore(nullptr, nullptr);
    delete surface;
    ClearEditLayers();
    return 0;
}
