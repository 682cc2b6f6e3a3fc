// Our projection formulas against grid coordinates that PROJ's cs2cs gives
// for real systems (tests/data/coords/projection-reference.txt, written by
// scripts/coords/make-projection-tables.py).
#include "coords/Grid.h"
#include "foundation/Point.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double DegToRad = 0.017453292519943295;

struct RefPoint {
    double lon, lat, east, north;
};

struct RefCase {
    std::string name;
    int type = 0;
    double a = 0, invF = 0, lon0 = 0, lat0 = 0, lat1 = 0, lat2 = 0, k0 = 0, fe = 0, fn = 0;
    std::vector<RefPoint> points;
};

std::vector<RefCase> LoadCases()
{
    std::vector<RefCase> cases;
    std::ifstream in(RAVOLIN_TEST_DATA "/coords/projection-reference.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        if (line.rfind("case ", 0) == 0) {
            RefCase c;
            std::string word;
            fields >> word >> c.name >> c.type >> c.a >> c.invF >> c.lon0 >> c.lat0 >> c.lat1 >> c.lat2 >> c.k0
                >> c.fe >> c.fn;
            cases.push_back(c);
            continue;
        }
        RefPoint p;
        fields >> p.lon >> p.lat >> p.east >> p.north;
        if (!cases.empty() && fields)
            cases.back().points.push_back(p);
    }
    return cases;
}

void Build(Grid& g, const RefCase& c)
{
    g.SetEllipsoid(c.a, c.invF, 0, 0, 0, 0, 0, 0, 0);
    g.SetProjection(c.type, c.lon0, c.lat0, c.lat1, c.lat2, c.k0, c.fe, c.fn, 1, 1);
}

} // namespace

TEST(ProjectionReference, TableCoversEveryFamily)
{
    std::vector<RefCase> cases = LoadCases();
    std::vector<int> types;
    for (const RefCase& c : cases) {
        EXPECT_EQ(c.points.size(), 25u) << c.name;
        types.push_back(c.type);
    }
    for (int type : {101, 102, 200, 300, 301, 302, 303, 304, 400, 401, 502, 510})
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << "no reference case of type " << type;
}

// Grid coordinates within a millimetre of cs2cs; forward then inverse back
// within 1e-9 degrees; the reference grid position converts back to the
// reference point within a millimetre's worth of degrees. The transverse
// Mercator runs two independent truncated series, so its round trip is only
// good to 1e-9 radians.
TEST(ProjectionReference, ForwardInverseAndRoundTrip)
{
    for (const RefCase& c : LoadCases()) {
        Grid g;
        Build(g, c);
        double roundTrip = c.type == 301 ? 1e-9 / DegToRad : 1e-9;
        for (const RefPoint& r : c.points) {
            SCOPED_TRACE(c.name + " at " + std::to_string(r.lon) + " " + std::to_string(r.lat));
            Point p{r.lon * DegToRad, r.lat * DegToRad, 0};
            ASSERT_EQ(g.Tran(p, false), 1);
            EXPECT_NEAR(p.x, r.east, 1e-3);
            EXPECT_NEAR(p.y, r.north, 1e-3);

            ASSERT_EQ(g.Tran(p, true), 1);
            EXPECT_NEAR(p.x / DegToRad, r.lon, roundTrip);
            EXPECT_NEAR(p.y / DegToRad, r.lat, roundTrip);

            Point q{r.east, r.north, 0};
            ASSERT_EQ(g.Tran(q, true), 1);
            EXPECT_NEAR(q.x / DegToRad, r.lon, 2e-8);
            EXPECT_NEAR(q.y / DegToRad, r.lat, 2e-8);
        }
    }
}
