#include "ui/widgets/LayerPickers.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"

namespace {

MapDocumentAccess nullAccess;
MapDocumentAccess* currentAccess = &nullAccess;

// The tool that orients a raster on the map.
constexpr int kToolRasterOrient = 61;

} // namespace

Layer* MapDocumentAccess::GetCurrentLayer(Current)
{
    return nullptr;
}

void MapDocumentAccess::SetCurrentLayer(Current, Layer*)
{
}

bool MapDocumentAccess::IsRaster(const Layer*)
{
    return false;
}

bool MapDocumentAccess::IsVector(const Layer*)
{
    return false;
}

bool MapDocumentAccess::GetBound(const Layer*, double*)
{
    return false;
}

bool MapDocumentAccess::GetRasterSize(const Layer*, int& width, int& height)
{
    width = height = 0;
    return false;
}

bool MapDocumentAccess::SetRasterWorld(Layer*, const double*)
{
    return false;
}

MapDocumentAccess& GetMapDocumentAccess()
{
    return *currentAccess;
}

void SetMapDocumentAccess(MapDocumentAccess* access)
{
    currentAccess = access ? access : &nullAccess;
}

SelectRasterLayerButton::SelectRasterLayerButton(PickerMapView* view) : mapView(view)
{
    title.Set("Raster");
}

bool SelectRasterLayerButton::Draw(Canvas* canvas)
{
    currentLayer = GetMapDocumentAccess().GetCurrentLayer(MapDocumentAccess::RasterLayer);
    return LayerSelectorButton::Draw(canvas);
}

bool SelectRasterLayerButton::Change()
{
    CallTrace trace("SelectInfoLayerButton::Change");
    MapDocumentAccess& doc = GetMapDocumentAccess();
    Layer* chosen = currentLayer && doc.IsRaster(currentLayer) ? currentLayer : nullptr;
    doc.SetCurrentLayer(MapDocumentAccess::RasterLayer, chosen);
    if (chosen && mapView && GetCore().GetActiveTool() == kToolRasterOrient) {
        double view[4] = {};
        double bound[4] = {};
        int w = 0, h = 0;
        if (mapView->GetViewExtent(view) && doc.GetBound(chosen, bound) && doc.GetRasterSize(chosen, w, h)) {
            const bool apart = view[0] > bound[2] || view[2] < bound[0] || view[1] > bound[3] || view[3] < bound[1];
            if (apart && w != 0 && h != 0) {
                // Over the visible area, north up.
                const double world[6] = {(view[2] - view[0]) / w, 0, view[0], 0, (view[1] - view[3]) / h, view[3]};
                doc.SetRasterWorld(chosen, world);
                mapView->Render();
            }
        }
    }
    GetCore().ShowToolPanel(1, true);
    if (mapView)
        mapView->Reset();
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    return true;
}

SelectCoGoLayerButton::SelectCoGoLayerButton()
{
    title.Set("CoGo");
}

bool SelectCoGoLayerButton::Draw(Canvas* canvas)
{
    currentLayer = GetMapDocumentAccess().GetCurrentLayer(MapDocumentAccess::CoGoLayer);
    return LayerSelectorButton::Draw(canvas);
}

bool SelectCoGoLayerButton::Change()
{
    CallTrace trace("DerivedControl::SelectLayerButton::Change");
    MapDocumentAccess& doc = GetMapDocumentAccess();
    if (!currentLayer || !doc.IsVector(currentLayer))
        return false;
    doc.SetCurrentLayer(MapDocumentAccess::CoGoLayer, currentLayer);
    GetLayerTree().SetFlag(currentLayer, LayerTree::Visible, 1);
    GetCore().Invoke(ShellResetMapView, 0, 0, nullptr);
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    return true;
}
