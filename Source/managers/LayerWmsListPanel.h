#pragma once

#include "ui/controls/Panel.h"

class LayerManager;
class RasterWMS;

// The "Layers" page "WMSLayersPanel" of a WMS layer: a row per layer of the
// server's tree, checked when shown, and the Save that shows the checked
// ones; a hint to connect first while the layer has no tree. While it lives
// the manager shows it as the open panel's WMS layer list.
class WmsLayerListPanel final : public Panel {
public:
    WmsLayerListPanel(LayerManager& manager, RasterWMS& layer);
    ~WmsLayerListPanel() override;

    // The rows anew from the layer's tree; false (the hint shown) without one.
    bool Rebuild();

private:
    LayerManager& manager;
    RasterWMS& layer;
};
