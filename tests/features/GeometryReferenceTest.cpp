// Measures and relations against answers from GEOS (via shapely), written by
// tests/data/features/make_reference.py. Our rules deliberately differ in two
// places, and the fixture marks those cases:
// - a point equal to a ring's vertex is outside that ring ("vertex"), and a
//   point on an open edge may fall either way ("edge");
// - segments on one line never meet ("collinear"), so where such a contact is
//   involved we may answer false where GEOS says true, never the reverse.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "features/Geometry.h"

namespace {

struct Reference {
    std::vector<Geometry> polys, lines;
    std::vector<double> polyArea, polyPerimeter, lineLength;
    struct PointCase {
        int poly;
        Point p;
        std::string category;
    };
    std::vector<PointCase> points;
    struct Pair {
        int a, b;
        bool meet;
        bool collinear;
    };
    std::map<std::string, std::vector<Pair>> pairs;
};

void ReadPart(std::istringstream& in, Geometry& g)
{
    int n = 0;
    in >> n;
    GeometryPart* part = g.parts.AddEmpty();
    part->SetCount(0);
    for (int i = 0; i < n; ++i) {
        Point p;
        in >> p.x >> p.y;
        part->Add(p);
    }
}

const Reference& LoadReference()
{
    static Reference ref;
    static bool loaded = false;
    if (loaded)
        return ref;
    loaded = true;
    std::ifstream file(RAVOLIN_TEST_DATA "/features/reference_geometry.txt");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        if (tag == "poly") {
            int id, rings;
            double area, perimeter;
            in >> id >> area >> perimeter >> rings;
            Geometry g;
            g.Init(GeometryArea);
            for (int r = 0; r < rings; ++r)
                ReadPart(in, g);
            ref.polys.push_back(g);
            ref.polyArea.push_back(area);
            ref.polyPerimeter.push_back(perimeter);
        } else if (tag == "line") {
            int id;
            double length;
            in >> id >> length;
            Geometry g;
            g.Init(GeometryLine);
            ReadPart(in, g);
            ref.lines.push_back(g);
            ref.lineLength.push_back(length);
        } else if (tag == "pt") {
            Reference::PointCase c;
            in >> c.poly >> c.p.x >> c.p.y >> c.category;
            ref.points.push_back(c);
        } else if (tag == "pp" || tag == "lp" || tag == "ll") {
            Reference::Pair pair;
            int meet;
            std::string category;
            in >> pair.a >> pair.b >> meet >> category;
            pair.meet = meet != 0;
            pair.collinear = category == "collinear";
            ref.pairs[tag].push_back(pair);
        }
    }
    return ref;
}

TEST(GeometryReference, FixtureIsThere)
{
    const Reference& ref = LoadReference();
    EXPECT_GT(ref.polys.size(), 100u);
    EXPECT_GT(ref.lines.size(), 100u);
    EXPECT_GT(ref.points.size(), 3000u);
    EXPECT_EQ(ref.pairs.size(), 3u);
}

TEST(GeometryReference, AreaPerimeterLength)
{
    const Reference& ref = LoadReference();
    for (size_t i = 0; i < ref.polys.size(); ++i) {
        // Outer rings are written clockwise and holes counter-clockwise.
        EXPECT_NEAR(ref.polys[i].GetArea(false), ref.polyArea[i], 1e-9 * ref.polyArea[i]) << i;
        EXPECT_NEAR(ref.polys[i].GetPerimeter(false), ref.polyPerimeter[i], 1e-9 * ref.polyPerimeter[i])
            << i;
    }
    for (size_t i = 0; i < ref.lines.size(); ++i)
        EXPECT_NEAR(ref.lines[i].GetLength(false), ref.lineLength[i], 1e-9 * ref.lineLength[i]) << i;
}

TEST(GeometryReference, ValidateRestoresOrientation)
{
    const Reference& ref = LoadReference();
    for (size_t i = 0; i < ref.polys.size(); ++i) {
        Geometry g(ref.polys[i]);
        for (GeometryPart& ring : g.parts)
            ring.Reverse();
        EXPECT_GT(g.Validate(), 0) << i;
        EXPECT_NEAR(g.GetArea(false), ref.polyArea[i], 1e-9 * ref.polyArea[i]) << i;
    }
}

TEST(GeometryReference, LabelPointInside)
{
    const Reference& ref = LoadReference();
    for (size_t i = 0; i < ref.polys.size(); ++i) {
        Geometry g(ref.polys[i]);
        g.UpdateLabelPoint();
        EXPECT_EQ(g.CountContainingRings(g.labelPoint) % 2, 1)
            << i << " at " << g.labelPoint.x << "," << g.labelPoint.y;
    }
}

TEST(GeometryReference, PointsInAreas)
{
    const Reference& ref = LoadReference();
    int checked = 0, vertices = 0, edges = 0;
    for (const auto& c : ref.points) {
        const Geometry& poly = ref.polys[c.poly];
        bool inside = poly.CountContainingRings(c.p) % 2 == 1;
        Geometry point;
        point.Init(GeometryPoint);
        point.AddPoint(c.p);
        if (c.category == "in" || c.category == "out") {
            EXPECT_EQ(inside, c.category == "in") << c.poly << ": " << c.p.x << "," << c.p.y;
            EXPECT_EQ(point.Intersects(poly), inside);
            ++checked;
        } else if (c.category == "vertex") {
            // The ring that has this vertex answers outside.
            for (const GeometryPart& ring : poly.parts) {
                for (const Point& v : ring) {
                    if (v.x == c.p.x && v.y == c.p.y) {
                        EXPECT_FALSE(ring.ContainsPoint(c.p));
                    }
                }
            }
            ++vertices;
        } else {
            ++edges;
        }
    }
    EXPECT_GT(checked, 2500);
    EXPECT_GT(vertices, 100);
    EXPECT_GT(edges, 50);
}

TEST(GeometryReference, Intersects)
{
    const Reference& ref = LoadReference();
    struct Kind {
        const char* tag;
        const std::vector<Geometry>& a;
        const std::vector<Geometry>& b;
    } kinds[] = {
        {"pp", ref.polys, ref.polys},
        {"lp", ref.lines, ref.polys},
        {"ll", ref.lines, ref.lines},
    };
    int collinear = 0, meetings = 0;
    for (const Kind& k : kinds) {
        for (const Reference::Pair& pair : ref.pairs.at(k.tag)) {
            const Geometry& a = k.a[pair.a];
            const Geometry& b = k.b[pair.b];
            bool ours = a.Intersects(b);
            EXPECT_EQ(ours, b.Intersects(a)) << k.tag << " " << pair.a << " " << pair.b;
            if (pair.collinear) {
                ++collinear;
                if (!pair.meet) {
                    EXPECT_FALSE(ours) << k.tag << " " << pair.a << " " << pair.b;
                }
                continue;
            }
            EXPECT_EQ(ours, pair.meet) << k.tag << " " << pair.a << " " << pair.b;
            meetings += pair.meet;
        }
    }
    EXPECT_GT(collinear, 5);
    EXPECT_GT(meetings, 300);
}

} // namespace
