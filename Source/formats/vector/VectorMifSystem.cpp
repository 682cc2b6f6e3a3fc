#include "formats/vector/VectorMifMid.h"

#include "coords/Grid.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kDegree = 57.29577951308232;
constexpr double kPi = 3.14159265358979323846;
constexpr double kArcSecond = 4.84813681109536e-06;

// The ellipsoids the header names by number.
const struct {
    int number;
    double a;
    double inverseFlattening;
} kEllipsoids[] = {
    {0, 6378137.0, 298.257222101},  // GRS 1980
    {28, 6378137.0, 298.257223563}, // WGS 84
    {1, 6378135.0, 298.26},         // WGS 72
    {2, 6378160.0, 298.25},         // Australian National
    {3, 6378245.0, 298.3},          // Krassowsky 1940
    {4, 6378388.0, 297.0},          // International 1924
    {6, 6378249.145, 293.465},      // Clarke 1880
    {7, 6378206.4, 294.9786982},    // Clarke 1866
    {9, 6377563.396, 299.3249646},  // Airy 1830
    {10, 6377397.155, 299.1528128}, // Bessel 1841
    {11, 6377276.345, 300.8017},    // Everest 1830
    {13, 6377340.189, 299.3249646}, // Airy modified
    {21, 6378160.0, 298.247167427}, // GRS 1967
    {22, 6378200.0, 298.3},         // Helmert 1906
    {30, 6378249.2, 293.4660213},   // Clarke 1880 (IGN)
};

// Datums the header names by number that sit on WGS 84 without a shift.
const struct {
    int number;
    int ellipsoid;
} kPlainDatums[] = {{104, 28}, {157, 28}, {115, 0}, {74, 0}, {33, 0}};

const struct {
    double scale; // units per metre
    const char* name;
} kUnits[] = {{1.0, "m"}, {3.280833333333333, "survey ft"}, {3.280839895013123, "ft"}, {0.001, "km"},
    {100.0, "cm"}, {1000.0, "mm"}};

std::string Param(double v)
{
    // Fifteen digits: the degrees and metres of the system as it was given,
    // without the noise of its conversion to radians; never an exponent.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    std::string s = buffer;
    if (s.find('e') != std::string::npos) {
        std::snprintf(buffer, sizeof buffer, "%.20f", v);
        s = buffer;
        while (s.size() > 1 && s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

std::string Degrees(double radians)
{
    return Param(radians * kDegree);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool Near(double x, double y, double tolerance)
{
    return std::fabs(x - y) <= tolerance;
}

int EllipsoidNumber(const Grid& grid)
{
    const double inverse = grid.f > 0 ? 1.0 / grid.f : 0.0;
    for (const auto& e : kEllipsoids)
        if (Near(grid.a, e.a, 1e-3) && Near(inverse, e.inverseFlattening, 1e-6))
            return e.number;
    return -1;
}

// The datum clause (number and, for the defined ones, the ellipsoid and
// shift); empty when the ellipsoid has no number.
std::string DatumClause(const Grid& grid)
{
    const int ellipsoid = EllipsoidNumber(grid);
    if (ellipsoid < 0)
        return std::string();
    const bool noShift = grid.dx == 0 && grid.dy == 0 && grid.dz == 0 && grid.rx == 0 && grid.ry == 0
        && grid.rz == 0 && grid.ds == 0;
    if (grid.shiftKind == ShiftHarn)
        return "74";
    if (grid.shiftKind == ShiftNadcon)
        return "62";
    if (noShift && ellipsoid == 28)
        return "104";
    if (noShift && ellipsoid == 0) {
        const std::string name = Lower(grid.datumName.GetText() ? grid.datumName.GetText() : "");
        return name.find("1983") != std::string::npos || name.find("nad83") != std::string::npos ? "74" : "115";
    }
    // Always the seven values, also when the rotations are zero: readers
    // that match three values against a table of named datums may take one
    // of another shift. The header turns the axes the other way round
    // (coordinate frame).
    const std::string e = std::to_string(ellipsoid);
    return "9999, " + e + ", " + Param(grid.dx) + ", " + Param(grid.dy) + ", " + Param(grid.dz) + ", "
        + Param(-grid.rx / kArcSecond) + ", " + Param(-grid.ry / kArcSecond) + ", " + Param(-grid.rz / kArcSecond)
        + ", " + Param(grid.ds * 1e6) + ", 0";
}

const char* UnitName(double scale)
{
    for (const auto& u : kUnits)
        if (Near(scale, u.scale, 1e-12 * u.scale))
            return u.name;
    return nullptr;
}

double IsometricTerm(double phi, double e)
{
    const double s = std::sin(phi);
    return std::tan(kPi / 4 - phi / 2) / std::pow((1 - e * s) / (1 + e * s), e / 2);
}

// The two parallels of a one-parallel Lambert cone (origin lat0, scale k0
// there) at which its scale is one: the same cone as a two-parallel one.
bool LambertParallels(const Grid& grid, double& south, double& north)
{
    const double phi0 = grid.lat0, e = grid.e, k0 = grid.k0;
    if (!(k0 > 0 && k0 < 1) || std::fabs(phi0) < 1e-6)
        return false;
    const double n = std::sin(phi0);
    auto m = [&](double phi) { return std::cos(phi) / std::sqrt(1 - e * e * std::sin(phi) * std::sin(phi)); };
    const double m0 = m(phi0), t0 = IsometricTerm(phi0, e);
    auto scale = [&](double phi) { return k0 * m0 * std::pow(IsometricTerm(phi, e) / t0, n) / m(phi); };
    auto solve = [&](double inside, double outside, double& out) {
        if (!(scale(outside) > 1))
            return false;
        for (int k = 0; k < 200; ++k) {
            const double mid = (inside + outside) / 2;
            (scale(mid) > 1 ? outside : inside) = mid;
        }
        out = (inside + outside) / 2;
        return true;
    };
    const double reach = 30 / kDegree;
    const double lower = std::max(phi0 - reach, -kPi / 2 + 1e-6), upper = std::min(phi0 + reach, kPi / 2 - 1e-6);
    return solve(phi0, lower, south) && solve(phi0, upper, north);
}

// The words of a CoordSys clause: numbers and quoted texts, commas and
// brackets dropped.
std::vector<std::string> ClauseWords(const std::string& line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == '(' || c == ')') {
            ++i;
            continue;
        }
        std::string word;
        if (c == '"') {
            word = "\"";
            for (++i; i < line.size() && line[i] != '"'; ++i)
                word += line[i];
            ++i;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != ','
                && line[i] != '(' && line[i] != ')' && line[i] != '"')
                word += line[i++];
        }
        out.push_back(word);
    }
    return out;
}

bool ReadNumber(const std::vector<std::string>& words, size_t& at, double& out)
{
    if (at >= words.size())
        return false;
    const std::string& w = words[at];
    char* end = nullptr;
    out = std::strtod(w.c_str(), &end);
    if (w.empty() || end != w.c_str() + w.size() || !std::isfinite(out))
        return false;
    ++at;
    return true;
}

} // namespace

std::string MifCoordSys(const Grid* grid, const double bounds[4])
{
    Grid wgs84;
    const Grid& g = grid ? *grid : wgs84;
    const std::string nonEarth = "CoordSys NonEarth Units \"m\" Bounds (" + Param(bounds[0]) + ", " + Param(bounds[1])
        + ") (" + Param(bounds[2]) + ", " + Param(bounds[3]) + ")";
    const std::string datum = DatumClause(g);
    if (datum.empty())
        return nonEarth;
    if (g.projectionType == ProjGeographic)
        return "CoordSys Earth Projection 1, " + datum;
    const char* unit = UnitName(g.unitScale);
    if (!unit)
        return nonEarth;
    const std::string head = ", " + datum + ", \"" + unit + "\", ";
    const std::string origin = Param(g.falseEasting) + ", " + Param(g.falseNorthing);
    switch (g.projectionType) {
    case ProjTransverseMercator:
    case ProjTransverseMercatorShift:
        return "CoordSys Earth Projection 8" + head + Degrees(g.lon0) + ", " + Degrees(g.lat0) + ", " + Param(g.k0)
            + ", " + origin;
    case ProjLambert: {
        double south = g.lat1, north = g.lat2;
        if (g.lat2 == 0 && !Near(g.k0, 1, 1e-15) && !LambertParallels(g, south, north))
            return nonEarth;
        if (g.lat2 == 0 && Near(g.k0, 1, 1e-15))
            north = south = g.lat1 != 0 ? g.lat1 : g.lat0;
        return "CoordSys Earth Projection 3" + head + Degrees(g.lon0) + ", " + Degrees(g.lat0) + ", " + Degrees(south)
            + ", " + Degrees(north) + ", " + origin;
    }
    case ProjStereographic:
        return "CoordSys Earth Projection 31" + head + Degrees(g.lon0) + ", " + Degrees(g.lat0) + ", " + Param(g.k0)
            + ", " + origin;
    case ProjWebMercator:
        return "CoordSys Earth Projection 10, 157, \"" + std::string(unit) + "\", " + Degrees(g.lon0);
    case ProjMercator:
        if (g.falseEasting != 0 || g.falseNorthing != 0)
            return nonEarth;
        if (Near(g.k0, 1, 1e-15))
            return "CoordSys Earth Projection 10" + head + Degrees(g.lon0);
        if (g.k0 < 1) {
            // The latitude of true scale of a Mercator scaled by k0.
            const double s = std::sqrt((1 - g.k0 * g.k0) / (1 - g.k0 * g.k0 * g.e2));
            return "CoordSys Earth Projection 26" + head + Degrees(g.lon0) + ", " + Degrees(std::asin(s));
        }
        return nonEarth;
    case ProjHotineMercator:
        return "CoordSys Earth Projection 7" + head + Degrees(g.lon0) + ", " + Degrees(g.lat0) + ", " + Degrees(g.lat1)
            + ", " + Param(g.k0) + ", " + origin;
    case ProjSwiss:
        return "CoordSys Earth Projection 25" + head + Degrees(g.lon0) + ", " + Degrees(g.lat0) + ", " + origin;
    default:
        return nonEarth;
    }
}

bool MifGridFromCoordSys(const std::string& line, Grid& out)
{
    const std::vector<std::string> words = ClauseWords(line);
    if (words.size() < 4 || Lower(words[0]) != "coordsys" || Lower(words[1]) != "earth"
        || Lower(words[2]) != "projection")
        return false;
    size_t at = 3;
    double type = 0, datum = 0;
    if (!ReadNumber(words, at, type) || !ReadNumber(words, at, datum))
        return false;
    double shift[7] = {0, 0, 0, 0, 0, 0, 0};
    int ellipsoid = -1;
    for (const auto& d : kPlainDatums)
        if (datum == d.number)
            ellipsoid = d.ellipsoid;
    if (datum == 999 || datum == 9999) {
        double number = 0;
        if (!ReadNumber(words, at, number))
            return false;
        ellipsoid = int(number);
        const int count = datum == 999 ? 3 : 7;
        for (int k = 0; k < count; ++k)
            if (!ReadNumber(words, at, shift[k]))
                return false;
        double meridian = 0;
        if (datum == 9999 && (!ReadNumber(words, at, meridian) || meridian != 0))
            return false; // a prime meridian other than Greenwich is not one of ours
    }
    const auto* found = [&]() -> decltype(&kEllipsoids[0]) {
        for (const auto& e : kEllipsoids)
            if (e.number == ellipsoid)
                return &e;
        return nullptr;
    }();
    if (!found)
        return false;
    Grid grid;
    grid.SetEllipsoid(found->a, found->inverseFlattening, shift[0], shift[1], shift[2], -shift[3], -shift[4],
        -shift[5], shift[6]);
    if (type == 1) {
        grid.SetProjection(ProjGeographic, 0, 0, 0, 0, 1, 0, 0, 1, 1);
        out.CopyFrom(grid);
        return true;
    }
    if (at >= words.size() || words[at].empty() || words[at][0] != '"')
        return false;
    double unit = 0;
    for (const auto& u : kUnits)
        if (Lower(words[at].substr(1)) == u.name)
            unit = u.scale;
    if (unit == 0)
        return false;
    ++at;
    std::vector<double> p;
    for (double v = 0; ReadNumber(words, at, v);)
        p.push_back(v);
    auto need = [&](size_t n) { return p.size() >= n; };
    const int kind = int(type);
    if (kind == 8 && need(5))
        grid.SetProjection(ProjTransverseMercator, p[0], p[1], 0, 0, p[2], p[3], p[4], unit, 1);
    else if (kind == 3 && need(6))
        grid.SetProjection(ProjLambert, p[0], p[1], p[2], p[3], 1, p[4], p[5], unit, 1);
    else if (kind == 31 && need(5))
        grid.SetProjection(ProjStereographic, p[0], p[1], 0, 0, p[2], p[3], p[4], unit, 1);
    else if (kind == 10 && need(1))
        grid.SetProjection(datum == 157 ? ProjWebMercator : ProjMercator, p[0], 0, 0, 0, 1, 0, 0, unit, 1);
    else if (kind == 26 && need(2)) {
        const double s = std::sin(p[1] / kDegree);
        grid.SetProjection(ProjMercator, p[0], 0, 0, 0,
            std::cos(p[1] / kDegree) / std::sqrt(1 - grid.e2 * s * s), 0, 0, unit, 1);
    } else if (kind == 7 && need(6))
        grid.SetProjection(ProjHotineMercator, p[0], p[1], p[2], p[2], p[3], p[4], p[5], unit, 1);
    else if (kind == 25 && need(4))
        grid.SetProjection(ProjSwiss, p[0], p[1], 0, 0, 1, p[2], p[3], unit, 1);
    else
        return false;
    out.CopyFrom(grid);
    return true;
}
