#include "features/OverlayGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

Geometry Parse(const char* text)
{
    Geometry g;
    EXPECT_TRUE(g.FromText(text)) << text;
    return g;
}

struct Face {
    int index;
    int32_t slotA, slotB;
    int rings;
    double area;
};

// The faces that kept their points, with the signed area of their rings.
std::vector<Face> KeptFaces(const OverlayGraph& graph)
{
    std::vector<Face> faces;
    for (int k = 1; k < graph.GetAreaNum(); k++) {
        Geometry g;
        int32_t id = -2;
        if (!graph.GetArea(k, id, g, false))
            continue;
        EXPECT_EQ(id, graph.GetFace(k).slotA);
        faces.push_back({ k, graph.GetFace(k).slotA, graph.GetFace(k).slotB, g.parts.GetCount(), g.GetArea(false) });
    }
    return faces;
}

double TotalArea(const std::vector<Face>& faces)
{
    double sum = 0;
    for (const Face& f : faces)
        sum += f.area;
    return sum;
}

} // namespace

TEST(OverlayGraph, TwoSquaresInEveryMode)
{
    const int32_t second = OverlaySecondOperand | 1;
    struct Case {
        int mode;
        int32_t idB;
        double valueB;
        std::vector<double> areas; // of the kept faces, in any order
    } cases[] = {
        { OverlayUnion, 2, 1, { 75, 25, 75 } },
        { OverlayAll, 2, 1, { 75, 25, 75 } },
        { OverlayDissolve, 2, 1, { 175 } },       // equal values dissolve
        { OverlayDissolve, 2, 2, { 75, 100 } }, // the overlap takes the last source's value
        { OverlayIntersection, second, 1, { 25 } },
        { OverlayDifference, second, 1, { 75 } },
    };
    for (const Case& c : cases) {
        OverlayGraph graph;
        Geometry a = Parse("area:[0,0 0,10 10,10 10,0]");
        Geometry b = Parse("area:[5,5 5,15 15,15 15,5]");
        ASSERT_TRUE(graph.AddArea(1, a));
        graph.GetSource(0).value = 1;
        ASSERT_TRUE(graph.AddArea(c.idB, b));
        graph.GetSource(1).value = c.valueB;
        ASSERT_TRUE(graph.Build(c.mode)) << "mode " << c.mode;
        std::vector<Face> faces = KeptFaces(graph);
        std::vector<double> got;
        for (const Face& f : faces) {
            got.push_back(f.area);
            EXPECT_EQ(f.rings, 1);
            EXPECT_TRUE(f.slotA == 1 || f.slotA == c.idB || f.slotB == c.idB);
        }
        std::sort(got.begin(), got.end());
        std::vector<double> want = c.areas;
        std::sort(want.begin(), want.end());
        ASSERT_EQ(got.size(), want.size()) << "mode " << c.mode;
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], want[i], 1e-9) << "mode " << c.mode;
        if (c.mode == OverlayIntersection) {
            EXPECT_EQ(faces[0].slotA, 1);
            EXPECT_EQ(faces[0].slotB, second);
        }
    }
}

TEST(OverlayGraph, SnapsToVerticesAndSplitsSegments)
{
    OverlayGraph graph;
    Geometry square = Parse("area:[0,0 0,10 10,10 10,0]");
    ASSERT_TRUE(graph.AddArea(1, square));
    int before = graph.GetVertexCount();

    // Near a vertex: lands exactly on it, and no vertex is split.
    Point p { 10.004, 9.996, 0 };
    EXPECT_NE(graph.SnapPoint(p), 0);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 10);
    EXPECT_EQ(graph.GetVertexCount(), before);

    // Near the middle of a segment: the segment gains a node there.
    Point q { 5, 10.005, 0 };
    EXPECT_NE(graph.SnapPoint(q), 0);
    EXPECT_NEAR(q.x, 5, 1e-12);
    EXPECT_EQ(q.y, 10);
    EXPECT_EQ(graph.GetVertexCount(), before + 1);
    EXPECT_LT(graph.GetVertex(before).id, 0); // marked as a node

    Point far { 5, 10.5, 0 };
    EXPECT_EQ(graph.SnapPoint(far), 0);
    EXPECT_EQ(far.y, 10.5);

    // A line's points are snapped in place in the caller's geometry.
    Geometry line = Parse("line:[0.003,0.004 -5,-5]");
    ASSERT_TRUE(graph.AddPolyline(2, line));
    EXPECT_EQ(line.parts[0][0].x, 0);
    EXPECT_EQ(line.parts[0][0].y, 0);
}

TEST(OverlayGraph, LinesCutAndDangle)
{
    struct Case {
        const char* line;
        std::vector<double> areas;
    } cases[] = {
        { "line:[-5,5 15,5]", { 50, 50 } }, // crosses: two halves
        { "line:[-5,5 5,5]", { 100 } },      // ends inside: the face stays whole
        { "line:[2,2 8,8 2,8]", { 100 } },   // wholly inside
        { "line:[-5,-5 15,15]", { 50, 50 } }, // through two corners
        { "line:[10,0 10,10]", { 100 } },     // along an existing edge
    };
    for (const Case& c : cases) {
        OverlayGraph graph;
        Geometry square = Parse("area:[0,0 0,10 10,10 10,0]");
        Geometry line = Parse(c.line);
        ASSERT_TRUE(graph.AddArea(1, square));
        ASSERT_TRUE(graph.AddPolyline(7, line));
        ASSERT_TRUE(graph.Build(OverlayUnion)) << c.line;
        std::vector<Face> faces = KeptFaces(graph);
        ASSERT_EQ(faces.size(), c.areas.size()) << c.line;
        for (size_t i = 0; i < faces.size(); i++) {
            EXPECT_NEAR(faces[i].area, c.areas[i], 1e-9) << c.line;
            EXPECT_EQ(faces[i].rings, 1) << c.line;
        }
    }
}

TEST(OverlayGraph, HolesAndOrientation)
{
    for (const char* text : {
             "area:[0,0 0,10 10,10 10,0],[3,3 7,3 7,7 3,7]",
             "area:[0,0 10,0 10,10 0,10],[3,3 3,7 7,7 7,3]", // both rings reversed
         }) {
        OverlayGraph graph;
        Geometry g = Parse(text);
        ASSERT_TRUE(graph.AddArea(1, g));
        ASSERT_TRUE(graph.Build(OverlayUnion));
        std::vector<Face> faces = KeptFaces(graph);
        ASSERT_EQ(faces.size(), 1u) << text;
        EXPECT_EQ(faces[0].rings, 2);
        EXPECT_NEAR(faces[0].area, 84, 1e-9);
        // The hole's interior is a face of its own, dropped by the union.
        EXPECT_EQ(graph.GetAreaNum(), 3);
        Geometry out;
        int32_t id;
        ASSERT_TRUE(graph.GetArea(faces[0].index, id, out, false));
        EXPECT_GT(out.parts[0].GetSignedArea(false), 0);  // outer ring clockwise
        EXPECT_LT(out.parts[1].GetSignedArea(false), 0);  // hole counter-clockwise
    }
}

// Thin triangles fanned out from one apex: the edges there differ in angle
// by less than the rounding of a cheap angle key, and must still be linked
// in their true order around the apex (rightwards and leftwards).
TEST(OverlayGraph, EdgesAtNearlyOneAngleLinkInOrder)
{
    const double length = 1e11, step = 0.05; // 5e-13 radians apart
    for (double side : { 1.0, -1.0 }) {
        OverlayGraph graph;
        for (int k = 0; k < 4; k++) {
            Geometry g;
            g.Init(GeometryArea);
            g.AddPoint(Point { 0, 0, 0 });
            g.AddPoint(Point { side * length, k * step, 0 });
            g.AddPoint(Point { side * length, (k + 1) * step, 0 });
            ASSERT_TRUE(graph.AddArea(k + 1, g));
        }
        ASSERT_TRUE(graph.Build(OverlayAll));
        int kept = 0;
        for (int k = 1; k < graph.GetAreaNum(); k++) {
            const OverlayFace& f = graph.GetFace(k);
            if (f.points.GetCount() == 0)
                continue;
            kept++;
            EXPECT_EQ(f.ringCounts.GetCount(), 1) << side;
            EXPECT_EQ(f.points.GetCount(), 3) << side;
            EXPECT_NEAR(std::fabs(f.area), 0.5 * length * step, 1e-3 * length * step) << side;
        }
        EXPECT_EQ(kept, 4) << side;
    }
}

TEST(OverlayGraph, NestedIslandGetsItsOwnFaceInsideTheHole)
{
    OverlayGraph graph;
    Geometry frame = Parse("area:[0,0 0,10 10,10 10,0],[2,2 8,2 8,8 2,8]");
    Geometry island = Parse("area:[4,4 4,6 6,6 6,4]");
    ASSERT_TRUE(graph.AddArea(1, frame));
    ASSERT_TRUE(graph.AddArea(2, island));
    ASSERT_TRUE(graph.Build(OverlayUnion));
    std::vector<Face> faces = KeptFaces(graph);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_NEAR(TotalArea(faces), 64 + 4, 1e-9);
    for (const Face& f : faces)
        EXPECT_EQ(f.slotA, f.rings == 2 ? 1 : 2);
}

// An island below a node where two edges leave to the right at slopes of
// 0.2 and 0.4. At map coordinates the line up from the island's top, stepped
// off that node by a hair, meets both edges at heights that round alike; the
// lower edge bounds the face the island lies in (the outside), and the island
// must not become a hole of the face between the two edges. Both edges reach
// the same height, so which is met first depends on the order of adding.
TEST(OverlayGraph, IslandBelowANodeOfTwoEdgesFindsItsFace)
{
    for (bool steepFirst : { false, true }) {
        OverlayGraph graph;
        Geometry parcel = Parse("area:[600010,5200010 600004,5200013 600004,5200020 600016,5200020 600016,5200011.2]");
        Geometry steep = Parse("area:[600010,5200010 600012,5200025 600015,5200025 600015,5200012]");
        Geometry island = Parse("area:[600010,5200005 600012,5200003 600010,5200001 600008,5200003]");
        ASSERT_TRUE(graph.AddArea(1, steepFirst ? steep : parcel));
        ASSERT_TRUE(graph.AddArea(OverlaySecondOperand | 2, steepFirst ? parcel : steep));
        ASSERT_TRUE(graph.AddArea(3, island));
        ASSERT_TRUE(graph.Build(OverlayUnion));
        std::vector<Face> faces = KeptFaces(graph);
        ASSERT_EQ(faces.size(), 5u) << steepFirst;
        for (const Face& f : faces)
            EXPECT_EQ(f.rings, 1) << steepFirst;
        // By the shoelace: the parcel 107.4, the part of the other above it
        // 50/3, the island 8.
        EXPECT_NEAR(TotalArea(faces), 107.4 + 50.0 / 3 + 8, 1e-6) << steepFirst;
    }
}

TEST(OverlayGraph, ReadingAndEmptyGraphs)
{
    OverlayGraph graph;
    EXPECT_FALSE(graph.Build(OverlayUnion));
    Geometry g;
    int32_t id;
    EXPECT_FALSE(graph.GetArea(0, id, g, false));

    Geometry square = Parse("area:[0,0 0,10 10,10 10,0]");
    ASSERT_TRUE(graph.AddArea(1, square));
    ASSERT_TRUE(graph.Build(OverlayUnion));
    EXPECT_EQ(graph.GetAreaNum(), 2);
    EXPECT_FALSE(graph.GetArea(0, id, g, false));
    EXPECT_FALSE(graph.GetArea(2, id, g, false));
    EXPECT_FALSE(graph.GetArea(-1, id, g, false));
    ASSERT_TRUE(graph.GetArea(1, id, g, false));
    ASSERT_TRUE(graph.GetArea(1, id, g, true));
    EXPECT_EQ(g.parts.GetCount(), 2);
    EXPECT_EQ(g.parts[0].GetCount(), 4);
    EXPECT_NEAR(g.parts[0].GetPerimeter(false), graph.GetFace(1).perimeter, 1e-9);

    Geometry line;
    ASSERT_GE(graph.GetPolylineNum(), 1);
    EXPECT_TRUE(graph.GetPolyline(0, line));
    EXPECT_EQ(line.type, GeometryLine);
    EXPECT_FALSE(graph.GetPolyline(graph.GetPolylineNum(), line));
}

TEST(OverlayGraph, CompactKeepsTheOutline)
{
    OverlayGraph graph;
    for (int i = 0; i < 10; i++) {
        Geometry g;
        g.MakeRectangle(i * 5, 0, 10, 10, 0);
        ASSERT_TRUE(graph.AddArea(1, g));
        graph.GetSource(graph.GetSourceCount() - 1).value = 1;
    }
    int before = graph.GetVertexCount();
    ASSERT_TRUE(graph.Compact(1));
    EXPECT_LT(graph.GetVertexCount(), before);
    Geometry more;
    more.MakeRectangle(50, 5, 10, 10, 0);
    ASSERT_TRUE(graph.AddArea(1, more));
    graph.GetSource(graph.GetSourceCount() - 1).value = 1;
    ASSERT_TRUE(graph.Build(OverlayDissolveKeep));
    std::vector<Face> faces = KeptFaces(graph);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_NEAR(faces[0].area, 55 * 10 + 10 * 10 - 5 * 5, 1e-9);
}

// Hostile shapes end with a result or a failure, never a crash or a hang.
TEST(OverlayGraph, BadInputEndsCleanly)
{
    struct Case {
        const char* a;
        const char* b;
        double area; // expected union area, -1 when any outcome is fine, -2 refused
    } cases[] = {
        { "area:[0,0 10,10 10,0 0,10]", nullptr, -2 },                     // bow tie
        { "area:[0,0 0,10 10,10 10,0],[5,5 15,5 15,6]", nullptr, -2 },     // hole across the shell
        { "area:[0,0 0,10 10,10 10,0],[1,1 2,2]", nullptr, -2 },           // ring of two points
        { "area:[0,0 0,1e15 1e15,1e15 1e15,0]", nullptr, -2 },             // beyond the snap's precision
        { "area:[0,0 0,10 0,5 10,5 10,0]", nullptr, -2 },                  // folds back on itself
        { "area:[0,0 0,10 10,10 10,0],[0,0 5,2 4,4]", nullptr, 94 },  // hole touching the shell
        { "area:[0,0 0,0 0,10 0,10 10,10 10,0 10,0 0,0]", nullptr, 100 },  // repeated points
        { "area:[0,0 5,0 10,0]", nullptr, 0 },                             // no area at all
        { "area:[0,0 0,10 0.000001,10 0.000001,0]", nullptr, -1 },         // sliver
        { "area:[0,0 0,1e9 1e9,1e9 1e9,0]", "area:[1e-9,1e-9 1e-9,1 1,1 1,1e-9]", 1e18 },
        { "area:[0,0 0,10 10,10 10,0]", "area:[0,0 0,10 10,10 10,0]", 100 }, // identical
        { "area:[0,0 0,10 10,10 10,0]", "area:[10,0 10,10 20,10 20,0]", 200 }, // shared edge
        { "area:[0,0 0,10 10,10 10,0]", "area:[0.005,0.004 0.003,10.006 10,10 10.008,0]", 100 },
    };
    for (const Case& c : cases) {
        OverlayGraph graph;
        Geometry a = Parse(c.a);
        if (c.area == -2) {
            EXPECT_FALSE(graph.AddArea(1, a)) << c.a;
            EXPECT_TRUE(graph.RefusedInvalidArea()) << c.a;
            continue;
        }
        ASSERT_TRUE(graph.AddArea(1, a)) << c.a;
        if (c.b) {
            Geometry b = Parse(c.b);
            ASSERT_TRUE(graph.AddArea(2, b)) << c.b;
        }
        for (int i = 0; i < graph.GetSourceCount(); i++)
            graph.GetSource(i).value = 1;
        bool built = graph.Build(OverlayDissolve);
        if (c.area < 0)
            continue;
        ASSERT_TRUE(built) << c.a;
        EXPECT_NEAR(TotalArea(KeptFaces(graph)), c.area, c.area * 1e-9 + 1e-9) << c.a;
    }

    OverlayGraph graph;
    Geometry nan = Parse("area:[0,0 0,10 10,10 10,0]");
    nan.parts[0][2].x = NAN;
    EXPECT_FALSE(graph.AddArea(1, nan));
    nan.parts[0][2].x = INFINITY;
    EXPECT_FALSE(graph.AddArea(1, nan));
    EXPECT_TRUE(graph.RefusedInvalidArea());
}

namespace {

struct OverlayResult {
    double area = 0;
    int holes = 0;
    Geometry all; // every kept ring
};

OverlayResult RunOverlay(const char* a, const char* b, int mode)
{
    OverlayResult r;
    OverlayGraph graph;
    Geometry ga = Parse(a), gb = Parse(b);
    EXPECT_TRUE(graph.AddArea(1, ga));
    EXPECT_TRUE(graph.AddArea(OverlaySecondOperand | 1, gb));
    graph.GetSource(0).value = graph.GetSource(1).value = 1;
    EXPECT_TRUE(graph.Build(mode)) << a << "\n" << b;
    r.all.Init(GeometryArea);
    for (int k = 1; k < graph.GetAreaNum(); k++) {
        Geometry g;
        int32_t id;
        if (!graph.GetArea(k, id, g, false))
            continue;
        r.area += g.GetArea(false);
        r.holes += g.parts.GetCount() - 1;
        for (int i = 1; i < g.parts.GetCount(); i++)
            EXPECT_LT(g.parts[i].GetSignedArea(false), 0);
        EXPECT_GT(g.parts[0].GetSignedArea(false), 0);
        r.all.parts.Append(g.parts);
    }
    return r;
}

// No two segments of the ring set cross in their interiors.
bool RingsCross(const Geometry& g)
{
    struct Seg {
        Point a, b;
    };
    std::vector<Seg> segs;
    for (const GeometryPart& part : g.parts) {
        if (part.GetCount() < 3)
            return true;
        for (int i = 0; i < part.GetCount(); i++)
            segs.push_back({ part[i], part[(i + 1) % part.GetCount()] });
    }
    auto cross = [](const Point& o, const Point& a, const Point& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    for (size_t i = 0; i < segs.size(); i++) {
        for (size_t j = i + 1; j < segs.size(); j++) {
            const Seg& s = segs[i];
            const Seg& t = segs[j];
            double d1 = cross(s.a, s.b, t.a), d2 = cross(s.a, s.b, t.b);
            double d3 = cross(t.a, t.b, s.a), d4 = cross(t.a, t.b, s.b);
            if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
                return true;
        }
    }
    return false;
}

} // namespace

// Areas and hole counts of random overlapping polygons, checked against an
// independent library (tests/data/features/make_overlay_cases.py).
TEST(OverlayGraph, RandomPolygonsMatchTheReference)
{
    std::ifstream in(std::string(RAVOLIN_TEST_DATA) + "/features/overlay_cases.txt");
    ASSERT_TRUE(in.good());
    std::string line, a, b;
    int checked = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "a") {
            a = line.substr(2);
            continue;
        }
        if (kind == "b") {
            b = line.substr(2);
            continue;
        }
        double area;
        int holes;
        fields >> area >> holes;
        int mode = kind == "union" ? OverlayDissolve : kind == "intersection" ? OverlayIntersection : OverlayDifference;
        OverlayResult r = RunOverlay(a.c_str(), b.c_str(), mode);
        EXPECT_NEAR(r.area, area, area * 1e-6 + 1e-9) << kind << "\n" << a << "\n" << b;
        EXPECT_EQ(r.holes, holes) << kind << "\n" << a << "\n" << b;
        EXPECT_FALSE(RingsCross(r.all)) << kind << "\n" << a << "\n" << b;
        checked++;
    }
    EXPECT_GT(checked, 100);
}

// Collinear overlaps (grid-snapped vertices) and near-copies within the
// tolerance: the build succeeds and every kept ring set is valid.
TEST(OverlayGraph, DegenerateOverlapsStayConsistent)
{
    for (int seed = 0; seed < 300; seed++) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> cell(0, 8);
        std::uniform_real_distribution<double> jitter(-0.02, 0.02);
        double baseX = seed % 2 ? 650000 : 0;
        OverlayGraph graph;
        Geometry first;
        for (int k = 0; k < 3; k++) {
            Geometry g;
            g.Init(GeometryArea);
            if (k == 2 && seed % 3 == 0) {
                g = first; // a near-copy of the first polygon
                for (Point& p : g.parts[0]) {
                    p.x += jitter(rng);
                    p.y += jitter(rng);
                }
            } else {
                int n = 3 + seed % 6;
                for (int i = 0; i < n; i++)
                    g.AddPoint(Point { baseX + cell(rng) * 1.0, cell(rng) * 1.0, 0 });
            }
            if (k == 0)
                first = g;
            // Random rings often cross themselves: those are refused.
            const bool valid = OverlayGraph::IsValidArea(g, graph.GetTolerance());
            ASSERT_EQ(graph.AddArea(k == 1 ? (OverlaySecondOperand | 1) : 1, g), valid);
            if (!valid) {
                EXPECT_TRUE(graph.RefusedInvalidArea());
                continue;
            }
            graph.GetSource(graph.GetSourceCount() - 1).value = 1;
        }
        if (!graph.Build(seed % 4 == 0 ? OverlayIntersection : OverlayDissolve)) {
            // Only a graph with no area at all may fail.
            EXPECT_EQ(graph.GetPolylineNum(), 0) << "seed " << seed;
            continue;
        }
        Geometry all;
        all.Init(GeometryArea);
        for (int k = 1; k < graph.GetAreaNum(); k++) {
            int32_t id;
            if (graph.GetArea(k, id, all, true)) {
                EXPECT_GT(graph.GetFace(k).area, 0) << "seed " << seed;
            }
        }
        EXPECT_FALSE(RingsCross(all)) << "seed " << seed;
    }
}

// Rings of thousands of points take another sort before the sweep: a circle
// across x = 0 (keys of both signs) and far from the origin stays valid;
// two swapped vertices or a figure of eight cross themselves (an eight whose
// crossing is a vertex only touches itself there).
TEST(OverlayGraph, LongRingsAreCheckedLikeShortOnes)
{
    const auto circle = [](double cx, int n, int swapAt, bool eight) {
        Geometry g;
        g.Init(GeometryArea);
        for (int k = 0; k < n; k++) {
            const double a = 2 * M_PI * k / n;
            const double y = eight ? std::sin(2 * a) : std::sin(a);
            g.AddPoint(Point { cx + 1000 * std::cos(a), 200000 + 1000 * y, 0 });
        }
        if (swapAt >= 0)
            std::swap(g.parts[0][swapAt], g.parts[0][swapAt + n / 3]);
        return g;
    };
    struct Case {
        double cx;
        int n, swapAt;
        bool eight, valid;
    } cases[] = {
        { 0, 3000, -1, false, true },
        { 650000, 5000, -1, false, true },
        { -650000, 600, -1, false, true },
        { 0, 3000, 100, false, false },
        { 650000, 5000, 2500, false, false },
        { 0, 2001, -1, true, false },
        { 0, 2000, -1, true, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(OverlayGraph::IsValidArea(circle(c.cx, c.n, c.swapAt, c.eight), 0.01), c.valid)
            << c.cx << " " << c.n << " " << c.swapAt << " " << c.eight;
}

// Two stars whose vertices pass 11 mm apart (just beyond the 10 mm snap
// distance, but within it of the other's edge). The near miss must not hide
// the crossing of the two almost parallel edges 17 cm away: unnoded, the
// whole union was lost (no walk came out with a positive area). A reference
// union gives 786.472 m2. It was the cause of the area missing from the union
// of 40,000 scattered stars.
TEST(OverlayGraph, NearMissVerticesKeepTheUnion)
{
    const std::vector<std::vector<double>> stars = {
        { 443.34577069187071, 2578.9178183693439, 442.58076917682774, 2571.0893036136404, 435.89699232811108,
            2567.008915190585, 429.02138387202285, 2562.4129137573764, 420.74684219097253, 2564.5858917683363,
            420.82622948172502, 2574.1863437760621, 413.74928607791662, 2578.9178183693439, 412.79294249322265,
            2588.2873133681715, 423.4512203799095, 2588.565624544397, 429.02138387202285, 2600.643690851517,
            435.20042276126333, 2589.6202276675031, 438.42106813995633, 2584.3447286114097 },
        { 443.25282496714499, 2597.2295712893829, 440.67825951171108, 2593.9221596289426, 439.59067941876128,
            2589.1910802861676, 434.94965447438881, 2587.9030950767919, 431.59171664027963, 2591.4134523523971,
            429.62551232404076, 2594.1556763853878, 427.61691345099825, 2597.2295712893829, 429.01771666749846,
            2600.6543771792203, 430.44731189741287, 2605.0278573855758, 434.94965447438881, 2601.9948124568909,
            439.59453874803148, 2605.2747468464077, 443.71109725057613, 2602.2879926348105 },
    };
    OverlayGraph graph;
    for (const std::vector<double>& star : stars) {
        Geometry g;
        g.Init(GeometryArea);
        for (size_t k = 0; k + 1 < star.size(); k += 2)
            g.AddPoint(Point { 600000 + star[k], 5200000 + star[k + 1], 0 });
        ASSERT_TRUE(graph.AddArea(1, g));
    }
    ASSERT_TRUE(graph.Build(OverlayDissolve));
    double area = 0;
    for (const Face& f : KeptFaces(graph))
        area += f.area;
    EXPECT_NEAR(area, 786.472, 0.01);
}

// Two parcels far apart whose right edges run along one vertical line, each
// with a vertex 1e-9 off it. The line cast up from the lower parcel to find
// the face around it passes exactly through a vertex of the upper one: the
// lower parcel became a hole of the upper one and was lost from the union.
TEST(OverlayGraph, ParcelBelowAVertexOnItsLineStaysAFace)
{
    Geometry lower = Parse("area:[39.93390940971394,0 43.34384631949938,15.31344986030683 "
                           "57.36738864572362,16.448104684493984 57.36738864646646,7.177718566205591 "
                           "57.36738864572362,0]");
    Geometry upper = Parse("area:[40.22490461444237,33.80869962578854 42.42908376597531,49.70967634603919 "
                           "52.27244410872106,49.70967634603919 57.367388646134934,49.70967634629509 "
                           "57.36738864572362,32.20669360786508]");
    const double expected = lower.GetArea(false) + upper.GetArea(false);
    for (int mode : { OverlayDissolve, OverlayAll }) {
        OverlayGraph graph;
        ASSERT_TRUE(graph.AddArea(OverlaySecondOperand | 1, lower));
        ASSERT_TRUE(graph.AddArea(OverlaySecondOperand | 2, upper));
        ASSERT_TRUE(graph.Build(mode));
        std::vector<Face> faces = KeptFaces(graph);
        ASSERT_EQ(faces.size(), 2u);
        for (const Face& f : faces)
            EXPECT_EQ(f.rings, 1);
        EXPECT_NEAR(TotalArea(faces), expected, 1e-9 * expected);
    }
}

// A source whose outline (or part of it) never reached the graph leaves its
// area to no face: the build fails and says why, instead of answering
// without it. Two operands, a dissolve of one, and holed sources alike.
TEST(OverlayGraph, SourceWithoutItsFacesFailsTheBuild)
{
    const char* square = "area:[0,0 0,10 10,10 10,0]";
    const char* far = "area:[20,0 20,10 30,10 30,0]";
    const char* holed = "area:[0,0 0,10 10,10 10,0],[3,3 7,3 7,7 3,7]";
    const char* touching = "area:[0,0 0,10 10,10 10,0],[0,5 5,8 5,2]";
    struct Case {
        const char* name;
        const char* drawn; // added whole, as a source with its outline
        const char* bare;  // a source whose outline is only its first ring, or none
        bool bareOutlined;
        int32_t bareId;
        int mode;
        bool lost;
    };
    const Case cases[] = {
        { "second operand outlined", square, far, true, OverlaySecondOperand | 1, OverlayDissolve, false },
        { "second operand bare", square, far, false, OverlaySecondOperand | 1, OverlayDissolve, true },
        { "dissolve of one operand bare", square, far, false, 2, OverlayDissolve, true },
        { "union of one operand bare", square, far, false, 2, OverlayUnion, true },
        { "holed source whole", far, holed, true, 2, OverlayDissolve, false },
        { "holed source without its hole", far, holed, false, 2, OverlayDissolve, true },
        { "hole touching the shell", far, touching, true, OverlaySecondOperand | 2, OverlayIntersection, false },
        { "holed second operand without its hole", far, holed, false, OverlaySecondOperand | 2, OverlayAll, true },
    };
    for (const Case& c : cases) {
        OverlayGraph graph;
        Geometry a = Parse(c.drawn);
        Geometry b = Parse(c.bare);
        ASSERT_TRUE(graph.AddArea(1, a)) << c.name;
        if (c.bareOutlined) {
            ASSERT_TRUE(graph.AddArea(c.bareId, b)) << c.name;
        } else {
            ASSERT_NE(graph.AddSourceArea(c.bareId, b, false), nullptr) << c.name;
            if (b.parts.GetCount() > 1) {
                // Only the shell is drawn: the face inside it is labelled
                // at the middle, in the hole, and belongs to nothing.
                Geometry shell;
                shell.Init(GeometryLine);
                for (const Point& p : b.parts[0])
                    shell.AddPoint(p);
                shell.AddPoint(b.parts[0][0]);
                ASSERT_TRUE(graph.AddPolyline(3, shell)) << c.name;
            }
        }
        EXPECT_EQ(graph.Build(c.mode), !c.lost) << c.name;
        EXPECT_EQ(graph.LostArea(), c.lost) << c.name;
    }
}

// Four bars around a square hole, with an island in the hole: the dissolve
// joins the bars into one face whose hole is a face of no source, and the
// island stays a face of its own whatever its value.
TEST(OverlayGraph, DissolveJoinsFacesAroundHolesAndIslands)
{
    const char* bars[] = {
        "area:[0,0 10,0 10,2 0,2]",
        "area:[0,8 10,8 10,10 0,10]",
        "area:[0,0 2,0 2,10 0,10]",
        "area:[8,0 10,0 10,10 8,10]",
    };
    struct Case {
        const char* name;
        int32_t ids[4];
        const char* texts[4]; // nullptr: value 1
        double islandValue; // 0: no island
    } cases[] = {
        { "one source id", { 1, 1, 1, 1 }, {}, 0 },
        { "island of the same value", { 1, 1, 1, 1 }, {}, 1 },
        { "island of another value", { 1, 1, 1, 1 }, {}, 2 },
        { "bars of different sources", { 1, 2, 3, 4 }, {}, 2 },
        { "texts equal but for case", { 1, 1, 1, 1 }, { "Pine", "pine", "PINE", "Pine" }, 0 },
    };
    for (const Case& c : cases) {
        for (int mode : { OverlayDissolve, OverlayDissolveKeep }) {
            SCOPED_TRACE(std::string(c.name) + (mode == OverlayDissolve ? "" : " (keep)"));
            OverlayGraph graph;
            for (int i = 0; i < 4; i++) {
                Geometry g = Parse(bars[i]);
                ASSERT_TRUE(graph.AddArea(c.ids[i], g));
                OverlaySource& s = graph.GetSource(graph.GetSourceCount() - 1);
                s.value = 1;
                if (c.texts[i])
                    s.text.Set(c.texts[i]);
            }
            if (c.islandValue != 0) {
                Geometry island = Parse("area:[4,4 6,4 6,6 4,6]");
                ASSERT_TRUE(graph.AddArea(9, island));
                graph.GetSource(graph.GetSourceCount() - 1).value = c.islandValue;
            }
            ASSERT_TRUE(graph.Build(mode));
            std::vector<Face> faces = KeptFaces(graph);
            ASSERT_EQ(faces.size(), c.islandValue != 0 ? 2u : 1u);
            std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.area > b.area; });
            // 10 x 10 less the 6 x 6 hole; the island 2 x 2.
            EXPECT_NEAR(faces[0].area, 64, 1e-9);
            EXPECT_EQ(faces[0].rings, 2);
            const OverlayFace& frame = graph.GetFace(faces[0].index);
            EXPECT_TRUE(std::find(std::begin(c.ids), std::end(c.ids), frame.slotA) != std::end(c.ids));
            if (c.texts[0])
                EXPECT_STRCASEEQ(frame.text.GetText(), "pine");
            else
                EXPECT_EQ(frame.value, 1);
            if (c.islandValue != 0) {
                EXPECT_NEAR(faces[1].area, 4, 1e-9);
                EXPECT_EQ(faces[1].rings, 1);
                EXPECT_EQ(faces[1].slotA, 9);
                EXPECT_EQ(graph.GetFace(faces[1].index).value, c.islandValue);
            }
            EXPECT_NEAR(graph.KeptArea(), c.islandValue != 0 ? 68 : 64, 1e-9);
        }
    }
}
