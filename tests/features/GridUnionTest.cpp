#include "features/DivisionShape.h"
#include "features/GridUnion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

Geometry PointAt(double x, double y)
{
    Geometry g;
    g.Init(GeometryPoint);
    g.AddPoint(Point { x, y, 0 });
    return g;
}

} // namespace

TEST(GridUnion, CellsCoverTheExtent)
{
    GridUnion grid;
    ASSERT_TRUE(grid.Init(0, 0, 3200, 1600));
    EXPECT_EQ(grid.GetCellWidth(), 100);
    EXPECT_EQ(grid.GetCellHeight(), 50);
    EXPECT_EQ(grid.GetCellCount(), 1024);
    struct Case {
        double x, y;
        int column, row;
    } cases[] = {
        { -50, 25, 0, 0 },      // left of the extent
        { 3200, 1600, 31, 31 }, // exactly on the maximum
        { 150, 75, 1, 1 },
        { 99.999, 1e9, 0, 31 },
        { NAN, -1e300, 0, 0 },
    };
    for (const Case& c : cases) {
        int column, row;
        grid.CellOf(c.x, c.y, column, row);
        EXPECT_EQ(column, c.column) << c.x;
        EXPECT_EQ(row, c.row) << c.y;
    }
}

TEST(GridUnion, UnitesWithinACellOnly)
{
    struct Case {
        double x2; // second point, buffered by 50; the first is (190, 25) buffered by 10
        int areas;
        int rings; // of the first area
    } cases[] = {
        { 195, 1, 1 }, // same cell, overlapping: one united area
        { 110, 1, 2 }, // same cell, apart: still one area, of two rings
        { 205, 2, 1 }, // the next cell: two overlapping areas
    };
    for (const Case& c : cases) {
        GridUnion grid;
        ASSERT_TRUE(grid.Init(0, 0, 3200, 1600));
        ASSERT_TRUE(grid.AddBuffered(PointAt(190, 25), 10));
        ASSERT_TRUE(grid.AddBuffered(PointAt(c.x2, 25), 50));
        Array<Geometry> out;
        out.Add(PointAt(0, 0)); // cleared by Merge
        ASSERT_TRUE(grid.Merge(out));
        ASSERT_EQ(out.GetCount(), c.areas) << c.x2;
        EXPECT_EQ(out[0].parts.GetCount(), c.rings) << c.x2;
        for (const Geometry& g : out) {
            EXPECT_EQ(g.type, GeometryArea);
            EXPECT_GT(g.GetArea(false), 0);
        }
        EXPECT_EQ(grid.GetCellCount(), 0); // the cells are released
    }
    GridUnion unused;
    EXPECT_FALSE(unused.AddBuffered(PointAt(1, 1), 1)); // not set up
}

TEST(GridUnion, ManyBuffersStayInTheirCells)
{
    GridUnion grid;
    ASSERT_TRUE(grid.Init(0, 0, 640, 640)); // cells of 20
    int added = 0;
    for (int i = 0; i < 32; i++) {
        for (int j = 0; j < 32; j += 2) {
            ASSERT_TRUE(grid.AddBuffered(PointAt(i * 20 + 10, j * 20 + 10), 3));
            ASSERT_TRUE(grid.AddBuffered(PointAt(i * 20 + 12, j * 20 + 10), 3));
            added++;
        }
    }
    Array<Geometry> out;
    ASSERT_TRUE(grid.Merge(out));
    EXPECT_EQ(out.GetCount(), added);
    EXPECT_LE(out.GetCount(), 1024);
}

// A zone keeps its full width and its rounded ends whatever its distance:
// thin zones of short pipes lose no more than their arcs' chords.
TEST(GridUnion, ThinZonesKeepTheirWidthAndEnds)
{
    struct Case {
        double length, distance;
    } cases[] = {
        { 6, 0.4 },  // narrower than half a unit
        { 10, 3 },   // short against its distance
        { 4, 1.5 },
        { 0, 2 },    // a point: a disk
        { 200, 50 }, // wide: half a unit is within its arcs
    };
    for (const Case& c : cases) {
        GridUnion grid;
        ASSERT_TRUE(grid.Init(0, 0, 3200, 3200));
        Geometry g;
        g.Init(c.length > 0 ? GeometryLine : GeometryPoint);
        g.AddPoint(Point { 1000, 1000, 0 });
        if (c.length > 0)
            g.AddPoint(Point { 1000 + c.length * 0.6, 1000 + c.length * 0.8, 0 });
        ASSERT_TRUE(grid.AddBuffered(g, c.distance));
        Array<Geometry> out;
        ASSERT_TRUE(grid.Merge(out));
        ASSERT_EQ(out.GetCount(), 1);
        const double exact = 2 * c.distance * c.length + M_PI * c.distance * c.distance;
        EXPECT_NEAR(out[0].GetArea(false), exact, exact * 0.005) << c.length << " " << c.distance;
    }
}

TEST(DivisionShape, StartsOnTheShorterSide)
{
    struct Case {
        std::vector<Point> ring;
        int index;
    } cases[] = {
        { { { 0, -5 }, { 0, 5 }, { 10, 5 }, { 10, -5 } }, 0 }, // equal sides: farthest right
        { { { 0, -1 }, { 0, 9 }, { 10, 9 }, { 10, -1 } }, 0 }, // left reaches farther
        { { { 0, -9 }, { 0, 1 }, { 10, 1 }, { 10, -9 } }, 1 }, // right reaches farther
        { { { 0, 2 }, { 5, 7 }, { 10, 2 } }, 0 },               // all on the left
    };
    for (const Case& c : cases) {
        DivisionShape shape;
        for (const Point& p : c.ring)
            shape.points.Add(p);
        ASSERT_TRUE(shape.FindFarthestPoints(Point { 0, 0, 0 }, Point { 10, 0, 0 }));
        EXPECT_EQ(shape.startIndex, c.index);
        EXPECT_EQ(shape.start.x, c.ring[c.index].x);
        EXPECT_EQ(shape.start.y, c.ring[c.index].y);
        EXPECT_EQ(shape.second.x, c.ring[c.index].x + 10);
        EXPECT_EQ(shape.second.y, c.ring[c.index].y);
        ASSERT_EQ(shape.cuts.GetCount(), 1);
        EXPECT_EQ(shape.cuts[0].index1, c.index);
        EXPECT_EQ(shape.cuts[0].index2, c.index);
        shape.Free();
        EXPECT_EQ(shape.points.GetCount(), 0);
        EXPECT_EQ(shape.cuts.GetCount(), 0);
        EXPECT_EQ(shape.spareIndex, -1);
    }
    DivisionShape shape;
    shape.points.Add(Point { 1, 1, 0 });
    EXPECT_FALSE(shape.FindFarthestPoints(Point { 3, 4, 0 }, Point { 3, 4, 9 }));
}
