#include "tools/DynamicSegment.h"

#include "features/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

Geometry Line(std::initializer_list<Point> points, int type = GeometryLine)
{
    Geometry g;
    g.Init(GeometryType(type));
    for (const Point& p : points)
        g.AddPoint(p);
    return g;
}

struct Step {
    double distance;
    bool ok;
    double x, y;
};

void Walk(const Geometry& g, const std::vector<Step>& steps, const char* what)
{
    DynamicSegment walker;
    Array<Point> points;
    int expected = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(walker.MeasurePoints(g, s.distance, points), s.ok) << what << " at " << s.distance;
        if (!s.ok)
            continue;
        ++expected;
        ASSERT_EQ(points.GetCount(), expected) << what;
        EXPECT_DOUBLE_EQ(points[expected - 1].x, s.x) << what << " at " << s.distance;
        EXPECT_DOUBLE_EQ(points[expected - 1].y, s.y) << what << " at " << s.distance;
        EXPECT_EQ(points[expected - 1].z, 0);
    }
    EXPECT_EQ(points.GetCount(), expected) << what;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(DynamicSegment, WalksTheFirstPartOnce)
{
    Geometry bend = Line({{0, 0, 9}, {10, 0, 9}, {10, 10, 9}});
    Walk(bend, {{0, true, 0, 0}, {5, true, 5, 0}, {10, true, 10, 0}, {15, true, 10, 5}, {20, true, 10, 10},
                   {20.5, false, 0, 0}, {1, false, 0, 0}},
        "bend: inner vertex on the segment ending there, past the end stays used up");

    Geometry stutter = Line({{0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    Walk(stutter, {{0, true, 0, 0}, {10, true, 10, 0}, {12, true, 12, 0}, {20, true, 20, 0}}, "zero-length segments");

    Geometry two = Line({{0, 0, 0}, {10, 0, 0}});
    two.parts.Add(GeometryPart());
    two.parts[1].Add(Point {100, 100, 0});
    two.parts[1].Add(Point {200, 100, 0});
    Walk(two, {{10, true, 10, 0}, {11, false, 0, 0}}, "second part not walked");

    Walk(Line({{1, 1, 0}}, GeometryPoint), {{0, false, 0, 0}}, "point geometry");
    Walk(Line({{1, 1, 0}}), {{0, false, 0, 0}}, "one vertex");
    Geometry empty;
    empty.Init(GeometryLine);
    Walk(empty, {{1, false, 0, 0}}, "no part");
    Walk(Line({{5, 5, 0}, {5, 5, 0}}), {{0, true, 5, 5}, {1, false, 0, 0}}, "all one point");
}

TEST(DynamicSegment, BadDistancesAreRefusedWithoutLosingThePlace)
{
    Geometry bend = Line({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    Walk(bend,
        {{kNaN, false, 0, 0}, {-1, false, 0, 0}, {kInf, false, 0, 0}, {12, true, 10, 2}, {5, false, 0, 0},
            {std::stod("1e300") * 1e10, false, 0, 0}, {-kInf, false, 0, 0}, {11, true, 10, 1}, {20, true, 10, 10}},
        "bad distances");

    // A vertex that is no number ends the walk, never with a point off the line.
    Geometry broken = Line({{0, 0, 0}, {kNaN, 0, 0}, {10, 0, 0}});
    DynamicSegment walker;
    Array<Point> points;
    for (double d : {0.0, 1.0, 5.0})
        walker.MeasurePoints(broken, d, points);
    for (const Point& p : points)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

// Random polylines answered by GEOS's interpolate; see
// tests/data/tools/make_walk_cases.py.
TEST(DynamicSegment, AgreesWithGeosInterpolate)
{
    std::ifstream file(RAVOLIN_TEST_DATA "/tools/walk_reference.txt");
    ASSERT_TRUE(file.good());
    int lines = 0, compared = 0;
    for (std::string text; std::getline(file, text);) {
        std::istringstream in(text);
        Geometry g;
        g.Init(GeometryLine);
        std::string word;
        while (in >> word && word != ";") {
            double x = std::stod(word);
            in >> word;
            g.AddPoint(Point {x, std::stod(word), 0});
        }
        std::vector<double> distances;
        while (in >> word && word != ";")
            distances.push_back(std::stod(word));
        DynamicSegment walker;
        Array<Point> points;
        for (double d : distances)
            ASSERT_TRUE(walker.MeasurePoints(g, d, points)) << "line " << lines << " at " << d;
        for (int k = 0; k < points.GetCount(); ++k) {
            double x, y;
            in >> x >> y;
            EXPECT_NEAR(points[k].x, x, 1e-6) << "line " << lines;
            EXPECT_NEAR(points[k].y, y, 1e-6) << "line " << lines;
            ++compared;
        }
        ++lines;
    }
    EXPECT_GE(lines, 30);
    EXPECT_GE(compared, 500);
}

// The edge cases, each point answered by shapely's interpolate or marked as
// one the walker refuses; see tests/data/tools/make_walk_edges.py.
TEST(DynamicSegment, EdgeCasesAgreeWithShapely)
{
    std::ifstream file(RAVOLIN_TEST_DATA "/tools/walk_edges.txt");
    ASSERT_TRUE(file.good());
    int cases = 0;
    for (std::string text; std::getline(file, text);) {
        std::vector<std::string> columns;
        for (size_t start = 0;;) {
            size_t end = text.find(" ; ", start);
            columns.push_back(text.substr(start, end == std::string::npos ? end : end - start));
            if (end == std::string::npos)
                break;
            start = end + 3;
        }
        ASSERT_EQ(columns.size(), 4u) << text;
        SCOPED_TRACE(columns[0]);
        std::istringstream vertices(columns[1]), distances(columns[2]), answers(columns[3]);
        Geometry g;
        g.Init(GeometryLine);
        for (std::string x, y; vertices >> x >> y;)
            g.AddPoint(Point {std::stod(x), std::stod(y), 0});
        DynamicSegment walker;
        Array<Point> points;
        for (std::string d, answer; distances >> d && answers >> answer;) {
            const int before = points.GetCount();
            const bool placed = walker.MeasurePoints(g, std::stod(d), points);
            if (answer == "-") {
                EXPECT_FALSE(placed) << "at " << d;
                EXPECT_EQ(points.GetCount(), before);
                continue;
            }
            ASSERT_TRUE(placed) << "at " << d;
            const size_t comma = answer.find(',');
            EXPECT_DOUBLE_EQ(points[before].x, std::stod(answer.substr(0, comma))) << "at " << d;
            EXPECT_DOUBLE_EQ(points[before].y, std::stod(answer.substr(comma + 1))) << "at " << d;
        }
        ++cases;
    }
    EXPECT_EQ(cases, 9);
}
