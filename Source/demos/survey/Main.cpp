// A window with a map view, the survey tools and their side panel over a
// small map built in memory, for trying the point survey and the line
// division by hand and for the end-to-end test. "Baseline" draws the
// baseline (its second point opens the point survey panel), "Divide" picks
// a line of "Tracks" and opens the division panel; Add stores the points in
// the in-memory layer "CoGo points". The test reads the lines it prints:
// every named control in window pixels after each layout, the window pixels
// of two map places ("place A" and "place B") and the stored points after
// each save.
#include "features/Record.h"
#include "foundation/ShellCommands.h"
#include "foundation/AppGlobals.h"
#include "foundation/Core.h"
#include "gnss/SurveyPanel.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "platform/WindowHost.h"
#include "ui/controls/Button.h"
#include "ui/surface/Surface.h"
#include "ui/surface/SurfaceWindow.h"

#include <cstdio>
#include <cstdlib>

namespace {

MapView* MainView = nullptr;
Survey* MainSurvey = nullptr;
const Point PlaceA {1100, 2500, 0};
const Point PlaceB {1200, 2500, 0};

void PrintPlace(const char* name, const Point& p)
{
    int ox = 0, oy = 0;
    for (Control* c = MainView; c; c = c->parent) {
        ox += c->x;
        oy += c->y;
    }
    double sx = 0, sy = 0;
    MainView->Transform().MapToScreen(p.x, p.y, sx, sy);
    std::printf("place %s %d %d\n", name, ox + int(sx), oy + int(sy));
}

// The view follows the control's size.
class DemoMapView final : public MapView {
public:
    using MapView::MapView;
    bool Layout() override
    {
        SetViewSize(width, height);
        return true;
    }
};

// Prints every named control in window pixels after each layout.
class DemoSurface final : public Surface {
public:
    bool Layout() override
    {
        bool laid = Surface::Layout();
        PrintBelow(*this, 0, 0);
        if (MainView) {
            PrintPlace("A", PlaceA);
            PrintPlace("B", PlaceB);
        }
        if (MainSurvey && MainView)
            std::printf("survey %s [%s] [%s] points %d base %.3f %.3f %.3f %.3f\n",
                MainSurvey->EnumSurveyType.GetText(), MainSurvey->SurveyParamA.GetText(),
                MainSurvey->SurveyParamB.GetText(), MainView->Drawing().cogoPoints.GetCount(),
                MainView->Drawing().baseA.x, MainView->Drawing().baseA.y, MainView->Drawing().baseB.x,
                MainView->Drawing().baseB.y);
        std::printf("layout done\n");
        std::fflush(stdout);
        return laid;
    }
    void PrintBelow(Panel& panel, int ox, int oy)
    {
        for (Control* c = panel.firstChild; c; c = c->next) {
            if (!c->name.IsEmpty() && !(c->flags & ControlFlag::Hidden))
                std::printf("control %s %d %d %d %d\n", c->name.GetText(), ox + c->x, oy + c->y, c->width, c->height);
            if (Panel* sub = dynamic_cast<Panel*>(c))
                PrintBelow(*sub, ox + c->x, oy + c->y);
        }
    }
};

// The shell's part: command 139 and shell command 0 open the panels, shell
// command 15 recomputes the points, the view's survey state and the save
// after an edit.
class DemoCore final : public QuietCore {
public:
    MapView* view = nullptr;
    Survey* survey = nullptr;
    Panel* side = nullptr;
    Surface* surface = nullptr;

    bool Open(const char* header, bool divide)
    {
        side->DeleteChildren();
        side->AddButton(new Button, 18, header, 1, "CoGo points", 1, nullptr, 0, 1);
        bool built = divide ? survey->BuildDividePanel(side) : survey->BuildPointSurveyPanel(side);
        surface->Layout();
        surface->Draw(nullptr);
        return built;
    }
    int ExecToolCommand(int code, int, const char*) override { return code == 139 && Open("Survey", false); }
    bool GetSurveyBase(Point& a, Point& b) override
    {
        a = view->GetSurveyBaseA();
        b = view->GetSurveyBaseB();
        return true;
    }
    void SetSurveyBase(const Point& a, const Point& b) override { view->SetSurveyBase(a, b); }
    Array<Point> GetSurveyPoints() override { return view->GetSurveyPoints(); }
    bool SetSurveyPoints(const Array<Point>& points) override { return view->SetSurveyPoints(points), true; }
    bool DrawSurvey() override { return view->DrawSurvey(); }
    bool RenderSurvey() override { return view->RenderSurvey(); }
    void SetSurveyAzimuthMode(bool azimuth) override { view->SetSurveyAzimuthMode(azimuth); }
    bool GetSurveyGnssPosition(Point& out) override { return out = view->GetSurveyGnssPosition(), true; }
    Layer* GetDivideSelection(int& record) override { return view->GetDivideSelection(record); }
    bool GnssToMap(const Point& p, Point& out, int& geoid) override { return out = p, geoid = 0, false; }
    bool SetTool(int tool) override { return view && (view->SetTool(tool), true); }
    int GetActiveTool() override { return view ? view->ActiveTool() : 0; }
    void GetGnssPosition(Point& out) override { out = Point(); }
    // The save after an edit: prints what the layer holds.
    bool SaveVectorLayer(LayerVector* layer) override
    {
        Record r;
        std::printf("saved %d", layer->table.GetRecordCount());
        if (layer->table.Populate(r))
            for (int i = 0; i < layer->table.GetRecordCount(); ++i)
                if (layer->table.GetRecord(i, r, false, nullptr))
                    std::printf(" %.3f %.3f", r.geometry.GetPoint(0).x, r.geometry.GetPoint(0).y);
        std::printf("\n");
        std::fflush(stdout);
        return true;
    }
};

// A tool button: chooses its tool on the view.
class ToolButton final : public Button {
public:
    MapView* view = nullptr;
    bool Click(int x, int y) override
    {
        bool taken = Button::Click(x, y);
        view->SetTool(value);
        return taken;
    }
};

LayerVector* NewLayer(int geomType, const char* name)
{
    auto* layer = new LayerVector;
    layer->geomType = geomType;
    layer->Name.SetText(name);
    layer->Visible.SetInt(1);
    layer->Edit.SetInt(1);
    layer->table.AddField("Name", ValueString, 20, 0, 0, nullptr, false);
    layer->AddClass();
    return layer;
}

} // namespace

int main(int argc, char** argv)
{
    SetAppFolder(GetDefaultAppFolder().GetText());
    int width = argc > 2 ? std::atoi(argv[1]) : 1340, height = argc > 2 ? std::atoi(argv[2]) : 860;
    static Map map;
    map.projection.grid.projectionType = ProjNone; // metres
    LayerVector* tracks = NewLayer(GeometryLine, "Tracks");
    {
        Record r;
        tracks->table.Populate(r);
        r.geometry.Init(GeometryLine);
        r.geometry.AddPoint(Point {1000, 2400, 0});
        r.geometry.AddPoint(Point {1300, 2400, 0});
        tracks->table.AddRecord(r, WriteLoad);
        tracks->RecalcBound();
    }
    map.Append(tracks);
    LayerVector* cogo = NewLayer(GeometryPoint, "CoGo points");
    map.Append(cogo);
    SetCogoLayer(cogo);

    Surface* surface = new DemoSurface;
    surface->vertical = 1;
    auto* title = new Content;
    surface->Add(title, 0, "Ravolin survey", 1);
    title->detailText.Set("Survey demo: Baseline, then two clicks; Divide, then a track; Esc to exit");
    GnssMotion gnss;
    auto* view = new DemoMapView(&map, &gnss);
    MainView = view;
    static int chosen = ToolPan;
    Panel* row = surface->AddPanel(new Panel, 0, "ToolRow", 1, false, false, true);
    for (auto [name, tool] : {std::pair {"Pan", int(ToolPan)}, std::pair {"Baseline", int(ToolCoGoBaseLine)},
             std::pair {"Divide", int(ToolCoGoDivide)}}) {
        auto* b = new ToolButton;
        b->view = view;
        row->AddButton(b, 0, name, 20, "", tool, &chosen, 1, 1);
    }
    Panel* mapRow = surface->AddPanel(new Panel, 0, "MapRow", 100, false, false, true);
    mapRow->Add(view, 0, "MapView", 65);
    Panel* right = mapRow->AddPanel(new Panel, 0, "RightPanel", 35, true, false, false);
    view->SetView(1150, 2450, 2000, false);
    view->SetActiveTool(ToolPan);

    Survey survey(&map);
    MainSurvey = &survey;
    DemoCore core;
    core.view = view;
    core.survey = &survey;
    core.side = right;
    core.surface = surface;
    SetCore(&core, &core);
    RegisterShellCommand(ShellLineDivision, [&core](int, int, const char*) { return core.Open("Divide", true), true; });
    RegisterShellCommand(ShellDrawSurveyPoints, [&survey](int, int, const char*) {
        survey.DrawSurveyPoints();
        return true;
    });

    const char* error = nullptr;
    int status = 0;
    if (SurfaceWindow::Open(*surface, "Ravolin survey demo", width, height, true, &error)) {
        Platform::RunMessageLoop();
        std::printf("closed\n");
    } else {
        std::fprintf(stderr, "Cannot open the window: %s\n", error ? error : "unknown reason");
        status = 1;
    }
    SetCore(nullptr, nullptr);
    delete surface;
    ClearEditLayers();
    return status;
}
