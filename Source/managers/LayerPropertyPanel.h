#pragma once

#include "managers/LayerManager.h"

// One tab of a layer panel's strip: its text, icon and page index.
struct LayerPanelTab {
    const char* text;
    int icon;
    int index;
};

// The skeleton the property panels of vector, WFS, WMS, raster and tile
// layers stand on: the outer panel with its header and tab strip, the
// kind's pages, the panel opened in the host (deleted when the pages or the
// opening fail) and the remembered page shown. Each kind gives its layer,
// how its frame looks and its pages.
class LayerManager::PropertyPanel {
public:
    explicit PropertyPanel(LayerManager& owner) : manager(owner) {}
    virtual ~PropertyPanel() = default;
    PropertyPanel(const PropertyPanel&) = delete;
    PropertyPanel& operator=(const PropertyPanel&) = delete;

    // False for a layer of another kind, without a host, or when the
    // pages or the opening failed.
    bool Open(Layer* layer, bool fromOutside);

protected:
    struct Frame {
        const LayerPanelTab* tabs = nullptr;
        int tabCount = 0;
        // A remembered page above this one starts the panel on its first
        // page; -1 keeps any, showing the first page for one it lacks.
        int maxTab = -1;
        bool twoLineTabs = false;
        // The page container scrolls between pages rather than showing one.
        bool scrollingPages = false;
        // The header's map name carries the cloud project's mark.
        bool cloudMark = true;
    };

    // The layer as this kind, or null.
    virtual Layer* Accept(Layer* layer) const = 0;
    // What the kind sets up before its controls are made.
    virtual void Prepare(Layer*) {}
    virtual Frame FrameOf(Layer* layer) const = 0;
    // The pages into pages (outer for rows above the tab strip); false
    // when one cannot be built.
    virtual bool BuildPages(Layer* layer, LayerPanel* outer, Panel* pages) = 0;

    LayerManager& manager;

private:
    LayerPanel* BuildFrame(Layer* layer, bool fromOutside, const Frame& frame);
};
