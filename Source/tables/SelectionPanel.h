#pragma once

#include "foundation/Property.h"
#include "foundation/ShellContext.h"
#include "ui/controls/Panel.h"

#include <vector>

class Layer;
class Map;
class MapView;
class Table;

// The shape last used for graphic selection in the Info set (9..14) and in
// the raster query (53..58); the selection panels and the tool bar share them.
int& InfoShapeTool();
int& RasterShapeTool();

// How a drawn shape or another layer selects: records wholly inside or
// touching, the drawn shape kept after the query, and the mode (0 new,
// 1 add, 2 subtract). Outlive the panels.
struct SelectionOptions {
    bool inside = true;
    bool keepGraphics = false;
    int mode = 0;
};
SelectionOptions& GetSelectionOptions();

// The records of target that the records of by hit, in table order, each
// once: by's selected records when any is selected, else all it shows. A
// point of by hits within tolerance; with inside a record must lie wholly
// inside an area of by; otherwise the two must meet. Only target records
// whose box meets the by record's box are tested. skipSelected passes over
// target records already selected. Reads only.
std::vector<int> SelectByLayerHits(Table& target, Table& by, int byGeomType, bool inside, double tolerance,
    bool skipSelected);

// The select-by tolerance: 0.1 map units, in degrees on a geographic map.
double SelectByLayerTolerance(Map* map);

// The marks of the hits set in the interface thread by mode (new clears the
// others first, subtract clears the hits); the count the message tells.
int ApplySelectByLayerHits(Table& target, const std::vector<int>& hits, int mode);

// The side panel that selects records of the info layer.
class SelectionPanel : public Panel {
public:
    SelectionPanel();
    ~SelectionPanel() override;
    bool Init(MapView* mapView);
    bool Build();
    // Starts the selection by the select-by layer on a worker; false when
    // it could not start (nothing changed).
    bool StartSelectByLayer();

    Map* map = nullptr; // not owned
    MapView* view = nullptr; // not owned
    Property PropInside;
    Property PropKeepGraphics;
    Control* destinationPicker = nullptr; // not owned
};

// The shell hands its context (the main view, whose window holds the side
// panel "RightPanel") to the selection panels when it lays out its window,
// and takes it back (null) before the view goes.
void UseSelectionShell(ShellContext* shell);
ShellContext& SelectionShell();

// Tool command 116: the selection panel in the side panel.
bool RegisterSelectionCommands();
void UnregisterSelectionCommands();
