#include "coords/NadCon.h"

#include "foundation/AppGlobals.h"
#include "foundation/ByteReader.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Point.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double RadToDeg = 57.29577951308232;
constexpr double DegToRad = 0.017453292519943295;

// The file's text matches up to its first zero byte.
bool HeaderTextMatches(const unsigned char* field, const char* expected, int n)
{
    for (int i = 0; i < n; ++i) {
        if (field[i] == 0)
            return true;
        if (field[i] != static_cast<unsigned char>(expected[i]))
            return false;
    }
    return true;
}

} // namespace

const NadConArea NadConAreas[8] = {
    { "hawaii", -161, 18, -154, 23 },
    { "prvi", -68, 17, -64, 19 },
    { "Samoa", -171, 14, -165, 20 },
    { "stgeorge", -171, 56, -169, 57.0002 },
    { "stlrnc", -172, 62, -168, 64 },
    { "stpaul", -171, 57, -169, 58 },
    { "conus", -131, 20, -63, 50 },
    { "alaska", -194, 46, -128, 77 },
};

const HarnRegion HarnRegions[46] = {
    { "AL", -90, 30, -84, 36 }, { "AR", -95, 32, -88.75, 37 }, { "AZ", -116, 30, -108, 38 },
    { "CN", -125, 36, -114, 43 }, { "CO", -110, 36, -101, 42 }, { "CS", -122, 32, -113, 37 },
    { "EM", -113, 41, -103, 50 }, { "ES", -171, 14, -165, 20 }, { "ET", -100, 25, -87.75, 35 },
    { "FL", -88, 24, -80, 32 }, { "GA", -86, 30, -80, 36 }, { "HI", -162, 18, -154, 24 },
    { "IA", -98, 40, -89, 44 }, { "IL", -92, 36, -85, 43 }, { "IN", -89, 37, -80.5, 45.5 },
    { "KS", -103, 36, -94, 41 }, { "KY", -90, 36, -81, 40 }, { "LA", -95, 27, -88, 34 },
    { "MD", -80, 37, -74, 41 }, { "ME", -72, 42, -66, 48 }, { "MI", -91, 41, -82, 48 },
    { "MN", -98, 43, -88, 50 }, { "MO", -97, 35, -88, 42 }, { "MS", -92, 29, -86, 36 },
    { "NB", -104.5, 39.5, -94.5, 43.5 }, { "ND", -105, 45, -95, 50 }, { "NE", -75, 40, -69, 46 },
    { "NJ", -76, 38, -70, 44 }, { "NM", -110, 31, -101, 38 }, { "NV", -120.5, 34.5, -113.5, 42.5 },
    { "NY", -81, 40, -70, 46 }, { "OH", -86, 38, -80, 43 }, { "OK", -104, 33, -94, 38 },
    { "PA", -81.5, 39, -73.5, 44 }, { "PV", -68, 17, -62, 20.5 }, { "SD", -105, 41, -95, 47 },
    { "TN", -91, 34, -81, 37 }, { "UT", -115, 36, -107, 43 }, { "VA", -84, 36, -75, 40 },
    { "WI", -94, 42, -86, 48 }, { "WM", -119, 41, -109, 50 }, { "WO", -125, 41, -116, 50 },
    { "WS", -171, 14, -165, 20 }, { "WT", -107, 25, -99, 37 }, { "WV", -84, 36, -76.75, 41 },
    { "WY", -111.5, 40.5, -103.5, 45.5 },
};

void NadCon::Clear()
{
    latShift.Clear();
    lonShift.Clear();
    rowLength = rows = 0;
    xMin = yMin = xMax = yMax = dx = dy = 0;
}

namespace {

// The layout one file of a pair promises.
struct PairLayout {
    int32_t columns = 0;
    int32_t rows = 0;
    double x0 = 0, stepX = 0, y0 = 0, stepY = 0;
};

// Reads and checks the header; every row it promises must be in the file, so
// nothing is allocated for a file that cannot hold its values.
bool ReadLayout(File& file, const char* path, PairLayout& layout)
{
    unsigned char h[96];
    if (!file.Open(path, File::kRead, 1209) || !file.ReadExact(h, 96))
        return false;
    if (!HeaderTextMatches(h, "NADCON EXTRACTED REGION", 23) || !HeaderTextMatches(h + 56, "NADGRD", 6))
        return false;
    const ByteReader r(h, sizeof h);
    layout.columns = r.I32At(64);
    layout.rows = r.I32At(68);
    layout.x0 = r.F32At(76);
    layout.stepX = r.F32At(80);
    layout.y0 = r.F32At(84);
    layout.stepY = r.F32At(88);
    if (layout.columns < 1 || layout.rows < 1 || layout.columns >= (1 << 24) || layout.rows >= (1 << 24))
        return false;
    const int64_t length = int64_t(layout.columns) + 1;
    const int64_t words = length * layout.rows;
    const int64_t size = GetFileSize(path);
    return size >= (words + length) * 4 && words * 4 <= std::numeric_limits<int>::max();
}

} // namespace

// Reads the values of one file whose layout was checked, a row at a time.
bool NadCon::LoadFile(const char* path, Array<float>& values, bool first)
{
    File file;
    PairLayout layout;
    if (!ReadLayout(file, path, layout))
        return false;
    const int64_t length = int64_t(layout.columns) + 1;
    if (first) {
        if (!std::isfinite(layout.x0) || !std::isfinite(layout.y0) || !(layout.stepX > 0) || !(layout.stepY > 0)
            || !std::isfinite(layout.stepX) || !std::isfinite(layout.stepY))
            return false;
        rowLength = int(length);
        rows = layout.rows;
        xMin = layout.x0;
        yMin = layout.y0;
        dx = layout.stepX;
        dy = layout.stepY;
        xMax = xMin + (layout.columns - 1) * dx;
        yMax = yMin + (rows - 1) * dy;
    } else if (length != rowLength || layout.rows != rows) {
        return false;
    }
    if (!values.SetCount(int(length * layout.rows)) || !file.Seek(length * 4, 0))
        return false;
    Array<unsigned char> row;
    if (!row.SetCount(int(length * 4)))
        return false;
    float* out = values.GetData();
    for (int32_t j = 0; j < layout.rows; ++j) {
        if (!file.ReadExact(row.GetData(), row.GetCount()))
            return false;
        ByteReader r(row.GetData(), size_t(row.GetCount()));
        for (int64_t i = 0; i < length; ++i)
            *out++ = r.F32();
    }
    return true;
}

bool NadCon::Load(const char* lasPath)
{
    Clear();
    if (!lasPath)
        return false;
    size_t n = std::strlen(lasPath);
    if (n < 2)
        return false;
    // ".las" becomes ".los": the byte before the last one.
    String losPath(lasPath);
    losPath.GetData()[n - 2] = 'o';
    // Both files must promise the same grid before either is read.
    {
        File las, los;
        PairLayout a, b;
        if (!ReadLayout(las, lasPath, a) || !ReadLayout(los, losPath.GetText(), b) || a.columns != b.columns
            || a.rows != b.rows) {
            LogRefusedFile("Grid file", lasPath);
            return false;
        }
    }
    if (!LoadFile(lasPath, latShift, true) || !LoadFile(losPath.GetText(), lonShift, false)) {
        Clear();
        LogRefusedFile("Grid file", losPath.GetText());
        return false;
    }
    return true;
}

bool NadCon::FindAndLoad(double x, double y, bool harnGrids)
{
    String path;
    if (!harnGrids) {
        for (const NadConArea& area : NadConAreas) {
            if (!(area.west < x && x < area.east && area.south < y && y < area.north))
                continue;
            path.Set(ProjectionFolder().GetText());
            path.Append("NADCON/");
            path.Append(area.name);
            path.Append(".las");
            if (Load(path.GetText()))
                return true;
        }
        return false;
    }
    for (const HarnRegion& region : HarnRegions) {
        if (!(region.west < x && x < region.east && region.south < y && y < region.north))
            continue;
        path.Set(ProjectionFolder().GetText());
        path.Append("HARN/");
        path.Append(region.code);
        path.Append("hpgn.las");
        if (Load(path.GetText()))
            return true;
    }
    return false;
}

bool NadCon::Tran(Point& point, bool reverse, bool harnGrids)
{
    if (harnGrids != harn)
        Clear();
    double x = point.x * RadToDeg;
    double y = point.y * RadToDeg;
    if (rows == 0 || x < xMin || x > xMax || y < yMin || y > yMax) {
        FindAndLoad(x, y, harnGrids);
        harn = harnGrids;
    }
    if (rows == 0)
        return false;
    int columns = rowLength - 1;
    double gx = (x - xMin) / dx;
    double gy = (y - yMin) / dy;
    // Inside the loaded grid, its east and north edges excluded (NaN fails).
    if (!(gx >= 0 && gx < columns - 1) || !(gy >= 0 && gy < rows - 1))
        return false;
    int c = int(gx);
    int r = int(gy);
    double fx = gx - c;
    double fy = gy - r;
    auto at = [this, c, r](const Array<float>& a, int i, int j) {
        return double(a[(r + j) * rowLength + c + i + 1]);
    };
    double shifts[2];
    const Array<float>* arrays[2] = { &latShift, &lonShift };
    for (int k = 0; k < 2; ++k) {
        const Array<float>& a = *arrays[k];
        double s00 = at(a, 0, 0), s10 = at(a, 1, 0), s01 = at(a, 0, 1), s11 = at(a, 1, 1);
        shifts[k] = s00 + (s10 - s00) * fx + (s01 - s00) * fy + (s11 - s01 - s10 + s00) * fx * fy;
    }
    double dLat = shifts[0] / 3600;
    double dLon = shifts[1] / 3600;
    if (!reverse) {
        y += dLat;
        x -= dLon;
    } else {
        y -= dLat;
        x += dLon;
    }
    point.x = x * DegToRad;
    point.y = y * DegToRad;
    return true;
}
