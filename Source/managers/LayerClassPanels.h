#pragma once

#include "ui/widgets/CheckList.h"

#include <vector>

class ClassEditorState;
class Layer;
class LayerClass;
class LayerManager;

// The class list of a layer's Classes page: one unchecked row per class.
// While it lives the manager shows it as the open panel's class list. The
// vector panel's list checks rows by dragging over their boxes; the raster
// panel's list only scrolls.
class ClassListPanel final : public CheckListPanel {
public:
    ClassListPanel(LayerManager& manager, Layer& layer, bool dragChecks);
    ~ClassListPanel() override;
    bool Drag(int x, int y, int dx, int dy) override;
    bool Release(int x, int y) override;

    // The rows anew from the layer's classes; false (the list emptied) for a
    // layer without classes.
    bool Rebuild();
    // The classes of the checked rows, in list order.
    std::vector<LayerClass*> Checked() const;

private:
    LayerManager& manager;
    Layer& layer;
    const bool dragChecks;
};

// The class editor "Layerclass panel" over the layer panel: one class's
// looks, its visibility, value and label. In set-all mode it edits the
// template of the editor state, and closing it, whatever closes it, writes
// what the template changed to the checked classes of the list.
class ClassEditorPanel final : public Panel {
public:
    ClassEditorPanel(LayerManager& manager, ClassEditorState& state, LayerClass& edited, const char* title, bool setAll);
    ~ClassEditorPanel() override;

private:
    LayerManager& manager;
    ClassEditorState& state;
    const bool setAll;
};
