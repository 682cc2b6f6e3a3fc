#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "features/SampleStats.h"
#include "foundation/Property.h"
#include "ui/widgets/SectionWidgets.h"

// One row of a statistics list: a name and its value; a click copies both.
class StatContent : public Content {
public:
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
};

// The histogram classes of one raster channel, as the raster panel hands
// them over.
struct ChartChannel {
    int total = 0;
    std::vector<int> classCounts;
    double start = 0;
    double classWidth = 0;
};

struct ChartSlice {
    double number = 0;
    std::string text;
    uint32_t colour = 0xFFFFFFFF;
};

// Value frequencies as horizontal bars or as a pie with an "Other" sector.
class ChartControl : public Control {
public:
    ChartControl();
    bool Draw(Canvas* canvas) override;

    // Samples; a number that is not finite has no place on a chart and is
    // left out (false).
    bool AddNumber(double v);
    bool AddText(const char* text);

    int ItemCount();
    bool BuildSlices(int n);
    // Label, value text and colour of item k (from 1) in the current form.
    bool GetItemTexts(int k, String& label, String& valueText, uint32_t& colour);
    // Percentage of item k in count order (kinds 1, 2) or class order (3).
    double ItemPercent(int k);
    // The summed percentage of the items after the first shown ones.
    double OtherPercent(int shown);

    int chartMode = 1; // 1 bars, 2 pie
    int dataKind = 1; // 1 numbers, 2 texts, 3 histogram classes
    int maxSlices = 32;
    Property palette;
    std::vector<ChartSlice> slices;
    NumberStats numbers;
    TextStats texts;
    ChartChannel channel;

private:
    bool DrawBars(Canvas& c);
    bool DrawPie(Canvas& c);
    bool Ready();
    int ItemCountOf(int k, bool byValue);
};

// The title of a chart panel; its save half switches bars and pie.
class ChartHeaderButton : public SaveCancelHeaderButton {
public:
    bool Draw(Canvas* canvas) override;
    bool PressSave() override;

    ChartControl* chart = nullptr; // not owned
};
