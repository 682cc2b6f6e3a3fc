#pragma once

#include "foundation/String.h"
#include "ui/controls/Control.h"

class Canvas;
class GNSS;
class Grid;

// The receiver's sky: a polar plot of the satellites in view by
// constellation, a legend with the NTRIP byte count and the antenna height,
// and the status rows of the fix. Holds no state beyond its two pointers.
class SatView : public Control {
public:
    SatView(GNSS* gnss, Grid* grid);
    ~SatView() override;

    bool Draw(Canvas* canvas) override;

    // The texts of the "Correction" and "Solution" rows.
    void GetSolutionNames(String& correction, String& solution) const;

    static uint32_t ConstellationColour(int code);
    // The fix quality's name; a quality outside the table shows its number.
    static String QualityName(int quality);

    GNSS* gnss;
    Grid* grid; // the map's projection; only its type is read

private:
    struct Frame {
        int radius; // R, pixels
        int cx, cy; // centre, pixels relative to the control
        int pad;
        int innerWidth;
        int base;
    };
    void DrawLabels(Canvas& c, const Frame& f);
    void DrawLegend(Canvas& c, const Frame& f);
    void DrawSkyPlotFrame(Canvas& c, const Frame& f);
    void DrawCardinal(Canvas& c, const Frame& f);
    void DrawSats(Canvas& c, const Frame& f);
    bool IsGeographic() const;
};
