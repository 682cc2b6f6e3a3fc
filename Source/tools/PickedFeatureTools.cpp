#include "tools/PickedFeatureTools.h"

#include "cloud/EditSave.h"
#include "features/BufferBuilder.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerRecording.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "settings/Units.h"
#include "ui/controls/Panel.h"

#include <cmath>

namespace {

constexpr double kMetresPerDegree = 111319.49;

bool Editable(LayerVector* layer)
{
    if (layer->Edit.GetReal() != 0.0)
        return true;
    LogMessage(LogWarning, "Layer is not editable!", "Please modify layer settings!");
    return false;
}

bool StoreLayer(LayerVector* layer)
{
    return layer && Saved(SaveEditedLayer(*layer));
}

bool Finish(MapView* mapView, Core* core)
{
    mapView->Reset(false, 0);
    mapView->Render(false);
    mapView->Draw(nullptr);
    return (core ? *core : GetCore()).ShowToolPanel(ToolPanelHide, false);
}

void RedrawPreview(MapView* view)
{
    if (!view)
        return;
    view->Render(false);
    view->Draw(nullptr);
}

} // namespace

double ToolDistance(const Map* map, double metres)
{
    if (map && map->projection.grid.projectionType == 100)
        return metres / kMetresPerDegree;
    return metres;
}

// Generalize ------------------------------------------------------------------

Generalize::Generalize(MapView* mainView, Map* newMap, Core* newCore)
    : mapView(mainView)
    , map(newMap)
    , core(newCore)
{
    PropDist.DefineReal(ValueReal, 0.0, "PropDist", "Distance", "Distance from axis", nullptr);
}

bool Generalize::Build(Panel* panel)
{
    CallTrace trace("Generalize::Build");
    if (!mapView || !panel || !mapView->Snap().layer)
        return false;
    pickedLayer = dynamic_cast<LayerVector*>(mapView->Snap().layer);
    pickedRecord = mapView->Snap().recordIndex;
    GeneralizeGeom();
    Panel* sub = panel->AddPanel(new Panel, 0, "GeneralizeSubPanel", 100, true, false, false);
    if (!sub)
        return false;
    auto* input = new GeneralizeInput;
    input->owner = this;
    sub->AddInput(input, 0, 1, &PropDist, false, false);
    return true;
}

bool Generalize::GeneralizeGeom()
{
    CallTrace trace("Generalize::GeneralizeGeom");
    if (!mapView)
        return false;
    const double distance = ToolDistance(map, PropDist.GetReal());
    // NaN would thin nothing and everything at once: refuse it like zero.
    if (!std::isfinite(distance))
        return false;
    Geometry work;
    work.CopyFrom(mapView->Editing().geometry);
    // The thinning compares plain distances: its sign must not matter.
    if (!work.Generalize(std::fabs(distance)))
        return false;
    mapView->ShowGeneralized(work);
    return true;
}

bool Generalize::GeneralizeInput::Change()
{
    CallTrace trace("Generalize::GeneralizeInput::Change");
    if (owner) {
        owner->GeneralizeGeom();
        RedrawPreview(owner->mapView);
    }
    return true;
}

bool Generalize::Save()
{
    CallTrace trace("Generalize::SaveButton::Click");
    if (!mapView || !map || !pickedLayer || map->FindLayer(pickedLayer) < 0)
        return false;
    LayerVector* layer = pickedLayer;
    if (!Editable(layer))
        return false;
    const Geometry& preview = mapView->Editing().generalize;
    if (preview.IsEmpty() || preview.type != layer->geomType)
        return false;
    Table& table = layer->table;
    Record before;
    if (!table.Populate(before) || !table.GetRecord(pickedRecord, before, true, nullptr))
        return false;
    const CalculationUnits units = CurrentCalculationUnits();
    if (!layer->UpdateGeometry(pickedRecord, preview, units, nullptr))
        return false;
    layer->RecalcBound();
    if (!StoreLayer(layer)) {
        // Put the old geometry back so the table matches the file again.
        table.UpdateRecord(pickedRecord, before, 0, false);
        layer->RecalcBound();
        return false;
    }
    return Finish(mapView, core);
}

// Buffer ----------------------------------------------------------------------

Buffer::Buffer(MapView* mainView, Map* newMap, Core* newCore)
    : mapView(mainView)
    , map(newMap)
    , core(newCore)
{
    PropDist.DefineReal(ValueReal, 50.0, "PropDist", "Distance", "Distance from edge", &BandOnly);
    BandOnly.DefineInt(ValueBool, 0, "BandOnly", "Only bands", "Only bands will be created", &MainOnly);
    MainOnly.DefineInt(ValueBool, 0, "MainOnly", "Only main part", "Use the main part only", nullptr);
}

bool Buffer::Build(Panel* panel)
{
    CallTrace trace("Buffer::Build");
    if (!mapView || !panel || !mapView->Snap().layer)
        return false;
    BufferGeom();
    Panel* sub = panel->AddPanel(new Panel, 0, "BufferSubPanel", 100, true, false, false);
    if (!sub)
        return false;
    auto add = [&](Property* property) {
        auto* input = new BufferInput;
        input->owner = this;
        sub->AddInput(input, 0, 1, property, false, false);
    };
    add(&PropDist);
    if (mapView->Editing().geometry.type == GeometryArea) {
        add(&BandOnly);
        add(&MainOnly);
    }
    return true;
}

bool Buffer::BufferGeom()
{
    CallTrace trace("Buffer::BufferGeom");
    if (!mapView)
        return true;
    const Geometry& picked = mapView->Editing().geometry;
    double distance = ToolDistance(map, PropDist.GetReal());
    // A zero or unreadable distance has no zone: the preview stays.
    if (!std::isfinite(distance) || distance == 0.0)
        return true;
    bool band = BandOnly.GetInt() != 0;
    bool main = MainOnly.GetInt() != 0;
    if (picked.type != GeometryArea) {
        distance = std::fabs(distance);
        band = main = false;
    }
    BufferBuilder builder;
    Geometry zone;
    if (builder.Build(picked, zone, distance, band, main))
        mapView->ShowBuffer(zone);
    return true;
}

bool Buffer::BufferInput::Change()
{
    CallTrace trace("Buffer::BufferInput::Change");
    if (owner) {
        owner->BufferGeom();
        RedrawPreview(owner->mapView);
    }
    return true;
}

bool Buffer::Save()
{
    CallTrace trace("Buffer::Save");
    LayerVector* layer = EditLayers().gisLayer;
    if (!layer || !mapView)
        return false;
    if (!Editable(layer))
        return false;
    const CalculationUnits units = CurrentCalculationUnits();
    Geometry zone;
    zone.CopyFrom(mapView->Editing().buffer);
    zone.Validate();
    Table& table = layer->table;
    Record record;
    if (!table.Populate(record) || !layer->CreateGeometry(zone, record, units, 1, false))
        return false;
    const int before = table.GetRecordCount();
    if (!table.AddRecord(record, 3))
        return false;
    layer->RecalcBound();
    if (!StoreLayer(layer)) {
        // A retry must store the zone once.
        for (int i = table.GetRecordCount() - 1; i >= before; --i)
            table.DeleteRecord(i, 0);
        layer->RecalcBound();
        return false;
    }
    return Finish(mapView, core);
}
