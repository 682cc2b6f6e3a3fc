#include "features/BufferBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

Geometry Parse(const char* text)
{
    Geometry g;
    EXPECT_TRUE(g.FromText(text)) << text;
    return g;
}

int PointCount(const Geometry& g)
{
    return g.GetPointCount();
}

bool Contains(const Geometry& area, double x, double y)
{
    int hits = 0;
    for (const GeometryPart& ring : area.parts)
        hits += ring.ContainsPoint(Point { x, y, 0 }) ? 1 : 0;
    return hits % 2 == 1;
}

// Area of the fan a round join of radius r and the given angle becomes:
// steps of atan(0.1) while the next point stays a tenth of r from the end,
// then one closing step.
double ArcArea(double r, double angle)
{
    double step = std::atan(0.1);
    int n = 0;
    while (2 * std::sin((angle - (n + 1) * step) / 2) >= 0.1)
        n++;
    return 0.5 * r * r * (n * std::sin(step) + std::sin(angle - n * step));
}

double DiskArea(double r)
{
    return 2 * ArcArea(r, M_PI);
}

} // namespace

TEST(BufferBuilder, PointIsA62GonOnTheCircle)
{
    BufferBuilder builder;
    Geometry point = Parse("point:[5,7]");
    Geometry out;
    ASSERT_TRUE(builder.Build(point, out, 10, false, false));
    ASSERT_EQ(out.parts.GetCount(), 1);
    EXPECT_EQ(out.parts[0].GetCount(), 62);
    for (const Point& p : out.parts[0])
        EXPECT_NEAR(std::hypot(p.x - 5, p.y - 7), 10, 1e-9);
    EXPECT_NEAR(out.GetArea(false), DiskArea(10), 1e-6);
    EXPECT_LT(out.GetArea(false), 314.16);
    EXPECT_GT(out.GetArea(false), 310);
}

TEST(BufferBuilder, LinesBecomeStadiums)
{
    // Every line here covers the segment (0,0)-(100,0): repeats are dropped,
    // and a back-and-forth ends in the same shape.
    const char* lines[] = {
        "line:[0,0 100,0]",
        "line:[0,0 0,0 50,0 50,0 100,0]",
        "line:[0,0 100,0 100,0]",
    };
    double stadium = 100 * 20 + DiskArea(10);
    for (const char* text : lines) {
        BufferBuilder builder;
        Geometry line = Parse(text), out;
        ASSERT_TRUE(builder.Build(line, out, 10, false, false)) << text;
        ASSERT_EQ(out.parts.GetCount(), 1) << text;
        EXPECT_NEAR(out.GetArea(false), stadium, 1e-6) << text;
        out.UpdateBox();
        EXPECT_NEAR(out.box.maxY - out.box.minY, 20, 1e-9);
        EXPECT_NEAR(out.box.minX, -10, 0.01); // no vertex lies exactly ahead
        EXPECT_NEAR(out.box.maxX, 110, 0.01);
    }

    BufferBuilder builder;
    Geometry dot = Parse("line:[3,3 3,3]"), out;
    ASSERT_TRUE(builder.Build(dot, out, 10, false, false));
    EXPECT_NEAR(out.GetArea(false), DiskArea(10), 1e-6);
}

TEST(BufferBuilder, SquareGrowsShrinksAndBands)
{
    const char* square = "area:[0,0 0,100 100,100 100,0]";
    double rounded = 100 * 100 + 4 * 100 * 10 + 4 * ArcArea(10, M_PI / 2);
    struct Case {
        double distance;
        bool band;
        double area;
        int rings;
    } cases[] = {
        { 10, false, rounded, 1 },
        { 10, true, rounded - 10000, 2 },
        { -10, false, 80 * 80, 1 },
        { -10, true, 10000 - 6400, 2 },
    };
    for (const Case& c : cases) {
        BufferBuilder builder;
        Geometry g = Parse(square), out;
        ASSERT_TRUE(builder.Build(g, out, c.distance, c.band, false)) << c.distance << " " << c.band;
        EXPECT_NEAR(out.GetArea(false), c.area, 1e-6) << c.distance << " " << c.band;
        EXPECT_EQ(out.parts.GetCount(), c.rings) << c.distance << " " << c.band;
        EXPECT_EQ(g.parts[0][0].x, 0); // the source is never moved
        out.UpdateBox();
        if (c.distance < 0 && !c.band) {
            EXPECT_NEAR(out.box.minX, 10, 1e-9);
            EXPECT_NEAR(out.box.maxY, 90, 1e-9);
            EXPECT_EQ(PointCount(out), 4); // sharp corners
        }
        EXPECT_EQ(Contains(out, 50, 50), !c.band);
        EXPECT_EQ(Contains(out, 5, 50), (c.distance > 0) != c.band);
        EXPECT_EQ(Contains(out, 105, 50), c.distance > 0);
    }
}

TEST(BufferBuilder, HolesShrinkWhenTheAreaGrows)
{
    // Outer ring clockwise, hole counter-clockwise, as validation leaves them.
    const char* framed = "area:[0,0 0,100 100,100 100,0],[30,30 70,30 70,70 30,70]";
    double outer = 100 * 100 + 4 * 100 * 5 + 4 * ArcArea(5, M_PI / 2);
    struct Case {
        double distance;
        bool firstPart;
        double area;
        int rings;
        double tolerance;
    } cases[] = {
        { 5, false, outer - 30 * 30, 2, 1e-6 }, // the hole keeps sharp corners
        { 5, true, outer, 1, 1e-6 },            // only the outer ring is buffered
        // The hole grows round; at its first vertex the cap's arc points and
        // the corner's differ by a sliver.
        { -5, false, 90 * 90 - (40 * 40 + 4 * 40 * 5 + 4 * ArcArea(5, M_PI / 2)), 2, 0.05 },
    };
    for (const Case& c : cases) {
        BufferBuilder builder;
        Geometry g = Parse(framed), out;
        ASSERT_TRUE(builder.Build(g, out, c.distance, false, c.firstPart)) << c.distance;
        EXPECT_NEAR(out.GetArea(false), c.area, c.tolerance) << c.distance;
        EXPECT_EQ(out.parts.GetCount(), c.rings) << c.distance;
    }
}

TEST(BufferBuilder, RefusesBadInput)
{
    Geometry out = Parse("point:[1,1]");
    struct Case {
        const char* text;
        double distance;
    } cases[] = {
        { "line:[0,0 10,0]", -5 },
        { "point:[0,0]", -5 },
        { "line:[0,0]", 5 },
        { "area:[0,0 1,1]", 5 },
    };
    for (const Case& c : cases) {
        BufferBuilder builder;
        Geometry g = Parse(c.text);
        EXPECT_FALSE(builder.Build(g, out, c.distance, false, false)) << c.text;
        EXPECT_EQ(out.type, GeometryPoint); // untouched
    }
}

TEST(BufferBuilder, CrossingPartsUniteIntoOneArea)
{
    BufferBuilder builder;
    Geometry cross = Parse("line:[0,50 100,50],[50,0 50,100]"), out;
    ASSERT_TRUE(builder.Build(cross, out, 5, false, false));
    ASSERT_EQ(out.parts.GetCount(), 1);
    double arm = 100 * 10 + DiskArea(5);
    EXPECT_NEAR(out.GetArea(false), 2 * arm - 100, 1e-6);

    Geometry first;
    ASSERT_TRUE(builder.Build(cross, first, 5, false, true));
    EXPECT_NEAR(first.GetArea(false), arm, 1e-6);
}

// Gentle bends in either direction: every turn adds its arc outside and
// takes back the kite where the two rectangles overlap inside.
TEST(BufferBuilder, GentleBendsKeepTheExactArea)
{
    const double d = 5, step = 3, turn = 0.05;
    const int n = 60;
    struct Case {
        const char* name;
        int flipAt; // turns change direction from this vertex on
        double sign;
    } cases[] = { { "left", n, 1 }, { "right", n, -1 }, { "s-bend", n / 2, 1 } };
    for (const Case& c : cases) {
        Geometry line;
        line.Init(GeometryLine);
        double x = 100, y = 200, heading = 0.3;
        for (int i = 0; i < n; i++) {
            line.AddPoint(Point { x, y, 0 });
            heading += (i < c.flipAt ? c.sign : -c.sign) * turn;
            x += step * std::cos(heading);
            y += step * std::sin(heading);
        }
        BufferBuilder builder;
        Geometry out;
        ASSERT_TRUE(builder.Build(line, out, d, false, false)) << c.name;
        EXPECT_EQ(out.parts.GetCount(), 1) << c.name;
        double joint = ArcArea(d, turn) - d * d * std::tan(turn / 2);
        EXPECT_NEAR(out.GetArea(false), (n - 1) * 2 * d * step + (n - 2) * joint + DiskArea(d), 1e-6) << c.name;
    }
}

// Lines that wind back over themselves in gentle turns, sampled on a grid:
// every point well within the distance of the line must be inside, and
// none beyond it (the arcs are inscribed, so nothing reaches further).
TEST(BufferBuilder, WindingLinesCoverExactlyTheirNeighbourhood)
{
    struct Case {
        const char* name;
        double turn, minStep, maxStep; // turns uniform in +-turn
        int count;
        double loop; // steady turn added at every vertex
    } cases[] = {
        { "wander", 0.35, 2, 8, 150, 0 },
        { "spiral", 0.05, 2, 3, 120, 0.1 },
    };
    const double d = 5;
    for (const Case& c : cases) {
        std::mt19937 rng(7);
        auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
        Geometry line;
        line.Init(GeometryLine);
        double x = 0, y = 0, heading = 0;
        for (int i = 0; i < c.count; i++) {
            line.AddPoint(Point { x, y, 0 });
            heading += c.loop + uniform(-c.turn, c.turn);
            double step = uniform(c.minStep, c.maxStep);
            x += step * std::cos(heading);
            y += step * std::sin(heading);
        }
        BufferBuilder builder;
        Geometry out;
        ASSERT_TRUE(builder.Build(line, out, d, false, false)) << c.name;
        line.UpdateBox();
        const GeometryPart& pts = line.parts[0];
        int inside = 0, wrong = 0;
        for (double sy = line.box.minY - d - 1; sy <= line.box.maxY + d + 1; sy += 0.9) {
            for (double sx = line.box.minX - d - 1; sx <= line.box.maxX + d + 1; sx += 0.9) {
                double best = INFINITY;
                for (int i = 0; i + 1 < pts.GetCount(); i++) {
                    double dx = pts[i + 1].x - pts[i].x, dy = pts[i + 1].y - pts[i].y;
                    double t = ((sx - pts[i].x) * dx + (sy - pts[i].y) * dy) / (dx * dx + dy * dy);
                    t = t < 0 ? 0 : t > 1 ? 1 : t;
                    best = std::fmin(best, std::hypot(pts[i].x + t * dx - sx, pts[i].y + t * dy - sy));
                }
                if (best > 0.99 * d && best < 1.001 * d)
                    continue; // where the arcs cut their chords
                bool in = Contains(out, sx, sy);
                inside += in ? 1 : 0;
                wrong += in != (best < d) ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_GT(inside, 1000) << c.name;
    }
}

// A long zigzag needs several compactions; the union must stay one area
// whose size matches the sum of its parallelogram-free pieces.
TEST(BufferBuilder, LongLinesCompactAsTheyGo)
{
    Geometry line;
    line.Init(GeometryLine);
    for (int i = 0; i <= 600; i++)
        line.AddPoint(Point { i * 10.0, (i % 2) * 10.0, 0 });
    BufferBuilder builder;
    Geometry out;
    ASSERT_TRUE(builder.Build(line, out, 2, false, false));
    ASSERT_GE(out.parts.GetCount(), 1);
    // Outer ring plus the holes between the zigzag's teeth.
    double outer = out.parts[0].GetSignedArea(false);
    EXPECT_GT(outer, 0);
    EXPECT_TRUE(Contains(out, 5, 5));
    EXPECT_TRUE(Contains(out, 5995, 5));
    EXPECT_FALSE(Contains(out, 10, 5)); // between two teeth
    double length = line.GetLength(false);
    EXPECT_LT(out.GetArea(false), length * 4 + DiskArea(2));
    EXPECT_GT(out.GetArea(false), length * 4 * 0.9);
}

// Long inputs are united piece by piece; the results must still be exact.
TEST(BufferBuilder, LongInputsKeepTheirExactArea)
{
    Geometry line;
    line.Init(GeometryLine);
    for (int i = 0; i <= 4000; i++)
        line.AddPoint(Point { i * 2.5, 0, 0 });
    BufferBuilder builder;
    Geometry out;
    ASSERT_TRUE(builder.Build(line, out, 2, false, false));
    EXPECT_EQ(out.parts.GetCount(), 1);
    EXPECT_NEAR(out.GetArea(false), 10000 * 4 + DiskArea(2), 1e-6);

    // A clockwise regular polygon of 3000 sides: each corner's join is one
    // small fan triangle outside, and shrinking gives the polygon whose
    // apothem is shorter by the distance.
    const int n = 3000;
    const double radius = 1000;
    Geometry ring;
    ring.Init(GeometryArea);
    for (int i = 0; i < n; i++) {
        double a = -2 * M_PI * i / n;
        ring.AddPoint(Point { radius * std::cos(a), radius * std::sin(a), 0 });
    }
    double polygon = ring.GetArea(false);
    double perimeter = ring.GetPerimeter(false);
    double apothem = radius * std::cos(M_PI / n);
    ASSERT_TRUE(builder.Build(ring, out, 10, false, false));
    EXPECT_EQ(out.parts.GetCount(), 1);
    EXPECT_NEAR(out.GetArea(false), polygon + perimeter * 10 + n * 50 * std::sin(2 * M_PI / n), 1e-4);
    ASSERT_TRUE(builder.Build(ring, out, -10, false, false));
    // The offset lines meet at a very flat angle here; their crossings move
    // by a few hundred-thousandths.
    double inner = n * (apothem - 10) * (apothem - 10) * std::tan(M_PI / n);
    EXPECT_NEAR(out.GetArea(false), inner, inner * 1e-7);
}

// Random lines and clockwise polygons against an independent library's fine
// buffers (tests/data/features/make_buffer_cases.py); the slack is what the
// coarser arcs here can explain.
TEST(BufferBuilder, RandomShapesMatchTheReference)
{
    std::ifstream in(std::string(RAVOLIN_TEST_DATA) + "/features/buffer_cases.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        size_t close = line.rfind(']');
        ASSERT_NE(close, std::string::npos);
        std::string text = line.substr(5, close - 4);
        std::istringstream numbers(line.substr(close + 1));
        double distance, area, slack;
        numbers >> distance >> area >> slack;
        Geometry g = Parse(text.c_str()), out;
        BufferBuilder builder;
        if (area == 0) {
            // Shrunk away: no face or no result at all.
            if (builder.Build(g, out, distance, false, false)) {
                EXPECT_NEAR(out.GetArea(false), 0, 1e-6) << text;
            }
            continue;
        }
        ASSERT_TRUE(builder.Build(g, out, distance, false, false)) << text << " " << distance;
        EXPECT_NEAR(out.GetArea(false), area, slack) << text << " " << distance;
        checked++;
    }
    EXPECT_GT(checked, 25);
}

// A winding line that crosses its own earlier stretches many times, long
// enough to be united from several pieces, against an independent library's
// fine buffer of it (tests/data/features/make_long_buffer_case.py): the area
// and the symmetric difference stay within what the arcs of both explain.
TEST(BufferBuilder, LongWindingLineMatchesTheReference)
{
    std::ifstream in(std::string(RAVOLIN_TEST_DATA) + "/features/long_buffer_case.txt");
    ASSERT_TRUE(in.good());
    std::string lineText, numbers, referenceText;
    ASSERT_TRUE(std::getline(in, lineText) && std::getline(in, numbers) && std::getline(in, referenceText));
    double distance = 0, area = 0, slack = 0;
    std::istringstream(numbers) >> distance >> area >> slack;
    Geometry line = Parse(lineText.c_str()), reference = Parse(referenceText.c_str()), out;
    BufferBuilder builder;
    ASSERT_TRUE(builder.Build(line, out, distance, false, false));
    EXPECT_NEAR(out.GetArea(false), area, slack);
    EXPECT_GT(out.parts.GetCount(), 1); // the crossings leave holes

    double apart = 0;
    for (bool oursFirst : { true, false }) {
        OverlayGraph graph;
        Geometry a(oursFirst ? out : reference), b(oursFirst ? reference : out);
        ASSERT_TRUE(graph.AddArea(1, a) && graph.AddArea(OverlaySecondOperand | 1, b) && graph.Build(OverlayDifference));
        for (int k = 1; k < graph.GetAreaNum(); k++)
            apart += graph.GetFace(k).points.GetCount() > 0 ? graph.GetFace(k).area : 0;
    }
    EXPECT_LT(apart, slack);
}
