#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

struct Point;

// One row of the area table of the NADCON grids ("NADCON/<name>.las").
struct NadConArea {
    const char* name;
    double west, south, east, north; // degrees
};

// One row of the state-region table of the HARN grids ("HARN/<code>hpgn.las").
struct HarnRegion {
    const char* code;
    double west, south, east, north; // degrees
};

extern const NadConArea NadConAreas[8];
extern const HarnRegion HarnRegions[46];

// A NADCON or HARN grid pair (".las" latitude shifts, ".los" longitude
// shifts, arc seconds) held in memory while points fall inside it; a point
// outside loads the pair of the area or state region that contains it.
// Used by one thread at a time, like the Grid that holds it.
class NadCon {
public:
    NadCon() = default;
    ~NadCon() { Clear(); }

    // point.x longitude, point.y latitude in radians, changed in place; z is
    // not touched. reverse false applies the shifts (the grid's forward
    // direction), true removes them. harn selects the HARN state grids. True
    // when the point lay inside a loaded grid and was shifted; otherwise the
    // point is unchanged.
    bool Tran(Point& point, bool reverse, bool harn);

    // Loads the pair whose ".las" path is given; on failure NadCon is empty.
    bool Load(const char* lasPath);

    // Frees both arrays and zeroes counts and bounds; harn stays.
    void Clear();

    int rowLength = 0; // 32-bit words per stored row: columns + 1
    int rows = 0;
    double xMin = 0, yMin = 0;
    double xMax = 0, yMax = 0;
    double dx = 0, dy = 0;
    Array<float> latShift;
    Array<float> lonShift;
    bool harn = false;

private:
    bool LoadFile(const char* path, Array<float>& values, bool first);
    bool FindAndLoad(double x, double y, bool harnGrids);
};
