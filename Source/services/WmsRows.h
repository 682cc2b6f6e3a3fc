#pragma once

#include "ui/controls/Button.h"

struct WMSLayerItem;

// The title, or the name when the title is empty.
const char* WmsDisplayText(const WMSLayerItem& node);
// The name, or the title when the name is empty.
const char* WmsNodeName(const WMSLayerItem& node);
// The check icon of a node: leaves by their own byte; groups by the leaves
// below them: 9 all selected, 1 none, 96 some (or no leaf at all).
int WmsCheckIcon(const WMSLayerItem& node);

// One node of a level of the capability tree with a tri-state check at its
// right end; a tap elsewhere opens the node's children as the next level.
class WmsLayerContent : public Content {
public:
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

    WmsLayerContent* parentRow = nullptr; // not owned
    uint8_t stale = 1;
    WMSLayerItem* node = nullptr; // not owned
};

// Fills a list panel with one row per top-level node; false, with an
// information message, for an empty tree.
class Panel;
bool FillWmsRows(Panel& list, WMSLayerItem* first);
