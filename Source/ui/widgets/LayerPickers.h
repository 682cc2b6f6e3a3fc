#pragma once

#include "ui/widgets/LayerSelectorButton.h"

// What the raster and CoGo pickers need of the map document beyond the
// layer tree: its current raster and CoGo layers and a raster's
// georeference. The application puts its own here; until then nothing is
// current and nothing changes.
class MapDocumentAccess {
public:
    enum Current { RasterLayer, CoGoLayer };

    virtual ~MapDocumentAccess() = default;
    virtual Layer* GetCurrentLayer(Current which);
    virtual void SetCurrentLayer(Current which, Layer* layer);
    virtual bool IsRaster(const Layer* layer);
    virtual bool IsVector(const Layer* layer);
    // xmin, ymin, xmax, ymax in map units.
    virtual bool GetBound(const Layer* layer, double box[4]);
    // Pixel columns and rows of a raster.
    virtual bool GetRasterSize(const Layer* layer, int& width, int& height);
    // The six world-file terms A to F.
    virtual bool SetRasterWorld(Layer* layer, const double world[6]);
};

MapDocumentAccess& GetMapDocumentAccess();
// Null puts back the one that answers nothing.
void SetMapDocumentAccess(MapDocumentAccess* access);

// The map view a raster picker works on.
class PickerMapView {
public:
    virtual ~PickerMapView() = default;
    // The visible extent: xmin, ymin, xmax, ymax.
    virtual bool GetViewExtent(double box[4]) = 0;
    virtual void Render() = 0;
    virtual void Reset() = 0;
};

// Picks the document's current raster layer; while rasters are being
// oriented a raster far from the view is stretched over it.
class SelectRasterLayerButton : public LayerSelectorButton {
public:
    explicit SelectRasterLayerButton(PickerMapView* view);
    bool Draw(Canvas* canvas) override;
    bool Change() override;

    PickerMapView* mapView = nullptr; // borrowed
};

// Picks the document's current CoGo layer, a vector layer made visible.
class SelectCoGoLayerButton : public LayerSelectorButton {
public:
    SelectCoGoLayerButton();
    bool Draw(Canvas* canvas) override;
    bool Change() override;
};
