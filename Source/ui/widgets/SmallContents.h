#pragma once

#include "ui/controls/Button.h"

// What the position readout reads of the map view: the GNSS position and the
// target point in map coordinates (0 means none) and the map's projection
// type (100 geographic degrees).
class PositionSource {
public:
    virtual void GetGnssPosition(double& east, double& north, double& height) = 0;
    virtual void GetTargetPoint(double& east, double& north, double& height) = 0;
    virtual int GetProjectionType() = 0;

protected:
    ~PositionSource() = default;
};

// The value with 8 significant digits, or the translated "No pos." for 0.
bool FormatCoordinate(double value, String& out);

// One axis of the stake-out readout: how far the target lies from the GNSS
// position, with the position underneath.
class CoordinateButton : public Button {
public:
    CoordinateButton(PositionSource* source, int axisNumber);
    bool Draw(Canvas* canvas) override;
    // The three lines a draw shows: label (with its unit), difference, value.
    void GetTexts(String& label, String& number, String& valueLine) const;

    PositionSource* mapView = nullptr; // not owned
    int axis = 0;
};

// Five stars; a tap sets the rating 0..5.
class RateContent : public Content {
public:
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

    int rating = 0;
};

// Income and outgo bars with their balance.
class IncomeOutgoContent : public Content {
public:
    bool Draw(Canvas* canvas) override;
    // Bar lengths for the longest bar L.
    void BarLengths(int longest, int& incomeLength, int& outgoLength) const;

    double income = 0;
    double outgo = 0;
};

// Zooms the main map to a stored box widened by a margin.
class ZoomToBoundButton : public Button {
public:
    bool Click(int x, int y) override;
    // The box widened about its centre by margin percent on each axis.
    static void WidenBox(const double in[4], int margin, double out[4]);

    int margin = 10;
    const double* box = nullptr; // xmin, ymin, xmax, ymax; not owned
};
