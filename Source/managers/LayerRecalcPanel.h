#pragma once

#include "ui/controls/Panel.h"

class FieldRecalcInputs;
class LayerManager;
class LayerVector;
class String;

// The pop-up "RecalcFieldsPanel": the marked fields of a vector layer, listed
// with their types, computed again from their default or calculated value.
class RecalcFieldsPanel final : public Panel {
public:
    // fields: the list the panel shows.
    RecalcFieldsPanel(LayerManager& manager, FieldRecalcInputs& inputs, LayerVector& layer, const String& fields);

    // Computes the marked fields again, saves the layer, unmarks them and
    // closes; false after its message when one fails (the rest keep their marks).
    bool Save();

private:
    LayerManager& manager;
    FieldRecalcInputs& inputs;
    LayerVector& layer;
};
