// The feature model reaches Grid through its hooks once they are installed.
#include "coords/FeatureHooks.h"
#include "coords/Grid.h"
#include "features/Geometry.h"
#include "features/GridHooks.h"
#include "foundation/Point.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(FeatureHooks, FeaturesReachGridThroughTheHooks)
{
    GridHooks saved = GetGridHooks();
    InstallFeatureGridHooks();

    Grid eov;
    eov.SetEllipsoid(6378160, 298.247167427, 52.684, -71.194, -13.975, -0.312, -0.1063, -0.3729, 1.0191);
    eov.SetProjection(502, 19.04857177777778, 47.1000000118508, 0, 0, 0.99993, 650000, 200000, 1, 1);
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

    GetGridHooks() = saved;
}
