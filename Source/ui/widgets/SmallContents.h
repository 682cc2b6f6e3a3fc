#pragma once

#include "ui/controls/Button.h"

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
