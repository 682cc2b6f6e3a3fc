#pragma once

#include "foundation/Array.h"
#include "foundation/Property.h"
#include "foundation/String.h"
#include "raster/LayerRaster.h"
#include "ui/controls/Panel.h"

#include <vector>

class MapView;

// One statistics row of a raster channel: its label and the value as shown.
struct RasterStatRow {
    const char* label;
    String value;
};

// The eight rows the raster panel shows for a channel queried under a shape.
std::vector<RasterStatRow> RasterStatRows(const ChannelInfo& channel);

// The side panel that shows the values of the raster layer under a drawn
// shape, one channel at a time: statistics rows and a histogram.
class RasterSelectionPanel : public Panel {
public:
    RasterSelectionPanel();
    ~RasterSelectionPanel() override;
    bool Init(MapView* mapView);
    bool Build();
    // Shows the channels just queried; false with "No results" without any.
    bool GetInfo();
    void RebuildChannelList();
    // The channel the channel input points at; none without channels.
    ChannelInfo* GetCurrentChannel();
    void FillStatistics();
    void FillChart();

    MapView* view = nullptr; // not owned
    Property PropKeepGraphics;
    Property PropChannel;
    Array<ChannelInfo> channels;
};

// Tool commands 59 (the query of the drawn shape) and 60 (the panel).
bool RegisterRasterSelectionCommands();
void UnregisterRasterSelectionCommands();
