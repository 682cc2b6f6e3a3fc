#include "tools/SamplingPatterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {

Geometry Area(std::initializer_list<Point> points)
{
    Geometry g;
    g.Init(GeometryArea);
    for (const Point& p : points)
        g.AddPoint(p);
    return g;
}

Geometry Square(double size)
{
    return Area({{0, 0, 0}, {0, size, 0}, {size, size, 0}, {size, 0, 0}});
}

int TargetOf(int method)
{
    return method <= SampleRandom ? GeometryPoint : method == SampleLineNet ? GeometryLine : GeometryArea;
}

SamplingPattern Pattern(int method, double w, double h, double ox = 0, double oy = 0, double direction = 0)
{
    SamplingPattern p;
    p.method = method;
    p.targetType = TargetOf(method);
    p.width = w;
    p.height = h;
    p.originX = ox;
    p.originY = oy;
    p.direction = direction;
    return p;
}

// Every net beside the shapely table (make_sampling_table.py): counts and
// the sums of all feature vertices.
TEST(SamplingPattern, NetsMatchTheShapelyTable)
{
    std::ifstream in(std::string(RAVOLIN_TEST_DATA) + "/tools/sampling-table.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    std::getline(in, line);
    std::istringstream head(line.substr(7));
    Geometry area;
    area.Init(GeometryArea);
    double x, y;
    while (head >> x >> y)
        area.AddPoint(Point{x, y, 0});
    ASSERT_EQ(area.GetPointCount(), 5);
    int cases = 0;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        int method, inside, count;
        double w, h, ox, oy, dir, side, sx, sy;
        ASSERT_TRUE(row >> method >> w >> h >> ox >> oy >> dir >> inside >> side >> count >> sx >> sy) << line;
        SamplingPattern p = Pattern(method, w, h, ox, oy, dir);
        p.insideOnly = inside != 0;
        p.sideDistance = side;
        Array<Geometry> out;
        EXPECT_EQ(GenerateSamplingPattern(area, p, out), count > 0) << line;
        EXPECT_EQ(out.GetCount(), count) << line;
        EXPECT_EQ(p.count, count) << line;
        double gx = 0, gy = 0;
        for (const Geometry& g : out)
            for (const GeometryPart& part : g.parts)
                for (const Point& q : part) {
                    gx += q.x;
                    gy += q.y;
                    EXPECT_EQ(q.z, 0);
                }
        EXPECT_NEAR(gx, sx, 1e-7 * std::fabs(sx) + 1e-9) << line;
        EXPECT_NEAR(gy, sy, 1e-7 * std::fabs(sy) + 1e-9) << line;
        ++cases;
    }
    EXPECT_GE(cases, 20);
}

TEST(SamplingPattern, EstimateLimitAndSurfacePerFeature)
{
    Geometry area = Square(1000);
    SamplingPattern p = Pattern(SampleRectangleNet, 10, 10, 5, 5);
    Array<Geometry> out;
    ASSERT_TRUE(GenerateSamplingPattern(area, p, out));
    EXPECT_EQ(p.count, 10000);
    EXPECT_EQ(out.GetCount(), 10000);
    EXPECT_DOUBLE_EQ(std::fabs(p.surface), 100);
    SamplingPattern fine = Pattern(SampleRectangleNet, 2, 2, 1, 1);
    EXPECT_FALSE(GenerateSamplingPattern(area, fine, out));
    EXPECT_EQ(fine.count, 0);
    EXPECT_EQ(out.GetCount(), 0);
}

TEST(SamplingPattern, OriginIsANetPointCornerAndCrossing)
{
    Geometry area = Area({{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}});
    auto has = [](const Array<Geometry>& out, double x, double y) {
        for (const Geometry& g : out)
            for (const GeometryPart& part : g.parts)
                for (const Point& q : part)
                    if (std::fabs(q.x - x) < 1e-9 && std::fabs(q.y - y) < 1e-9)
                        return true;
        return false;
    };
    for (double direction : {0.0, 37.0, 90.0}) {
        for (int method : {SampleRectangleNet, SampleTriangleNet, SampleRectangles}) {
            SamplingPattern p = Pattern(method, 7, 9, 43.3, 51.7, direction);
            p.insideOnly = false;
            Array<Geometry> out;
            ASSERT_TRUE(GenerateSamplingPattern(area, p, out));
            EXPECT_TRUE(has(out, 43.3, 51.7)) << method << " at " << direction;
        }
    }
    // Direction 90: the rows of a rectangle net run north-south.
    SamplingPattern p = Pattern(SampleRectangleNet, 10, 30, 50, 50, 90);
    Array<Geometry> out;
    ASSERT_TRUE(GenerateSamplingPattern(area, p, out));
    EXPECT_TRUE(has(out, 50, 40));
    EXPECT_TRUE(has(out, 80, 50));
    EXPECT_FALSE(has(out, 60, 50));
    // The line net with height 0 draws only north-south lines.
    SamplingPattern lines = Pattern(SampleLineNet, 10, 0, 5, 5);
    ASSERT_TRUE(GenerateSamplingPattern(area, lines, out));
    EXPECT_EQ(lines.count, 10);
    for (const Geometry& g : out)
        EXPECT_EQ(g.parts[0][0].x, g.parts[0][1].x);
}

TEST(SamplingPattern, MismatchKeepsThePreview)
{
    Geometry area = Square(100);
    Array<Geometry> out;
    Geometry kept;
    kept.Init(GeometryPoint);
    kept.AddPoint(Point{1, 1, 0});
    out.Add(kept);
    struct {
        int method, target;
    } cases[] = {{SampleLineNet, GeometryPoint}, {SampleRectangleNet, GeometryLine}, {SampleRandom, GeometryArea},
        {SampleStrips, GeometryPoint}};
    for (auto c : cases) {
        SamplingPattern p = Pattern(c.method, 10, 10);
        p.targetType = c.target;
        EXPECT_FALSE(GenerateSamplingPattern(area, p, out));
        EXPECT_TRUE(p.mismatch);
        EXPECT_EQ(out.GetCount(), 1);
    }
    SamplingPattern none = Pattern(SampleRectangleNet, 10, 10);
    none.targetType = GeometryNone;
    EXPECT_FALSE(GenerateSamplingPattern(area, none, out));
    EXPECT_FALSE(none.mismatch);
    SamplingPattern nine = Pattern(9, 10, 10);
    EXPECT_FALSE(GenerateSamplingPattern(area, nine, out));
    EXPECT_EQ(out.GetCount(), 1);
}

TEST(SamplingPattern, RandomPoints)
{
    Geometry area = Area({{10.5, 20.25, 0}, {10.5, 120.25, 0}, {110.5, 120.25, 0}, {110.5, 20.25, 0}});
    for (int n : {0, -3, 100001}) {
        SamplingPattern p = Pattern(SampleRandom, 1, 1);
        p.count = n;
        Array<Geometry> out;
        EXPECT_FALSE(GenerateSamplingPattern(area, p, out)) << n;
        EXPECT_EQ(out.GetCount(), 0);
    }
    SamplingPattern p = Pattern(SampleRandom, 1, 1);
    p.count = 5;
    Array<Geometry> out;
    ASSERT_TRUE(GenerateSamplingPattern(area, p, out));
    ASSERT_EQ(out.GetCount(), 5);
    EXPECT_EQ(p.count, 5);
    EXPECT_NEAR(p.width, std::sqrt(10000.0 / 5), 1e-9);
    for (const Geometry& g : out) {
        const Point& q = g.parts[0][0];
        EXPECT_EQ(q.x - 10.5, std::floor(q.x - 10.5));
        EXPECT_EQ(q.y - 20.25, std::floor(q.y - 20.25));
        EXPECT_EQ(area.CountContainingRings(q) % 2, 1);
    }
    // Too narrow for a whole-unit candidate, or no candidate ever inside:
    // the draw ends.
    Geometry narrow = Area({{0, 0, 0}, {0, 100, 0}, {0.5, 100, 0}, {0.5, 0, 0}});
    SamplingPattern q = Pattern(SampleRandom, 1, 1);
    q.count = 100;
    EXPECT_FALSE(GenerateSamplingPattern(narrow, q, out));
    Geometry sliver = Area({{0, 0, 0}, {50, 50.3, 0}, {50, 50.2, 0}});
    SamplingPattern r = Pattern(SampleRandom, 1, 1);
    r.count = 100000;
    GenerateSamplingPattern(sliver, r, out);
    EXPECT_LT(r.count, 100000);
}

TEST(SamplingPattern, BadSizesAndAreasEndWithoutFeatures)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Geometry square = Square(1000);
    struct Case {
        int method;
        double w, h, direction;
    } bad[] = {
        {SampleRectangleNet, 0, 10, 0}, {SampleRectangleNet, -1, 10, 0}, {SampleRectangleNet, 10, -1, 0},
        {SampleRectangleNet, 1e-9, 1e-9, 0}, {SampleTriangleNet, nan, 10, 0}, {SampleLineNet, 0, 0, 0},
        {SampleLineNet, -5, 10, 0}, {SampleRectangles, 10, 0, 0}, {SampleTriangles, -1, -1, 0},
        {SampleHexagons, 0, 5, 0}, {SampleHexagons, 1e-9, 5, 0}, {SampleStrips, -1, 0, 0},
        {SampleStrips, nan, 0, 0}, {SampleRectangleNet, 10, 10, nan},
    };
    for (const Case& c : bad) {
        SamplingPattern p = Pattern(c.method, c.w, c.h, 0, 0, c.direction);
        Array<Geometry> out;
        EXPECT_FALSE(GenerateSamplingPattern(square, p, out)) << c.method << " " << c.w << " " << c.h;
        EXPECT_EQ(out.GetCount(), 0);
    }
    // Huge sizes give a few features or none, turns of 1e9 degrees still work.
    for (int method = SampleRectangleNet; method <= SampleStrips; ++method) {
        if (method == SampleRandom)
            continue;
        SamplingPattern big = Pattern(method, 1e12, 1e12, 500, 500, 1e9);
        big.insideOnly = false;
        Array<Geometry> out;
        GenerateSamplingPattern(square, big, out);
        EXPECT_LE(out.GetCount(), 8) << method;
        SamplingPattern turned = Pattern(method, 50, 50, 3, 7, 1e9);
        turned.insideOnly = false;
        EXPECT_TRUE(GenerateSamplingPattern(square, turned, out)) << method;
    }
    // A long thin area turned by 45 degrees: the turned box holds far more
    // positions than the estimate; the work stays bounded.
    Geometry thin = Area({{0, 0, 0}, {0, 1, 0}, {1e6, 1, 0}, {1e6, 0, 0}});
    SamplingPattern p = Pattern(SampleRectangleNet, 10, 1, 0, 0, 45);
    Array<Geometry> out;
    GenerateSamplingPattern(thin, p, out);
    const double inf = std::numeric_limits<double>::infinity();
    Geometry odd[] = {
        Area({{0, 0, 0}, {nan, 10, 0}, {10, 10, 0}}),
        Area({{0, 0, 0}, {inf, 10, 0}, {10, 10, 0}}),
        Area({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}),
        Area({{5, 5, 0}, {5, 5, 0}, {5, 5, 0}}),
        Area({{0, 0, 0}, {100, 100, 0}, {100, 0, 0}, {0, 100, 0}}),
        Area({{-1e300, -1e300, 0}, {-1e300, 1e300, 0}, {1e300, 1e300, 0}, {1e300, -1e300, 0}}),
    };
    for (Geometry& area : odd) {
        for (int method = SampleRectangleNet; method <= SampleStrips; ++method) {
            SamplingPattern q = Pattern(method, 10, 10, 1, 1, 0);
            q.count = 50;
            q.insideOnly = false;
            Array<Geometry> got;
            GenerateSamplingPattern(area, q, got);
            for (const Geometry& g : got)
                for (const GeometryPart& part : g.parts)
                    for (const Point& pt : part)
                        EXPECT_TRUE(std::isfinite(pt.x) && std::isfinite(pt.y));
        }
    }
}

} // namespace
