#pragma once
// The controls of the raster, tile and WMS layer panels. Each holds borrowed
// pointers to its layer and manager: the panel is rebuilt whenever the layer
// behind it could have changed.
#include "managers/LayerManager.h"
#include "managers/LayerPropertyPanel.h"
#include "managers/LayerWmsListPanel.h"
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
    RasterRenderInput(LayerManager& owner, LayerRaster* edited) : manager(owner), layer(edited) {}
    bool Change() override;

private:
    LayerManager& manager;
    LayerRaster* const layer; // not owned
    int channelCounter = 0;
    int colorMode = 0; // ColorMode at the last change
};

// A channel's band and display range; a range that would be empty or
// inverted is not taken.
class LayerManager::LayerRasterBandPanel : public RasterBandPanel {
public:
    LayerRasterBandPanel(LayerManager& owner, LayerRaster* edited) : manager(owner), layer(edited) {}
    bool MainChanged() override;
    bool Band1Changed() override;
    bool Band2Changed() override;
    bool FoldChanged() override;

private:
    void ApplyRangeEnd(bool minimum);

    LayerManager& manager;
    LayerRaster* const layer; // not owned
};

class LayerManager::LayerRasterNoData : public Input {
public:
    LayerRasterNoData(LayerManager& owner, LayerRaster* edited) : manager(owner), layer(edited) {}
    bool Change() override;

private:
    LayerManager& manager;
    LayerRaster* const layer; // not owned
};

class LayerManager::LayerRasterViewMeta : public Content {
public:
    LayerRasterViewMeta(LayerManager& owner, LayerRaster* edited) : manager(owner), layer(edited) {}
    bool Click(int x, int y) override;

private:
    LayerManager& manager;
    LayerRaster* const layer; // not owned
};

class LayerManager::RasterStretchButton : public Button {
public:
    RasterStretchButton(LayerManager& owner, LayerRaster* edited) : manager(owner), layer(edited) {}
    bool Click(int x, int y) override;

private:
    LayerManager& manager;
    LayerRaster* const layer; // not owned
};

class LayerManager::RasterStretchMode : public Input {
public:
    RasterStretchMode(LayerManager& owner, LayerRaster* edited) : manager(owner), layer(edited) {}
    bool Change() override;

private:
    LayerManager& manager;
    LayerRaster* const layer; // not owned
};

class LayerManager::OpenRasterClassesContent : public Content {
public:
    OpenRasterClassesContent(LayerManager& owner, LayerRaster* edited) : manager(owner), layer(edited) {}
    bool Click(int x, int y) override;

private:
    LayerManager& manager;
    LayerRaster* const layer; // not owned
};

// ---- Georef page ----

// World_A .. World_F: an edit moves the image at once.
class LayerManager::LayerRasterWorldParameter : public Input {
public:
    LayerRasterWorldParameter(LayerManager& owner, LayerRaster* edited) : manager(owner), layer(edited) {}
    bool Change() override;

private:
    LayerManager& manager;
    LayerRaster* const layer; // not owned
};

// The coordinate system the raster's original parameters are given in.
class LayerManager::LayerRasterProjectionAccordion : public Accordion {
public:
    LayerRasterProjectionAccordion(LayerManager& owner, LayerRaster* raster);
    bool Click(int x, int y) override;
    // Transforms WorldOrig from grid's system into the map's; false (the
    // original parameters back) when the result leaves the usable range.
    bool Change() override;
    void UpdateText(String& text, bool details);
    // The system editor closed: a hand-edited system (handEdited), or the
    // one chosen in it when that is neither the one it opened on nor the
    // raster's, is applied.
    void TakeChoice(const GridItem* handEdited, int openedGridId);

private:
    LayerManager& manager;
    LayerRaster* const layer; // not owned
    int mapGridId = 0;
    Grid grid; // the system the editor shows and chooses into
};

class LayerManager::LayerRasterProjectionManager : public ProjectionManager {
public:
    // The page outlives the editor, so the accordion is borrowed; grid is
    // the accordion's, which the editor chooses into.
    LayerRasterProjectionManager(LayerRasterProjectionAccordion& owner, Grid* grid, const char* title)
        : ProjectionManager(grid, title, true), accordion(owner), openedGridId(grid ? grid->gridId : 0)
    {
    }
    bool Close(bool redraw, bool relayout) override;

private:
    LayerRasterProjectionAccordion& accordion;
    bool closed = false;
    const int openedGridId; // the accordion's system once the editor was made
};

class LayerManager::WorldFileSelector : public FileSelector {
public:
    WorldFileSelector(Panel* host, LayerManager& owner) : FileSelector(host), manager(owner) {}
    bool OpenFile() override;
    bool Change() override;

private:
    LayerManager& manager;
    String chosenPath;
};

class LayerManager::OverwriteWorldFilePanel : public ConfirmPanel {
public:
    OverwriteWorldFilePanel(LayerManager& owner, LayerRaster* edited, const char* worldExtension)
        : manager(owner), layer(edited)
    {
        extension.Set(worldExtension);
    }
    bool PressOk() override;

private:
    LayerManager& manager;
    LayerRaster* const layer; // not owned
    String extension;
};

// Value 0 Load, 1 Save, 2 Reset.
class LayerManager::OpenSaveResetUpdateGeorefButton : public Button {
public:
    OpenSaveResetUpdateGeorefButton(LayerManager& owner, LayerRaster* edited) : manager(owner), layer(edited) {}
    bool Click(int x, int y) override;

private:
    LayerManager& manager;
    LayerRaster* const layer; // not owned
};

// The world-file load filter and save extension of a raster type.
const char* WorldLoadFilter(int layerType);
const char* WorldSaveExtension(int layerType);

// ---- Tile and WMS panels ----

class LayerManager::RasterTmsServerInput : public Input {
public:
    RasterTmsServerInput(LayerManager& owner, RasterTMS* edited) : manager(owner), layer(edited) {}
    bool Change() override;

private:
    LayerManager& manager;
    RasterTMS* const layer; // not owned
};

class LayerManager::ConnectWmsButton : public Button {
public:
    ConnectWmsButton(LayerManager& owner, RasterWMS* edited) : manager(owner), layer(edited) {}
    bool Click(int x, int y) override;

private:
    LayerManager& manager;
    RasterWMS* const layer; // not owned
};

class LayerManager::SaveWmsButton : public Button {
public:
    SaveWmsButton(LayerManager& owner, RasterWMS* edited) : manager(owner), layer(edited) {}
    bool Click(int x, int y) override;

private:
    LayerManager& manager;
    RasterWMS* const layer; // not owned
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
