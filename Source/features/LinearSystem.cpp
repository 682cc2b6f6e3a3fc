#include "features/LinearSystem.h"

#include <cmath>
#include <new>
#include <utility>

bool LinearSystem::SetSize(int32_t size)
{
    Free();
    // The matrix holds size * size doubles; keep that within a 32-bit count.
    if (size <= 0 || size > 46340)
        return false;
    size_t cells = size_t(size) * size_t(size);
    rowOffsets = new (std::nothrow) int32_t[size]();
    columns = new (std::nothrow) int32_t[size]();
    rhsIndex = new (std::nothrow) int32_t[size]();
    matrix = new (std::nothrow) double[cells]();
    b = new (std::nothrow) double[size]();
    x = new (std::nothrow) double[size]();
    if (!rowOffsets || !columns || !rhsIndex || !matrix || !b || !x) {
        Free();
        return false;
    }
    n = size;
    return true;
}

void LinearSystem::Free()
{
    delete[] rowOffsets;
    delete[] columns;
    delete[] rhsIndex;
    delete[] matrix;
    delete[] b;
    delete[] x;
    rowOffsets = columns = rhsIndex = nullptr;
    matrix = b = x = nullptr;
    n = 0;
}

bool LinearSystem::Solve()
{
    if (n <= 0 || !matrix || !b || !x || !rowOffsets || !columns || !rhsIndex)
        return false;
    for (int i = 0; i < n; ++i) {
        rowOffsets[i] = i * n;
        columns[i] = i;
        rhsIndex[i] = i;
    }
    auto at = [this](int r, int c) -> double& { return matrix[rowOffsets[r] + columns[c]]; };

    for (int i = 0; i + 1 < n; ++i) {
        int pivotRow = i, pivotCol = i;
        double best = 0.0;
        for (int r = i; r < n; ++r) {
            for (int c = i; c < n; ++c) {
                double v = std::fabs(at(r, c));
                if (v > best) {
                    best = v;
                    pivotRow = r;
                    pivotCol = c;
                }
            }
        }
        if (best == 0.0)
            return false;
        if (pivotRow != i) {
            std::swap(rowOffsets[i], rowOffsets[pivotRow]);
            std::swap(rhsIndex[i], rhsIndex[pivotRow]);
        }
        if (pivotCol != i)
            std::swap(columns[i], columns[pivotCol]);

        double p = at(i, i);
        for (int k = i + 1; k < n; ++k) {
            double f = (-1.0 / p) * at(k, i);
            for (int l = i + 1; l < n; ++l)
                at(k, l) += f * at(i, l);
            b[rhsIndex[k]] += f * b[rhsIndex[i]];
        }
    }

    for (int r = n - 1; r >= 0; --r) {
        double v = b[rhsIndex[r]];
        for (int j = n - 1; j > r; --j)
            v -= at(r, j) * x[columns[j]];
        // The last pivot is never searched: a system that turns singular only
        // there, or a single zero element, has no solution.
        double d = at(r, r);
        if (d == 0.0)
            return false;
        x[columns[r]] = v / d;
    }
    return true;
}
