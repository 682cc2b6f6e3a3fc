#pragma once

#include "ui/controls/Panel.h"

class GroupingInputs;
class LayerManager;

// The grouping pop-up "GroupLayersPanel": moves the selected rows of the
// open list into a new group, a chosen group or (from inside a group) the
// map's root. The target list is made anew at each opening.
class GroupingPanel final : public Panel {
public:
    GroupingPanel(LayerManager& manager, GroupingInputs& inputs);

    // Moves the selection into the chosen target, closes what the side
    // panel shows above the manager's list and this pop-up; false when the
    // target is gone or cannot take the layers.
    bool Save();

private:
    void FillTargets();

    LayerManager& manager;
    GroupingInputs& inputs;
};
