#pragma once

#include "foundation/Array.h"
#include "ui/widgets/CheckList.h"

class LayerManager;
class LayerVector;

// The layer list of the manager's panel or of an open group: one row per
// child of the map or of the open group, its check the layer's selection
// mark. A release refreshes the manager's tool bar.
class LayerListPanel final : public CheckListPanel {
public:
    explicit LayerListPanel(LayerManager& manager);
    bool Release(int x, int y) override;

    // The rows anew: the open group's children (inGroup), else the map's;
    // keepScroll keeps the offset while a row still reaches it.
    bool Rebuild(bool inGroup, bool keepScroll);
    // Whether a row's layer is marked.
    bool HasMarked() const;
    // The marked vector layers, in list order; false when one could not be
    // added.
    bool MarkedVectors(Array<LayerVector*>& out) const;

private:
    LayerManager& manager;
};
