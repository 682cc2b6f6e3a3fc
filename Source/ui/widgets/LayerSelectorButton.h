#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"
#include "ui/controls/Button.h"

class Layer;
class LayerGroup;
class Panel;

// What the layer selectors need of the map's layer tree. The toolkit never
// sees the layer classes: the application puts its own tree here with
// SetLayerTree; until then every query answers nothing.
class LayerTree {
public:
    enum Flag { Visible, Info, Edit };

    virtual ~LayerTree() = default;
    // The layers below source in tree order, groups descended in place, of
    // a type class (1 groups, 2 all, 3 vector with the geometry filter, 12
    // rasters, 23 tables without coordinate fields, 29 online services,
    // else exactly that type), not limited to the current scale.
    virtual void EnumLayers(LayerGroup* source, int typeClass, int geometryFilter, Array<Layer*>& out);
    virtual int GetType(const Layer* layer);
    virtual int GetGeometryType(const Layer* layer);
    virtual void GetName(const Layer* layer, String& out);
    virtual LayerGroup* GetParentGroup(const Layer* layer);
    virtual void GetGroupName(const LayerGroup* group, String& out);
    virtual int GetFlag(const Layer* layer, Flag flag);
    virtual void SetFlag(Layer* layer, Flag flag, int value);
    // A vector layer with a record filtered out.
    virtual bool HasFilteredRecords(const Layer* layer);
    // A vector layer whose east and north come from two chosen fields.
    virtual bool HasCoordinateFields(const Layer* layer);
    // The short name ("SHP", "Group") and the icon of a layer type.
    virtual const char* GetTypeShortName(int type);
    virtual int GetTypeIcon(int type);
    virtual void ScheduleRedraw();
};

LayerTree& GetLayerTree();
// Null puts back the tree that answers nothing.
void SetLayerTree(LayerTree* tree);

// The button through which the user picks one layer of the map for a
// purpose: it shows the chosen layer, a tap lists the layers that qualify.
// Derived selectors apply the choice in Change.
class LayerSelectorButton : public Button {
public:
    // One row of the pop-up list: a tap makes its layer the current one.
    class LayerButton : public Button {
    public:
        LayerButton();
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;

        Layer* layer = nullptr; // not owned; none for the "<None>" row
        LayerSelectorButton* selector = nullptr; // not owned
    };

    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

    void Init(LayerGroup* source, Panel* hostPanel, int typeClass, int geometry, int needEditable,
        int needInfo, bool tables);
    bool AddLayer(Layer* candidate, Panel* list, int needEditable, int needInfo);

    int layerClass = 0;
    int geometryFilter = 0;
    uint8_t includeTables = 0;
    int requireEditable = 0;
    int requireInformation = 0;
    LayerGroup* layerSource = nullptr; // not owned
    Panel* host = nullptr; // not owned
    Layer* currentLayer = nullptr; // not owned
    uint8_t makeEditable = 0;
    uint8_t makeVisible = 0;
    uint8_t offerNone = 0;
    String title;
};
