#pragma once

#include "foundation/String.h"
#include "ui/controls/Button.h"
#include "ui/controls/Panel.h"
#include "ui/widgets/MenuButtons.h"

#include <vector>

class LayerVector;
class MapView;

// One entry of a record's links: a record of a related layer (record 0 or
// more), or the place of a new record (-1) carrying the parent's key value.
struct LinkedRecordItem {
    LayerVector* linked = nullptr; // not owned
    LayerVector* parent = nullptr; // not owned
    String keyValue;
    // Set on new-record entries only: a collection may hold a great many
    // records.
    String linkedKeyField;
    int depth = 0;
    int record = -1;
    int parentRecord = -1;
};

// The records linked to one record through its layer's relations, and
// theirs in turn, as rows under the primary record.
class LinkRecordViewPanel : public Panel {
public:
    // A row of the view: indented by level; its right square folds the
    // deeper rows under it.
    class RowContent : public MultiLevelItemContent {
    public:
        // Flips the hidden state of the deeper rows that follow when x lies
        // in the right square; true when a row was flipped, or at once when
        // x lies left of the square.
        bool SetHide(int x);
        // The shade is taken from the drawing canvas each time, so a row
        // made before it had a canvas, or kept across a theme change,
        // still shows its level.
        bool Draw(Canvas* canvas) override;
        int pressedPart = 0; // 1 the icon, 2 elsewhere
        bool subRowsHidden = false;
        bool primary = false; // the record the view is about
        int rightIcon = -1; // -1: by the fold state
        MapView* mapView = nullptr; // not owned
    };

    class RecordItemContent : public RowContent {
    public:
        // Holding the icon marks the record on the map.
        bool Press(int x, int y) override;
        bool Release(int x, int y) override;
        // Folds the rows below, or opens the row's record in its own list.
        bool Click(int x, int y) override;
        LayerVector* layer = nullptr; // not owned
        int record = -1;
    };

    // Starts a record of the linked layer that carries the parent's key.
    class NewRecordContent : public RowContent {
    public:
        bool Press(int x, int y) override;
        bool Release(int x, int y) override;
        bool Click(int x, int y) override;
        LinkedRecordItem item;
    };

    bool Build();
    bool Change() override { return parent ? Build() : false; }
    // Appends the links of (layer, record) depth-first, each record's own
    // links right after it. A (layer, record) already collected is not
    // entered again, so relation cycles end.
    static bool CollectLinks(LayerVector* layer, int record, int depth, std::vector<LinkedRecordItem>& items);

    LayerVector* layer = nullptr; // not owned
    MapView* mapView = nullptr; // not owned; null leaves the map unmarked
    int recordIndex = -1;
    std::vector<LinkedRecordItem> items;
};
