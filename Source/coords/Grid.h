#pragma once

#include "coords/NadCon.h"
#include "coords/TranGrid.h"
#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstddef>
#include <functional>

struct Point;
struct GridItem;

// Projection type codes of a Grid. The catalogue spells them as texts
// (Grid::TypeToText / Grid::TypeFromText).
enum ProjectionType {
    ProjNone = 0,
    ProjGeographic = 100,
    ProjSinusoid = 101,
    ProjMollweide = 102,
    ProjStereographic = 200,
    ProjMercator = 300,
    ProjTransverseMercator = 301,
    ProjObliqueMercator = 302,
    ProjHotineMercator = 303,
    ProjWebMercator = 304,
    ProjLambert = 400,
    ProjKrovak = 401,
    ProjKrovakCorrected = 402,
    ProjKrovakCorrectedCz = 403,
    ProjHungarianStereo = 500,
    ProjHungarianCylinder = 501,
    ProjEov = 502,
    ProjEovCorrected = 503,
    ProjSwiss = 510,
    ProjRomanianTransdat = 511,
    ProjOsgb = 512,
    ProjRomanianTransdat30 = 513,
    ProjTransverseMercatorShift = 514,
    ProjPolyEov = 600,
    ProjPolyRomania = 601,
    ProjPolyUk = 602,
    ProjPolyIreland = 603,
    ProjPolyNorthIreland = 604,
};

// Datum shift towards WGS84, decided by SetEllipsoid from its parameters.
enum DatumShiftKind {
    ShiftNone = 0,
    ShiftSevenParameter = 1,
    ShiftHarn = 2,
    ShiftNadcon = 3,
};

// A complete two-dimensional polynomial of the given degree around an
// origin: coef holds (cx, cy) pairs ordered by the power i of (x - x0) and,
// within one i, by the power j of (y - y0) from 0 to degree - i.
struct PolyTable {
    double x0;
    double y0;
    const double* coef;
};

// Constants the projection formulas work out once per change of the
// projection (while the stale flag is set). Each family owns its own block.
struct GridConstants {
    // Transverse Mercator: meridian arc series and the footprint latitude.
    double tmArc[4];     // a-scaled coefficients of phi, sin 2phi, sin 4phi, sin 6phi
    double tmM0;         // meridian distance of lat0
    double tmFoot[4];    // coefficients of sin 2mu .. sin 8mu
    double tmMuScale;    // 1 / (k0 tmArc[0]): grid northing to rectifying latitude
    double tmMuOffset;   // tmM0 / tmArc[0]
    double tmInvAk0;     // 1 / (a k0)
    double tmInvOneMinusE2;
    // Lambert conic.
    double lccN, lccAFk, lccRF;
    // Oblique stereographic on the conformal sphere.
    double stR2k, stN, stC, stSinChi0, stCosChi0, stG, stH;
    // Hotine oblique Mercator.
    double omA, omB, omH, omSinG0, omCosG0, omLam0, omUc, omSinGc, omCosGc;
    // Conformal latitude back to geodetic (Hotine inverse).
    double chiSeries[4];
    // Krovak conic.
    double krB, krT0, krN, krR0Term, krSinAlpha, krCosAlpha, krInvT0;
    // Gauss sphere of the Hungarian types.
    double gsR, gsN, gsK, gsLogK, gsSinPhi0, gsCosPhi0;
};

// A coordinate reference system: ellipsoid, datum shift towards WGS84,
// projection with its parameters and the catalogue identity. A new Grid is
// WGS84 geographic. Angles are held in radians.
//
// One Grid is used by one thread at a time: conversions refresh the cached
// constants after a change of the projection.
class Grid {
public:
    Grid();
    virtual ~Grid();

    virtual void Reset();
    virtual void SetBuiltIn(int code);
    virtual bool IsEmpty() const;

    bool SetEllipsoid(double a, double inverseFlattening, double dx, double dy, double dz, double rx,
        double ry, double rz, double ds);
    bool SetProjection(int type, double lon0, double lat0, double lat1, double lat2, double k0,
        double falseEasting, double falseNorthing, double unitScale, double vertScale);
    bool SetGridItem(const GridItem& rec);
    // Every value of source but its open grid file and loaded shift tables:
    // the copy starts with those closed, as a new Grid does, and opens its
    // own when a conversion needs them. Answers this grid.
    Grid& CopyFrom(const Grid& source);
    bool GetGridItem(GridItem& rec) const;
    void GetName(String& out) const;

    // Searches of the catalogue "Grid.txt" in the projection folder. Each
    // reads the file from the start and closes it; false when it cannot be
    // opened. Find pages its matches 15 at a time from first; total counts
    // them all.
    static constexpr int FindPageSize = 15;
    static bool Find(const String& query, Array<GridItem>& results, int& total, int first);
    static bool FindById(int id, GridItem& rec);
    // True once the file was read: a hit has rec.epsgCode == code.
    static bool FindByEpsg(int code, GridItem& rec);
    // The first line that match accepts, every field read; false when none
    // does or the catalogue cannot be opened.
    static bool FindMatching(const std::function<bool(const GridItem&)>& match, GridItem& rec);
    static bool FindByRegion(const char* region, Array<GridItem>& results);
    static bool FindByCountry(const char* country, Array<GridItem>& results);

    static String TypeToText(int code);
    static int TypeFromText(const char* text);

    // One system between its geodetic coordinates (radians) and its grid:
    // 1 done, 0 failed (the point is then unchanged). A point that is not a
    // number, a latitude beyond a pole, or a result that is not finite fails.
    int Tran(Point& p, bool inverse);
    // Tran over count points in a row: the number done. Failed points are
    // left as they were.
    size_t TranPoints(Point* points, size_t count, bool inverse);
    // One point between two systems through WGS84 (target to source when
    // reverse is set): 1 done, 0 failed, 2 done without a correction that had
    // no value there. Systems with the same datum and grid leave p alone.
    static int Tran(Grid& source, Grid& target, Point& p, bool reverse);
    // Whether a conversion to target passes the geocentric datum step.
    bool NeedsDatumStep(const Grid& target) const;
    // One point to target by every step (this system's inverse projection,
    // the datum step when asked, target's projection), each step run even
    // when one before it failed, for converting many points in a row. False
    // when any step failed.
    bool TranEachStep(Grid& target, Point& p, bool datumStep);
    // The same for a row of points, each step over the whole row at once.
    bool TranEachStep(Grid& target, Point* points, size_t count, bool datumStep);

    // Same ellipsoid and datum shift; same projection type and parameters.
    // Two empty systems compare equal, an empty one never equals another.
    bool CompareDatum(const Grid& other) const;
    bool CompareGrid(const Grid& other) const;

    // Geodetic radians and height on this system's datum to WGS84
    // geocentric metres, and back.
    void ToGeocentric(Point& p);
    void FromGeocentric(Point& p);

    // The projection formulas, forward (geodetic radians to grid) or
    // inverse. Each answers false and leaves the point as it was when the
    // input or the result is not a finite number.
    bool TranTransverseMercator(Point& p, bool inverse);
    bool TranLambert1(Point& p, bool inverse);
    bool TranLambert2(Point& p, bool inverse);
    bool TranStereographic(Point& p, bool inverse);
    bool TranObliqueMercator(Point& p, bool inverse);
    bool TranKrovak(Point& p, bool inverse, bool corrected);
    bool TranHungarianStereo(Point& p, bool inverse);
    bool TranHungarianCylinder(Point& p, bool inverse);
    bool TranEov(Point& p, bool inverse);
    bool TranSwiss(Point& p, bool inverse);
    static bool TranPolynomial(int degree, const PolyTable& forwardTable, const PolyTable& inverseTable,
        Point& p, bool inverse);
    // The polynomial tables of a type 600..604, or null when the system has
    // none.
    static bool GetPolyTables(int type, int& degree, const PolyTable*& forwardTable,
        const PolyTable*& inverseTable);

    // The latitude whose isometric latitude has the exponential q.
    double LatitudeFromIsometric(double q) const;

    int gridId;
    int epsgCode;
    int epsgCode2;
    String region;
    String country;
    String gridName;
    String datumName;
    String proj4; // carried for export only
    double a;
    double b;
    double f;
    double e;
    double e2;
    double e4;
    double e6;
    double e8;
    double ep;
    double ep2;
    int shiftKind;
    double dx, dy, dz; // metres
    double rx, ry, rz; // radians
    double ds;         // plain factor
    int projectionType;
    bool stale;
    double lon0, lat0, lat1, lat2;
    double k0;
    double falseEasting;
    double falseNorthing;
    double unitScale;
    double vertScale;
    GridConstants derived;
    String correctionFile;
    TranGrid correctionGrid; // national or datum-shift grid of the type
    NadCon nadCon;           // NADCON/HARN pairs of shift kinds 2 and 3
    double westBound, southBound, eastBound, northBound; // degrees

private:
    // The types that wrap their projection in a correction or shift grid.
    static bool HasCorrectionGrid(int type);
    int TranCorrected(Point& p, bool inverse);
    int TranKrovakGrid(Point& p, bool inverse);
    int TranEovGrid(Point& p, bool inverse);
    int TranOsgbGrid(Point& p, bool inverse);
    int TranShiftGrid(Point& p, bool inverse);
    int TranTransdat(Point& p, bool inverse);

    void ClearNumbers();
    void PrepareTransverseMercator();
    void PrepareLambert(bool twoParallels);
    void PrepareStereographic();
    void PrepareObliqueMercator();
    void PrepareKrovak();
    void PrepareGaussSphere(bool eov);
    double MeridianDistance(double phi) const;
    // The transverse Mercator series: metres from the false origin, before
    // units and false easting and northing.
    // With jacobian, also d(x, y)/d(lon, phi) as {dx/dlon, dx/dphi, dy/dlon,
    // dy/dphi}, the latitude terms from conformality.
    void TransverseMercatorForward(double lon, double phi, double sinPhi, double cosPhi, double& x, double& y,
        double* jacobian = nullptr) const;
    // One Newton round of the inverse at (lon, lat), whose sine and cosine
    // are given, towards the grid metres (xx, yy): TmStepAgain when it moved
    // the point and wants another round.
    enum { TmDone = 0, TmStepAgain = 1 };
    int TransverseMercatorRound(
        double xx, double yy, double& lon, double& lat, double sLat, double cLat) const;
    void GaussLatitude(double phi, double& sinSphere, double& cosSphere) const;
    double LatitudeFromGauss(double sinSphere) const;
    bool HungarianCylinder(Point& p, bool inverse, bool eov);
};
