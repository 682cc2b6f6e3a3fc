// Grid and pop-up panels, the position readout, ratings, income bars and
// the zoom-to-box button.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ControlHarness.h"
#include "gfx/FontTestUtil.h"
#include "settings/SettingsData.h"
#include "ui/widgets/GridPanels.h"
#include "ui/widgets/SmallContents.h"
#include "support/RecordingCore.h"

namespace {

class CellGrid : public GridPanel {
public:
    Content* MakeCell(int value) override
    {
        made.push_back(value);
        Content* cell = new Content;
        cell->secondIcon = 9;
        cell->detailText.Set("x");
        return cell;
    }
    std::vector<int> made;
};

int CountChildren(const Panel* p)
{
    int n = 0;
    for (const Control* c = p->firstChild; c; c = c->next)
        ++n;
    return n;
}

TEST(GridPanel, BuildsRowsOfFiveCells)
{
    struct Case {
        int first, last, step, cells, rows, lastRowCells;
        const char* lastRowName;
    } cases[]
        = { { 8, 96, 2, 45, 9, 5, "88Panel" }, { 8, 20, 2, 7, 2, 2, "18Panel" }, { 5, 4, 1, 0, 0, 0, "" } };
    for (const Case& k : cases) {
        HarnessRoot root(400, 400, 64);
        CellGrid* grid = static_cast<CellGrid*>(root.Add(new CellGrid, 0, "Grid", 100));
        grid->firstValue = k.first;
        grid->lastValue = k.last;
        grid->step = k.step;
        // Twice: a rebuild starts from scratch.
        EXPECT_TRUE(grid->BuildGrid());
        EXPECT_TRUE(grid->BuildGrid());
        EXPECT_EQ(int(grid->made.size()), 2 * k.cells);
        EXPECT_EQ(CountChildren(grid), k.rows);
        if (k.rows == 0)
            continue;
        Panel* last = static_cast<Panel*>(grid->lastChild);
        EXPECT_STREQ(last->name.GetText(), k.lastRowName);
        EXPECT_EQ(CountChildren(last), k.lastRowCells);
        Content* cell = static_cast<Content*>(last->firstChild);
        EXPECT_EQ(cell->sizeSpec, 20);
        EXPECT_EQ(cell->secondIcon, 0);
        EXPECT_TRUE(cell->detailText.IsEmpty());
        EXPECT_EQ(last->vertical, 0);
        EXPECT_EQ(last->noScrolling, 1);
    }
}

TEST(GridPanel, StepsThatNeverAdvanceBuildNothing)
{
    HarnessRoot root(400, 400, 64);
    CellGrid* grid = static_cast<CellGrid*>(root.Add(new CellGrid, 0, "Grid", 100));
    grid->firstValue = 1;
    grid->lastValue = 10;
    EXPECT_TRUE(grid->BuildGrid());
    for (int step : { 0, -2 }) {
        grid->step = step;
        EXPECT_FALSE(grid->BuildGrid());
        EXPECT_EQ(grid->firstChild, nullptr);
    }
    // The last value at the integer limit still ends.
    grid->made.clear();
    grid->firstValue = std::numeric_limits<int>::max() - 3;
    grid->lastValue = std::numeric_limits<int>::max();
    grid->step = 2;
    EXPECT_TRUE(grid->BuildGrid());
    EXPECT_EQ(grid->made.size(), 2u);
}

class CountingButton : public Button {
public:
    bool Click(int, int) override { return ++clicks, true; }
    int clicks = 0;
};

TEST(PopUpPanel, TakesOnlyClicksWhosePressBeganInside)
{
    HarnessRoot root(400, 400, 64);
    PopUpPanel* popup
        = static_cast<PopUpPanel*>(root.AddPanel(new PopUpPanel, 0, "Pop", 100, true, false, true));
    CountingButton* button = static_cast<CountingButton*>(popup->Add(new CountingButton, 0, "Ok", 1));
    root.Frame();
    const int cx = button->x + button->width / 2, cy = button->y + button->height / 2;
    EXPECT_FALSE(popup->Click(cx, cy)); // the release of the opening tap
    EXPECT_EQ(button->clicks, 0);
    popup->Press(cx, cy);
    popup->Release(cx, cy);
    EXPECT_TRUE(popup->Click(cx, cy));
    EXPECT_FALSE(popup->Click(cx, cy)); // one click per press
    EXPECT_EQ(button->clicks, 1);
}

TEST(RateContent, TapsGiveRatings)
{
    RateContent row;
    row.width = 500;
    const int taps[][2]
        = { { 20, 0 }, { 30, 1 }, { 120, 1 }, { 130, 2 }, { 499, 5 }, { -50, 0 }, { 900, 5 } };
    for (const auto& tap : taps) {
        EXPECT_TRUE(row.Click(tap[0], 10));
        EXPECT_EQ(row.rating, tap[1]) << tap[0];
    }
}

TEST(IncomeOutgoContent, BarsAreProportionalAndZeroHasNone)
{
    IncomeOutgoContent row;
    struct Case {
        double income, outgo;
        int a, b;
    } cases[] = { { 100, 40, 200, 80 }, { 0, 0, 0, 0 }, { -5, 10, 0, 200 }, { NAN, 10, 0, 200 } };
    for (const Case& k : cases) {
        row.income = k.income;
        row.outgo = k.outgo;
        int a = -1, b = -1;
        row.BarLengths(200, a, b);
        EXPECT_EQ(a, k.a);
        EXPECT_EQ(b, k.b);
    }
    HarnessRoot root(400, 100, 64);
    UseShippedFonts();
    IncomeOutgoContent* drawn
        = static_cast<IncomeOutgoContent*>(root.Add(new IncomeOutgoContent, 0, "Cost", 1));
    drawn->income = 100;
    drawn->outgo = 40;
    root.Frame();
    EXPECT_STREQ(drawn->detailText.GetText(), "60.0");
}

TEST(ZoomToBoundButton, WidensTheBoxAboutItsCentre)
{
    RecordingCore core;
    ZoomToBoundButton button;
    EXPECT_FALSE(button.Click(0, 0));
    const double box[4] = { 1000, 2000, 1100, 2050 };
    button.box = box;
    button.margin = 10;
    EXPECT_TRUE(button.Click(0, 0));
    button.margin = 0;
    EXPECT_TRUE(button.Click(0, 0));
    EXPECT_EQ(core.Calls(), (std::vector<std::string> { "ZoomTo 995 1997.5 1105 2052.5 1", "ZoomTo 1000 2000 1100 2050 1" }));
}

} // namespace
