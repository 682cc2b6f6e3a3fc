#pragma once

// The grid of the info layer's table in the side panel: a tap on its header
// row opens the column menu of the field under it.
#include "tables/TableView.h"

class App;

class InfoTableView : public TableView {
public:
    explicit InfoTableView(App* owner) : app(owner) {}
    // Follows the info layer: another one chosen elsewhere is bound, and a
    // layer gone from the map leaves no table behind.
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    bool Press(int x, int y) override;
    // A held cell opens its one-field editor, once a press.
    bool LongClick(int x, int y) override;
    // The info layer, when its table is the one shown.
    LayerVector* GetLayer() override;
    int GetVertexRecord() override;

    App* app = nullptr; // not owned
    uint8_t longPressed = 0;
};
