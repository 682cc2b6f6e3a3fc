#pragma once

#include "ui/controls/Panel.h"

class LayerManager;
class NewLayerInputs;

// The merge panel "MergeLayerPanel": the file name, format and whether the
// result joins the map, for the selected vector layers merged into one new
// file. Its inputs are the manager's, shared with creation and export.
class MergeLayerPanel final : public Panel {
public:
    MergeLayerPanel(LayerManager& manager, NewLayerInputs& inputs);

    // False when a row could not be made.
    bool Complete() const { return complete; }
    // Merges and closes; false when nothing was tried and the panel stays.
    bool Save();

private:
    LayerManager& manager;
    bool complete = false;
};
