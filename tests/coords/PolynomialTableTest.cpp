// The fitted polynomial types 601..604 against the rigorous built-in systems
// they approximate, as cs2cs gives them (tests/data/coords/
// polynomial-reference.txt, written by scripts/coords/fit-polynomials.py).
#include "coords/Grid.h"
#include "foundation/Point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr double Deg = 0.017453292519943295;

struct Tolerance {
    int type;
    double fit;       // metres from the rigorous system
    double roundTrip; // metres, forward then inverse
};

// What each fit reaches over its area (the generator prints the figures).
// The two-term inverse of 604 and the large UK area are the weak ones.
const Tolerance Tolerances[] = {
    {601, 0.005, 0.08},
    {602, 0.11, 2.3},
    {603, 0.005, 0.015},
    {604, 7.5, 21.5},
};

const Tolerance* Find(int type)
{
    for (const Tolerance& t : Tolerances) {
        if (t.type == type)
            return &t;
    }
    return nullptr;
}

} // namespace

TEST(PolynomialTables, FitTheRigorousSystemsAndComeBack)
{
    std::ifstream in(RAVOLIN_TEST_DATA "/coords/polynomial-reference.txt");
    std::string line;
    int counts[4] = {};
    Grid wgs;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        int type;
        double lon, lat, east, north;
        fields >> type >> lon >> lat >> east >> north;
        const Tolerance* tol = Find(type);
        ASSERT_NE(tol, nullptr) << type;
        ++counts[type - 601];
        SCOPED_TRACE(line);

        Grid poly;
        poly.SetProjection(type, 0, 0, 0, 0, 1, 0, 0, 1, 1);
        Point p{lon * Deg, lat * Deg, 0};
        ASSERT_EQ(poly.Tran(p, false), 1);
        EXPECT_NEAR(p.x, east, tol->fit);
        EXPECT_NEAR(p.y, north, tol->fit);
        ASSERT_EQ(poly.Tran(p, true), 1);
        double metres = std::hypot((p.x / Deg - lon) * 111320 * std::cos(lat * Deg), (p.y / Deg - lat) * 110570);
        EXPECT_LT(metres, tol->roundTrip);

        // The built-in system itself agrees with cs2cs (first-order inverse
        // Helmert step: a centimetre).
        Grid rigorous;
        rigorous.SetBuiltIn(type);
        Point q{lon, lat, 0};
        ASSERT_EQ(Grid::Tran(wgs, rigorous, q, false), 1);
        EXPECT_NEAR(q.x, east, 0.01);
        EXPECT_NEAR(q.y, north, 0.01);
    }
    for (int n : counts)
        EXPECT_EQ(n, 25);

    int degree = 0;
    const PolyTable* forward = nullptr;
    const PolyTable* inverse = nullptr;
    ASSERT_TRUE(Grid::GetPolyTables(604, degree, forward, inverse));
    EXPECT_EQ(degree, 2);
    ASSERT_TRUE(Grid::GetPolyTables(602, degree, forward, inverse));
    EXPECT_EQ(degree, 5);
    EXPECT_EQ(forward->x0, -3.1065505742);
    EXPECT_EQ(inverse->y0, 549864.665);
}
