// The bicubic ".GRD" lookup of geoid heights and correction pairs.
#include "coords/TranGrid.h"
#include "foundation/AppGlobals.h"
#include "foundation/Point.h"
#include "GridFileWriters.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace gridfiles;

namespace {

class GeoidTest : public ProjectionFolderTest {
protected:
    GeoidTest() : ProjectionFolderTest("rv_geoid_") {}
};

// Bicubic interpolation with these one-sided differences is exact for every
// polynomial of degree two in x and y together.
double Quadratic(double x, double y)
{
    return 3 - 0.5 * x + 2 * y + 0.25 * x * x - 0.75 * x * y + 0.125 * y * y;
}

// A grid of one or two values a node over x 100..110 (dx 1), y 50..58 (dy 2).
std::vector<double> QuadraticNodes(int perNode)
{
    std::vector<double> nodes;
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 10; ++i) {
            nodes.push_back(Quadratic(100 + i, 50 + 2 * j));
            if (perNode == 2)
                nodes.push_back(-Quadratic(100 + i, 50 + 2 * j) / 2);
        }
    return nodes;
}

} // namespace

TEST(Bicubic, ReproducesQuadraticsAndConstants)
{
    double quad[16], flat[16], linear[16];
    for (int j = -1; j <= 2; ++j)
        for (int i = -1; i <= 2; ++i) {
            quad[(j + 1) * 4 + i + 1] = Quadratic(i, j);
            flat[(j + 1) * 4 + i + 1] = 7.25;
            linear[(j + 1) * 4 + i + 1] = 4 * i;
        }
    const double fractions[] = { 0, 0.1, 0.5, 0.77, 1 };
    for (double fx : fractions)
        for (double fy : fractions) {
            EXPECT_NEAR(TranGrid::Bicubic(quad, fx, fy), Quadratic(fx, fy), 1e-12) << fx << " " << fy;
            EXPECT_NEAR(TranGrid::Bicubic(flat, fx, fy), 7.25, 1e-12);
            EXPECT_NEAR(TranGrid::Bicubic(linear, fx, fy), 4 * fx, 1e-12);
        }
    // Only the central cell's own nodes matter at its corners.
    EXPECT_DOUBLE_EQ(TranGrid::Bicubic(quad, 0, 0), quad[5]);
    EXPECT_DOUBLE_EQ(TranGrid::Bicubic(quad, 1, 1), quad[10]);
}

TEST_F(GeoidTest, GrdLookupInsideOneSpacing)
{
    WriteGrd(Path("one.GRD"), 100, 110, 50, 58, 1, 2, QuadraticNodes(1));
    WriteGrd(Path("two.GRD"), 100, 110, 50, 58, 1, 2, QuadraticNodes(2));
    TranGrid grid;
    struct Case {
        double x, y;
        int answer;
    };
    const Case cases[] = {
        { 104.3, 53.1, 1 },
        { 101 + 1e-9, 55, 1 }, // just beyond one spacing: columns 0..3
        { 108.99, 55.9, 1 },
        { 101, 55, 2 },        // exactly one spacing inside the west edge
        { 109, 55, 2 },
        { 104, 52, 2 },
        { 104, 56, 2 },
        { 99, 55, 2 },
    };
    for (const Case& c : cases) {
        double value = 9, second = 9;
        EXPECT_EQ(grid.InterpolateGrd("one.GRD", c.x, c.y, value), c.answer) << c.x << " " << c.y;
        EXPECT_NEAR(value, c.answer == 1 ? Quadratic(c.x, c.y) : 0, 1e-9);
        EXPECT_EQ(grid.InterpolateGrd("two.GRD", c.x, c.y, value, &second), c.answer);
        EXPECT_NEAR(value, c.answer == 1 ? Quadratic(c.x, c.y) : 0, 1e-9);
        EXPECT_NEAR(second, c.answer == 1 ? -Quadratic(c.x, c.y) / 2 : 0, 1e-9);
    }
    EXPECT_STREQ(grid.name.GetText(), "two.GRD");
}

TEST_F(GeoidTest, GrdNodesWithoutValueAndBadFiles)
{
    std::vector<double> nodes = QuadraticNodes(1);
    nodes[3 * 11 + 5] = 901; // column 5, row 3
    WriteGrd(Path("hole.GRD"), 100, 110, 50, 58, 1, 2, nodes);
    TranGrid grid;
    double value = 9;
    EXPECT_EQ(grid.InterpolateGrd("hole.GRD", 104.5, 53, value), 2);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(grid.InterpolateGrd("hole.GRD", 102.5, 53, value), 1) << "the hole is not among these 16";

    // 10.49 spacings round to 11 columns.
    std::vector<double> wide;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 11; ++i)
            wide.push_back(i + 100.0 * j);
    WriteGrd(Path("wide.GRD"), 0, 10.49, 0, 4, 1, 1, wide);
    EXPECT_EQ(grid.InterpolateGrd("wide.GRD", 5, 2.5, value), 1);
    EXPECT_NEAR(value, 255, 1e-9);

    WriteGrd(Path("flat.GRD"), 100, 110, 50, 58, 0, 2, QuadraticNodes(1));
    WriteGrd(Path("short.GRD"), 100, 110, 50, 58, 1, 2, std::vector<double>(20, 1.0));
    WriteGrd(Path("nan.GRD"), 100, std::nan(""), 50, 58, 1, 2, QuadraticNodes(1));
    for (const char* name : { "flat.GRD", "short.GRD", "nan.GRD", "missing.GRD" }) {
        EXPECT_EQ(grid.InterpolateGrd(name, 104.3, 55.1, value), 0) << name;
        EXPECT_EQ(value, 0);
    }
    // A one-value file read for pairs runs past its end.
    WriteGrd(Path("one.GRD"), 100, 110, 50, 58, 1, 2, QuadraticNodes(1));
    double second = 9;
    EXPECT_EQ(grid.InterpolateGrd("one.GRD", 108.5, 55.5, value, &second), 0);
}

TEST_F(GeoidTest, AbsurdHeadersAreRefused)
{
    // 48-byte files whose numbers would overflow the node index or offset.
    struct Case {
        double xMin, xMax, yMin, yMax, dx, dy, x, y;
    };
    const Case cases[] = {
        { 0, 1, 0, 4, 1e-200, 1, 0.5, 2 }, // columns beyond an int
        { 0, 10, 0, 1, 1, 1e-200, 5, 0.5 }, // rows beyond an int
        { 0, 10, 0, 1e300, 1, 1, 5, 1e299 },
        { -1e300, 1e300, 0, 10, 1e290, 1, 0, 5 },
        { 0, 1e9, 0, 2e9, 1, 1, 5e8, 1.9e9 }, // the byte offset overflows
        { 0, 10, 0, 10, -1, 1, 5, 5 },
        { 10, 0, 0, 10, 1, 1, 5, 5 },
        { 0, 10, 0, 10, 1, std::numeric_limits<double>::infinity(), 5, 5 },
    };
    TranGrid grid;
    for (const Case& c : cases) {
        WriteGrd(Path("absurd.GRD"), c.xMin, c.xMax, c.yMin, c.yMax, c.dx, c.dy, {});
        double value = 9, second = 9;
        EXPECT_EQ(grid.InterpolateGrd("absurd.GRD", c.x, c.y, value), 0) << c.xMax << " " << c.dy;
        EXPECT_EQ(grid.InterpolateGrd("absurd.GRD", c.x, c.y, value, &second), 0);
        EXPECT_EQ(value, 0);
    }
}

TEST_F(GeoidTest, Types511And513ReadTheGeoidFile)
{
    WriteGrd(Path("EGG97_QGRJ.GRD"), 100, 110, 50, 58, 1, 2, QuadraticNodes(1));
    Synth g;
    g.cols = g.rows = 2;
    g.west = 0;
    g.south = 0;
    g.v = { 1, 2, 3, 4 };
    WriteGgf(Path("any.ggf"), g, 1);
    TranGrid grid;
    Point p { 104.3, 53.1 }, shift;
    EXPECT_EQ(grid.Interpolate(511, p, shift), 0) << "nothing open";
    ASSERT_TRUE(grid.Open(Path("any.ggf").c_str(), 0, 4, 1, 999));
    for (int type : { 511, 513 }) {
        ASSERT_EQ(grid.Interpolate(type, p, shift), 1);
        EXPECT_NEAR(shift.z, Quadratic(104.3, 53.1), 1e-9);
        EXPECT_EQ(shift.x, 0);
    }
    Point outside { 120, 53 };
    EXPECT_EQ(grid.Interpolate(511, outside, shift), 2);
    EXPECT_STREQ(grid.name.GetText(), "EGG97_QGRJ.GRD");
}
