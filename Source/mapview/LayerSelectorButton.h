#pragma once

#include "foundation/String.h"
#include "ui/controls/Button.h"

class Layer;
class LayerGroup;
class Panel;

// The button through which the user picks one layer of the map for a
// purpose: it shows the chosen layer, a tap lists the layers that qualify.
// Derived selectors apply the choice in Change.
class LayerSelectorButton : public Button {
public:
    // One row of the pop-up list: a tap makes its layer the current one.
    class LayerButton : public Button {
    public:
        LayerButton(LayerSelectorButton* owner, Layer* shown);
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;

    private:
        Layer* layer = nullptr; // not owned; none for the "<None>" row
        LayerSelectorButton* selector = nullptr; // not owned
    };

    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

    // typeClass as LayerGroup::EnumLayers takes it (3 vector layers, 12
    // rasters, ...); the list is built from source's layers at each click.
    void Init(LayerGroup* source, Panel* hostPanel, int typeClass, int geometry, int needEditable,
        int needInfo, bool tables);
    bool AddLayer(Layer* candidate, Panel* list, int needEditable, int needInfo);

    // The list's filters after Init: the geometry follows another choice
    // (the destination of a move takes the source's geometry).
    void FilterGeometry(int geometry) { geometryFilter = geometry; }
    void IncludeTables(bool tables) { includeTables = tables ? 1 : 0; }
    void RequireEditable(bool editable) { requireEditable = editable ? 1 : 0; }

    // What the list offers and what a choice does beside Change.
    void SetTitle(const char* text) { title.Set(text); }
    void OfferNone(bool offer) { offerNone = offer ? 1 : 0; }
    void MakeChosenVisible(bool visible) { makeVisible = visible ? 1 : 0; }
    void MakeChosenEditable(bool editable) { makeEditable = editable ? 1 : 0; }

    // Shows layer as the current one without applying it: selectors follow
    // the document's choice when they draw.
    void ShowLayer(Layer* layer) { currentLayer = layer; }
    // Makes layer the current one and applies it, as a tap on its row does;
    // answers what Change answers.
    bool Choose(Layer* layer);

    Layer* CurrentLayer() const { return currentLayer; }
    LayerGroup* LayerSource() const { return layerSource; }
    int GeometryFilter() const { return geometryFilter; }
    bool IncludesTables() const { return includeTables != 0; }
    const String& Title() const { return title; }

private:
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
