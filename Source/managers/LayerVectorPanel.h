#pragma once

// The controls of the vector layer panel, its class list and its relation
// editor. Each holds borrowed pointers: the panel tree is rebuilt whenever
// the layer behind it could have changed.

#include "cloud/EditSave.h"
#include "managers/LayerClassPanels.h"
#include "managers/LayerFieldListPanel.h"
#include "managers/LayerManager.h"
#include "managers/LayerPropertyPanel.h"

#include "mapview/LayerSelectorButton.h"
#include "ui/surface/ConfirmPanel.h"
#include "ui/widgets/CheckList.h"
#include "ui/widgets/SectionWidgets.h"

class Field;
class Table;
class VectorWFS;

// Style, Classify, Classes and Palette: the classes are computed again.
class LayerManager::ClassifyInput : public Input {
public:
    ClassifyInput(LayerManager& owner, Layer* edited) : manager(owner), layer(edited) {}
    bool Change() override;

private:
    LayerManager& manager;
    Layer* const layer; // not owned
};

// Platform and the geometry filter: the records are read again; with reset
// the geometry type is found again from what the filter lets through.
class LayerManager::ReloadLayerInput : public Input {
public:
    ReloadLayerInput(LayerManager& owner, Layer* edited, bool resetGeometry = false)
        : manager(owner), layer(edited), reset(resetGeometry)
    {
    }
    bool Change() override;

private:
    LayerManager& manager;
    Layer* const layer; // not owned
    const bool reset;
};

// The three coordinate field choices of a table layer.
class LayerManager::SetPosFieldInput : public Input {
public:
    SetPosFieldInput(LayerManager& owner, Layer* edited) : manager(owner), layer(edited) {}
    bool Change() override;

private:
    LayerManager& manager;
    Layer* const layer; // not owned
};

// The media naming expression: its editor lists the open layer's fields.
class LayerManager::MediaExprInput : public Input {
public:
    explicit MediaExprInput(LayerManager& owner) : manager(owner) {}
    bool Click(int x, int y) override;

private:
    LayerManager& manager;
};

class LayerManager::OpenGnssSettingsContent : public Content {
public:
    explicit OpenGnssSettingsContent(LayerManager& owner) : manager(owner) {}
    bool Click(int x, int y) override;

private:
    LayerManager& manager;
};

// The layer's GUID, read-only.
class LayerManager::GuidContent : public Content {
public:
    bool Draw(Canvas* canvas) override;
};

// One class of the list: the preview (a tap shows or hides the class), the
// texts (a tap opens the editor) and the check box.
class LayerManager::ClassContent : public CheckContent {
public:
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    void SetChecked(bool checked) override;
    bool IsChecked() const override;

    // The preview's fill colour (0xAABBGGRR) and symbol as drawn: the
    // fallback circle, the hollow point and night mode applied.
    uint32_t PreviewFill(bool dark) const;
    int PreviewSymbol() const;
    LayerClass* GetClass() const { return layerClass; }

    // The list is rebuilt with the classes, so a row never outlives its class.
    ClassContent(LayerManager& owner, LayerClass* shown, int geometryType)
        : manager(owner), layerClass(shown), geometry(geometryType)
    {
    }

private:
    LayerManager& manager;
    LayerClass* const layerClass; // not owned
    const int geometry;
};

// A class's Value; its Label follows and the bounds are read from it.
class LayerManager::ClassValueInput : public Input {
public:
    explicit ClassValueInput(LayerClass* edited) : layerClass(edited) {}
    bool Change() override;

private:
    LayerClass* const layerClass; // not owned
};

class LayerManager::SetAllClassesButton : public Button {
public:
    SetAllClassesButton(LayerManager& owner, Layer* edited) : manager(owner), layer(edited) {}
    bool Click(int x, int y) override;

private:
    LayerManager& manager;
    Layer* const layer; // not owned
};

// Value 0 opens the save panel, 1 the class file selector.
class LayerManager::OpenSaveLoadLayerClassesButton : public Button {
public:
    explicit OpenSaveLoadLayerClassesButton(LayerManager& owner) : manager(owner) {}
    bool Click(int x, int y) override;

private:
    LayerManager& manager;
};

// Value 0 writes a ".tcs", 1 an ".sld" beside the layer's source.
class LayerManager::SaveLayerClassesButton : public Button {
public:
    SaveLayerClassesButton(LayerManager& owner, Layer* edited) : manager(owner), layer(edited) {}
    bool Click(int x, int y) override;

private:
    LayerManager& manager;
    Layer* const layer; // not owned
};

// The Style, Classes and Label pages the vector and WFS panels share.
void AddStylePages(LayerManager* manager, Panel* pages, LayerVector* layer);

// The WFS panel's connection: the server's feature types, then the server
// list written.
class LayerManager::ConnectWfsButton : public Button {
public:
    ConnectWfsButton(LayerManager& owner, VectorWFS* edited) : manager(owner), layer(edited) {}
    bool Click(int x, int y) override;

private:
    LayerManager& manager;
    VectorWFS* const layer; // not owned
};

// The chosen feature type: its schema read and the server list written.
class LayerManager::WfsLayerInput : public Input {
public:
    WfsLayerInput(LayerManager& owner, VectorWFS* edited) : manager(owner), layer(edited) {}
    bool Change() override;

private:
    LayerManager& manager;
    VectorWFS* const layer; // not owned
};

// The class bounds a typed value gives: "10 - 20", "10;20" and "-5 - 5" a
// range; a lone number only the lower bound (upper untouched); no digits 0.
// A reading that is not finite leaves its bound as it was.
void ReadClassBounds(const char* text, double& lower, double& upper);
// The SetPosFieldInput rule: choice numbers to table field indexes.
void PositionFieldIndexes(int x, int y, int z, int fieldCount, int& east, int& north, int& altitude);

// One field of the list, by its position in the table (the id is its
// icon). The check box shows
// only on an editable layer; the right-hand square flips the mark anyway.
class LayerManager::FieldContent : public CheckContent {
public:
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    void SetChecked(bool checked) override;
    bool IsChecked() const override;
    // Any state above 1 flips the mark.
    void SetState(int state);

    FieldContent(LayerManager& owner, LayerVector* edited, int at) : manager(owner), layer(edited), position(at) {}

private:
    LayerManager& manager;
    LayerVector* const layer; // not owned
    const int position;
};

// The field tools; the value is the command.
class LayerManager::FieldListToolBarButton : public Button {
public:
    enum Command {
        CommandNew = 0,
        CommandRemove = 6,
        CommandMoveUp = 7,
        CommandMoveDown = 8,
        CommandNewGeom = 18,
        CommandCalculate = 21,
        CommandSelectFields = 22,
    };
    FieldListToolBarButton(LayerManager& owner, LayerVector* edited) : manager(owner), layer(edited) {}
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

private:
    LayerManager& manager;
    LayerVector* const layer; // not owned
};

// The seven field tools in their order; the last four hidden.
void AddFieldTools(LayerManager* manager, Panel* toolBar, LayerVector* layer);
// A field row's second text: "String(32)", "Real(10,2)", "(8)".
String FieldTypeText(const Field& field);
// A new field's name: the translated "Field" and the field count + 1, made
// unique (letters folded); shortened when a long name can count no further.
String ProposeFieldName(const Table& table);

// "Adding geometry fields!": OK adds the coordinate, length or area fields
// of the layer's geometry and computes every record.
class LayerManager::AddGeomFieldsConfirmPanel : public ConfirmPanel {
public:
    bool PressOk() override;
    // Adds nothing (true) when some field has the function as its default.
    bool AddGeomField(const char* name, const char* function, int decimals);

    AddGeomFieldsConfirmPanel(LayerManager& owner, LayerVector* edited) : manager(owner), layer(edited) {}

private:
    LayerManager& manager;
    LayerVector* const layer; // not owned
};

// The layer written after a change of its fields. A worker holding the busy
// flag is waited for; when it still holds it the change stays in memory,
// marked for the next save, with a warning (Busy).
EditSave SaveFieldLayer(LayerVector* layer);
// A field name as the layer's files hold it: converted into the layer's
// code page and back, with what the page lacks, "?" and control characters
// as "_". coded, when given, gets the bytes in the code page.
String StorableFieldName(const char* name, int codePage, String* coded = nullptr);
