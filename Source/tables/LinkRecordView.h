#pragma once

#include "foundation/String.h"
#include "ui/controls/Button.h"
#include "ui/controls/Panel.h"

#include <vector>

class LayerVector;

// One entry of a record's links: a record of a related layer (record 0 or
// more), or the place of a new record (-1) carrying the parent's key value.
struct LinkedRecordItem {
    LayerVector* linked = nullptr; // not owned
    LayerVector* parent = nullptr; // not owned
    String keyValue;
    String linkedKeyField;
    int depth = 0;
    int record = -1;
    int parentRecord = -1;
};

// The records linked to one record through its layer's relations, and
// theirs in turn, as rows under the primary record.
class LinkRecordViewPanel : public Panel {
public:
    class RecordItemContent : public Content {
    public:
        // Opens the row's record in its own attribute list.
        bool Click(int x, int y) override;
        LayerVector* layer = nullptr; // not owned
        int record = -1;
        int level = 0;
    };

    bool Build();
    bool Change() override { return parent ? Build() : false; }
    // Appends the links of (layer, record) depth-first, each record's own
    // links right after it. A (layer, record) already collected is not
    // entered again, so relation cycles end.
    static bool CollectLinks(LayerVector* layer, int record, int depth, std::vector<LinkedRecordItem>& items);

    LayerVector* layer = nullptr; // not owned
    int recordIndex = -1;
    std::vector<LinkedRecordItem> items;
};
