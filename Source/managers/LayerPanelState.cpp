// The state the layer manager's panels keep between openings.
#include "managers/LayerPanelState.h"

#include "features/Field.h"
#include "layers/LayerClass.h"

FieldEditorInputs::~FieldEditorInputs()
{
    delete edited;
}

void FieldEditorInputs::SetEdited(const Field* field)
{
    delete edited;
    edited = field ? new Field(*field) : nullptr;
}

ClassEditorState::~ClassEditorState()
{
    delete classTemplate;
    delete classReference;
}

void ClassEditorState::Ensure()
{
    if (!classTemplate)
        classTemplate = new LayerClass;
    if (!classReference)
        classReference = new LayerClass;
}
