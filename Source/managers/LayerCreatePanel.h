#pragma once

#include "ui/controls/Panel.h"

class LayerManager;
class NewLayerInputs;

// The creation panel "CreateLayerPanel": a new layer's name, kind, format,
// 3D choice and code page. Its inputs are the manager's, shared with the
// export and merge panels, so a panel opened again shows the last choice.
class CreateLayerPanel final : public Panel {
public:
    CreateLayerPanel(LayerManager& manager, NewLayerInputs& inputs);

    // The format choices and the rows shown, after a change of kind or format.
    bool Refresh();
    // Makes the chosen layer (asking first before replacing a file no layer
    // uses); false after its message for an empty name or a file in use.
    bool Save();

private:
    LayerManager& manager;
    NewLayerInputs& inputs;
};
