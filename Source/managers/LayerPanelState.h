#pragma once

#include "coords/Grid.h"
#include "foundation/Array.h"
#include "foundation/Property.h"
#include "foundation/String.h"

class ClassListPanel;
class Field;
class FieldListPanel;
class LayerClass;
class LayerVector;
class Panel;
class WmsLayerListPanel;

// The state of each panel of the layer manager, one class per panel. The
// manager keeps one of each for as long as it lives, so a panel opened again
// shows what the user chose last; the manager hands each to its panel.

// The creation panel's inputs; the export and merge panels write files
// with the same name, format, code page and 3D choice, so they share them.
class NewLayerInputs {
public:
    // Every input with its choices and first value (LayerCreate.cpp).
    void Define();
    // The format choices: every format (all), else those of the chosen
    // kind, with the chosen format moved into them.
    void FillFormats(bool all);

    // The choices as the user makes them in the panels.
    void ChooseKind(int kind) { geomType.SetInt(kind); }
    void ChooseName(const char* text) { name.SetText(text); }
    void ChooseFormat(int code) { format.SetInt(code); }
    void ChooseCodePage(int page) { codePage.SetInt(page); }
    void ChooseZip(bool on) { exportZip.SetInt(on ? 1 : 0); }
    void ChoosePostfix(const char* text) { exportPostfix.SetText(text); }
    void ChooseCurrentProjection(bool on) { useCurrentProjection.SetInt(on ? 1 : 0); }
    void ChooseAddResultLayer(bool on) { addResultLayer.SetInt(on ? 1 : 0); }
    void ChooseExportGrid(const GridItem& item) { exportGrid.SetGridItem(item); }

    // What the panels show, for reading.
    const Property& GeomType() const { return geomType; }
    const Property& Name() const { return name; }
    const Property& CodePage() const { return codePage; }
    const Property& Coordinates3d() const { return coordinates3d; }
    const Property& Format() const { return format; }
    const Property& ExportZip() const { return exportZip; }
    const Property& ExportCodePage() const { return exportCodePage; }
    const Property& ExportPostfix() const { return exportPostfix; }
    const Property& UseCurrentProjection() const { return useCurrentProjection; }
    const Property& AddResultLayer() const { return addResultLayer; }
    const Grid& ExportGrid() const { return exportGrid; }

private:
    // The panels bind their rows to the inputs themselves.
    friend class CreateLayerPanel;
    friend class ExportLayerPanel;
    friend class MergeLayerPanel;
    friend class LayerManager;

    Property& GeomType() { return geomType; }
    Property& Name() { return name; }
    Property& CodePage() { return codePage; }
    Property& Coordinates3d() { return coordinates3d; }
    Property& Format() { return format; }
    Property& ExportZip() { return exportZip; }
    Property& ExportCodePage() { return exportCodePage; }
    Property& ExportPostfix() { return exportPostfix; }
    Property& UseCurrentProjection() { return useCurrentProjection; }
    Property& AddResultLayer() { return addResultLayer; }
    // The coordinate system the export writes in when the current one is off.
    Grid& ExportGrid() { return exportGrid; }

    Property geomType;
    Property name;
    Property codePage;
    Property coordinates3d;
    Property format;
    Property exportZip;
    Property exportCodePage;
    Property exportPostfix;
    Property useCurrentProjection;
    Property addResultLayer;
    Grid exportGrid;
};

// The grouping panel: the target group, a new group's name and whether an
// emptied group goes.
class GroupingInputs {
public:
    GroupingInputs();

    Property& Target() { return target; }
    Property& NewGroupName() { return newGroupName; }
    Property& DeleteEmptyGroup() { return deleteEmptyGroup; }

private:
    Property target;
    Property newGroupName;
    Property deleteEmptyGroup;
};

// One entry of the functions a field's default and calculated value choose
// from.
struct FieldCalcFunction {
    int value = 0;
    String name;
    String label;
    int extra = 0;
    String group; // set on the entry that opens a group
};

// The field editor: one field's definition, in the chain order its rows
// show, the field as it was when the editor opened on it, and the function
// list its default and calculated value choose from.
class FieldEditorInputs {
public:
    FieldEditorInputs() = default;
    ~FieldEditorInputs();
    FieldEditorInputs(const FieldEditorInputs&) = delete;
    FieldEditorInputs& operator=(const FieldEditorInputs&) = delete;

    // Every input reset to its first value, the message cleared; with
    // items the type and function choices are offered anew too
    // (LayerFieldEditor.cpp).
    void Define(bool withItems);
    // The function list (LayerFieldCalc.cpp).
    void BuildFunctions();

    Property& Name() { return name; }
    Property& Alias() { return alias; }
    Property& Description() { return description; }
    Property& MoveField() { return moveField; }
    Property& Default() { return defaultValue; }
    Property& Calc() { return calc; }
    Property& Aggregate() { return aggregate; }
    Property& Type() { return type; }
    Property& Width() { return width; }
    Property& Length() { return length; }
    Property& Encoded() { return encoded; }
    Property& Codes() { return codes; }
    Property& CodeMultiSelect() { return codeMultiSelect; }
    Property& ReadOnly() { return readOnly; }
    Property& Required() { return required; }
    Property& Searchable() { return searchable; }
    Property& Hidden() { return hidden; }
    Property& VisibilityExpr() { return visibilityExpr; }
    Property& Verify() { return verify; }
    Property& Icon() { return icon; }
    Property& Group() { return group; }
    Property& GroupIcon() { return groupIcon; }
    Array<FieldCalcFunction>& Functions() { return functions; }
    // What the editor shows, for reading.
    const Property& Name() const { return name; }
    const Property& Alias() const { return alias; }
    const Property& Description() const { return description; }
    const Property& MoveField() const { return moveField; }
    const Property& Default() const { return defaultValue; }
    const Property& Calc() const { return calc; }
    const Property& Aggregate() const { return aggregate; }
    const Property& Type() const { return type; }
    const Property& Width() const { return width; }
    const Property& Length() const { return length; }
    const Property& Encoded() const { return encoded; }
    const Property& Codes() const { return codes; }
    const Property& CodeMultiSelect() const { return codeMultiSelect; }
    const Property& ReadOnly() const { return readOnly; }
    const Property& Required() const { return required; }
    const Property& Searchable() const { return searchable; }
    const Property& Hidden() const { return hidden; }
    const Property& VisibilityExpr() const { return visibilityExpr; }
    const Property& Verify() const { return verify; }
    const Property& Icon() const { return icon; }
    const Property& Group() const { return group; }
    const Property& GroupIcon() const { return groupIcon; }
    const Array<FieldCalcFunction>& Functions() const { return functions; }

    // The copy of the field being edited (null for a new one); the editor
    // keeps it until the next field opens or the manager goes.
    const Field* Edited() const { return edited; }
    void SetEdited(const Field* field);

private:
    Property name;
    Property alias;
    Property description;
    Property moveField;
    Property defaultValue;
    Property calc;
    Property aggregate;
    Property type;
    Property width;
    Property length;
    Property encoded;
    Property codes;
    Property codeMultiSelect;
    Property readOnly;
    Property required;
    Property searchable;
    Property hidden;
    Property visibilityExpr;
    Property verify;
    Property icon;
    Property group;
    Property groupIcon;
    Array<FieldCalcFunction> functions;
    Field* edited = nullptr; // owned
};

// The panel that computes the marked fields again: what it recomputes.
class FieldRecalcInputs {
public:
    FieldRecalcInputs(); // LayerFieldEditor.cpp
    Property& Kind() { return kind; }

private:
    Property kind;
};

// The class editor's set-all mode: the template written to the checked
// classes and the copy it is compared with, and the class file text.
class ClassEditorState {
public:
    ClassEditorState() = default;
    ~ClassEditorState();
    ClassEditorState(const ClassEditorState&) = delete;
    ClassEditorState& operator=(const ClassEditorState&) = delete;

    LayerClass* Template() const { return classTemplate; }
    LayerClass* Reference() const { return classReference; }
    // Both copies of first's looks, made the first time and kept until the
    // manager goes (LayerClasses.cpp).
    void Start(const LayerClass& first);
    // Writes to target what the template changed against the reference;
    // true when anything was written.
    bool ApplyTo(LayerClass& target) const;
    String& SldBuffer() { return sldBuffer; }

private:
    LayerClass* classTemplate = nullptr; // owned
    LayerClass* classReference = nullptr; // owned
    String sldBuffer;
};

// The relation editor: the relation's name, its fields and the layer it
// joins.
class RelationEditorInputs {
public:
    RelationEditorInputs();
    Property& Name() { return name; }
    Property& Field() { return field; }
    Property& JoinField() { return joinField; }
    Property& CaseSensitive() { return caseSensitive; }
    LayerVector* JoinLayer() const { return joinLayer; }
    void SetJoinLayer(LayerVector* layer) { joinLayer = layer; }

private:
    Property name;
    Property field;
    Property joinField;
    Property caseSensitive;
    LayerVector* joinLayer = nullptr; // not owned
};

// The open layer property panel: the page shown (kept across panels, so
// the next layer opens on the same page where it has one), the page
// container and the lists inside it. A panel clears its own entry when it
// is deleted.
class LayerPageState {
public:
    LayerPageState();
    int Tab() const { return tab; }
    void SetTab(int index) { tab = index; }
    // What the tab strip's buttons show as chosen.
    int* TabBinding() { return &tab; }
    Panel* Pages() const { return pages; }
    void SetPages(Panel* panel) { pages = panel; }
    ClassListPanel* ClassList() const { return classList; }
    void SetClassList(ClassListPanel* panel) { classList = panel; }
    FieldListPanel* FieldList() const { return fieldList; }
    void SetFieldList(FieldListPanel* panel) { fieldList = panel; }
    WmsLayerListPanel* WmsLayers() const { return wmsLayers; }
    void SetWmsLayers(WmsLayerListPanel* panel) { wmsLayers = panel; }
    // The expression the Data page's saved-expression rows show.
    Property& SavedExpr() { return savedExpr; }

private:
    int tab = 0;
    Panel* pages = nullptr;
    ClassListPanel* classList = nullptr;
    FieldListPanel* fieldList = nullptr;
    WmsLayerListPanel* wmsLayers = nullptr;
    Property savedExpr;
};
