// Grid and pop-up panels, the position readout, ratings, income bars and
// the zoom-to-box button.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ControlHarness.h"
#include "FontTestUtil.h"
#include "settings/SettingsData.h"
#include "ui/widgets/GridPanels.h"
#include "ui/widgets/SmallContents.h"
#include "ui/widgets/WidgetShell.h"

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

struct FixedPositions : PositionSource {
    void GetGnssPosition(double& e, double& n, double& h) override { e = p[0], n = p[1], h = p[2]; }
    void GetTargetPoint(double& e, double& n, double& h) override { e = t[0], n = t[1], h = t[2]; }
    int GetProjectionType() override { return type; }
    double p[3] = { 0, 0, 0 };
    double t[3] = { 0, 0, 0 };
    int type = 0;
};

TEST(CoordinateButton, ShowsDifferencesInTheLengthUnit)
{
    Property& lengthUnit = SettingsData::Get().attributes.LengthUnit;
    const int savedUnit = lengthUnit.GetInt();
    lengthUnit.SetInt(0); // metres
    FixedPositions map;
    String label, number, value;
    CoordinateButton east(&map, 1);
    CoordinateButton north(&map, 2);
    CoordinateButton height(&map, 3);
    // Worked out by hand: a ten-thousandth of a degree of longitude on the
    // equator is 6378137 m x pi / 180 / 10^4 = 11.13 m; past 1000 m the
    // difference is given in km.
    struct Case {
        int projection;
        double position[3];
        double target[3];
        CoordinateButton* button;
        const char* label;
        const char* number;
        const char* value;
    } cases[] = {
        { 1, { 500000, 5200000, 123.456 }, { 500012.5, 5200001, 124.456 }, &east, "East: m", "12.50", "500000" },
        { 1, { 500000, 5200000, 123.456 }, { 500012.5, 5200001, 124.456 }, &north, "North: m", "1.000",
            "5200000" },
        { 1, { 500000, 5200000, 123.456 }, { 500012.5, 5200001, 124.456 }, &height, "Alt: m", "1.000", "123.46" },
        { 1, { 500000, 5200000, 100 }, { 501500, 5200000, 100 }, &east, "East: km", "1.50", "500000" },
        { 100, { 19, 47.5, 100 }, { 19.0001, 47.5, 100 }, &east, "Lon: m", "11.13", "19" },
        { 100, { 19, 47.5, 100 }, { 19, 47.4999, 100 }, &north, "Lat: m", "-11.13", "47.5" },
    };
    for (const Case& c : cases) {
        map.type = c.projection;
        for (int k = 0; k < 3; ++k) {
            map.p[k] = c.position[k];
            map.t[k] = c.target[k];
        }
        c.button->GetTexts(label, number, value);
        EXPECT_STREQ(label.GetText(), c.label) << c.label;
        EXPECT_STREQ(number.GetText(), c.number) << c.label;
        EXPECT_STREQ(value.GetText(), c.value) << c.label;
    }
    lengthUnit.SetInt(savedUnit);

    // No target: no difference and no unit; no position: "No pos.".
    map.t[0] = map.t[1] = 0;
    map.p[2] = 0;
    east.GetTexts(label, number, value);
    EXPECT_STREQ(number.GetText(), "-");
    EXPECT_STREQ(label.GetText(), "Lon:");
    height.GetTexts(label, number, value);
    EXPECT_STREQ(value.GetText(), "No pos.");

    HarnessRoot root(300, 100, 64);
    UseShippedFonts();
    root.Add(new CoordinateButton(&map, 2), 0, "North", 1);
    root.Add(new CoordinateButton(&map, 7), 0, "None", 1);
    root.Frame();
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

struct RecordingShell : WidgetShell {
    bool ZoomTo(double a, double b, double c, double d, int redraw) override
    {
        boxes.push_back({ a, b, c, d, double(redraw) });
        return true;
    }
    std::vector<std::vector<double>> boxes;
};

TEST(ZoomToBoundButton, WidensTheBoxAboutItsCentre)
{
    RecordingShell shell;
    SetWidgetShell(&shell);
    ZoomToBoundButton button;
    EXPECT_FALSE(button.Click(0, 0));
    const double box[4] = { 1000, 2000, 1100, 2050 };
    button.box = box;
    button.margin = 10;
    EXPECT_TRUE(button.Click(0, 0));
    button.margin = 0;
    EXPECT_TRUE(button.Click(0, 0));
    SetWidgetShell(nullptr);
    ASSERT_EQ(shell.boxes.size(), 2u);
    const std::vector<double> widened = { 995, 1997.5, 1105, 2052.5, 1 };
    const std::vector<double> same = { 1000, 2000, 1100, 2050, 1 };
    EXPECT_EQ(shell.boxes[0], widened);
    EXPECT_EQ(shell.boxes[1], same);
}

} // namespace
