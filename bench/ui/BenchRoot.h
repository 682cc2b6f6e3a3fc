#pragma once
// A control tree's root on its own canvas, without a window: it resets the
// clip for every top-level draw, as the window's root does.
#include "gfx/canvas/Canvas.h"
#include "ui/controls/Panel.h"

class BenchRoot : public Panel {
public:
    BenchRoot(int w, int h)
    {
        canvas.SetSize(w, h);
        canvas.SetUiMetrics(0.2);
        canvas.SetTheme(0);
        canvas.SetFont(kDefaultFontFamily);
        width = w;
        height = h;
    }
    ~BenchRoot() override { DeleteChildren(); }
    Canvas* GetCanvas(Canvas* given) override
    {
        if (!given) {
            canvas.ResetClip();
            given = &canvas;
        }
        return Panel::GetCanvas(given);
    }
    Canvas canvas;
};
