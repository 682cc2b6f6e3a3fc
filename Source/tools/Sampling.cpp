#include "tools/Sampling.h"

#include "cloud/EditSave.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerRecording.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "tools/SamplingPatterns.h"
#include "ui/controls/Panel.h"

#include <cmath>
#include <string>

namespace {

// Fitting a net to a wanted count stops after this many corrections.
constexpr int kMaxCorrections = 41;

Control* FindChildById(Control* within, int id)
{
    auto* panel = dynamic_cast<Panel*>(within);
    for (Control* c = panel ? panel->firstChild : nullptr; c; c = c->next)
        if (c->id == id)
            return c;
    return nullptr;
}

bool SetShown(Control* c, bool shown)
{
    if (!c)
        return false;
    const bool hidden = (c->flags & ControlFlag::Hidden) != 0;
    if (hidden == !shown)
        return false;
    c->ChangeFlags(ControlFlag::Hidden, shown ? 0 : 1);
    return true;
}

void Redraw(MapView* view)
{
    if (!view)
        return;
    view->Render(false);
    view->Draw(nullptr);
}

} // namespace

Sampling::Sampling(MapView* mainView, Map* newMap)
    : map(newMap)
    , mapView(mainView)
{
    const double size = ViewSize();
    PropMethod.DefineInt(ValueEnumByValue, 0, "PropMethod", "Method", "Sampling method", &PropSizeX);
    PropSizeX.DefineReal(ValueReal, size, "PropSizeX", "Width", "Width", &PropSizeY);
    PropSizeX.decimals = 3;
    PropSizeY.DefineReal(ValueReal, size, "PropSizeY", "Height", "Height", &PropPosX);
    PropSizeY.decimals = 3;
    PropPosX.DefineReal(ValueReal, 0, "PropPosX", "Easting coordinate", "Easting coordinate", &PropPosY);
    PropPosY.DefineReal(ValueReal, 0, "PropPosY", "Northing coordinate", "Northing coordinate", &PropCount);
    PropCount.DefineInt(ValueInt, 10, "PropCount", "Points number", "", &PropDirection);
    PropDirection.DefineReal(ValueReal, 0, "PropDirection", "Direction", "Direction", &PropInside);
    PropInside.DefineInt(ValueBool, 1, "PropInside", "Inside the polygon", "Inside the polygon", &PropSideDist);
    PropSideDist.DefineReal(ValueReal, 0, "PropSideDist", "Distance from side",
        "Maximum distance from the side of the area", &PropPrefix);
    PropPrefix.DefineText(ValueString, "0", "PropPrefix", "Prefix for point labels", "Prefix for point labels", nullptr);
}

int Sampling::ViewSize() const
{
    if (!mapView)
        return 1;
    const double per = mapView->Transform().pixelSizeMm * mapView->Transform().unitsPerMapUnit;
    const double size = per > 0 ? 1806.2222222222222 / per : 1;
    return size >= 1 && size < 2e9 ? static_cast<int>(size) : 1;
}

int Sampling::TargetType() const
{
    return EditLayers().gisLayer ? EditLayers().gisLayer->geomType : GeometryNone;
}

bool Sampling::Geographic() const
{
    return map && map->projection.grid.projectionType == 100;
}

void Sampling::FillMethods()
{
    struct Item {
        int value;
        const char* name;
        const char* label;
    };
    static const Item points[] = {{1, "Rectangle net", "Point rectangle net"},
        {2, "Triangle net", "Point triangle net"}, {3, "Random", "Random points"}};
    static const Item lines[] = {{4, "Line net", "Line net"}};
    static const Item areas[] = {{5, "Rectangles", "Rectangles"}, {6, "Triangles", "Triangles"},
        {7, "Hexagons", "Hexagons"}, {8, "Strips", "Strips"}};
    const Item* items = nullptr;
    int n = 0;
    switch (TargetType()) {
    case GeometryPoint:
        items = points;
        n = 3;
        break;
    case GeometryLine:
        items = lines;
        n = 1;
        break;
    case GeometryArea:
        items = areas;
        n = 4;
        break;
    default:
        return;
    }
    PropMethod.items.Clear();
    for (int i = 0; i < n; ++i)
        PropMethod.AddEnumItem(items[i].value, items[i].name, items[i].label, 0, nullptr);
    PropMethod.SetInt(items[0].value);
}

bool Sampling::Build(Panel* sidePanel)
{
    CallTrace trace("Sampling::Build");
    if (!map || !mapView || !EditLayers().gisLayer || !sidePanel)
        return false;
    tappedLayer = mapView->Snap().layer;
    if (!tappedLayer)
        return false;
    if (PropPrefix.GetText() && *PropPrefix.GetText())
        mapView->SetPlotLabel(PropPrefix.GetText());
    FillMethods();
    const int m = PropMethod.GetInt();
    PropPosX.SetReal(mapView->Snap().cursor.x);
    PropPosY.SetReal(mapView->Snap().cursor.y);
    Panel* sub = sidePanel->AddPanel(new Panel, 0, "SamplingSubPanel", 100, true, false, false);
    if (!sub)
        return false;
    auto add = [&](Input* input, Sampling** owner, Property* prop, int id, bool hidden) {
        *owner = this;
        Input* added = sub->AddInput(input, id, 1, prop, false, false);
        if (added && hidden)
            added->ChangeFlags(ControlFlag::Hidden, 1);
    };
    auto sampling = [&](Property* prop, int id, bool hidden) {
        auto* input = new SamplingInput;
        add(input, &input->owner, prop, id, hidden);
    };
    sampling(&PropMethod, 0, false);
    sampling(&PropPosX, 0, false);
    sampling(&PropPosY, 0, false);
    sampling(&PropSizeX, IdSizeX, m == SampleRandom);
    sampling(&PropSizeY, IdSizeY, m == SampleRandom);
    sampling(&PropDirection, 0, false);
    if (TargetType() == GeometryPoint) {
        auto* count = new GenerateByNumInput;
        add(count, &count->owner, &PropCount, 0, false);
        auto* side = new GenerateByNumInput;
        add(side, &side->owner, &PropSideDist, IdSideDist, m == SampleRandom);
        auto* prefix = new PrefixInput;
        add(prefix, &prefix->owner, &PropPrefix, 0, false);
    }
    sampling(&PropInside, IdInside, !(m >= SampleRectangles && m <= SampleHexagons));
    const double size = ViewSize();
    PropSizeX.SetReal(size);
    PropSizeY.SetReal(size);
    Generate(false);
    return true;
}

void Sampling::UpdateVisibility(Control* within)
{
    const int m = PropMethod.GetInt();
    bool changed = SetShown(FindChildById(within, IdInside), m >= SampleRectangles && m <= SampleHexagons);
    changed |= SetShown(FindChildById(within, IdSideDist), m != SampleRandom);
    // Hexagons and strips take their size from the width, so the sizes stay
    // shown for every method but random points.
    changed |= SetShown(FindChildById(within, IdSizeX), m != SampleRandom);
    changed |= SetShown(FindChildById(within, IdSizeY), m != SampleRandom);
    if (changed && within) {
        within->Layout();
        within->Draw(nullptr);
    }
}

bool Sampling::GeneratePoints(int method, const Geometry& area, int& count, double& width, double& height,
    double& surface, double originX, double originY, double direction, bool insideOnly)
{
    if (!mapView)
        return false;
    SamplingPattern p;
    p.method = method;
    p.targetType = TargetType();
    p.geographic = Geographic();
    p.count = count;
    p.width = width;
    p.height = height;
    p.originX = originX;
    p.originY = originY;
    p.direction = direction;
    p.insideOnly = insideOnly;
    p.sideDistance = PropSideDist.GetReal();
    if (!std::isfinite(p.sideDistance))
        p.sideDistance = 0;
    // A pattern that cannot be made leaves the plots shown as they were.
    Array<Geometry> plots = mapView->Sampling().plots;
    const bool made = GenerateSamplingPattern(area, p, plots);
    mapView->SetSamplingPlots(std::move(plots));
    if (p.mismatch) {
        LogMessage(LogWarning, "Geometry type mismatch!", "Only same type features can be stored!");
        return false;
    }
    count = p.count;
    width = p.width;
    height = p.height;
    surface = p.surface;
    return made;
}

bool Sampling::Generate(bool byCount)
{
    CallTrace trace("Sampling::Generate");
    if (!mapView)
        return false;
    const bool inside = PropInside.GetInt() == 1;
    double width = PropSizeX.GetReal(), height = PropSizeY.GetReal();
    const double ox = PropPosX.GetReal(), oy = PropPosY.GetReal(), direction = PropDirection.GetReal();
    const int method = PropMethod.GetInt();
    const Geometry& area = mapView->Editing().geometry;
    double surface = 0;
    if (!byCount || method == SampleRandom) {
        int count = method == SampleRandom ? PropCount.GetInt() : 0;
        if (!GeneratePoints(method, area, count, width, height, surface, ox, oy, direction, inside))
            return false;
        PropCount.SetInt(count);
        Redraw(mapView);
        return true;
    }
    const int wanted = PropCount.GetInt();
    if (wanted <= 0)
        return false;
    // The magnitude: a ring drawn the other way round fits as well.
    double A = 0;
    for (const GeometryPart& part : area.parts)
        A += part.GetSignedArea(Geographic());
    A = std::fabs(A);
    const double M = std::sqrt(A / wanted);
    if (!(M > 0) || !std::isfinite(M))
        return false;
    width = height = M;
    int count = 0;
    if (!GeneratePoints(method, area, count, width, height, surface, ox, oy, direction, inside))
        return false;
    for (int corrections = 0; count != wanted && corrections < kMaxCorrections; ++corrections) {
        const double step = M - std::sqrt(A / count);
        width += step;
        height += step;
        if (!GeneratePoints(method, area, count, width, height, surface, ox, oy, direction, inside))
            return false;
    }
    PropSizeX.SetReal(width);
    PropSizeY.SetReal(height);
    PropCount.SetInt(count);
    Redraw(mapView);
    return true;
}

bool Sampling::Save()
{
    CallTrace trace("Sampling::Save");
    LayerVector* layer = EditLayers().gisLayer;
    if (!layer || !mapView || mapView->Sampling().plots.GetCount() == 0)
        return false;
    if (layer->Edit.GetReal() == 0.0) {
        LogMessage(LogWarning, "Layer is not editable!", "Please modify layer settings!");
        return false;
    }
    auto* tapped = dynamic_cast<LayerVector*>(tappedLayer);
    if (!tapped || !map || map->FindLayer(tapped) < 0)
        return false;
    Table& table = layer->table;
    Record record;
    if (!table.Populate(record))
        return false;
    const CalculationUnits units = CurrentCalculationUnits();
    const int before = table.GetRecordCount();
    const Array<Geometry>& plots = mapView->Sampling().plots;
    bool stored = true;
    for (const Geometry& plot : plots) {
        if (!layer->CreateGeometry(plot, record, units, 1, false)) {
            stored = false;
            break;
        }
        Array<Layer*> candidates;
        candidates.Add(tapped);
        layer->Inherit(candidates, record, 1, nullptr);
        if (!table.AddRecord(record, 3)) {
            stored = false;
            break;
        }
    }
    if (!Saved(SaveAddedRecords(*layer, before, stored)))
        return false;
    const int count = plots.GetCount();
    mapView->ClearSamplingPlots();
    mapView->ClearEditGeometry();
    Redraw(mapView);
    std::string detail = std::to_string(count) + " " + Translation::Lookup("elements generated");
    LogMessage(LogInformation, "Saving succeeded", detail.c_str());
    return GetCore().ShowToolPanel(ToolPanelHide, false);
}

bool Sampling::SamplingInput::Change()
{
    CallTrace trace("Sampling::SamplingInput::Change");
    if (!owner)
        return true;
    owner->Generate(false);
    if (property && CompareText(property->name.GetText(), "PropMethod", false) == 0)
        owner->UpdateVisibility(parent);
    return true;
}

bool Sampling::GenerateByNumInput::Change()
{
    if (owner)
        owner->Generate(true);
    return true;
}

bool Sampling::PrefixInput::Change()
{
    if (!owner || !property)
        return true;
    std::string text = property->GetText() ? property->GetText() : "";
    if (text.empty() || text.back() < '0' || text.back() > '9')
        text += "1";
    property->SetText(text.c_str());
    if (owner->mapView)
        owner->mapView->SetPlotLabel(text.c_str());
    return true;
}
