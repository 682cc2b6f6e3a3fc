#pragma once

// The tool bar: the items of the active tool set as controls, which of them
// show after every change of layers, tools or edit state, and scrolling an
// item into view.
#include "app/App.h"
#include "ui/controls/Panel.h"

#include "tables/SelectionPanel.h" // InfoShapeTool(), RasterShapeTool()

class App::ToolBarPanel final : public Panel {
public:
    explicit ToolBarPanel(App* owner) : app(owner) {}

    // Appends the control of one item code; codes without a control add
    // nothing. False only when the control cannot be made.
    virtual bool AddItem(int code);
    // Replaces the controls by the items of one set; no layout.
    virtual bool Build(int toolSet);
    // Shows and hides the items by the edit layers, tools and buffers.
    virtual bool Refresh(bool relayout);
    // Scrolls the strip so that the item is in view; false when no control
    // carries that value.
    virtual bool ToolScroll(int code, bool relayout);

    App* app = nullptr; // not owned
};
