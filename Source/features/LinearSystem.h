#pragma once

#include <cstdint>

// Dense A x = b by Gaussian elimination with full pivoting. Rows and columns
// are exchanged through index tables, not moved. The caller sizes the system
// with SetSize, fills matrix (row after row) and b, and calls Solve; the
// system owns and frees the arrays.
class LinearSystem {
public:
    int32_t n = 0;
    int32_t* rowOffsets = nullptr;  // storage offset of each logical row
    int32_t* columns = nullptr;     // storage column of each logical column
    int32_t* rhsIndex = nullptr;    // storage index of each row's right-hand side
    double* matrix = nullptr;       // n * n
    double* b = nullptr;            // n
    double* x = nullptr;            // n; x[c] is the unknown of column c

    LinearSystem() = default;
    LinearSystem(const LinearSystem&) = delete;
    LinearSystem& operator=(const LinearSystem&) = delete;
    ~LinearSystem() { Free(); }

    // Allocates zeroed arrays for size unknowns; false (and size 0) when
    // size is not positive or memory runs out.
    bool SetSize(int32_t size);
    // Overwrites matrix and b. False for an empty or singular system.
    bool Solve();
    void Free();
};
