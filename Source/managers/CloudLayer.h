#pragma once

// The vector layer panel's "Cloud layer" row: in a cloud project its owner
// turns a local layer into a cloud layer after a confirmation.
#include "managers/LayerManager.h"
#include "ui/controls/Button.h"
#include "ui/surface/ConfirmPanel.h"

class LayerManager::CloudLayerContent : public Content {
public:
    bool Draw(Canvas* canvas) override;
    // False when nothing opened because of the project, the layer or its
    // file; true for a user who is not the owner.
    bool Click(int x, int y) override;

    CloudLayerContent(LayerManager& owner, LayerVector* edited) : manager(owner), layer(edited) {}

private:
    LayerManager& manager;
    LayerVector* const layer; // not owned
};

class LayerManager::CloudLayerConfirmPanel : public ConfirmPanel {
public:
    // Uploads the records, marks the layer, saves the project and commits
    // it; after a failed commit a second OK commits only.
    bool PressOk() override;

    CloudLayerConfirmPanel(LayerManager& owner, LayerVector* edited) : manager(owner), layer(edited) {}

private:
    LayerManager& manager;
    LayerVector* const layer; // not owned
};

// The current time in UTC on the system's day count.
double CloudUtcNow();
