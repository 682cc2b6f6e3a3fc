#pragma once

class Layer;
class LayerGroup;
class LayerVector;

// The process-wide current layers of the tools and panels. None owns its
// layer; deleting a layer clears every pointer to it first.
struct EditLayerSet {
    LayerVector* drawLayer = nullptr;
    LayerVector* surveyLayer = nullptr;
    LayerVector* cogoLayer = nullptr;
    LayerVector* gisLayer = nullptr;
    Layer* infoLayer = nullptr;
    Layer* rasterLayer = nullptr; // a raster layer (types 13..22)
    Layer* selectByLayer = nullptr;
    LayerVector* ChangeTargetLayer = nullptr;
    LayerGroup* managerGroup = nullptr;
    // The forestry module's parcel layer.
    LayerVector* parcelLayer = nullptr;

    // Clears every pointer that points to layer.
    void Forget(const Layer* layer);
    void Clear() { *this = EditLayerSet(); }
};

// The set, for reading; and for the few places that change it (a picker, the
// project load, a layer's deletion).
const EditLayerSet& EditLayers();
EditLayerSet& ChangeEditLayers();
