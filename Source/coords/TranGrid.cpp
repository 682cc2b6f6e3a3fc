#include "coords/TranGrid.h"

#include "coords/GridText.h"
#include "foundation/ByteReader.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Point.h"
#include "foundation/WholeFileSave.h"
#include "foundation/ZipFileHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr double RadToDeg = 57.29577951308232;
constexpr int kGgfHeader = 146;

void PutF64(unsigned char* p, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(bits >> (8 * i));
}

void PutU32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool PutFloat(File& f, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    unsigned char b[4];
    PutU32(b, bits);
    return f.WriteExact(b, 4);
}

bool InRange(double v, double lo, double hi)
{
    return v >= lo && v <= hi; // false for NaN
}

// Case-folded comparison of the extension (from the last ".") of path.
bool HasExtension(const char* path, const char* ext)
{
    const char* dot = std::strrchr(path, '.');
    return dot && CompareText(dot, ext, false) == 0;
}

// A GGF file being written: the header, the values, and the value range
// appended at the end. Written under a temporary name and renamed over the
// target only when complete.
class GgfWriter {
public:
    bool Begin(const String& target)
    {
        WholeFileOptions options;
        options.tempSuffix = ".part";
        return Saved(m_save.Start(m_file, target.GetText(), options));
    }

    bool WriteHeader(double south, double north, double west, double east, double latSpacing,
        double lonSpacing, uint32_t rowCount, uint32_t columnCount, int order)
    {
        unsigned char h[kGgfHeader] = {};
        h[0] = 1;
        std::memcpy(h + 2, "TNL GRID FILE", 14);
        std::memcpy(h + 16, "Created by Quenlet v1", 21);
        PutF64(h + 48, south);
        PutF64(h + 56, north);
        PutF64(h + 64, west);
        PutF64(h + 72, east);
        PutF64(h + 80, latSpacing);
        PutF64(h + 88, lonSpacing);
        PutU32(h + 96, rowCount);
        PutU32(h + 100, columnCount);
        PutF64(h + 120, 999.0);
        PutF64(h + 128, 1.0);
        h[136] = 2;
        const unsigned char tail[8] = { 132, 0, 2, 8, static_cast<unsigned char>(order), 1, 0, 0 };
        std::memcpy(h + 138, tail, 8);
        return m_file.WriteExact(h, kGgfHeader);
    }

    // Null values are left out of the range.
    bool WriteValue(float v, bool null)
    {
        if (!null) {
            if (!m_any || v < m_min)
                m_min = v;
            if (!m_any || v > m_max)
                m_max = v;
            m_any = true;
        }
        return PutFloat(m_file, v);
    }

    bool Finish()
    {
        unsigned char t[16];
        PutF64(t, m_any ? m_min : 0.0);
        PutF64(t + 8, m_any ? m_max : 0.0);
        return Saved(m_save.Finish(m_file.WriteExact(t, 16)));
    }

private:
    File m_file;
    WholeFileWriter m_save; // abandoned, when unfinished, before m_file closes
    float m_min = 0, m_max = 0;
    bool m_any = false;
};

constexpr int kBlockBits = 16; // File reads of a whole block bypass its own buffer
constexpr int kBlockSize = 1 << kBlockBits;
// Up to 8 MB of a grid's blocks, each slot's memory taken when first used: a
// grid of that size (a national geoid or shift grid) is read once, larger
// ones keep the blocks their points last fell in.
constexpr int kBlockSlots = 128;

} // namespace

struct TranGrid::BlockCache {
    int64_t block[kBlockSlots];
    int length[kBlockSlots];
    std::unique_ptr<unsigned char[]> data[kBlockSlots];
};

bool MakeCompanionPath(const char* path, const char* ext, String& out)
{
    return ZipFileHelper::ReplaceExtension(path, ext, out);
}

TranGrid::TranGrid() = default;

TranGrid::TranGrid(const TranGrid& other)
    : File()
{
    *this = other;
}

TranGrid& TranGrid::operator=(const TranGrid& other)
{
    if (this == &other)
        return *this;
    Close();
    Empty();
    headerSize = other.headerSize;
    valueSize = other.valueSize;
    dimension = other.dimension;
    nullValue = other.nullValue;
    name = other.name;
    // A copy reads through its own handle; when the file cannot be opened
    // again the copy stays empty.
    if (other.columns > 0 && other.IsOpen() && File::Open(other.GetPath().GetText(), kRead, 1209)) {
        kind = other.kind;
        columns = other.columns;
        rows = other.rows;
        EastMin = other.EastMin;
        NorthMin = other.NorthMin;
        EastMax = other.EastMax;
        NorthMax = other.NorthMax;
        EastSize = other.EastSize;
        NorthSize = other.NorthSize;
        rowsFromNorth = other.rowsFromNorth;
        negateShifts = other.negateShifts;
        m_degrees = other.m_degrees;
    }
    return *this;
}

TranGrid::~TranGrid()
{
    Close();
    Empty();
    name.Clear();
}

void TranGrid::DropBlocks()
{
    if (m_cache) {
        for (int i = 0; i < kBlockSlots; ++i)
            m_cache->block[i] = -1;
    }
}

bool TranGrid::Close()
{
    DropBlocks();
    return File::Close();
}

void TranGrid::Empty()
{
    DropBlocks();
    EastMin = NorthMin = EastMax = NorthMax = EastSize = NorthSize = 0;
    columns = rows = 0;
    kind = GridFileNone;
    rowsFromNorth = false;
    negateShifts = false;
    m_degrees = false;
    name.Clear();
}

bool TranGrid::Open(const char* path, int header, int /*valueSize*/, int dims, double null)
{
    Close();
    Empty();
    if (!path || !*path)
        return false;

    String gridPath(path);
    if (HasExtension(path, ".gsf")) {
        if (!GSF2GGF(path) || !MakeCompanionPath(path, "ggf", gridPath))
            return LogRefusedFile("Grid file", path), false;
    } else if (HasExtension(path, ".dat")) {
        File text;
        String line;
        bool dino = false;
        if (text.Open(path, kRead | kText, 1209) && text.ReadLine(line)) {
            const char* p = line.GetText();
            double v;
            dino = ReadGridNumber(p, v) && ReadGridNumber(p, v) && ReadGridNumber(p, v);
        }
        text.Close();
        if (dino && (!DinoDAT2GGF(path) || !MakeCompanionPath(path, "ggf", gridPath)))
            return LogRefusedFile("Grid file", path), false;
    }

    if (!File::Open(gridPath.GetText(), kRead, 1209))
        return LogRefusedFile("Grid file", gridPath.GetText()), false;
    valueSize = 4;
    dimension = dims;
    nullValue = null;
    headerSize = header;
    if (!ReadHeader(gridPath.GetText(), header)) {
        Close();
        Empty();
        LogRefusedFile("Grid file", gridPath.GetText());
        return false;
    }
    name = gridPath;
    return true;
}

bool TranGrid::ReadHeader(const char* path, int callerHeader)
{
    // A node holds at most four values; anything else is a caller's mistake.
    if (dimension < 1 || dimension > 4 || callerHeader < 0)
        return false;

    bool ok = false;
    String hdrPath;
    if (callerHeader == 24) {
        unsigned char h[24];
        ok = ReadExact(h, 24);
        if (ok) {
            const ByteReader r(h, sizeof h);
            EastMin = r.F32At(0);
            NorthMin = r.F32At(4);
            EastMax = r.F32At(8);
            NorthMax = r.F32At(12);
            EastSize = r.F32At(16);
            NorthSize = r.F32At(20);
            kind = GridFileDescribed;
        }
    } else if (callerHeader == 48) {
        unsigned char h[48];
        ok = ReadExact(h, 48);
        if (ok) {
            const ByteReader r(h, sizeof h);
            EastMin = r.F64At(0);
            EastMax = r.F64At(8);
            NorthMin = r.F64At(16);
            NorthMax = r.F64At(24);
            EastSize = r.F64At(32);
            NorthSize = r.F64At(40);
            kind = GridFileDescribed;
        }
    } else if (MakeCompanionPath(path, "hdr", hdrPath) && FileExists(hdrPath.GetText()) == 1) {
        ok = ReadHdrFile(hdrPath);
        m_degrees = true;
    } else if (callerHeader == 352) {
        ok = ReadNtv2Header();
    } else if (HasExtension(path, ".bin")) {
        ok = ReadBinHeader();
        m_degrees = true;
    } else if (HasExtension(path, ".ggf")) {
        ok = ReadGgfHeader();
        m_degrees = true;
    } else if (HasExtension(path, ".geo")) {
        ok = ReadGeoHeader();
        m_degrees = true;
    }
    if (!ok)
        return false;

    const double bounds[6] = { EastMin, NorthMin, EastMax, NorthMax, EastSize, NorthSize };
    for (double b : bounds) {
        if (!std::isfinite(b))
            return false;
    }
    if (!(EastSize > 0) || !(NorthSize > 0))
        return false;
    double cols = std::floor((EastMax - EastMin) / EastSize + 0.1) + 1;
    double rowCount = std::floor((NorthMax - NorthMin) / NorthSize + 0.1) + 1;
    if (!(cols >= 1 && cols <= std::numeric_limits<int>::max()) || !(rowCount >= 1 && rowCount <= std::numeric_limits<int>::max()))
        return false;
    // Every node the header promises must lie in the file.
    int64_t size = GetFileSize(path);
    double needed = double(headerSize) + cols * rowCount * dimension * 4.0;
    if (size < 0 || needed > double(size))
        return false;
    columns = int(cols);
    rows = int(rowCount);
    return true;
}

bool TranGrid::ReadGgfHeader()
{
    unsigned char h[kGgfHeader];
    if (!ReadExact(h, kGgfHeader))
        return false;
    const ByteReader r(h, sizeof h);
    NorthMin = r.F64At(48);
    NorthMax = r.F64At(56);
    EastMin = r.F64At(64);
    EastMax = r.F64At(72);
    uint32_t rowCount = r.U32At(96);
    uint32_t columnCount = r.U32At(100);
    if (!InRange(NorthMin, -90, 90) || !InRange(NorthMax, -90, 90) || !InRange(EastMin, -180, 180)
        || !InRange(EastMax, -180, 360) || rowCount <= 1 || columnCount <= 1)
        return false;
    nullValue = r.F64At(120);
    rowsFromNorth = r.U8At(142) == 2;
    EastSize = (EastMax - EastMin) / (columnCount - 1.0);
    NorthSize = (NorthMax - NorthMin) / (rowCount - 1.0);
    headerSize = kGgfHeader;
    kind = GridFileGgf;
    return true;
}

bool TranGrid::ReadBinHeader()
{
    unsigned char h[44];
    if (!ReadExact(h, 44))
        return false;
    const ByteReader r(h, sizeof h);
    NorthMin = r.F64At(0);
    double west = r.F64At(8);
    double eastSpacing = r.F64At(16);
    double northSpacing = r.F64At(24);
    uint32_t rowIntervals = r.U32At(32);
    uint32_t columnIntervals = r.U32At(36);
    if (rowIntervals == 0 || columnIntervals == 0)
        return false;
    EastMin = west > 180 ? west - 360 : west;
    EastMax = west + columnIntervals * eastSpacing;
    if (EastMax > 180)
        EastMax -= 360;
    NorthMax = NorthMin + rowIntervals * northSpacing;
    if (!InRange(EastMin, -180, 180) || !InRange(EastMax, -180, 180) || !InRange(NorthMin, -180, 180)
        || !InRange(NorthMax, -180, 180))
        return false;
    EastSize = (EastMax - EastMin) / columnIntervals;
    NorthSize = (NorthMax - NorthMin) / rowIntervals;
    headerSize = 44;
    kind = GridFileBin;
    return true;
}

bool TranGrid::ReadGeoHeader()
{
    unsigned char h[119];
    if (!ReadExact(h, 119))
        return false;
    const ByteReader r(h, sizeof h);
    NorthMin = r.F64At(79) * RadToDeg;
    NorthMax = r.F64At(87) * RadToDeg;
    unsigned rowCount = r.U16At(95);
    EastMin = r.F64At(97) * RadToDeg;
    EastMax = r.F64At(105) * RadToDeg;
    unsigned columnCount = r.U16At(113);
    if (rowCount <= 1 || columnCount <= 1 || !InRange(EastMin, -180, 180) || !InRange(NorthMin, -180, 180)
        || !InRange(EastMax, -180, 360) || !InRange(NorthMax, -180, 180))
        return false;
    EastSize = (EastMax - EastMin) / (columnCount - 1.0);
    NorthSize = (NorthMax - NorthMin) / (rowCount - 1.0);
    headerSize = 119;
    kind = GridFileGeo;
    return true;
}

bool TranGrid::ReadNtv2Header()
{
    unsigned char h[352];
    if (!ReadExact(h, 352))
        return false;
    const ByteReader r(h, sizeof h);
    enum { OverviewCount = 1, SubCount = 2, Seconds = 4, South = 8, North = 16, East = 32, West = 64,
        LatStep = 128, LonStep = 256, All = 511 };
    int seen = 0;
    for (int i = 0; i < 22; ++i) {
        const unsigned char* rec = h + 16 * i;
        char key[9];
        std::memcpy(key, rec, 8);
        key[8] = 0;
        const size_t value = size_t(16 * i + 8);
        auto is = [&](const char* k) { return CompareText(key, k, false) == 0; };
        if (is("NUM_OREC")) {
            if (int32_t(r.U32At(value)) != 11)
                return false;
            seen |= OverviewCount;
        } else if (is("NUM_SREC")) {
            if (int32_t(r.U32At(value)) != 11)
                return false;
            seen |= SubCount;
        } else if (is("GS_TYPE ")) {
            char type[9];
            std::memcpy(type, h + value, 8);
            type[8] = 0;
            if (CompareText(type, "SECONDS ", false) != 0)
                return false;
            seen |= Seconds;
        } else if (is("MAJOR_T ")) {
            negateShifts = r.F64At(value) == 6378137.0;
        } else if (is("S_LAT   ")) {
            NorthMin = r.F64At(value);
            seen |= South;
        } else if (is("N_LAT   ")) {
            NorthMax = r.F64At(value);
            seen |= North;
        } else if (is("E_LONG  ")) {
            EastMin = r.F64At(value);
            seen |= East;
        } else if (is("W_LONG  ")) {
            EastMax = r.F64At(value);
            seen |= West;
        } else if (is("LAT_INC ")) {
            NorthSize = r.F64At(value);
            seen |= LatStep;
        } else if (is("LONG_INC")) {
            EastSize = r.F64At(value);
            seen |= LonStep;
        }
    }
    kind = GridFileNone;
    return seen == All;
}

bool TranGrid::ReadHdrFile(const String& hdrPath)
{
    File text;
    if (!text.Open(hdrPath.GetText(), kRead | kText, 1209))
        return false;
    String line;
    String key;
    while (text.ReadLine(line)) {
        const char* s = line.GetText();
        const char* eq = std::strchr(s, '=');
        key.Set(s);
        if (eq)
            key.Truncate(int(eq - s));
        const char* p = eq ? eq + 1 : "";
        double v = 0;
        if (!ReadGridNumber(p, v))
            v = 0;
        if (CompareText(key.GetText(), "EastMin", false) == 0)
            EastMin = v;
        else if (CompareText(key.GetText(), "EastMax", false) == 0)
            EastMax = v;
        else if (CompareText(key.GetText(), "NorthMin", false) == 0)
            NorthMin = v;
        else if (CompareText(key.GetText(), "NorthMax", false) == 0)
            NorthMax = v;
        else if (CompareText(key.GetText(), "EastSize", false) == 0)
            EastSize = v;
        else if (CompareText(key.GetText(), "NorthSize", false) == 0)
            NorthSize = v;
        // "Header", "DataSize", "Dimension" and "NullValue" are accepted and
        // change nothing: the caller's values stand.
    }
    kind = GridFileDescribed;
    return true;
}

void TranGrid::DecodeNode(const unsigned char* b, int slot, float values[4][4]) const
{
    const ByteReader r(b, size_t(4 * dimension));
    for (int k = 0; k < dimension; ++k) {
        if (kind == GridFileGeo) {
            const int32_t mm = r.I32At(size_t(4 * k));
            values[k][slot] = static_cast<float>(mm * 0.001);
        } else {
            values[k][slot] = r.F32At(size_t(4 * k));
        }
    }
}

bool TranGrid::ReadNode(int slot, float values[4][4])
{
    unsigned char b[16];
    int n = dimension * 4;
    if (slot < 0 || slot > 3 || n <= 0 || n > 16 || !ReadExact(b, n))
        return false;
    DecodeNode(b, slot, values);
    return true;
}

// n bytes from offset, through the block cache when there is one.
bool TranGrid::ReadBytes(int64_t offset, unsigned char* out, int n)
{
    if (!m_cache) {
        m_cache.reset(new (std::nothrow) BlockCache);
        if (m_cache) {
            for (int i = 0; i < kBlockSlots; ++i)
                m_cache->block[i] = -1;
        }
    }
    if (!m_cache)
        return Seek(offset, 0) && ReadExact(out, n);
    while (n > 0) {
        int64_t block = offset >> kBlockBits;
        int slot = int(block % kBlockSlots);
        if (m_cache->block[slot] != block) {
            m_cache->block[slot] = -1;
            if (!m_cache->data[slot])
                m_cache->data[slot].reset(new (std::nothrow) unsigned char[kBlockSize]);
            if (!m_cache->data[slot])
                return Seek(offset, 0) && ReadExact(out, n);
            if (!Seek(block << kBlockBits, 0))
                return false;
            m_cache->length[slot] = Read(m_cache->data[slot].get(), kBlockSize);
            m_cache->block[slot] = block;
        }
        int at = int(offset - (block << kBlockBits));
        int take = std::min(n, m_cache->length[slot] - at);
        if (take <= 0)
            return false;
        std::memcpy(out, m_cache->data[slot].get() + at, size_t(take));
        out += take;
        offset += take;
        n -= take;
    }
    return true;
}

// Reads the node at offset into slot and, with pair, its eastern neighbour
// into slot + 1; without pair the neighbour is the node itself.
bool TranGrid::ReadNodePair(int64_t offset, bool pair, int slot, float values[4][4])
{
    unsigned char b[32];
    int n = dimension * 4;
    if (!ReadBytes(offset, b, pair ? 2 * n : n))
        return false;
    DecodeNode(b, slot, values);
    if (pair) {
        DecodeNode(b + n, slot + 1, values);
    } else {
        for (int k = 0; k < dimension; ++k)
            values[k][slot + 1] = values[k][slot];
    }
    return true;
}

int TranGrid::Interpolate(int type, Point& point, Point& shift)
{
    shift = Point();
    if (columns == 0 || rows == 0)
        return 0;
    double x = point.x;
    if (x < 0 && EastMax > 180 && m_degrees) {
        x += 360;
        point.x = x;
    }
    if (type == 511 || type == 513)
        return InterpolateGrd("EGG97_QGRJ.GRD", x, point.y, shift.z);

    bool fromSouth = type == 503 || headerSize == 44 || headerSize == 48 || headerSize == 352
        || (headerSize == 146 && !rowsFromNorth);
    double fx = (x - EastMin) / EastSize;
    double fy = fromSouth ? (point.y - NorthMin) / NorthSize : (NorthMax - point.y) / NorthSize;
    // Truncation towards zero keeps a point less than one spacing before
    // the first node in column or row 0 (extrapolated).
    if (!(fx > -1 && fx < columns) || !(fy > -1 && fy < rows))
        return 2;
    int c = int(fx);
    int r = int(fy);
    fx -= c;
    fy -= r;
    int c2 = c + 1 == columns ? c : c + 1;
    int r2 = r + 1 == rows ? r : r + 1;

    float p[4][4];
    int64_t nodeBytes = int64_t(dimension) * 4;
    int64_t offset = headerSize + (int64_t(c) + int64_t(r) * columns) * nodeBytes;
    if (!ReadNodePair(offset, c2 != c, 0, p))
        return 0;
    if (r2 != r) {
        offset = headerSize + (int64_t(c) + int64_t(r2) * columns) * nodeBytes;
        if (!ReadNodePair(offset, c2 != c, 2, p))
            return 0;
    } else {
        for (int k = 0; k < dimension; ++k) {
            p[k][2] = p[k][0];
            p[k][3] = p[k][1];
        }
    }

    // The accuracies of NTv2 nodes are read and not used.
    int used = dimension == 4 ? 2 : dimension;
    if (nullValue != 0) {
        float null = static_cast<float>(nullValue);
        for (int k = 0; k < used; ++k) {
            for (int s = 0; s < 4; ++s) {
                if (p[k][s] == null)
                    return 2;
            }
        }
    }

    double v[4];
    for (int k = 0; k < used; ++k) {
        v[k] = (1 - fx) * (1 - fy) * p[k][0] + fx * (1 - fy) * p[k][1] + (1 - fx) * fy * p[k][2]
            + fx * fy * p[k][3];
    }
    if (dimension == 1) {
        shift.z = v[0];
    } else {
        shift.x = negateShifts ? -v[0] : v[0];
        shift.y = negateShifts ? -v[1] : v[1];
        if (dimension == 3)
            shift.z = v[2];
    }
    return 1;
}

bool TranGrid::GSF2GGF(const char* path)
{
    if (!path)
        return false;
    File text;
    if (!text.Open(path, kRead | kText, 1209))
        return false;
    String target;
    if (!MakeCompanionPath(path, "ggf", target))
        return false;

    String line;
    double h[6];
    for (int i = 0; i < 6; ++i) {
        if (!text.ReadLine(line))
            return false;
        const char* p = line.GetText();
        if (!ReadGridNumber(p, h[i]))
            return false;
    }
    double south = h[0], west = h[1], north = h[2], east = h[3];
    if (west >= 180)
        west -= 360;
    if (east >= 180)
        east -= 360;
    if (!InRange(south, -90, 90) || !InRange(north, -90, 90) || !InRange(west, -180, 180)
        || !InRange(east, -180, 180))
        return false;
    // Counts are whole numbers of intervals; the node count must fit the
    // header's 32-bit fields.
    if (!(h[4] >= 1 && h[4] < 16777216) || !(h[5] >= 1 && h[5] < 16777216))
        return false;
    int m = int(h[4]);
    int n = int(h[5]);
    if ((int64_t(m) + 1) * (n + 1) > std::numeric_limits<int>::max())
        return false;

    // Every node takes a line of at least two bytes: a header promising more
    // than the file holds is refused before anything is written.
    if (GetFileSize(path) < (int64_t(m) + 1) * (n + 1) * 2)
        return false;
    GgfWriter out;
    if (!out.Begin(target)
        || !out.WriteHeader(south, north, west, east, (north - south) / m, (east - west) / n, uint32_t(m + 1),
            uint32_t(n + 1), 1))
        return false;
    int64_t total = int64_t(m + 1) * (n + 1);
    for (int64_t i = 0; i < total; ++i) {
        if (!text.ReadLine(line))
            return false;
        const char* p = line.GetText();
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == 'N' || *p == 'n') {
            if (!out.WriteValue(999.0f, true))
                return false;
            continue;
        }
        // An empty or NUL line is no value: such a file is refused rather
        // than grown into a grid of zeros.
        double v = 0;
        if (!ReadGridNumber(p, v))
            return false;
        if (!out.WriteValue(static_cast<float>(v), false))
            return false;
    }
    return out.Finish();
}

bool TranGrid::DinoDAT2GGF(const char* path)
{
    if (!path)
        return false;
    File text;
    String target;
    if (!text.Open(path, kRead | kText, 1209) || !MakeCompanionPath(path, "ggf", target))
        return false;

    String line;
    int64_t count = 0;
    int64_t lonCount = 1, latCount = 1;
    double lonMin = 0, lonMax = 0, latMin = 0, latMax = 0;
    int order = 1;
    while (text.ReadLine(line)) {
        const char* p = line.GetText();
        double lon, lat, value;
        if (!ReadGridNumber(p, lon) || !ReadGridNumber(p, lat) || !ReadGridNumber(p, value))
            continue;
        if (count++ == 0) {
            lonMin = lonMax = lon;
            latMin = latMax = lat;
            continue;
        }
        if (lat < latMin || lat > latMax)
            ++latCount;
        if (lon < lonMin || lon > lonMax)
            ++lonCount;
        if (lat < latMin)
            order = 2;
        if (lat < latMin)
            latMin = lat;
        else if (lat > latMax)
            latMax = lat;
        if (lon < lonMin)
            lonMin = lon;
        else if (lon > lonMax)
            lonMax = lon;
    }
    if (count != lonCount * latCount || lonCount < 2 || latCount < 2 || !InRange(lonMin, -180, 180)
        || !InRange(lonMax, -180, 180) || !InRange(latMin, -90, 90) || !InRange(latMax, -90, 90))
        return false;

    GgfWriter out;
    if (!out.Begin(target)
        || !out.WriteHeader(latMin, latMax, lonMin, lonMax, (latMax - latMin) / double(latCount - 1),
            (lonMax - lonMin) / double(lonCount - 1), uint32_t(latCount), uint32_t(lonCount), order))
        return false;
    // The second pass reads the text from its start again.
    if (!text.Open(path, kRead | kText, 1209))
        return false;
    int64_t written = 0;
    while (text.ReadLine(line)) {
        const char* p = line.GetText();
        double lon, lat, value;
        if (!ReadGridNumber(p, lon) || !ReadGridNumber(p, lat) || !ReadGridNumber(p, value))
            continue;
        float v = static_cast<float>(value);
        bool null = !(v >= -999.0f && v <= 999.0f);
        if (!out.WriteValue(null ? 999.0f : v, null))
            return false;
        ++written;
    }
    return written == count && out.Finish();
}
