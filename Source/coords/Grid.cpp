#include "coords/Grid.h"

#include "coords/GridItem.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double DegToRad = 0.017453292519943295;
constexpr double ArcSecToRad = 4.84813681109536e-6;
constexpr double WgsA = 6378137;
constexpr double WgsInvF = 298.257223563;

struct TypeName {
    int code;
    const char* text;
};

// Catalogue texts; "GA" is an old spelling of the transverse Mercator and is
// only read, never written.
const TypeName TypeNames[] = {
    {ProjGeographic, "GEO"},
    {ProjStereographic, "ST"},
    {ProjMercator, "ME"},
    {ProjTransverseMercator, "TM"},
    {ProjTransverseMercator, "GA"},
    {ProjObliqueMercator, "OM"},
    {ProjHotineMercator, "HO"},
    {ProjWebMercator, "WM"},
    {ProjLambert, "LA"},
    {ProjKrovak, "KC"},
    {ProjKrovakCorrected, "KCRT"},
    {ProjKrovakCorrectedCz, "KCRT_CZ"},
    {ProjHungarianStereo, "HS"},
    {ProjHungarianCylinder, "HC"},
    {ProjEov, "HE"},
    {ProjEovCorrected, "HV"},
    {ProjSwiss, "SC"},
    {ProjRomanianTransdat, "RTD"},
    {ProjOsgb, "OS"},
    {ProjRomanianTransdat30, "RTD30"},
    {ProjTransverseMercatorShift, "TMDS"},
    {ProjPolyEov, "PO1"},
    {ProjPolyRomania, "PO2"},
    {ProjPolyUk, "PO3"},
    {ProjPolyIreland, "PO4"},
    {ProjPolyNorthIreland, "PO5"},
};

// The table texts are ASCII, so folding ASCII letters is the whole case rule.
bool SameTextNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'a' && ca <= 'z')
            ca = static_cast<unsigned char>(ca - 32);
        if (cb >= 'a' && cb <= 'z')
            cb = static_cast<unsigned char>(cb - 32);
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
}

struct BuiltIn {
    int code;
    double a, invF;
    double dx, dy, dz, rx, ry, rz, ds;
    int type;
    double lon0, lat0, lat1, lat2, k0, fe, fn;
};

// The rigorous systems that the polynomial types approximate.
const BuiltIn BuiltIns[] = {
    {600, 6378160, 298.247167, 52.684, -71.194, -13.975, -0.312, -0.1063, -0.3729, 1.0191, ProjObliqueMercator,
        19.04857178, 47.14439372, 90, 90, 0.99993, 650000, 200000},
    {601, 6378245, 298.3, 28, -121, -77, 0, 0, 0, 0, ProjStereographic, 25, 46, 0, 0, 0.99975, 500000, 500000},
    {602, 6377563.396, 299.3249, 375, -111, 431, 0, 0, 0, 0, ProjTransverseMercator, -2, 49, 0, 0, 0.999601272,
        400000, -100000},
    {603, 6377563.396, 299.3249, 482.53, -130.596, 564.557, -1.042, -0.214, -0.631, 8.15, ProjTransverseMercator,
        -8, 53.5, 0, 0, 1.000035, 200000, 250000},
    {604, 6377563.396, 299.3249, 482.53, -130.596, 564.557, -1.042, -0.214, -0.631, 8.15, ProjTransverseMercator,
        -8, 53.5, 0, 0, 1.000035, 200000, 250000},
};

} // namespace

void GridItem::Clear()
{
    String* texts[] = {&region, &country, &gridName, &type, &datumName, &ellipsoidName, &typeOld, &proj4};
    for (String* text : texts)
        text->Clear();
    gridId = epsgCode = epsgCode2 = 0;
    double* numbers[] = {&lon0, &lat0, &lat1, &lat2, &gridScale, &falseEasting, &falseNorthing, &semiMajorAxis,
        &invFlattening, &deltaX, &deltaY, &deltaZ, &rotX, &rotY, &rotZ, &datumScale, &southBoundLat,
        &northBoundLat, &westBoundLon, &eastBoundLon, &unitScale, &vertScale, &ddx, &ddy, &ddz, &drx, &dry, &drz,
        &dds};
    for (double* number : numbers)
        *number = 0;
}

Grid::Grid()
{
    ClearNumbers();
    SetEllipsoid(WgsA, WgsInvF, 0, 0, 0, 0, 0, 0, 0);
    projectionType = ProjGeographic;
    stale = true;
    k0 = 1;
    unitScale = 1;
    vertScale = 1;
}

Grid::~Grid() = default;

void Grid::ClearNumbers()
{
    gridId = epsgCode = epsgCode2 = 0;
    a = b = f = e = e2 = e4 = e6 = e8 = ep = ep2 = 0;
    shiftKind = ShiftNone;
    dx = dy = dz = rx = ry = rz = ds = 0;
    projectionType = ProjNone;
    lon0 = lat0 = lat1 = lat2 = 0;
    k0 = 0;
    falseEasting = falseNorthing = 0;
    unitScale = vertScale = 1;
    std::memset(&derived, 0, sizeof derived);
    westBound = southBound = eastBound = northBound = 0;
}

void Grid::Reset()
{
    ClearNumbers();
    stale = true;
    correctionFile.Clear();
}

bool Grid::IsEmpty() const
{
    return projectionType == ProjNone;
}

bool Grid::SetEllipsoid(double semiMajor, double inverseFlattening, double tx, double ty, double tz, double rotX,
    double rotY, double rotZ, double scalePpm)
{
    // A broken ellipsoid is replaced, not rejected. The negated test also
    // catches NaN.
    if (!(semiMajor > 0) || !(inverseFlattening >= 0)) {
        semiMajor = WgsA;
        inverseFlattening = WgsInvF;
        tx = ty = tz = rotX = rotY = rotZ = scalePpm = 0;
    }
    a = semiMajor;
    f = inverseFlattening != 0 ? 1 / inverseFlattening : 0;
    b = a - f * a;
    e2 = 2 * f - f * f;
    e = std::sqrt(e2);
    e4 = e2 * e2;
    e6 = e4 * e2;
    e8 = e4 * e4;
    ep2 = (a * a - b * b) / (b * b);
    ep = std::sqrt(ep2);

    dx = tx;
    dy = ty;
    dz = tz;
    rx = rotX * ArcSecToRad;
    ry = rotY * ArcSecToRad;
    rz = rotZ * ArcSecToRad;
    ds = scalePpm * 1e-6;

    // A lone scale of exactly 1 or 2 ppm is no scale: it selects the HARN or
    // NADCON grids.
    if (tx != 0 || ty != 0 || tz != 0 || rotX != 0 || rotY != 0 || rotZ != 0)
        shiftKind = ShiftSevenParameter;
    else if (scalePpm == 1)
        shiftKind = ShiftHarn;
    else if (scalePpm == 2)
        shiftKind = ShiftNadcon;
    else
        shiftKind = ShiftNone;
    return true;
}

bool Grid::SetProjection(int type, double lon0Deg, double lat0Deg, double lat1Deg, double lat2Deg, double scale,
    double fe, double fn, double units, double vertUnits)
{
    projectionType = type;
    stale = true;
    lon0 = lon0Deg * DegToRad;
    lat0 = lat0Deg * DegToRad;
    lat1 = lat1Deg * DegToRad;
    lat2 = lat2Deg * DegToRad;
    k0 = scale == 0 ? 1 : scale;
    falseEasting = fe;
    falseNorthing = fn;
    if (units > 0)
        unitScale = units;
    if (vertUnits > 0)
        vertScale = vertUnits;
    return true;
}

void Grid::SetBuiltIn(int code)
{
    for (const BuiltIn& s : BuiltIns) {
        if (s.code != code)
            continue;
        SetEllipsoid(s.a, s.invF, s.dx, s.dy, s.dz, s.rx, s.ry, s.rz, s.ds);
        projectionType = s.type;
        lon0 = s.lon0 * DegToRad;
        lat0 = s.lat0 * DegToRad;
        lat1 = s.lat1 * DegToRad;
        lat2 = s.lat2 * DegToRad;
        k0 = s.k0;
        falseEasting = s.fe;
        falseNorthing = s.fn;
        unitScale = 1;
        vertScale = 1;
        stale = true;
        return;
    }
}

bool Grid::SetGridItem(const GridItem& rec)
{
    Reset();
    // SetEllipsoid already replaces a broken ellipsoid by WGS84 without shift.
    SetEllipsoid(rec.semiMajorAxis, rec.invFlattening, rec.deltaX, rec.deltaY, rec.deltaZ, rec.rotX, rec.rotY,
        rec.rotZ, rec.datumScale);
    projectionType = TypeFromText(rec.type.GetText());
    stale = true;
    lon0 = rec.lon0 * DegToRad;
    lat0 = rec.lat0 * DegToRad;
    lat1 = rec.lat1 * DegToRad;
    lat2 = rec.lat2 * DegToRad;
    k0 = rec.gridScale == 0 ? 1 : rec.gridScale;
    falseEasting = rec.falseEasting;
    falseNorthing = rec.falseNorthing;
    if (rec.unitScale > 0)
        unitScale = rec.unitScale;
    if (rec.vertScale > 0)
        vertScale = rec.vertScale;

    gridId = rec.gridId;
    epsgCode = rec.epsgCode;
    epsgCode2 = rec.epsgCode2;
    region = rec.region;
    country = rec.country;
    gridName = rec.gridName;
    datumName = rec.datumName;
    proj4 = rec.proj4;
    westBound = rec.westBoundLon;
    southBound = rec.southBoundLat;
    eastBound = rec.eastBoundLon;
    northBound = rec.northBoundLat;
    return true;
}

bool Grid::GetGridItem(GridItem& rec) const
{
    rec.Clear();
    rec.semiMajorAxis = a;
    rec.invFlattening = f != 0 ? 1 / f : 0;
    rec.deltaX = dx;
    rec.deltaY = dy;
    rec.deltaZ = dz;
    rec.rotX = rx / ArcSecToRad;
    rec.rotY = ry / ArcSecToRad;
    rec.rotZ = rz / ArcSecToRad;
    rec.datumScale = ds / 1e-6;

    rec.type = TypeToText(projectionType);
    rec.lon0 = lon0 / DegToRad;
    rec.lat0 = lat0 / DegToRad;
    rec.lat1 = lat1 / DegToRad;
    rec.lat2 = lat2 / DegToRad;
    rec.gridScale = k0;
    rec.falseEasting = falseEasting;
    rec.falseNorthing = falseNorthing;
    rec.unitScale = unitScale;
    rec.vertScale = vertScale;

    rec.gridId = gridId;
    rec.epsgCode = epsgCode;
    rec.epsgCode2 = epsgCode2;
    rec.region = region;
    rec.country = country;
    rec.gridName = gridName;
    rec.datumName = datumName;
    rec.westBoundLon = westBound;
    rec.southBoundLat = southBound;
    rec.eastBoundLon = eastBound;
    rec.northBoundLat = northBound;
    rec.proj4 = proj4;
    return true;
}

void Grid::GetName(String& out) const
{
    out.Set(gridName.GetText());
    out.Append(" - ");
    out.Append(datumName.GetText());
}

String Grid::TypeToText(int code)
{
    String text;
    text.Set("");
    for (const TypeName& name : TypeNames) {
        if (name.code == code) {
            text.Set(name.text);
            break;
        }
    }
    return text;
}

int Grid::TypeFromText(const char* text)
{
    if (!text)
        return ProjNone;
    for (const TypeName& name : TypeNames) {
        if (SameTextNoCase(text, name.text))
            return name.code;
    }
    return ProjNone;
}
