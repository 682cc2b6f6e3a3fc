#pragma once
// The controls of the raster, tile and WMS layer panels. Each holds borrowed
// pointers to its layer and manager: the panel is rebuilt whenever the layer
// behind it could have changed.
#include "managers/LayerManager.h"
#include "managers/LayerPropertyPanel.h"
#include "mapview/ProjectionManager.h"
#include "ui/files/FileSelector.h"
#include "ui/surface/ConfirmPanel.h"
#include "ui/widgets/SectionWidgets.h"
#include "ui/widgets/Steppers.h"

class LayerRaster;
class RasterTMS;
class RasterWMS;

// The display inputs of the raster, tile and WMS panels: after the value is
// stored the layer's display follows it.
class LayerManager::RasterRenderInput : public Input {
public:
    bool Change() override;

    LayerRaster* layer = nullptr; // not owned
    LayerManager* manager = nullptr; // not owned
    int channelCounter = 0;
    int colorMode = 0; // ColorMode at the last change
};

// A channel's band and display range; a range that would be empty or
// inverted is not taken.
class LayerManager::LayerRasterBandPanel : public RasterBandPanel {
public:
    bool MainChanged() override;
    bool Band1Changed() override;
    bool Band2Changed() override;
    bool FoldChanged() override;

    LayerRaster* layer = nullptr; // not owned
    LayerManager* manager = nullptr; // not owned

private:
    void ApplyRangeEnd(bool minimum);
};

class LayerManager::LayerRasterNoData : public Input {
public:
    bool Change() override;

    LayerRaster* layer = nullptr; // not owned
    LayerManager* manager = nullptr; // not owned
};

class LayerManager::LayerRasterViewMeta : public Content {
public:
    bool Click(int x, int y) override;

    LayerRaster* layer = nullptr; // not owned
    LayerManager* manager = nullptr; // not owned
};

class LayerManager::RasterStretchButton : public Button {
public:
    bool Click(int x, int y) override;

    LayerRaster* layer = nullptr; // not owned
    LayerManager* manager = nullptr; // not owned
};

class LayerManager::RasterStretchMode : public Input {
public:
    bool Change() override;

    LayerRaster* layer = nullptr; // not owned
    LayerManager* manager = nullptr; // not owned
};

class LayerManager::OpenRasterClassesContent : public Content {
public:
    bool Click(int x, int y) override;

    LayerRaster* layer = nullptr; // not owned
    LayerManager* manager = nullptr; // not owned
};

// ---- Georef page ----

// World_A .. World_F: an edit moves the image at once.
class LayerManager::LayerRasterWorldParameter : public Input {
public:
    bool Change() override;

    LayerRaster* layer = nullptr; // not owned
    LayerManager* manager = nullptr; // not owned
};

// The coordinate system the raster's original parameters are given in.
class LayerManager::LayerRasterProjectionAccordion : public Accordion {
public:
    LayerRasterProjectionAccordion(LayerManager* owner, LayerRaster* raster);
    bool Click(int x, int y) override;
    // Transforms WorldOrig from grid's system into the map's; false (the
    // original parameters back) when the result leaves the usable range.
    bool Change() override;
    void UpdateText(String& text, bool details);

    LayerRaster* layer = nullptr; // not owned
    LayerManager* manager = nullptr; // not owned
    int mapGridId = 0;
    Grid grid;
};

class LayerManager::LayerRasterProjectionManager : public ProjectionManager {
public:
    using ProjectionManager::ProjectionManager;
    bool Close(bool redraw, bool relayout) override;

    LayerRasterProjectionAccordion* accordion = nullptr; // not owned; the page outlives the editor
    bool closed = false;
    int openedGridId = 0; // the accordion's system once the editor was made
};

class LayerManager::WorldFileSelector : public FileSelector {
public:
    using FileSelector::FileSelector;
    bool OpenFile() override;
    bool Change() override;

    LayerManager* manager = nullptr; // not owned
    String chosenPath;
};

class LayerManager::OverwriteWorldFilePanel : public ConfirmPanel {
public:
    bool PressOk() override;

    LayerManager* manager = nullptr; // not owned
    LayerRaster* layer = nullptr; // not owned
    String extension;
};

// Value 0 Load, 1 Save, 2 Reset.
class LayerManager::OpenSaveResetUpdateGeorefButton : public Button {
public:
    bool Click(int x, int y) override;

    LayerRaster* layer = nullptr; // not owned
    LayerManager* manager = nullptr; // not owned
};

// The world-file load filter and save extension of a raster type.
const char* WorldLoadFilter(int layerType);
const char* WorldSaveExtension(int layerType);

// ---- Tile and WMS panels ----

class LayerManager::RasterTmsServerInput : public Input {
public:
    bool Change() override;

    RasterTMS* layer = nullptr; // not owned
    LayerManager* manager = nullptr; // not owned
};

class LayerManager::ConnectWmsButton : public Button {
public:
    bool Click(int x, int y) override;

    RasterWMS* layer = nullptr; // not owned
    LayerManager* manager = nullptr; // not owned
};

class LayerManager::SaveWmsButton : public Button {
public:
    bool Click(int x, int y) override;

    RasterWMS* layer = nullptr; // not owned
    LayerManager* manager = nullptr; // not owned
};

// The display page rows shared by the tile and WMS panels: Transparency,
// UseTranColor and TranColor (hidden while UseTranColor is off).
void AddOnlineDisplayRows(LayerManager* manager, Panel* page, LayerRaster* layer);

// One property row of a layer panel's page.
Input* AddLayerPageRow(Panel* page, Input* input, Property* property);

// The general page shared by the tile and WMS panels: Visible, Name, the
// scale range and the reload switch.
Panel* AddOnlineGeneralPage(LayerManager* manager, Panel* pages, LayerRaster* layer);

// After a layer was added from the online panel's lists: the panel that
// holds the list goes; true where there was none.
bool CloseAddOnlinePanel(Control* from);
