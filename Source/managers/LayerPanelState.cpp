// The state the layer manager's panels keep between openings.
#include "managers/LayerPanelState.h"

#include "features/Field.h"
#include "layers/LayerClass.h"

GroupingInputs::GroupingInputs()
{
    target.DefineInt(ValueEnumByValue, -1, "PropLayerGroups", "Group", "", nullptr);
    newGroupName.DefineText(ValueString, "", "PropNewLayerGroupName", "Group name", "", nullptr);
    deleteEmptyGroup.DefineInt(ValueBool, 0, "PropDeleteEmptyGroup", "Delete empty group", "", nullptr);
}

RelationEditorInputs::RelationEditorInputs()
{
    name.DefineText(ValueString, "Relation1", "PropRelationName", "Name", "", nullptr);
    field.DefineText(ValueEnumByName, "<None>", "PropFieldRelation", "Field", "", nullptr);
    joinField.DefineText(ValueEnumByName, "<None>", "PropJoinfField", "Join field", "", nullptr);
    caseSensitive.DefineInt(ValueBool, 0, "PropJoinCaseSensitive", "Case sensitive", "", nullptr);
}

LayerPageState::LayerPageState()
{
    savedExpr.DefineText(ValueExpression, "", "PropSavedExpr", "Expression", "", nullptr);
}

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
