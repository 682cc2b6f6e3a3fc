#pragma once

// A control tree on its own canvas, without a window: the root resets the
// clip for every top-level draw the way the window's root does, and keeps
// what its children ask of it.
#include <string>

#include "gfx/canvas/Canvas.h"
#include "ui/controls/Panel.h"

class HarnessRoot : public Panel {
public:
    // A canvas of w x h with base size b (spacing b/20) and theme 0.
    HarnessRoot(int w, int h, int b);
    ~HarnessRoot() override;

    Canvas* GetCanvas(Canvas* given) override;
    bool RequestInput(Control* asking) override;
    bool PostRecord(const char* firstText, const char* secondText, int kind, int a, int b,
        int c) override;

    // The root's own frame: layout and a full draw.
    void Frame();

    Canvas canvas;
    Control* inputAsked = nullptr;
    int recordsPosted = 0;
};

// Compares the canvas with the golden image tests/data/ui/<name>.img; with
// RAVOLIN_UPDATE_GOLDEN set it writes the image instead. Returns an empty
// text when they match, else what differs.
std::string CompareGolden(const Canvas& canvas, const std::string& name);
