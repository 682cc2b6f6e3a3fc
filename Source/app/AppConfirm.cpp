// The CoGo averaging confirmation: stores the averaged position of the map
// view's CoGo area as a point of the CoGo layer; the media refresh question.
#include "app/AppButtons.h"
#include "app/AppGnss.h"

#include "foundation/CallTrace.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "layers/EditLayers.h"
#include "layers/LayerRecording.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"

#include <cmath>

namespace {

constexpr int kProjGeographic = 100;

void AppendCoordinate(String& text, double value, int decimals)
{
    if (std::fabs(value) > 1e20)
        value = value < 0 ? -1e20 : 1e20;
    text.AppendReal(value, decimals, true);
}

} // namespace

bool App::OpenCogoAvgConfirm()
{
    if (!mainMapView)
        return false;
    const int decimals = map && map->projection.grid.projectionType == kProjGeographic ? 8 : 3;
    String text;
    AppendCoordinate(text, mainMapView->Drawing().averagePoint.x, decimals);
    text.Append(" - ");
    AppendCoordinate(text, mainMapView->Drawing().averagePoint.y, decimals);
    auto* panel = new CogoAvgConfirmPanel(mainMapView);
    if (!panel->Build("Save average point?", text.GetText(), 68, 9, 18)) {
        delete panel;
        return false;
    }
    // Open owns the panel from here on, also when it fails.
    return Open(panel, 128, 5, 2, 0, 0);
}

int App::OpenMediaRefresh()
{
    CallTrace trace("App::ExecToolCommand::OpenMediaRefresh");
    // A project never synchronised with the cloud has no cloud media, and
    // without a network there is nobody to ask.
    if (!map || map->LastRefreshTime.GetReal() == 0 || !IsNetworkAvailable()) {
        if (mainMapView)
            mainMapView->UpdateToolButtons(false, false);
        return 1;
    }
    auto* panel = new MediaRefreshConfirmPanel(this);
    if (!panel->Build("Refresh media files", "Process can take a long time!", 77, 9, 18)) {
        delete panel;
        return 0;
    }
    // Open owns the panel from here on, also when it fails.
    return Open(panel, 0x8080, 8, 2, 0, 0) ? 1 : 0;
}

void App::CogoAvgConfirmPanel::ResetAverage(MapView& view)
{
    view.ClearAverage();
}

bool App::CogoAvgConfirmPanel::PressOk()
{
    CallTrace trace("App::CogoAvgConfirmPanel::PressOk");
    LayerVector* layer = EditLayers().cogoLayer;
    if (!layer || !mapView)
        return false;
    const Point average = mapView->Drawing().averagePoint;
    // A NaN would end up in the stored record.
    if (!std::isfinite(average.x) || !std::isfinite(average.y) || !std::isfinite(average.z))
        return false;
    Geometry geometry;
    geometry.Init(GeometryPoint);
    geometry.AddPoint(average);
    Record record;
    // The vertex-count rule, the record's preparation, its calculated and
    // aggregate fields and the reset of the layer's GNSS statistics; false
    // without a projection.
    if (!layer->CreateGeometry(geometry, record, CurrentCalculationUnits(), 1, false))
        return false;
    if (!layer->table.AddRecord(record, WriteUser))
        return false;
    if (!layer->Save()) {
        // The record stays in the table; the area and its average stay too.
        LogFileError(FileError::NoMemory, layer->Source.GetText());
        return true;
    }
    ResetAverage(*mapView);
    GetCore().ScheduleRedraw();
    return true;
}

bool App::CogoAvgConfirmPanel::PressCancel()
{
    if (mapView)
        ResetAverage(*mapView);
    return true;
}
