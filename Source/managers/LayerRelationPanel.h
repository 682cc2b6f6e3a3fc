#pragma once

#include "ui/controls/Panel.h"

class Layer;
class LayerManager;
class LayerVector;
class RelationEditorInputs;

// The pop-up "RelationPanel": one of a vector layer's joins to another layer
// of the map (or a new one), its name, fields and join layer. What it saves
// reaches the project file with the project's next save.
class RelationPanel final : public Panel {
public:
    // index: the relation edited, -1 a new one.
    RelationPanel(LayerManager& manager, RelationEditorInputs& inputs, LayerVector& layer, int index);

    // Stores the relation, rebuilds the Relation page and closes; false
    // without a join layer.
    bool Save();
    // Removes the edited relation, rebuilds the page and closes.
    bool Delete();
    // The join layer picked in the selector: its fields become the join
    // field's choices; false for no vector layer.
    bool ChooseJoinLayer(Layer* picked);
    LayerVector* JoinLayer() const;

private:
    void RebuildPage();

    LayerManager& manager;
    RelationEditorInputs& inputs;
    LayerVector& layer;
    const int index;
};
