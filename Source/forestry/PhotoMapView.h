#pragma once

#include "forestry/Basal.h"
#include "mapview/MapView.h"

// The photo of the open measurement with its bands: a tap adds a band of the
// critical width, relabels one or deletes it; a drag moves a band's end or
// the whole band.
class Basal::PhotoMapView : public MapView {
public:
    explicit PhotoMapView(Basal* owner);

    bool Draw(Canvas* canvas) override;
    bool Press(int x, int y) override;
    bool Drag(int x, int y, int dx, int dy) override;
    bool Release(int x, int y) override;
    bool Click(int x, int y) override;

    // Photo pixel to screen, whole pixels; false without a photo layer.
    bool PixelToScreen(double column, double row, int& sx, int& sy);
    // Screen to photo pixel; false without a photo layer.
    bool ScreenToPixel(int sx, int sy, double& column, double& row);
    bool DrawBands(Canvas* canvas);
    // Grips the first band with an end or its middle within the grip radius.
    bool SetGrippedBand(int sx, int sy);
    // Screen pixels of 10 typographic points.
    int GripRadius() const;
    // The camera geometry of the shown photo (no size without one).
    BasalCamera Camera();
    double GetBasalWidth(double column) { return Camera().BasalWidth(column); }
    bool IsBandCounted(double x1, double y1, double x2, double y2)
    {
        return Camera().IsBandCounted(x1, y1, x2, y2);
    }

    // The band a press or drag holds (-1 none) and by what: 1 its first
    // end, 2 its second end, 3 the whole band, 0 nothing.
    int GrippedBand() const { return grippedBand; }
    int GripMode() const { return gripMode; }

private:
    // Lets the band go; the next press or drag grips afresh.
    void ReleaseGrip()
    {
        grippedBand = -1;
        gripMode = 0;
    }

    Basal* basal = nullptr; // not owned
    int grippedBand = -1;
    int gripMode = 0;
};
