#pragma once

#include "ui/controls/Panel.h"

class LayerManager;
class LayerVector;

// The Relation page "RelationListPanel" of a vector layer: a row that makes
// a new relation, then one row per relation; a tap opens its editor.
class RelationListPanel final : public Panel {
public:
    RelationListPanel(LayerManager& manager, LayerVector& layer);

    // The rows anew from the layer's relations; with relayout the host is
    // laid out and redrawn.
    bool Rebuild(bool relayout);

private:
    LayerManager& manager;
    LayerVector& layer;
};
