#include "mapview/LayerPickers.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/RasterGeoreference.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"

SelectRasterLayerButton::SelectRasterLayerButton(MapView* view) : mapView(view)
{
    SetTitle("Raster");
}

bool SelectRasterLayerButton::Draw(Canvas* canvas)
{
    ShowLayer(EditLayers().rasterLayer);
    return LayerSelectorButton::Draw(canvas);
}

bool SelectRasterLayerButton::Change()
{
    CallTrace trace("SelectInfoLayerButton::Change");
    RasterGeoreference* raster = AsRasterGeoreference(CurrentLayer());
    Layer* chosen = raster ? CurrentLayer() : nullptr;
    SetRasterLayer(chosen);
    if (chosen && mapView && GetCore().GetActiveTool() == ToolRasterOrient) {
        double view[4] = {};
        mapView->Transform().VisibleExtent(view);
        const double* bound = chosen->GetBound();
        int w = 0, h = 0;
        if (bound && raster->GetPixelSize(w, h)) {
            const bool apart = view[0] > bound[2] || view[2] < bound[0] || view[1] > bound[3] || view[3] < bound[1];
            if (apart) {
                // Over the visible area, north up.
                raster->SetWorld((view[2] - view[0]) / w, 0, view[0], 0, (view[1] - view[3]) / h, view[3]);
                mapView->Render(false);
            }
        }
    }
    GetCore().ShowToolPanel(ToolPanelHide, true);
    if (mapView)
        mapView->Reset(false, 0);
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    return true;
}

SelectCoGoLayerButton::SelectCoGoLayerButton()
{
    SetTitle("CoGo");
}

bool SelectCoGoLayerButton::Draw(Canvas* canvas)
{
    ShowLayer(EditLayers().cogoLayer);
    return LayerSelectorButton::Draw(canvas);
}

bool SelectCoGoLayerButton::Change()
{
    CallTrace trace("DerivedControl::SelectLayerButton::Change");
    auto* vector = dynamic_cast<LayerVector*>(CurrentLayer());
    if (!vector)
        return false;
    SetCogoLayer(vector);
    vector->Visible.SetInt(1);
    GetCore().Invoke(ShellResetMapView, 0, 0, nullptr);
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    return true;
}
