#pragma once

#include "ui/controls/Panel.h"

class FieldEditorInputs;
class LayerManager;
class LayerVector;

// The field editor "LayerFieldPanel", opened in place over the layer panel:
// one field's definition (a new field at position -1), written into the
// layer's table by Save. Its inputs are the manager's, so a failed save can
// be tried again with what was typed.
class FieldEditorPanel final : public Panel {
public:
    FieldEditorPanel(LayerManager& manager, FieldEditorInputs& inputs, LayerVector& layer, int position);

    // Writes the definition into the table (records re-encoded, moved,
    // retyped, saved) and closes; false after its message, the editor open.
    bool Save();
    // The name as typed, kept to what the code page holds, with a note when
    // a shapefile name grows past 11 bytes.
    bool NameTyped();
    // The inputs shown and the default width for the chosen type.
    bool TypeChosen();
    // A function as default sets the type it gives; false for an expression.
    bool DefaultChosen(const Property& chosen);

private:
    // Width 0: the type's own width (and decimals for some types).
    void SetDefaultWidth(int type, int width);
    void Fill();

    LayerManager& manager;
    FieldEditorInputs& inputs;
    LayerVector& layer;
    const int position;
    Panel* rows = nullptr; // "LayerFieldPanel2", the inputs under the header
};
