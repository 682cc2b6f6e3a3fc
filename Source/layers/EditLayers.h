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

// The set, for reading.
const EditLayerSet& EditLayers();

// The few places that change it (a picker, the project load, a layer's
// deletion) name the slot they set.
void SetDrawLayer(LayerVector* layer);
void SetSurveyLayer(LayerVector* layer);
void SetCogoLayer(LayerVector* layer);
void SetGisLayer(LayerVector* layer);
void SetInfoLayer(Layer* layer);
void SetRasterLayer(Layer* layer);
void SetSelectByLayer(Layer* layer);
void SetChangeTargetLayer(LayerVector* layer);
void SetManagerGroup(LayerGroup* group);
void SetParcelLayer(LayerVector* layer);
// Clears every slot that points to layer.
void ForgetEditLayer(const Layer* layer);
void ClearEditLayers();
