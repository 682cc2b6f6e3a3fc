// The coordinate entry panel against the grid and WGS84 pairs cs2cs gives.
#include "coords/Grid.h"
#include "mapview/CoordinatePanel.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct GridPair {
    Point geo;
    Point map;
};

struct GridCase {
    std::string name;
    double tolerance = 0;
    Grid grid;
    std::vector<GridPair> pairs;
};

std::vector<GridCase> ReadCases()
{
    std::ifstream in(RAVOLIN_TEST_DATA "/mapview/coordinate-panel.txt");
    std::vector<GridCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        if (line.compare(0, 5, "case ") == 0) {
            std::string key;
            double v[18];
            cases.emplace_back();
            GridCase& c = cases.back();
            words >> key >> c.name >> c.tolerance;
            for (double& d : v)
                words >> d;
            c.grid.SetEllipsoid(v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
            c.grid.SetProjection(int(v[0]), v[10], v[11], v[12], v[13], v[14], v[15], v[16], 1, 1);
            continue;
        }
        GridPair p;
        words >> p.geo.x >> p.geo.y >> p.geo.z >> p.map.x >> p.map.y >> p.map.z;
        cases.back().pairs.push_back(p);
    }
    return cases;
}

// A subclass the way the shell makes them: it takes the point in Change.
class TakingPanel final : public AddCoordinatePanel {
public:
    bool Change() override
    {
        ++changes;
        taken = GetPoint();
        return true;
    }
    int changes = 0;
    Point taken;
};

AddCoordinatePanel::CoordInput* InputAt(AddCoordinatePanel& panel, int index)
{
    auto* sub = dynamic_cast<Panel*>(panel.FindByName("AddCoordPanelSub"));
    for (Control* c = sub ? sub->firstChild : nullptr; c; c = c->next) {
        auto* input = dynamic_cast<AddCoordinatePanel::CoordInput*>(c);
        if (input && input->Index() == index)
            return input;
    }
    return nullptr;
}

int ChildCount(Control* panel)
{
    int n = 0;
    for (Control* c = panel ? static_cast<Panel*>(panel)->firstChild : nullptr; c; c = c->next)
        ++n;
    return n;
}

TEST(CoordinatePanel, KeepsBothSetsInStepWithCs2cs)
{
    const std::vector<GridCase> cases = ReadCases();
    ASSERT_EQ(cases.size(), 2u);
    for (const GridCase& gc : cases) {
        Grid grid = gc.grid;
        const double degrees = gc.tolerance / 111000.0;
        for (const GridPair& p : gc.pairs) {
            // From the map grid, as a panel opened on a point.
            TakingPanel panel;
            panel.SetUp(p.map, &grid, 5);
            EXPECT_NEAR(panel.GeoPosition().x, p.geo.x, degrees) << gc.name;
            EXPECT_NEAR(panel.GeoPosition().y, p.geo.y, degrees) << gc.name;
            EXPECT_NEAR(panel.GeoPosition().z, p.geo.z, gc.tolerance) << gc.name;
            EXPECT_NEAR(panel.CoordinateValue(4).GetReal(), p.geo.y, degrees) << gc.name;
            EXPECT_EQ(panel.CoordinateValue(3).decimals, 8);

            // Typed in WGS84 one value after the other: each conversion takes
            // the values the other inputs show at that moment.
            TakingPanel typed;
            typed.SetUp(Point(), &grid, 5);
            ASSERT_TRUE(typed.BuildPanel("Header", "Point"));
            EXPECT_EQ(ChildCount(typed.FindByName("AddCoordPanelSub")), 7);
            const double values[3] = { p.geo.x, p.geo.y, p.geo.z };
            for (int k = 0; k < 3; ++k) {
                AddCoordinatePanel::CoordInput* input = InputAt(typed, 3 + k);
                ASSERT_NE(input, nullptr);
                input->property->SetReal(values[k]);
                EXPECT_TRUE(input->Change());
            }
            EXPECT_NEAR(typed.MapPosition().x, p.map.x, gc.tolerance) << gc.name;
            EXPECT_NEAR(typed.MapPosition().y, p.map.y, gc.tolerance) << gc.name;
            EXPECT_NEAR(typed.MapPosition().z, p.map.z, gc.tolerance) << gc.name;
            EXPECT_NEAR(typed.CoordinateValue(0).GetReal(), p.map.x, gc.tolerance) << gc.name;

            // And back from an edited easting.
            AddCoordinatePanel::CoordInput* east = InputAt(typed, 0);
            east->property->SetReal(p.map.x);
            EXPECT_TRUE(east->Change());
            EXPECT_NEAR(typed.GeoPosition().x, p.geo.x, degrees) << gc.name;
        }
    }
}

TEST(CoordinatePanel, RefusesBadValuesAndPointsOutsideTheGrid)
{
    std::vector<GridCase> cases = ReadCases();
    ASSERT_FALSE(cases.empty());
    Grid grid = cases[0].grid;
    const GridPair p = cases[0].pairs[0];
    TakingPanel panel;
    panel.SetUp(p.map, &grid, 0);
    ASSERT_TRUE(panel.BuildPanel("Header", "Point"));
    const Point map = panel.MapPosition();
    const Point geo = panel.GeoPosition();
    struct Case {
        int index;
        double value;
    };
    for (const Case& c : { Case { 0, NAN }, Case { 1, 1e300 }, Case { 4, -INFINITY }, Case { 3, 1e300 } }) {
        AddCoordinatePanel::CoordInput* input = InputAt(panel, c.index);
        input->property->SetReal(c.value);
        EXPECT_FALSE(input->Change()) << c.index;
        EXPECT_TRUE(std::isfinite(input->property->GetReal())) << c.index;
        EXPECT_EQ(panel.MapPosition().x, map.x);
        EXPECT_EQ(panel.GeoPosition().y, geo.y);
    }
    // A latitude beyond the pole has no grid point: the grid set stays.
    AddCoordinatePanel::CoordInput* latitude = InputAt(panel, 4);
    latitude->property->SetReal(95);
    latitude->Change();
    EXPECT_EQ(panel.MapPosition().x, map.x);
    EXPECT_EQ(panel.MapPosition().y, map.y);
    EXPECT_EQ(panel.CoordinateValue(0).GetReal(), map.x);
}

TEST(CoordinatePanel, GeographicMapsShowLongitudeAndLatitudeOnly)
{
    Grid wgs84;
    TakingPanel panel;
    panel.SetUp(Point { 19.5, 47.25, 120 }, &wgs84, 0);
    ASSERT_TRUE(panel.BuildPanel("Header", "Point"));
    EXPECT_EQ(ChildCount(panel.FindByName("AddCoordPanelSub")), 3);
    EXPECT_EQ(panel.CoordinateValue(3).GetReal(), 19.5);
    EXPECT_EQ(panel.CoordinateValue(0).GetReal(), 0);
    EXPECT_FALSE(panel.Tran(true));
    EXPECT_EQ(panel.GetPoint().y, 47.25);

    // East 0 keeps the points as they are.
    TakingPanel fresh;
    fresh.SetUp(Point { 0, 47, 3 }, &wgs84, 0);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(fresh.CoordinateValue(k).GetReal(), 0) << k;
}

TEST(CoordinatePanel, SaveAppliesThePointAndCancelDoesNot)
{
    Grid wgs84;
    Panel host;
    auto* panel = new TakingPanel;
    panel->SetUp(Point { 19.5, 47.25, 0 }, &wgs84, 0);
    ASSERT_TRUE(panel->BuildPanel("Header", "Point"));
    host.Add(panel, 0, nullptr, 0);
    auto* header = dynamic_cast<AddCoordinatePanel::AddCoordHeaderButton*>(panel->firstChild);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->name, "Header");
    // Cancel: no Change, the panel is gone.
    EXPECT_TRUE(header->PressCancel());
    EXPECT_EQ(host.firstChild, nullptr);

    int changes = 0;
    Point taken;
    struct Watching final : AddCoordinatePanel {
        int* count = nullptr;
        Point* out = nullptr;
        bool Change() override
        {
            ++*count;
            *out = GetPoint();
            return true;
        }
    };
    auto* second = new Watching;
    second->count = &changes;
    second->out = &taken;
    second->SetUp(Point { 19.5, 47.25, 0 }, &wgs84, 0);
    ASSERT_TRUE(second->BuildPanel("Header", "Point"));
    host.Add(second, 0, nullptr, 0);
    header = dynamic_cast<AddCoordinatePanel::AddCoordHeaderButton*>(second->firstChild);
    EXPECT_TRUE(header->PressSave());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(taken.x, 19.5);
    EXPECT_EQ(host.firstChild, nullptr);
}

} // namespace
