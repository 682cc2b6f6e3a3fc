#include "app/AppToolBar.h"
#include "app/AppButtons.h"
#include "app/AppGnss.h"
#include "app/AppLayerSelectors.h"
#include "editing/InfoViews.h"
#include "editing/RecordEditor.h"
#include "editing/ToolBarButtons.h"

#include "foundation/CallTrace.h"
#include "foundation/CoreCodes.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/CoordinateButton.h"
#include "mapview/LayerPickers.h"
#include "mapview/MapTool.h"
#include "ui/controls/Input.h"


namespace {


enum ItemKind {
    KindTool,
    KindSelectTool, // extra: the command of the option area
    KindCommand,
    KindFilledCommand,
    KindStretch,
    KindInput, // extra: 0 PropFind, 1 PropScale
    KindSelector,
    KindCoordinate, // extra: the axis
};

struct ItemRow {
    int code;
    ItemKind kind;
    int icon;
    const char* label;
    const char* description;
    int extra;
};

// The controls of the item codes. The survey start, the scale input, the
// table, crosshair, freehand and part-switch items are the editing
// library's own controls; the find input is a plain input.
const ItemRow kItems[] = {
    {2, KindTool, 7, "Pan", "Pan map", 0},
    {3, KindTool, 6, "Window", "Zoom to the selection window", 0},
    {4, KindTool, 115, "TMS Offset", "TMS Offset", 0},
    {5, KindTool, 8, "Rotate", "Rotate map", 0},
    {8, KindTool, 12, "Info", "Info", 0},
    {9, KindSelectTool, 21, "Select", "Position", 116},
    {10, KindSelectTool, 22, "Select", "Length", 116},
    {11, KindSelectTool, 23, "Select", "Area", 116},
    {12, KindSelectTool, 148, "Select", "Rectangle", 116},
    {13, KindSelectTool, 46, "Select", "Circle", 116},
    {14, KindSelectTool, 149, "Select", "Ellipse", 116},
    {15, KindTool, 139, "Measure", "Measure", 0},
    {16, KindTool, 146, "Info", "Info", 0},
    {19, KindTool, 21, "Point", "Position", 0},
    {20, KindTool, 22, "Line", "Length", 0},
    {21, KindTool, 23, "Area", "Area", 0},
    {22, KindTool, 163, "Delete", "Delete object", 0},
    {23, KindTool, 21, "Aux.point", "Auxiliary point", 0},
    {24, KindTool, 22, "Aux.line", "Auxiliary line", 0},
    {27, KindTool, 33, "Survey", "Start/Stop survey", 0},
    {30, KindTool, 47, "Target", "Set the target", 0},
    {31, KindTool, 140, "Line", "Set the target", 0},
    {34, KindTool, 64, "Intersect", "Intersect", 0},
    {35, KindTool, 67, "Baseline", "Baseline", 0},
    {36, KindTool, 59, "Divide", "Divide", 0},
    {37, KindTool, 68, "Average", "Average", 0},
    {41, KindTool, 57, "Sampling", "Point sampling", 0},
    {42, KindTool, 54, "Buffer", "Buffer", 0},
    {43, KindTool, 55, "Merge", "Merge", 0},
    {44, KindTool, 56, "Split", "Split", 0},
    {45, KindTool, 58, "Generalize", "Generalize", 0},
    {46, KindTool, 164, "Divide", "Divide area", 0},
    {47, KindTool, 112, "Vertex", "Vertex", 0},
    {48, KindTool, 147, "Append", "Append polygon", 0},
    {49, KindTool, 163, "Delete", "Delete object", 0},
    {50, KindTool, 174, "Flip", "Flip line", 0},
    {53, KindSelectTool, 21, "Select", "Position", 60},
    {54, KindSelectTool, 22, "Select", "Length", 60},
    {55, KindSelectTool, 23, "Select", "Area", 60},
    {56, KindSelectTool, 148, "Select", "Rectangle", 60},
    {57, KindSelectTool, 46, "Select", "Circle", 60},
    {58, KindSelectTool, 149, "Select", "Ellipse", 60},
    {61, KindTool, 115, "Orient", "Orient", 0},
    {62, KindTool, 173, "Profile", "Profile", 0},
    {101, KindCommand, 3, "Zoom in", "Zoom in to 0.5x scale", 0},
    {102, KindCommand, 4, "Zoom out", "Zoom out to 2x scale", 0},
    {103, KindCommand, 5, "Zoom all", "Zoom to the full extent", 0},
    {104, KindCommand, 129, "PDF", "PDF", 0},
    {105, KindCommand, 129, "Print", "Print", 0},
    {106, KindStretch, 173, "Stretch", "Stretch", 0},
    {107, KindInput, 84, nullptr, nullptr, 0},
    {109, KindCommand, 26, "Table", "Show records", 0},
    {110, KindCommand, 51, "New Part", "Add new part", 0},
    {111, KindCommand, 82, "Restart", "Restart", 0},
    {115, KindFilledCommand, 9, "Select", "Finish selection", 0},
    {123, KindCommand, 51, "New Part", "Add new part", 0},
    {125, KindCommand, 48, "Input", "Input vertex", 0},
    {127, KindCommand, 23, "Build area", "Build area", 0},
    {128, KindCommand, 1, "Crosshair", "Crosshair", 0},
    {129, KindCommand, 1, "Freehand", "Freehand", 0},
    {132, KindCommand, 49, nullptr, "", 0},
    {133, KindCommand, 83, "Back", "Back", 0},
    {135, KindFilledCommand, 9, "Create", "Create the new object", 0},
    {136, KindCommand, 15, "Mode", "Change layer survey mode", 0},
    {137, KindCommand, 48, "Input", "Input", 0},
    {138, KindCommand, 18, "Abort", "Abort", 0},
    {139, KindCommand, 21, "Survey", "Point survey", 0},
    {140, KindCommand, 46, "Points to line", "Points to line transform", 0},
    {147, KindCommand, 26, "Vertices", "Vertices", 0},
    {150, KindSelector, 39, "Select info layer", "", 0},
    {151, KindSelector, 39, "Select survey layer", "", 0},
    {152, KindSelector, 39, "Select draw layer", "", 0},
    {153, KindSelector, 39, "Select CoGo layer", "", 0},
    {154, KindSelector, 39, "Select GIS layer", "", 0},
    {155, KindSelector, 39, "Select raster layer", "", 0},
    {156, KindCommand, 77, "Refresh", "Refresh", 0},
    {157, KindInput, 91, nullptr, nullptr, 1},
    {158, KindCommand, 15, "Sats", "Satellites", 0},
    {160, KindCommand, 12, "Status", "Show GNSS status", 0},
    {162, KindSelector, 39, "Select layer", "", 0},
    {201, KindCoordinate, 0, nullptr, nullptr, 1},
    {202, KindCoordinate, 0, nullptr, nullptr, 2},
    {203, KindCoordinate, 0, nullptr, nullptr, 3},
};

const ItemRow* FindRow(int code)
{
    for (const ItemRow& row : kItems) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

// The list settings of a selector: kind, geometry, editable, info, tables.
struct SelectorSetup {
    const char* title;
    int kind;
    int geometry;
    int editable;
    int info;
    bool tables;
};

SelectorSetup SetupOf(int code)
{
    switch (code) {
    case CommandSelectInfoLayer: return {"Info", TypeLayerAll, 0, 0, 1, false};
    case CommandSelectSurveyLayer: return {"Survey", TypeLayerVector, 0, 0, 0, false};
    case CommandSelectDrawLayer: return {"Draw", TypeLayerVector, 0, 1, 1, true};
    case CommandSelectCoGoLayer: return {"CoGo", TypeLayerVector, 1, 1, 1, false};
    case CommandSelectGisLayer: return {"GIS", TypeLayerVector, 0, 1, 1, false};
    case CommandSelectRasterLayer: return {"Raster", TypeLayerRaster, 0, 0, 1, false};
    default: return {"Draw", TypeLayerVector, 0, 0, 1, true};
    }
}

LayerSelectorButton* NewSelector(App* app, int code)
{
    switch (code) {
    case CommandSelectInfoLayer: return new App::SelectInfoLayerButton(app);
    case CommandSelectSurveyLayer: return new App::SelectSurveyLayerButton(app);
    case CommandSelectDrawLayer: return new App::SelectDrawLayerButton(app);
    case CommandSelectCoGoLayer: return new SelectCoGoLayerButton;
    case CommandSelectGisLayer: return new App::SelectGisLayerButton(app);
    case CommandSelectRasterLayer: return new SelectRasterLayerButton(app->mainMapView);
    default: return new App::SelectVectorLayerButton(app);
    }
}

bool HasPoint(const Geometry& g)
{
    return g.parts.GetCount() > 0 && g.parts[0].GetCount() > 0;
}

// An online-service layer anywhere below group, hidden ones too.
bool HasOnlineLayer(const LayerGroup& group)
{
    for (const Layer* layer : group.layers) {
        if (layer->type >= TypeRasterTMS && layer->type <= TypeVectorWFS)
            return true;
        if ((layer->type == TypeLayerGroup || layer->type == TypeLayerGroupPrivate)
            && HasOnlineLayer(*static_cast<const LayerGroup*>(layer)))
            return true;
    }
    return false;
}

int GeometryOf(const LayerVector* layer)
{
    return layer ? layer->geomType : 0;
}

} // namespace

bool App::ToolBarPanel::AddItem(int code)
{
    String scope("App::ToolBarPanel::AddItem-command:");
    scope.AppendInt(code);
    CallTrace trace(scope.GetText());
    const ItemRow* row = FindRow(code);
    if (!row || !app)
        return true;
    const bool shape = (code >= 9 && code <= 14) || (code >= 53 && code <= 58);
    // An input shows its label beside its icon: one unit leaves room for
    // three letters, so inputs take two as the shapes and selectors do.
    const int size = shape || row->kind == KindSelector || row->kind == KindInput ? 2 : 1;
    Button* button = nullptr;
    switch (row->kind) {
    case KindTool:
        if (code == ToolGnssSurveyStart)
            button = new Editing::SurveyButton(&app->gnss);
        else
            button = new ToolButton(app);
        break;
    case KindSelectTool:
        button = new SelectToolButton(app, row->extra);
        break;
    case KindCommand:
    case KindFilledCommand:
        // The satellite command opens the App's own satellite panel.
        if (code == CommandSatView)
            button = new SatButton(*app);
        else if (code == CommandInfoTableView)
            button = new Editing::TableButton;
        else if (code == CommandDrawByCrossHair)
            button = new Editing::DrawByCrossHairButton;
        else if (code == CommandDrawFreeHand)
            button = new Editing::DrawFreeHandButton;
        else if (code == CommandSurveySwitchPart)
            button = new Editing::SurveySwitchPartButton;
        else
            button = new CommandButton(app, row->kind == KindFilledCommand);
        break;
    case KindStretch:
        button = new RasterStretchOptionButton(app);
        break;
    case KindCoordinate:
        button = new CoordinateButton(app->mainMapView, row->extra);
        break;
    case KindInput: {
        Property* property = row->extra == 0 ? &app->PropFind : &app->PropScale;
        Input* made = row->extra == 0 ? static_cast<Input*>(new Editing::FindInputButton)
                                      : static_cast<Input*>(new Editing::ScaleInputButton);
        Input* input = AddInput(made, row->icon, size, property, false, false);
        if (!input)
            return false;
        input->value = code;
        return true;
    }
    case KindSelector: {
        const SelectorSetup setup = SetupOf(code);
        LayerSelectorButton* selector = NewSelector(app, code);
        selector->Init(app->map, app, setup.kind, setup.geometry, setup.editable, setup.info, setup.tables);
        selector->SetTitle(setup.title);
        // The plan-view selector stands in for the draw-layer selector.
        const int value = code == 162 ? 152 : code;
        return AddButton(selector, row->icon, row->label, size, "", value, nullptr, 0, 1) != nullptr;
    }
    }
    return AddButton(button, row->icon, row->label, size, row->description ? row->description : "", code, nullptr,
               0, 1)
        != nullptr;
}

bool App::ToolBarPanel::Build(int toolSet)
{
    CallTrace trace("App::ToolBarPanel::Build");
    DeleteChildren();
    scrollOffset = 0;
    if (!app)
        return true;
    for (int i = 0; i < app->toolDefs.GetCount(); ++i) {
        if (app->toolDefs[i].toolSet == toolSet && !AddItem(app->toolDefs[i].code))
            return false;
    }
    return true;
}

bool App::ToolBarPanel::Refresh(bool relayout)
{
    CallTrace trace("App::ToolBarPanel::Refresh");
    if (!app) {
        if (relayout)
            Layout();
        return true;
    }
    if (app->map)
        app->map->SetEditLayers();
    MapView* view = app->mainMapView;
    LayerVector* draw = EditLayers().drawLayer;
    LayerVector* gis = EditLayers().gisLayer;
    const int drawType = GeometryOf(draw);
    const int gisType = GeometryOf(gis);

    auto show = [this](int code, bool visible) -> Control* {
        Control* item = FindByValue(code);
        if (!item)
            return nullptr;
        if (visible)
            item->flags &= ~ControlFlag::Hidden;
        else
            item->flags |= ControlFlag::Hidden;
        return visible ? item : nullptr;
    };

    show(4, app->map && HasOnlineLayer(*app->map));
    for (int code = 9; code <= 14; ++code)
        show(code, code == InfoShapeTool());
    const bool infoParts = EditLayers().infoLayer && (InfoShapeTool() == 10 || InfoShapeTool() == 11) && view
        && HasPoint(view->Editing().query);
    show(110, infoParts);
    show(111, infoParts);
    show(115, false);

    const int activeBefore = app->GetActiveTool();
    bool create = false;
    if (draw && view) {
        const int points = view->Drawing().geometry.GetPointCount();
        create = drawType == 4 || (drawType == 2 && points >= 2) || (drawType == 3 && points >= 3);
    }
    show(126, create);
    show(123,
        draw && drawType != 1 && view
            && (HasPoint(view->Drawing().geometry) || HasPoint(view->Drawing().auxLines)));
    for (int code : {22, 125, 128})
        show(code, draw != nullptr);
    show(129, draw && drawType != 1);
    for (int code : {23, 24, 127})
        show(code, draw && drawType == 3);
    // A visible draw tool takes over from another of 19..21 while the view
    // draws. On a mixed layer all three fit, so the chosen one stays.
    auto drawTool = [&](int code, bool visible) {
        if (!show(code, visible) || drawType == 4)
            return;
        const int current = view ? view->ActiveTool() : activeBefore;
        if (current >= ToolDrawPoint && current <= ToolAuxLine && activeBefore <= ToolDrawArea)
            app->SetTool(code);
    };
    drawTool(19, draw && (drawType == 1 || drawType == 4));
    drawTool(20, draw && (drawType == 2 || drawType == 4));
    drawTool(21, draw && (drawType == 3 || drawType == 4));

    for (int code : {27, 136, 135, 132, 133, 134})
        show(code, EditLayers().surveyLayer != nullptr);
    for (int code : {34, 35, 139, 36, 37, 140})
        show(code, EditLayers().cogoLayer != nullptr);
    show(41, gis != nullptr);
    show(45, gis != nullptr);
    show(42, gis && gisType == 3);
    show(47, gis != nullptr);
    show(147, gis != nullptr);
    show(44, gis && gisType >= 2);
    show(43, gis && gisType >= 2);
    show(48, gis && gisType == 3);
    show(46, gis && gisType == 3);
    show(49, gis != nullptr);
    show(50, gis && gisType == 2);
    show(61, EditLayers().rasterLayer != nullptr);
    show(62, EditLayers().rasterLayer != nullptr);
    for (int code = 53; code <= 58; ++code)
        show(code, code == RasterShapeTool());
    if (view && view->ActiveTool() >= ToolGisSampling && view->ActiveTool() <= ToolGisFlipLine)
        show(147, app->GetActiveTool() == ToolGisVertexEdit && HasPoint(view->Editing().geometry));

    if (relayout)
        Layout();
    return true;
}

bool App::ToolBarPanel::ToolScroll(int code, bool relayout)
{
    CallTrace trace("App::ToolBarPanel::ToolScroll");
    Control* item = FindByValue(code);
    if (!item)
        return false;
    Control* direct = item;
    while (direct->parent && direct->parent != this)
        direct = direct->parent;
    auto length = [this](const Control* c) { return vertical ? c->height : c->width; };
    int offset = 0;
    int content = 0;
    for (Control* c = firstChild; c; c = c->next) {
        if (c == direct && direct == item)
            offset = content;
        if (c->flags & (ControlFlag::Hidden | ControlFlag::Popup))
            continue;
        content += length(c);
    }
    // Inside a child panel every visible item counts.
    if (direct != item)
        offset = content;
    const int leftEdge = offset;
    if (code == ToolGnssSurveyStart) {
        if (EditLayers().surveyLayer && app && app->GetSurveyState() == 0)
            offset = 0;
        else
            offset -= length(item);
    }
    const int view = vertical ? height : width;
    if (leftEdge < scrollOffset || leftEdge > scrollOffset + view) {
        scrollOffset = offset;
        if (scrollOffset + view > content)
            scrollOffset = content - view;
        if (scrollOffset < 0)
            scrollOffset = 0;
    }
    if (relayout)
        Layout();
    return true;
}

// The tool-bar commands: the tool set, the bar's refresh and scroll, and the
// drawing of the draw layer's record again.
void App::RegisterToolBarCommands()
{
    OwnShellCommand(ShellSelectToolSet, [this](int a, int b, const char*) {
        Panel* sets = centrePanel ? dynamic_cast<Panel*>(centrePanel->FindByName("ToolSetPanel")) : nullptr;
        Control* button = sets ? sets->FindByValue(a) : nullptr;
        if (dynamic_cast<Button*>(button)) {
            button->Click(button->x + 1, button->y);
        } else if (a >= 0 && a <= 9) {
            // Until the tool-set bar exists the set is chosen directly.
            activeToolSet = a;
        }
        if (b != 0)
            SetTool(b);
        return true;
    });
    OwnShellCommand(ShellRefreshToolBar, [this](int, int, const char*) {
        if (toolBar)
            toolBar->Refresh(true);
        return true;
    });
    OwnShellCommand(ShellScrollToolBar, [this](int a, int b, const char*) {
        if (toolBar)
            toolBar->ToolScroll(a, b == 1);
        return true;
    });
    OwnShellCommand(ShellStartDrawing, [this](int, int, const char*) {
        Panel* focused = dynamic_cast<Panel*>(FocusControl());
        if (focused && (focused->flags & ControlFlag::Popup))
            return true;
        // The draw layer's record recaptureRecord is drawn again.
        if ((activeToolSet == 4 || Invoke(ShellSelectToolSet, 4, 0, nullptr)) && EditLayers().drawLayer)
            EditLayers().drawLayer->editMode = 3;
        return true;
    });
}
