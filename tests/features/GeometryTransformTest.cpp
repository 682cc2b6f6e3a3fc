// Feature geometry moved between coordinate systems.
#include "coords/Grid.h"
#include "features/Geometry.h"
#include "features/GeometryTransform.h"
#include "foundation/Point.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Grid Eov()
{
    Grid eov;
    eov.SetEllipsoid(6378160, 298.247167427, 52.684, -71.194, -13.975, -0.312, -0.1063, -0.3729, 1.0191);
    eov.SetProjection(502, 19.04857177777778, 47.1000000118508, 0, 0, 0.99993, 650000, 200000, 1, 1);
    return eov;
}

TEST(GeometryTransform, PointsAndTypesGoStraightToTheGrid)
{
    Grid eov = Eov();
    EXPECT_EQ(GetProjectionType(&eov), 502);
    EXPECT_FALSE(IsGeographic(&eov));
    EXPECT_TRUE(IsGeographic(nullptr));

    // A null grid is WGS84 geographic.
    Point p{650000, 200000, 100};
    Point expected = p;
    Grid wgs;
    ASSERT_EQ(Grid::Tran(eov, wgs, expected, false), 1);
    ASSERT_TRUE(TransformPoint(&eov, nullptr, p));
    EXPECT_EQ(p.x, expected.x);
    EXPECT_EQ(p.y, expected.y);
    EXPECT_EQ(p.z, expected.z);

    // A failure leaves the point as it was, even when a first step ran.
    Grid empty;
    empty.Reset();
    Point q{19.5, 47.5, 0};
    EXPECT_FALSE(TransformPoint(nullptr, &empty, q));
    EXPECT_EQ(q.x, 19.5);
    EXPECT_EQ(q.y, 47.5);

    Geometry g;
    g.Init(GeometryPoint);
    g.AddPoint(Point{650000, 200000, 100});
    EXPECT_TRUE(TransformGeometry(eov, wgs, g));
    EXPECT_EQ(g.GetPoint(0).x, expected.x);
}

TEST(GeometryTransform, EveryPointIsConvertedAndFailuresAreReported)
{
    Grid g = Eov();
    Grid wgs;

    Geometry geometry;
    geometry.Init(GeometryLine);
    double coords[][2] = {{650000, 200000}, {700000, 250000}, {580000, 90000}};
    for (auto& c : coords)
        geometry.AddPoint(Point{c[0], c[1], 100});
    GeometryPart* second = geometry.parts.AddEmpty();
    second->Add(Point{600000, 150000, 0});

    Geometry copy;
    copy.CopyFrom(geometry);
    EXPECT_TRUE(TransformGeometry(g, wgs, geometry));
    int n = 0;
    for (GeometryPart& part : copy.parts) {
        for (Point& p : part) {
            Point expected = p;
            ASSERT_EQ(Grid::Tran(g, wgs, expected, false), 1);
            Point got = geometry.GetPoint(n++);
            EXPECT_EQ(got.x, expected.x);
            EXPECT_EQ(got.y, expected.y);
            EXPECT_EQ(got.z, expected.z);
        }
    }
    EXPECT_EQ(n, 4);

    // One bad point fails the list; the others are still converted.
    copy.parts[0][1].x = NAN;
    EXPECT_FALSE(TransformGeometry(g, wgs, copy));
    EXPECT_NEAR(copy.parts[1][0].x, geometry.parts[1][0].x, 1e-12);
    EXPECT_NEAR(copy.parts[0][2].y, geometry.parts[0][2].y, 1e-12);

    // Same systems: nothing to do.
    Geometry same;
    same.CopyFrom(copy);
    EXPECT_TRUE(TransformGeometry(wgs, wgs, same));
    EXPECT_EQ(same.parts[1][0].x, copy.parts[1][0].x);
}

} // namespace
