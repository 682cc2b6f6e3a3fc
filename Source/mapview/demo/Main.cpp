// A window with a map view over a small map built in memory: parcels in two
// classes, roads and labelled trees. The wheel zooms about the pointer. It
// prints the layout and every render's scale so an end-to-end test can
// follow it.
#include <cstdio>
#include <cstdlib>

#include "foundation/AppGlobals.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "platform/WindowHost.h"
#include "ui/controls/Button.h"
#include "ui/surface/Surface.h"
#include "ui/surface/SurfaceWindow.h"

namespace {

class DemoMapView final : public MapView {
public:
    using MapView::MapView;
    bool Render(bool onlyIfDirty) override
    {
        bool rendered = MapView::Render(onlyIfDirty);
        std::printf("map render scale %.3f centre %.3f %.3f size %d %d\n", view.scale, view.mapCentreX,
            view.mapCentreY, width, height);
        std::fflush(stdout);
        return rendered;
    }
};

class MapSurface final : public Surface {
public:
    bool Layout() override
    {
        bool laid = Surface::Layout();
        for (Control* c = firstChild; c; c = c->next) {
            if (!c->name.IsEmpty())
                std::printf("control %s %d %d %d %d\n", c->name.GetText(), c->x, c->y, c->width, c->height);
        }
        std::printf("layout done\n");
        std::fflush(stdout);
        return laid;
    }
};

void AddRecord(LayerVector& layer, int type, std::initializer_list<Point> points, const char* name)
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

LayerVector* NewLayer(int geomType, const char* name)
{
    auto* layer = new LayerVector;
    layer->geomType = geomType;
    layer->Name.SetText(name);
    layer->table.AddField("Name", ValueString, 20, 0, 0, nullptr, false);
    return layer;
}

// A 2 km square around (500000, 200000).
void BuildMap(Map& map)
{
    map.projection.grid.projectionType = ProjNone;
    LayerVector* parcels = NewLayer(3, "Parcels");
    parcels->AddClass(0xFF60B060u, 0, 0, "Forest", ValueString);
    parcels->AddClass(0xFF50C0E0u, 0, 0, "Meadow", ValueString);
    parcels->ClassField.SetInt(2);
    parcels->Style.SetInt(2);
    parcels->Label1.SetInt(2);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double e = 499000 + i * 500, n = 199000 + j * 500;
            AddRecord(*parcels, GeometryArea,
                { { e + 20, n + 20, 0 }, { e + 480, n + 20, 0 }, { e + 480, n + 480, 0 }, { e + 20, n + 480, 0 } },
                (i + j) % 2 ? "Forest" : "Meadow");
        }
    }
    LayerVector* roads = NewLayer(2, "Roads");
    roads->AddClass(0xFF2020C0u, 0, 0, nullptr, 0)->LineSize.SetReal(2);
    AddRecord(*roads, GeometryLine, { { 499000, 200000, 0 }, { 501000, 200000, 0 } }, "Main road");
    AddRecord(*roads, GeometryLine, { { 500000, 199000, 0 }, { 500250, 199750, 0 }, { 500000, 201000, 0 } }, "Lane");
    LayerVector* trees = NewLayer(1, "Trees");
    LayerClass* tree = trees->AddClass(0xFF105010u, 0, 0, nullptr, 0);
    tree->Symbol.SetInt(1006);
    tree->SymbolSize.SetReal(12);
    trees->Label1.SetInt(2);
    const char* names[] = { "Oak", "Ash", "Pine", "Lime", "Elm" };
    for (int k = 0; k < 5; ++k)
        AddRecord(*trees, GeometryPoint, { { 499300 + k * 350.0, 199600 + (k % 2) * 700.0, 0 } }, names[k]);
    map.Append(trees);
    map.Append(roads);
    map.Append(parcels);
}

} // namespace

int main(int argc, char** argv)
{
    AppFolder.Set(GetDefaultAppFolder().GetText());
    int width = argc >= 3 ? std::atoi(argv[1]) : 1340;
    int height = argc >= 3 ? std::atoi(argv[2]) : 860;
    Map map;
    BuildMap(map);
    auto* surface = new MapSurface;
    surface->vertical = 1;
    auto* title = new Content;
    surface->Add(title, 0, "Ravolin", 1);
    title->detailText.Set("Map view demo: the wheel zooms about the pointer, Esc to exit");
    auto* view = new DemoMapView(&map, nullptr);
    surface->Add(view, 0, "Map", 100);
    view->SetView(500000, 200000, 10000, false);

    const char* error = nullptr;
    if (!SurfaceWindow::Open(*surface, "Ravolin map", width, height, true, &error)) {
        std::fprintf(stderr, "Cannot open the window: %s\n", error ? error : "unknown reason");
        delete surface;
        return 1;
    }
    Platform::RunMessageLoop();
    std::printf("closed\n");
    delete surface;
    return 0;
}
