#pragma once

// The info layer's queries and what shows their results: the selection
// commands, the result list of an info tap or a text search, the attribute
// table panel with its context menu, and the vertex list.

#include "foundation/Array.h"
#include "tables/TableView.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"
#include "ui/widgets/MenuButtons.h"
#include "ui/widgets/SectionWidgets.h"

struct InfoHit;
class Layer;
class LayerGroup;
class LayerVector;

namespace Editing {

// Registers the info and selection commands (select all, deselect,
// inverse, the query, delete selected, copy and move to the change target,
// one field of the record hit, the vertex list); false when a range was
// refused (none stays then).
bool RegisterInfoCommands();
void UnregisterInfoCommands();

// The count hint of the layer's selection on the main view.
void SetSelectionHint(LayerVector* layer);

// The result list of hits in host (the side panel): none hides the panel,
// a single vector hit opens that record's list; true when a list showed.
bool BuildInfoPanel(Panel* host, Array<InfoHit>& hits, bool exportButton, const char* searchText);
// The map's last hits in the side panel, the record highlight cleared.
bool OpenInfoPanel(int flag, const char* searchText);
// The vertex list of the geometry under vertex editing in the side panel;
// false with a warning when there is none.
bool OpenGisVertexListPanel();

// One row of the result list: the icon shows the record's geometry while
// held, the rest opens the record's list over the results and zooms to it.
class InfoResultContent : public Content {
public:
    bool Press(int x, int y) override;
    bool Release(int x, int y) override;
    bool Click(int x, int y) override;
    bool Draw(Canvas* canvas) override;

    InfoHit* hit = nullptr; // not owned: one of the map's hits
    int pressState = 0; // 0 none, 1 icon, 2 row
};

// The tool bar's search input: the typed text looked up in the map's layers.
class FindInputButton : public Input {
public:
    bool Change() override;
};

// The grid of the info layer's table: a press marks the record on the map,
// a click opens its list, a long press edits one cell.
class AttribTableView : public TableView {
public:
    // Follows the info layer: another one chosen elsewhere is bound, and a
    // layer gone from the map leaves no table behind.
    bool Draw(Canvas* canvas) override;
    bool Press(int x, int y) override;
    bool Click(int x, int y) override;
    bool LongClick(int x, int y) override;
    LayerVector* GetLayer() override;
    int GetVertexRecord() override;

    uint8_t longPressed = 0;
};

// The header of the table panel: the record count, the context menu on its
// right third, closing the panel elsewhere.
class TableContextMenuButton : public ContextMenuButton {
public:
    class TableContextMenuItem : public Content {
    public:
        bool Click(int x, int y) override;
        TableContextMenuButton* button = nullptr; // not owned
        int kind = 0;
    };
    // The command row of the filter and selection pop-ups: 3 removes the
    // filter, 4 deselects.
    class ContextCommandButton : public Button {
    public:
        bool Click(int x, int y) override;
        TableContextMenuButton* button = nullptr; // not owned
    };

    TableContextMenuButton();
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    bool BuildMenu() override;
};

// "Delete selected" of the table panel: asks before the selection goes.
class OpenDeleteRecordsConfirmButton : public Button {
public:
    bool Click(int x, int y) override;
};

// Builds the table panel in the side panel around grid; selector is the
// shell's info-layer selector bound to grid. Both are taken over.
bool OpenTablePanel(AttribTableView* grid, Button* selector);

// Clears every record's filtered-out mark; the shown count is counted again
// at the next draw.
void RemoveFilter(LayerVector* layer);

} // namespace Editing
