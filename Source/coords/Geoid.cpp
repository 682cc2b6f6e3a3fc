// The bicubic lookup in ".GRD" grids of doubles: geoid heights and the
// correction pairs of the Romanian systems.
#include "coords/TranGrid.h"

#include "coords/LittleEndian.h"
#include "foundation/AppGlobals.h"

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
    if (!path.MakePath(ProjectionFolder.GetText(), fileName, nullptr))
        return 0;
    File file;
    if (!file.Open(path.GetText(), kRead, 1209))
        return 0;
    name.Set(fileName);

    unsigned char h[48];
    if (!file.ReadExact(h, 48))
        return 0;
    double xMin = GetF64(h), xMax = GetF64(h + 8), yMin = GetF64(h + 16), yMax = GetF64(h + 24);
    double dx = GetF64(h + 32), dy = GetF64(h + 40);
    const double header[6] = { xMin, xMax, yMin, yMax, dx, dy };
    for (double v : header) {
        if (!std::isfinite(v))
            return 0;
    }
    if (!(dx > 0) || !(dy > 0))
        return 0;
    double columnCount = std::floor((xMax - xMin) / dx + 1.5);
    if (!(columnCount >= 1 && columnCount <= std::numeric_limits<int>::max()))
        return 0;
    // The whole 4 x 4 neighbourhood must exist (a NaN point fails too).
    if (!(x > xMin + dx && x < xMax - dx && y > yMin + dy && y < yMax - dy))
        return 2;
    int64_t columns = int64_t(columnCount);
    int64_t m = int64_t(std::floor((x - xMin) / dx));
    int64_t t = int64_t(std::floor((y - yMin) / dy));
    double fx = (x - (m * dx + xMin)) / dx;
    double fy = (y - (t * dy + yMin)) / dy;

    int perNode = second ? 2 : 1;
    double first[16], other[16];
    for (int j = 0; j < 4; ++j) {
        int64_t offset = 48 + ((t - 1 + j) * columns + (m - 1)) * 8 * perNode;
        unsigned char row[64];
        if (!file.Seek(offset, 0) || !file.ReadExact(row, 32 * perNode))
            return 0;
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k < perNode; ++k) {
                double v = GetF64(row + (i * perNode + k) * 8);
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
