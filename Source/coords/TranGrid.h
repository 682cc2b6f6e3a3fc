#pragma once

#include "foundation/File.h"
#include "foundation/String.h"

#include <cstdint>
#include <memory>

struct Point;

// How the open grid was described.
enum GridFileKind {
    GridFileNone = 0,      // nothing open, a failed open, or an NTv2 grid
    GridFileDescribed = 1, // header size 24 or 48 given by the caller, or a ".hdr" file
    GridFileBin = 2,
    GridFileGgf = 3,
    GridFileGeo = 4,       // values are millimetres in 32-bit integers
};

// A regular grid of shift, correction or geoid values that stays on disk:
// Open reads only the header and every interpolation reads the four nodes
// around the point from the open file, so grids of any size cost no memory.
//
// One TranGrid is used by one thread at a time (interpolation moves the
// shared file position). A copy reopens the same grid file on its own.
class TranGrid : public File {
public:
    TranGrid();
    TranGrid(const TranGrid& other);
    TranGrid& operator=(const TranGrid& other);
    ~TranGrid() override;

    // Closes the grid file; interpolation then fails its reads.
    bool Close() override;

    // Closes what is open and opens the grid at path. The format follows
    // from headerSize (24, 48 or 352 for NTv2), a ".hdr" file beside the
    // grid, or the extension (".bin", ".ggf", ".geo"); ".gsf" and ".dat"
    // text grids are converted to a ".ggf" beside them first. valueSize is
    // ignored (values are always 4 bytes). True when the grid is usable.
    bool Open(const char* path, int headerSize, int valueSize, int dimension, double nullValue);

    // Bilinear value of the grid at point (x east or longitude, y north or
    // latitude, in the grid's units). Answers 0 when nothing is open or a
    // read failed, 1 when done, 2 outside the grid or at a node without
    // value. shift gets x, y (the first two components, or nothing for one
    // component) and z (the height, or the third component); all zero unless
    // set. type is the calling system's projection type: 511 and 513 read the
    // geoid file "EGG97_QGRJ.GRD" instead, 503 counts rows from the south.
    // On a grid in degrees that reaches beyond 180 (0..360 longitudes) a
    // negative point.x is moved up by 360; arc-second (NTv2) and projected
    // grids are never wrapped.
    int Interpolate(int type, Point& point, Point& shift);

    // Reads the dimension values of the node at the file position into
    // corner slot 0..3 of values[component][slot]. False on a short read.
    bool ReadNode(int slot, float values[4][4]);

    // Write the text grid at path as a ".ggf" beside it; true when the whole
    // file was written (a failure leaves no ".ggf" behind).
    static bool GSF2GGF(const char* path);
    static bool DinoDAT2GGF(const char* path);

    // Bicubic lookup in a ".GRD" file of doubles in the projection folder.
    // Without second the file holds one value per node, with it two. Answers
    // 0 when the file cannot be used, 2 when the point is not more than one
    // spacing inside the grid or a node of its 4 x 4 neighbourhood has no
    // value (above 900), 1 when done. Sets name to fileName.
    int InterpolateGrd(const char* fileName, double x, double y, double& value, double* second = nullptr);

    // Bicubic value inside the central cell of a 4 x 4 neighbourhood given
    // row by row from the south-west (values[5] is the cell's south-west
    // node), fx and fy in 0..1 across the cell.
    static double Bicubic(const double values[16], double fx, double fy);

    int headerSize = 0;
    int valueSize = 4;
    int dimension = 0;
    double nullValue = 0;
    int kind = GridFileNone;
    String name;
    int columns = 0;
    int rows = 0;
    double EastMin = 0, NorthMin = 0, EastMax = 0, NorthMax = 0, EastSize = 0, NorthSize = 0;
    bool rowsFromNorth = false;
    bool negateShifts = false;

private:
    void Empty();
    void DropBlocks();
    bool ReadHeader(const char* path, int callerHeader);
    bool ReadBinHeader();
    bool ReadGgfHeader();
    bool ReadGeoHeader();
    bool ReadNtv2Header();
    bool ReadHdrFile(const String& hdrPath);
    bool ReadNodePair(int64_t offset, bool pair, int slot, float values[4][4]);
    bool ReadBytes(int64_t offset, unsigned char* out, int n);
    void DecodeNode(const unsigned char* bytes, int slot, float values[4][4]) const;

    // Blocks of the grid file read so far, so that scattered points do not
    // read the same part of the file again and again. Filled on demand and
    // dropped by Open; the values are those of the file either way.
    struct BlockCache;
    std::unique_ptr<BlockCache> m_cache;

    // Longitudes in degrees: only these grids may span 0..360.
    bool m_degrees = false;
};

// The companion path of a grid: path with everything after its last "."
// replaced by ext when that "." lies after the last "/", else path, "." and
// ext. False when the result would be longer than a path may be.
bool MakeCompanionPath(const char* path, const char* ext, String& out);
