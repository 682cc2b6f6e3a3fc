#pragma once

#include "ui/controls/Panel.h"

class LayerManager;
class LayerVector;
class NewLayerInputs;

// The export panel "ExportLayerPanel" for the selected rows: one layer's
// file name, code page and ZIP choice, or the postfix of many, the format,
// the text export's settings and the output projection. Its Save writes
// through the manager's export; its inputs are the manager's, shared with
// the creation and merge panels.
class ExportLayerPanel final : public Panel {
public:
    // single: the one layer exported, null for many.
    ExportLayerPanel(LayerManager& manager, NewLayerInputs& inputs, LayerVector* single, Panel* host);

    // Exports and closes; false when nothing was tried and the panel stays.
    bool Save();

private:
    LayerManager& manager;
};
