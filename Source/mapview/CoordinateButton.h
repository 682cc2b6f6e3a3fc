#pragma once

#include "ui/controls/Button.h"

class MapView;

// The value with 8 significant digits, or the translated "No pos." for 0.
bool FormatCoordinate(double value, String& out);

// One axis of the stake-out readout: how far the map view's target lies from
// its GNSS position, with the position underneath.
class CoordinateButton : public Button {
public:
    CoordinateButton(MapView* view, int axisNumber);
    bool Draw(Canvas* canvas) override;
    // The three lines a draw shows: label (with its unit), difference, value.
    void GetTexts(String& label, String& number, String& valueLine) const;
    MapView* View() const { return mapView; }

private:
    MapView* mapView = nullptr; // not owned
    int axis = 0;
};
