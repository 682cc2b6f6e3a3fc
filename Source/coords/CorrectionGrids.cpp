// The types that wrap their projection in a national correction or datum
// shift grid: Krovak with the Czech and Slovak grids, EOV with the Hungarian
// one, the British transverse Mercator with OSTN02/OSGM02, a transverse
// Mercator behind an NTv2 datum shift, and the Romanian Transdat
// (stereographic, plane Helmert step, correction grid). The grids lie in the
// projection folder under fixed names; which of them exist is the
// installation's matter, and each type says what a missing one means.
#include "coords/Grid.h"
#include "foundation/AppGlobals.h"
#include "foundation/Point.h"

#include <cmath>

namespace {

constexpr double ArcSecToRad = 4.84813681109536e-6; // pi / 180 / 3600

// The plane Helmert step of the Transdat types: forward and inverse
// rotation, scale and shift.
struct PlaneHelmert {
    double theta, scale, tE, tN;
};

struct Transdat {
    const char* file;
    PlaneHelmert forward, inverse;
};

const Transdat Transdat70 = {"ETRS89_KRASOVSCHI42_2DJ.GRD",
    {-1.1024520573208604e-6, 1.00000011559991, 119.7358, 31.8051},
    {1.1024520573208604e-6, 0.99999988440009, -119.7358, -31.8051}};
const Transdat Transdat30 = {"ETRS89_Stereo30_2DJ.GRD",
    {-0.0048785291212235845, 1.00001397707176, -32701.361, 13962.1632},
    {0.00487852912107814, 0.99998602310073, 32768.6284, -13802.2702}};

bool OpenInProjectionFolder(TranGrid& grid, const char* name, int headerSize, int dimension, double nullValue)
{
    String path(ProjectionFolder().GetText());
    path.Append(name);
    return grid.Open(path.GetText(), headerSize, 4, dimension, nullValue);
}

} // namespace

bool Grid::HasCorrectionGrid(int type)
{
    switch (type) {
    case ProjKrovakCorrected:
    case ProjKrovakCorrectedCz:
    case ProjEovCorrected:
    case ProjRomanianTransdat:
    case ProjOsgb:
    case ProjRomanianTransdat30:
    case ProjTransverseMercatorShift:
        return true;
    default:
        return false;
    }
}

int Grid::TranCorrected(Point& p, bool inverse)
{
    switch (projectionType) {
    case ProjKrovakCorrected:
    case ProjKrovakCorrectedCz:
        return TranKrovakGrid(p, inverse);
    case ProjEovCorrected:
        return TranEovGrid(p, inverse);
    case ProjOsgb:
        return TranOsgbGrid(p, inverse);
    case ProjTransverseMercatorShift:
        return TranShiftGrid(p, inverse);
    case ProjRomanianTransdat:
    case ProjRomanianTransdat30:
        return TranTransdat(p, inverse);
    default:
        return 0;
    }
}

// The projection's own formula clears the stale flag, so each grid is
// (re)opened before it runs.

int Grid::TranKrovakGrid(Point& p, bool inverse)
{
    if (stale) {
        // An unloaded grid gives zero shifts: the result does not matter.
        OpenInProjectionFolder(correctionGrid, ds != 0 ? "S-JTSK05v2.grd" : "JTSK03_RTS.grd", 48, 2, 0);
    }
    Point shift;
    if (inverse) {
        Point q = p;
        correctionGrid.Interpolate(projectionType, q, shift);
        Point r{p.x - shift.x, p.y - shift.y, p.z};
        if (!TranKrovak(r, true, true))
            return 0;
        p = r;
        return 1;
    }
    if (!TranKrovak(p, false, true))
        return 0;
    Point q = p;
    correctionGrid.Interpolate(projectionType, q, shift);
    p.x += shift.x;
    p.y += shift.y;
    return 1;
}

int Grid::TranEovGrid(Point& p, bool inverse)
{
    // A missing grid is not looked for again until the projection changes.
    if (stale)
        OpenInProjectionFolder(correctionGrid, "HunEovTresk.grd", 24, 3, 999);
    Point shift;
    if (inverse) {
        Point q = p;
        Point r = p;
        if (correctionGrid.Interpolate(ProjEovCorrected, q, shift) == 1) {
            r.x -= shift.x;
            r.y -= shift.y;
            r.z += shift.z;
        }
        if (!TranEov(r, true))
            return 0;
        p = r;
        return 1;
    }
    if (!TranEov(p, false))
        return 0;
    Point q = p;
    if (correctionGrid.Interpolate(ProjEovCorrected, q, shift) == 1) {
        p.x += shift.x;
        p.y += shift.y;
        p.z -= shift.z;
    }
    return 1;
}

int Grid::TranOsgbGrid(Point& p, bool inverse)
{
    // Without its grid the system does not convert; the next conversion
    // looks for it again.
    if ((stale || !correctionGrid.IsOpen())
        && !OpenInProjectionFolder(correctionGrid, "OSTN02_OSGM02_GB.grd", 48, 3, 0))
        return 0;
    Point shift;
    if (inverse) {
        Point q = p;
        correctionGrid.Interpolate(ProjOsgb, q, shift);
        Point r{p.x - shift.x, p.y - shift.y, p.z + shift.z};
        if (!TranTransverseMercator(r, true))
            return 0;
        p = r;
        return 1;
    }
    if (!TranTransverseMercator(p, false))
        return 0;
    Point q = p;
    correctionGrid.Interpolate(ProjOsgb, q, shift);
    p.x += shift.x;
    p.y += shift.y;
    p.z -= shift.z;
    return 1;
}

int Grid::TranShiftGrid(Point& p, bool inverse)
{
    if (stale || !correctionGrid.IsOpen()) {
        // The grid belongs to the catalogue's systems that name it.
        const char* name = nullptr;
        if (gridId >= 3820 && gridId <= 3823)
            name = "DatumShift.gsb";
        else if (gridId >= 3958 && gridId <= 3960)
            name = "AT_GIS_GRID.gsb";
        if (!name) {
            correctionGrid.Close();
            return 0;
        }
        if (!OpenInProjectionFolder(correctionGrid, name, 352, 4, 999))
            return 0;
    }
    // NTv2 grids count longitudes in arc seconds positive west; the shifts
    // are arc seconds of latitude and of longitude (positive west).
    Point shift;
    if (inverse) {
        Point r = p;
        if (!TranTransverseMercator(r, true))
            return 0;
        Point q{-r.x / ArcSecToRad, r.y / ArcSecToRad, r.z};
        correctionGrid.Interpolate(ProjTransverseMercator, q, shift);
        r.x += shift.y * ArcSecToRad;
        r.y -= shift.x * ArcSecToRad;
        p = r;
        return 1;
    }
    // The grid is given at the nodes of the system's own datum, so the shift
    // towards it is looked up where the shifted point lands: a lookup at the
    // input alone is off by the grid's change over the shift, about a
    // centimetre in Germany. A few rounds settle it.
    Point r = p;
    for (int round = 0; round < 4; ++round) {
        Point q{-r.x / ArcSecToRad, r.y / ArcSecToRad, r.z};
        correctionGrid.Interpolate(ProjTransverseMercator, q, shift);
        Point next{p.x - shift.y * ArcSecToRad, p.y + shift.x * ArcSecToRad, p.z};
        bool settled = std::fabs(next.x - r.x) < 1e-12 && std::fabs(next.y - r.y) < 1e-12;
        r = next;
        if (settled)
            break;
    }
    if (!TranTransverseMercator(r, false))
        return 0;
    p = r;
    return 1;
}

int Grid::TranTransdat(Point& p, bool inverse)
{
    const Transdat& t = projectionType == ProjRomanianTransdat ? Transdat70 : Transdat30;
    if (stale)
        correctionFile.Set(t.file);
    // The .GRD file is read on every conversion; its answer is the result,
    // and the point is converted whatever it says (zero shifts unless 1).
    double dE = 0;
    double dN = 0;
    if (inverse) {
        int found = correctionGrid.InterpolateGrd(t.file, p.x, p.y, dE, &dN);
        if (found != 1)
            dE = dN = 0;
        double e1 = p.x - dE;
        double n1 = p.y - dN;
        const PlaneHelmert& h = t.inverse;
        double c = std::cos(h.theta);
        double s = std::sin(h.theta);
        Point r{(e1 * c - n1 * s) * h.scale + h.tE, (n1 * c + e1 * s) * h.scale + h.tN, p.z};
        if (!TranStereographic(r, true))
            return 0;
        p = r;
        return found;
    }
    Point r = p;
    if (!TranStereographic(r, false))
        return 0;
    const PlaneHelmert& h = t.forward;
    double c = std::cos(h.theta);
    double s = std::sin(h.theta);
    double e = (r.x * c - r.y * s) * h.scale + h.tE;
    double n = (r.x * s + r.y * c) * h.scale + h.tN;
    int found = correctionGrid.InterpolateGrd(t.file, e, n, dE, &dN);
    if (found != 1)
        dE = dN = 0;
    p.x = e + dE;
    p.y = n + dN;
    p.z = r.z;
    return found;
}
