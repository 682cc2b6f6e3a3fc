// A window with a map of three parcels and the editing tools, for trying
// them by hand until the application shell hosts the map view, and for the
// end-to-end test, which reads the lines it prints: every named control in
// window pixels after each layout, and the parcels still in the layer.
#include <cstdio>
#include <cstdlib>

#include "features/Record.h"
#include "foundation/AppGlobals.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/GeomVertexPanel.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "platform/WindowHost.h"
#include "ui/controls/Button.h"
#include "ui/surface/Surface.h"
#include "ui/surface/SurfaceWindow.h"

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
            MainView->view.MapToScreen((b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2, sx, sy);
            std::printf("parcel %d %d %d\n", i, ox + int(sx), oy + int(sy));
        }
    }
    std::fflush(stdout);
}

// Until the click dispatcher lands: map point, snap on the tool's layer,
// then the editing handlers.
class DemoMapView : public MapView {
public:
    using MapView::MapView;

    bool Layout() override
    {
        SetViewSize(width, height);
        if (!placed && width > 0 && height > 0) {
            const double box[4] = { -10, -10, 130, 60 };
            ZoomToWindow(box, false);
            placed = true;
        }
        RefreshExtent();
        reRender = true;
        return true;
    }

    // The layers cull their records by the view's extent, which nothing
    // refreshes on main yet.
    void RefreshExtent()
    {
        double box[4];
        view.GetViewExtent(box);
    }

    bool Click(int x, int y) override
    {
        double e = 0, n = 0;
        view.ScreenToMap(x, y, e, n);
        const double t = PickTolerance();
        snap.tolerance = t * t;
        snap.searchBox = BoundingBox { e - t, n - t, e + t, n + t };
        snap.cursor = Point { e, n, 0 };
        snap.reference = snap.cursor;
        snap.snapped = snap.cursor;
        snap.hitKind = 0;
        snap.layer = nullptr;
        snap.recordIndex = -1;
        Layer* layer = GetToolLayer();
        if (layer)
            layer->Snap(&snap);
        const Point p = snap.hitKind ? snap.snapped : snap.cursor;
        const bool taken = ClickEditTool(activeTool, p);
        RefreshExtent();
        Render(false);
        PrintRecords();
        return taken;
    }

    bool placed = false;
};

// Chooses a tool and the GIS layer it works on.
class ToolButton : public Button {
public:
    bool Click(int, int) override
    {
        view->Reset(false, 0);
        EditLayers.gisLayer = layer;
        view->SetTool(value);
        return true;
    }
    MapView* view = nullptr;
    LayerVector* layer = nullptr;
};

// Stands in for the shell's finish command of the append tool: the
// appended area becomes a parcel.
class FinishButton : public Button {
public:
    bool Click(int, int) override
    {
        if (view->editGeometry.type != GeometryArea || view->editGeometry.IsEmpty())
            return false;
        Record r;
        Parcels->table.Populate(r);
        r.geometry.CopyFrom(view->editGeometry);
        Parcels->table.AddRecord(r, WriteUser);
        Parcels->RecalcBound();
        view->Reset(false, 0);
        view->Render(false);
        PrintRecords();
        return true;
    }
    MapView* view = nullptr;
};

class DemoSurface : public Surface {
public:
    bool Layout() override
    {
        bool laid = Surface::Layout();
        PrintBelow(*this, 0, 0);
        std::printf("layout done\n");
        PrintRecords();
        return laid;
    }

    void PrintBelow(Panel& panel, int ox, int oy)
    {
        for (Control* c = panel.firstChild; c; c = c->next) {
            int ax = ox + c->x;
            int ay = oy + c->y;
            if (!c->name.IsEmpty())
                std::printf("control %s %d %d %d %d\n", c->name.GetText(), ax, ay, c->width, c->height);
            if (Panel* sub = dynamic_cast<Panel*>(c))
                PrintBelow(*sub, ax, ay);
        }
    }
};

void AddParcel(LayerVector& layer, double x, const char* owner)
{
    Record r;
    layer.table.Populate(r);
    r.geometry.Init(GeometryArea);
    for (Point p : { Point { x, 0, 0 }, Point { x, 50, 0 }, Point { x + 30, 50, 0 }, Point { x + 30, 0, 0 } })
        r.geometry.AddPoint(p);
    r.SetText(layer.table.FindField("RVUSER"), owner);
    layer.table.AddRecord(r, WriteLoad);
}

} // namespace

int main(int argc, char** argv)
{
    AppFolder.Set(GetDefaultAppFolder().GetText());
    int width = 1000;
    int height = 700;
    if (argc >= 3) {
        width = std::atoi(argv[1]);
        height = std::atoi(argv[2]);
    }
    Map map;
    map.projection.grid.SetProjection(301, 19, 0, 0, 0, 0.9999, 500000, 0, 1, 1);
    auto* parcels = new LayerVector;
    Parcels = parcels;
    parcels->geomType = GeometryArea;
    parcels->Name.SetText("Parcels", true);
    parcels->Visible.SetInt(1, true);
    parcels->Edit.SetInt(1, true);
    parcels->table.AddField("RVUSER", ValueString, 20, 0, 0, nullptr, false);
    AddParcel(*parcels, 0, "");
    AddParcel(*parcels, 40, "bob");
    AddParcel(*parcels, 80, "");
    parcels->AddClass();
    parcels->RecalcBound();
    map.layers.Add(parcels);
    // A road to flip, above the parcels.
    auto* roads = new LayerVector;
    roads->geomType = GeometryLine;
    roads->Name.SetText("Roads", true);
    roads->Visible.SetInt(1, true);
    roads->Edit.SetInt(1, true);
    {
        Record r;
        roads->table.Populate(r);
        r.geometry.Init(GeometryLine);
        for (Point p : { Point { 0, 55, 0 }, Point { 55, 58, 0 }, Point { 110, 55, 0 } })
            r.geometry.AddPoint(p);
        roads->table.AddRecord(r, WriteLoad);
    }
    roads->AddClass();
    roads->RecalcBound();
    map.layers.Add(roads);
    EditLayers.gisLayer = parcels;
    EditLayers.drawLayer = parcels;

    DemoSurface* surface = new DemoSurface;
    surface->vertical = 1;
    Content* title = new Content;
    surface->Add(title, 0, "Ravolin map", 1);
    title->detailText.Set("Editing tools: choose a tool, then click the parcels; Esc to exit");
    auto* view = new DemoMapView(&map, nullptr);
    MainView = view;
    Panel* tools = surface->AddPanel(new Panel, 0, "ToolRow", 1, false, false, true);
    const struct {
        const char* name;
        int tool;
        LayerVector* layer;
    } buttons[] = { { "Delete", ToolGisDeleteObject, parcels }, { "Flip", ToolGisFlipLine, roads },
        { "Append", ToolGisAppendArea, parcels }, { "Vertices", ToolGisVertexEdit, parcels } };
    for (const auto& b : buttons) {
        auto* button = new ToolButton;
        button->view = view;
        button->layer = b.layer;
        tools->AddButton(button, 0, b.name, 20, "", b.tool, nullptr, 0, 1);
    }
    auto* finish = new FinishButton;
    finish->view = view;
    tools->AddButton(finish, 9, "Finish", 20, "", 0, nullptr, 0, 1);
    Panel* row = surface->AddPanel(new Panel, 0, "MapRow", 100, false, false, true);
    row->Add(view, 0, "Map", 70);
    Panel* right = row->AddPanel(new Panel, 0, "RightPanel", 30, true, false, false);
    Panel* holder = right->AddPanel(new Panel, 0, "VertexPanel", 100, true, false, false);
    auto* list = new GeomVertexPanel;
    holder->Add(list, 0, "GisGeomVertexListPanel", 100);
    list->SetUp(&view->editGeometry, false, view);
    view->SetTool(ToolGisDeleteObject);

    const char* error = nullptr;
    if (!SurfaceWindow::Open(*surface, "Ravolin map demo", width, height, true, &error)) {
        std::fprintf(stderr, "Cannot open the window: %s\n", error ? error : "unknown reason");
        delete surface;
        EditLayers.Clear();
        return 1;
    }
    Platform::RunMessageLoop();
    std::printf("closed\n");
    delete surface;
    EditLayers.Clear();
    return 0;
}
