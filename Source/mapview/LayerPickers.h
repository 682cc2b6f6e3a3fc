#pragma once

#include "mapview/LayerSelectorButton.h"

class MapView;

// Picks the document's current raster layer; while rasters are being
// oriented a raster far from the view is stretched over it.
class SelectRasterLayerButton : public LayerSelectorButton {
public:
    explicit SelectRasterLayerButton(MapView* view);
    bool Draw(Canvas* canvas) override;
    bool Change() override;
    MapView* View() const { return mapView; }

private:
    MapView* mapView = nullptr; // borrowed
};

// Picks the document's current CoGo layer, a vector layer made visible.
class SelectCoGoLayerButton : public LayerSelectorButton {
public:
    SelectCoGoLayerButton();
    bool Draw(Canvas* canvas) override;
    bool Change() override;
};
