#pragma once

#include "ui/widgets/CheckList.h"

class LayerManager;
class LayerVector;

// The field list "FieldsPanel" of a vector layer's Attributes page: a row per
// field under its group's separator; a tap opens the field editor, the box
// marks the field. While it lives the manager shows it as the open panel's
// field list; a release shows or hides the tools that work on marked fields.
class FieldListPanel final : public CheckListPanel {
public:
    FieldListPanel(LayerManager& manager, LayerVector& layer);
    ~FieldListPanel() override;
    bool Release(int x, int y) override;

    // The rows anew from the table, keeping the scroll where it still fits.
    bool Rebuild();
    // The page's tool bar: the tools for marked fields shown only while one
    // is marked; false without the tool bar.
    bool RefreshToolBar();
    // The first (upward) or the last marked row scrolled to the top.
    void ScrollToMarked(bool upward);

private:
    LayerManager& manager;
    LayerVector& layer;
    int scroll = 0; // the offset before the last rebuild
};
