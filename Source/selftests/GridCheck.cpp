#include "selftests/UnitTest.h"

#include "coords/Grid.h"
#include "foundation/Point.h"

#include <cmath>
#include <memory>

namespace {

const double kAlaskaSkew = std::atan(-0.75) * 180 / M_PI;

void SetUpSystem(Grid& system, const UnitTest::GridCase& c)
{
    system.Reset();
    system.SetEllipsoid(c.a, c.inverseFlattening, c.shift[0], c.shift[1], c.shift[2], c.shift[3], c.shift[4],
        c.shift[5], c.shift[6]);
    system.SetProjection(c.type, c.lon0, c.lat0, c.lat1, c.lat2, c.k0, c.falseEasting, c.falseNorthing, 1, 1);
}

bool RoundTrip(Grid& wgs, Grid& system, const UnitTest::GridCase& c)
{
    SetUpSystem(system, c);
    Point p = c.point;
    if (Grid::Tran(wgs, system, p, false) == 0 || Grid::Tran(wgs, system, p, true) == 0)
        return !c.checked;
    if (!c.checked)
        return true;
    return std::fabs(p.x - c.point.x) < 0.01 && std::fabs(p.y - c.point.y) < 0.01
        && std::fabs(p.z - c.point.z) < 0.015;
}

} // namespace

namespace UnitTest {

namespace {

const GridCase kCases[] = {
    {600, 6378137, 298.257223563, {}, 0, 0, 0, 0, 1, 0, 0, {16.5764, 47.67996666, 100}, false},
    {302, 6378160, 298.247167, {52.684, -71.194, -13.975, -0.312, -0.1063, -0.3729, 1.0191}, 19.04857178,
        47.14439372, 90, 90, 0.99993, 650000, 200000, {16.5764, 47.67996666667, 100}, false},
    {304, 6378137, 298.257223563, {}, 0, 0, 0, 0, 1, 0, 0, {16, 47, 100}, false},
    {301, 6377397.155, 299.1528, {426.947, 142.584, 460.089, 4.908, 4.488, -12.423, 17.113}, 15, 0, 0, 0,
        0.9999, 500000, -5000000, {15.4870971, 46.4944569, 100}, true},
    {301, 6377563.396, 299.3249, {375, -111, 431, 0, 0, 0, 0}, -2, 49, 0, 0, 0.999601272, 400000, -100000,
        {1, 52, 0}, true},
    {302, 6377397.155, 299.1528, {674.374, 15.056, 405.346, 0, 0, 0, 0}, 7.43958333, 46.95240556, 90, 90, 1,
        600000, 200000, {8, 47, 100}, true},
    {510, 6377397.155, 299.1528, {674.374, 15.056, 405.346, 0, 0, 0, 0}, 7.43958333, 46.95240556, 0, 0, 1,
        600000, 200000, {8.48641977778, 47.0580435, 100}, true},
    {302, 6378206.4, 294.9786, {}, -133.66666667, 57, kAlaskaSkew, 0, 0.9999, 818585.567, 575219.245,
        {-135, 58.5, 100}, true},
    {200, 6378245, 298.3, {28, -121, -77, 0, 0, 0, 0}, 25, 46, 0, 0, 0.99975, 500000, 500000,
        {22.0698440833, 46.4962601667, 100}, true},
    {400, 6378206.4, 294.9789, {}, -77, 18, 18, 0, 1, 250000, 150000,
        {-76.94368333333334, 17.932166666666667, 100}, true},
    {400, 6378137, 298.25722, {}, 19.5, 44, 48, 46, 1, 0, 0, {16.5, 47.5, 100}, true},
    {401, 6377397.155, 299.15281, {}, 24.83333333, 49.5, 30.28813975, 78.5, 0.9999, 0, 0,
        {16.84977194444444, 50.20901155555556, 100}, true},
};

} // namespace

const GridCase* BasicGridCases(int* count)
{
    if (count)
        *count = int(sizeof kCases / sizeof kCases[0]);
    return kCases;
}

bool ProjectGridCase(const GridCase& c, Point& out)
{
    auto wgs = std::make_unique<Grid>();
    auto system = std::make_unique<Grid>();
    SetUpSystem(*system, c);
    out = c.point;
    return Grid::Tran(*wgs, *system, out, false) != 0;
}

bool BasicGridTest()
{
    // Grids are large; the user-interface thread's stack is not the place.
    auto wgs = std::make_unique<Grid>();
    auto system = std::make_unique<Grid>();
    auto eov = std::make_unique<Grid>();
    for (int i = 0; i < 3; ++i)
        if (!RoundTrip(*wgs, *system, kCases[i]))
            return false;

    // EOV straight to web Mercator and back, against fixed values.
    eov->SetEllipsoid(6378137, 298.257223563, 0, 0, 0, 0, 0, 0, 0);
    eov->SetProjection(600, 0, 0, 0, 0, 1, 0, 0, 1, 1);
    system->Reset();
    system->SetEllipsoid(6378137, 298.257223563, 0, 0, 0, 0, 0, 0, 0);
    system->SetProjection(304, 0, 0, 0, 0, 1, 0, 0, 1, 1);
    Point p{588024.847, 199516.352, 100};
    if (Grid::Tran(*eov, *system, p, false) == 0)
        return false;
    if (std::fabs(p.x - 2029402.646) >= 0.01 || std::fabs(p.y - 5964440.972) >= 0.01)
        return false;
    if (Grid::Tran(*eov, *system, p, true) == 0)
        return false;
    if (std::fabs(p.x - 588024.847) >= 0.01 || std::fabs(p.y - 199516.352) >= 0.01)
        return false;

    for (int i = 3; i < int(sizeof kCases / sizeof kCases[0]); ++i)
        if (!RoundTrip(*wgs, *system, kCases[i]))
            return false;
    return true;
}

} // namespace UnitTest
