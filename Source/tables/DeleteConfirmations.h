#pragma once

// The two questions asked before records are deleted: the selection of the
// info layer, and the one record of an attribute list.

#include "ui/surface/ConfirmPanel.h"

class LayerVector;

// "Yes" runs the deletion of the info layer's selected records (tool
// command 117) and answers its result.
class ConfirmDeleteRecordsPanel : public ConfirmPanel {
public:
    ConfirmDeleteRecordsPanel();
    bool PressOk() override;
};

// "Yes" hides the side panel, deletes the record and saves the layer.
class RecordDeleteConfirmPanel : public ConfirmPanel {
public:
    RecordDeleteConfirmPanel();
    bool PressOk() override;

    LayerVector* layer = nullptr; // not owned
    int recordIndex = -1;
};

// Waits for a worker holding the busy flag; false with a warning when it
// stays held.
bool WaitUntilFree();

// Waits for a worker holding the busy flag, then saves the layer through
// the cloud; false with a warning when the flag stays held (the changes
// stay marked in the table for the next save).
bool SaveLayerWhenFree(LayerVector* layer);
