#pragma once

// The "CHC PPK" section of a vector layer's Data tab: a post-processed
// correction file of a CHC receiver moves the layer's matching vertices.
// Shown only on the CHC LT700 field tablet.

#include "managers/LayerManager.h"

#include "ui/controls/Button.h"

class LayerManager::ChcPpkCorrButton : public Button {
public:
    // Reads the file named by the manager's "ChcPpkFile", applies it and
    // reports; true when a vertex moved.
    bool Click(int x, int y) override;

    LayerManager* manager = nullptr; // not owned
    Layer* layer = nullptr; // not owned
};

// Whether the section is shown: the operating-system name names the LT700.
bool ChcPpkAvailable();
