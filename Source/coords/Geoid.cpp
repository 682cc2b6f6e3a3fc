// The bicubic lookup in ".GRD" grids of doubles: geoid heights and the
// correction pairs of the Romanian systems.
#include "coords/TranGrid.h"

#include "foundation/AppGlobals.h"
#include "foundation/ByteReader.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Hermite bases on 0..1: value and slope at 0 and at 1.
inline void Bases(double t, double value[2], double slope[2])
{
    double t2 = t * t, t3 = t2 * t;
    value[0] = 2 * t3 - 3 * t2 + 1;
    value[1] = -2 * t3 + 3 * t2;
    slope[0] = t3 - 2 * t2 + t;
    slope[1] = t3 - t2;
}

} // namespace

double TranGrid::Bicubic(const double values[16], double fx, double fy)
{
    // f(i, j) for i, j in -1..2 from the cell's south-west node.
    auto f = [values](int i, int j) { return values[(j + 1) * 4 + (i + 1)]; };
    double vx[2], sx[2], vy[2], sy[2];
    Bases(fx, vx, sx);
    Bases(fy, vy, sy);
    double sum = 0;
    for (int j = 0; j <= 1; ++j) {
        for (int i = 0; i <= 1; ++i) {
            // One-sided differences through the cell: from this corner, the
            // other corner and the node beyond it.
            double fxDer = i == 0 ? (4 * f(1, j) - f(2, j) - 3 * f(0, j)) / 2
                                  : (3 * f(1, j) - 4 * f(0, j) + f(-1, j)) / 2;
            double fyDer = j == 0 ? (4 * f(i, 1) - f(i, 2) - 3 * f(i, 0)) / 2
                                  : (3 * f(i, 1) - 4 * f(i, 0) + f(i, -1)) / 2;
            double fxy = (f(i + 1, j + 1) - f(i + 1, j - 1) - f(i - 1, j + 1) + f(i - 1, j - 1)) / 4;
            sum += f(i, j) * vx[i] * vy[j] + fxDer * sx[i] * vy[j] + fyDer * vx[i] * sy[j]
                + fxy * sx[i] * sy[j];
        }
    }
    return sum;
}

int TranGrid::InterpolateGrd(const char* fileName, double x, double y, double& value, double* second)
{
    value = 0;
    if (second)
        *second = 0;
    if (!fileName)
        return 0;
    String path;
    if (!path.MakePath(ProjectionFolder().GetText(), fileName, nullptr))
        return 0;
    File file;
    if (!file.Open(path.GetText(), kRead, 1209))
        return 0;
    name.Set(fileName);

    unsigned char h[48];
    if (!file.ReadExact(h, 48))
        return 0;
    ByteReader header(h, sizeof h);
    const double xMin = header.F64(), xMax = header.F64(), yMin = header.F64(), yMax = header.F64();
    const double dx = header.F64(), dy = header.F64();
    for (double v : { xMin, xMax, yMin, yMax, dx, dy }) {
        if (!std::isfinite(v))
            return 0;
    }
    if (!(dx > 0) || !(dy > 0))
        return 0;
    // Node counts that fit an int, and a grid whose byte size fits a file
    // offset, so that no index below can overflow.
    const double columnCount = std::floor((xMax - xMin) / dx + 1.5);
    const double rowCount = std::floor((yMax - yMin) / dy + 1.5);
    const double intMax = std::numeric_limits<int>::max();
    if (!(columnCount >= 1 && columnCount <= intMax && rowCount >= 1 && rowCount <= intMax))
        return 0;
    const int perNode = second ? 2 : 1;
    if (!(columnCount * rowCount * 8 * perNode < 0x1p62))
        return 0;
    // The whole 4 x 4 neighbourhood must exist (a NaN point fails too).
    if (!(x > xMin + dx && x < xMax - dx && y > yMin + dy && y < yMax - dy))
        return 2;
    const int64_t columns = int64_t(columnCount);
    const int64_t m = int64_t(std::floor((x - xMin) / dx));
    const int64_t t = int64_t(std::floor((y - yMin) / dy));
    double fx = (x - (double(m) * dx + xMin)) / dx;
    double fy = (y - (double(t) * dy + yMin)) / dy;

    double first[16], other[16];
    for (int j = 0; j < 4; ++j) {
        int64_t offset = 48 + ((t - 1 + j) * columns + (m - 1)) * 8 * perNode;
        unsigned char bytes[64];
        if (!file.Seek(offset, 0) || !file.ReadExact(bytes, 32 * perNode))
            return 0;
        ByteReader row(bytes, size_t(32 * perNode));
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k < perNode; ++k) {
                double v = row.F64();
                if (!(v <= 900)) // above 900, or not a number: no value
                    return 2;
                (k == 0 ? first : other)[j * 4 + i] = v;
            }
        }
    }
    value = Bicubic(first, fx, fy);
    if (second)
        *second = Bicubic(other, fx, fy);
    file.Close();
    return 1;
}
