#pragma once

#include "ui/controls/Panel.h"

#include <vector>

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
    // closes; false after its message when one fails (the rest keep their
    // marks). The run after a failure tells the failed run's refusals too.
    bool Save();

private:
    LayerManager& manager;
    FieldRecalcInputs& inputs;
    LayerVector& layer;
    // By field, the records a run that failed kept as they were: its fields
    // are unmarked, so the next run would not find them again.
    std::vector<std::vector<int>> unsaved;
};
