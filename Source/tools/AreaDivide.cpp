#include "tools/AreaDivide.h"

#include "cloud/EditSave.h"
#include "features/Geometry.h"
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
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "settings/Units.h"
#include "tools/AreaDivision.h"
#include "ui/controls/Panel.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

const UnitDef* AreaUnit()
{
    UnitCodes codes;
    SettingsData::GetUnits(codes);
    const UnitDef* unit = FindUnit(codes.area);
    return unit && unit->code >= kFirstAreaUnit && unit->code <= kLastAreaUnit ? unit : FindUnit(kFirstAreaUnit);
}

double AreaFactor()
{
    const UnitDef* unit = AreaUnit();
    return unit && unit->factor != 0 ? unit->factor : 1.0;
}

std::string Number(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", 12, v);
    return text;
}

bool Set(const Point& p)
{
    return p.x != 0.0;
}

} // namespace

AreaDivide::AreaDivide(MapView* view, Map* newMap, Core* newCore)
    : mapView(view)
    , map(newMap)
    , core(newCore)
{
    DefineProps();
}

void AreaDivide::DefineProps()
{
    const double f = AreaFactor();
    PropMethod.DefineInt(ValueEnumByValue, 0, "PropMethod", "Method", "Area divide method", &PropCount);
    PropMethod.items.Clear();
    PropMethod.AddEnumItem(0, "Given number", "Given number of areas", 0, nullptr);
    PropMethod.AddEnumItem(1, "Same size", "Areas of the same size", 0, nullptr);
    PropMethod.AddEnumItem(2, "Given areas", "Given areas (for more value use space)", 0, nullptr);
    PropMethod.AddEnumItem(3, "By ratios", "Ratios (for more value use space)", 0, nullptr);
    PropCount.DefineInt(ValueInt, 5, "PropCount", "Given number", "Given number of areas", &PropSameSize);
    PropSameSize.DefineReal(ValueReal, 30000 / f, "PropSameSize", "Same size", "Areas of the same size", &PropAreas);
    const std::string areas = Number(10000 / f) + " " + Number(30000 / f) + " " + Number(10000 / f);
    PropAreas.DefineText(ValueString, areas.c_str(), "PropAreas", "Given areas",
        "Given areas (for more value use space)", &PropRatio);
    PropRatio.DefineText(ValueString, "1 3 1", "PropRatio", "By ratios", "Ratios (for more value use space)", nullptr);
}

void AreaDivide::SetUnitLabels()
{
    const UnitDef* unit = AreaUnit();
    const char* symbol = unit ? Translation::Lookup(unit->symbol) : "";
    std::string same = std::string(Translation::Lookup("Same size")) + " (" + symbol + ")";
    std::string given = std::string(Translation::Lookup("Given areas")) + " (" + symbol + ")";
    PropSameSize.label.Set(same.c_str());
    PropAreas.label.Set(given.c_str());
}

void AreaDivide::ShowParameter(Control* within)
{
    auto* panel = dynamic_cast<Panel*>(within);
    if (!panel)
        return;
    const int method = PropMethod.GetInt();
    int position = 0;
    for (Control* c = panel->firstChild; c; c = c->next) {
        auto* input = dynamic_cast<DivideInput*>(c);
        if (!input || input->methodInput)
            continue;
        c->ChangeFlags(ControlFlag::Hidden, position == method ? 0 : 1);
        ++position;
    }
}

bool AreaDivide::Build(Panel* panel)
{
    CallTrace trace("AreaDivide::Build");
    SetUnitLabels();
    Divide();
    if (!panel)
        return true;
    Panel* sub = panel->AddPanel(new Panel, 0, "AreaDivideSubPanel", 100, true, false, false);
    if (!sub)
        return true;
    Property* props[] = {&PropMethod, &PropCount, &PropSameSize, &PropAreas, &PropRatio};
    for (int i = 0; i < 5; ++i) {
        auto* input = new DivideInput;
        input->owner = this;
        input->methodInput = i == 0;
        sub->AddInput(input, 0, 1, props[i], false, false);
    }
    ShowParameter(sub);
    return true;
}

bool AreaDivide::DivideInput::Change()
{
    CallTrace trace("AreaDivide::DivideInput::Change");
    if (!owner)
        return true;
    if (methodInput && parent) {
        owner->ShowParameter(parent);
        parent->Layout();
        parent->Draw(nullptr);
    }
    owner->Divide();
    return true;
}

bool AreaDivide::Divide()
{
    CallTrace trace("AreaDivide::Divide");
    if (!EditLayers().gisLayer || !mapView)
        return false;
    const Geometry& picked = mapView->Editing().geometry;
    if (picked.type != GeometryArea || picked.parts.GetCount() == 0 || picked.parts[0].GetCount() < 3)
        return false;
    mapView->ClearDivisionParts();
    const Point a = mapView->Sampling().divisionA, b = mapView->Sampling().divisionB;
    if (!Set(a) || !Set(b) || (a.x == b.x && a.y == b.y))
        return false;
    const int method = PropMethod.GetInt();
    const Property* parameter[] = {&PropCount, &PropSameSize, &PropAreas, &PropRatio};
    const char* text = method >= 0 && method <= 3 ? parameter[method]->GetText() : nullptr;
    if (method < 0 || method > 3 || !text) {
        LogMessage(LogError, "Can not create any area!", "Please, decrease the parameter value!");
        return false;
    }
    // The ring is in square degrees on a geographic map, the sizes in
    // square metres: the methods that read sizes cannot mean anything there.
    if ((method == DivideSameSize || method == DivideGivenAreas) && map
        && map->projection.grid.projectionType == 100) {
        LogMessage(LogError, "Geographic projection!",
            "Division by sizes is not allowed in geographic (eg. WGS84) projection!");
        return false;
    }
    // The parcel's area: its shells less its holes, either orientation.
    const double total = DivisionAreaOf(picked);
    Array<double> targets;
    switch (BuildDivisionTargets(method, text, AreaFactor(), total, targets)) {
    case DivisionTargetsOk:
        break;
    case DivisionMoreThanTheArea:
        LogMessage(LogError, "Can not create any area!", "The given areas are more than the area!");
        return false;
    case DivisionTooMany:
        LogMessage(LogError, "Too many areas!",
            method == DivideGivenNumber ? "Please, decrease the parameter value!" : "Please, increase the parameter value!");
        return false;
    default:
        LogMessage(LogError, "Can not create any area!", "Please, decrease the parameter value!");
        return false;
    }
    DivisionOutcome outcome;
    Array<Geometry> parts;
    if (!DivideArea(picked, a, b, targets, parts, outcome)) {
        LogMessage(LogError, outcome.invalid ? "Invalid geometry!" : "Can not create any area!",
            outcome.invalid ? "The area crosses itself and cannot be divided!" : "Please draw another cutting line!");
        return false;
    }
    mapView->SetDivisionParts(std::move(parts));
    if (mapView) {
        mapView->Render(false);
        mapView->Draw(nullptr);
    }
    return true;
}

bool AreaDivide::Save()
{
    CallTrace trace("AreaDivide::Save");
    LayerVector* layer = EditLayers().gisLayer;
    if (!map || !mapView || !layer || mapView->Sampling().divisionParts.GetCount() == 0)
        return false;
    if (layer->Edit.GetReal() == 0.0) {
        LogMessage(LogWarning, "Layer is not editable!", "Please modify layer settings!");
        return false;
    }
    Table& table = layer->table;
    Record record;
    if (!table.Populate(record))
        return false;
    const CalculationUnits units = CurrentCalculationUnits();
    const int before = table.GetRecordCount();
    const Array<Geometry>& parts = mapView->Sampling().divisionParts;
    bool added = true;
    for (const Geometry& part : parts) {
        added = layer->CreateGeometry(part, record, units, 1, false) && table.AddRecord(record, 3);
        if (!added)
            break;
    }
    if (!Saved(SaveAddedRecords(*layer, before, added)))
        return false;
    const int count = parts.GetCount();
    mapView->Reset(false, 0);
    mapView->Render(false);
    std::string detail = std::to_string(count) + " " + Translation::Lookup("elements generated");
    LogMessage(LogInformation, "Saving succeeded", detail.c_str());
    return (core ? *core : GetCore()).ShowToolPanel(ToolPanelHide, false);
}
