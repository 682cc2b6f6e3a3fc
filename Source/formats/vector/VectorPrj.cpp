#include "coords/Grid.h"
#include "coords/GridItem.h"
#include "formats/vector/VectorSave.h"
#include "formats/vector/VectorShpDbf.h"
#include "foundation/Fail.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const double kDegree = 57.29577951308232;

struct KnownSpheroid {
    double a;
    double inverseFlattening;
    const char* name;
};

const KnownSpheroid kSpheroids[] = {
    {6378137.0, 298.257223563, "WGS_1984"},
    {6378137.0, 298.257222101, "GRS_1980"},
    {6378160.0, 298.247167427, "GRS_1967"},
    {6378245.0, 298.3, "Krasovsky_1940"},
    {6377397.155, 299.1528128, "Bessel_1841"},
    {6377563.396, 299.3249646, "Airy_1830"},
    {6377340.189, 299.3249646, "Airy_Modified"},
    {6378388.0, 297.0, "International_1924"},
    {6378206.4, 294.9786982, "Clarke_1866"},
    {6378249.2, 293.4660213, "Clarke_1880_IGN"},
};

// The ESRI names of the datums the catalogue names most, by a word of the
// catalogue's datum name: a datum is told by its name, never by its
// ellipsoid alone (Bessel carries a dozen datums).
const struct {
    const char* word;
    const char* datum;
    const char* geographic;
} kDatums[] = {
    {"1984", "D_WGS_1984", "GCS_WGS_1984"},
    {"WGS84", "D_WGS_1984", "GCS_WGS_1984"},
    {"Terrestrial Reference System 1989", "D_ETRS_1989", "GCS_ETRS_1989"},
    {"ETRS89", "D_ETRS_1989", "GCS_ETRS_1989"},
    {"Hungarian Datum 1972", "D_Hungarian_1972", "GCS_HD72"},
    {"Unified Trigonometrical Cadastral", "D_S_JTSK", "GCS_S_JTSK"},
    {"Pulkovo 1942(58)", "D_Pulkovo_1942_Adj_1958", "GCS_Pulkovo_1942_Adj_1958"},
    {"Pulkovo 1942", "D_Pulkovo_1942", "GCS_Pulkovo_1942"},
    {"OSGB", "D_OSGB_1936", "GCS_OSGB_1936"},
    {"European Datum 1950", "D_European_1950", "GCS_European_1950"},
    {"Deutsches Hauptdreiecksnetz", "D_Deutsches_Hauptdreiecksnetz", "GCS_Deutsches_Hauptdreiecksnetz"},
    {"Amersfoort", "D_Amersfoort", "GCS_Amersfoort"},
    {"CH1903+", "D_CH1903+", "GCS_CH1903+"},
    {"CH1903", "D_CH1903", "GCS_CH1903"},
    {"Nouvelle Triangulation Francaise", "D_NTF", "GCS_NTF"},
    {"North American Datum 1983", "D_North_American_1983", "GCS_North_American_1983"},
    {"North American Datum 1927", "D_North_American_1927", "GCS_North_American_1927"},
    {"Reseau National Belge 1972", "D_Belge_1972", "GCS_Belge_1972"},
    {"Reseau Geodesique Francais 1993", "D_RGF_1993", "GCS_RGF_1993"},
    {"Militar-Geographische Institut", "D_MGI", "GCS_MGI"},
};

std::string Number(double v)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    std::string s = buffer;
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

std::string Parameter(const char* name, double v)
{
    return std::string(",PARAMETER[\"") + name + "\"," + Number(v) + "]";
}

// A name made of letters, digits and "_".
std::string EsriName(const char* text, const char* fallback)
{
    std::string out;
    for (const char* p = text; p && *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        char put = (std::isalnum(c) || c >= 0x80) ? char(c) : '_';
        if (put != '_' || (!out.empty() && out.back() != '_'))
            out += put;
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out.empty() ? fallback : out;
}

std::string GeographicWkt(const Grid& grid)
{
    const double inverse = grid.f > 0 ? 1.0 / grid.f : 0.0;
    const char* names = grid.datumName.GetText() ? grid.datumName.GetText() : "";
    std::string datum = "D_" + EsriName(names, "Custom"), geographic = "GCS_" + EsriName(names, "Custom");
    const bool wgs84Ellipsoid = std::fabs(grid.a - 6378137.0) < 1e-3 && std::fabs(inverse - 298.257223563) < 1e-6;
    const bool noShift = grid.dx == 0 && grid.dy == 0 && grid.dz == 0 && grid.rx == 0 && grid.ry == 0 && grid.rz == 0;
    if (wgs84Ellipsoid && noShift && !*names) {
        datum = "D_WGS_1984";
        geographic = "GCS_WGS_1984";
    }
    for (const auto& d : kDatums)
        if (std::strstr(names, d.word)) {
            datum = d.datum;
            geographic = d.geographic;
            break;
        }
    std::string spheroid = datum.substr(2);
    for (const KnownSpheroid& k : kSpheroids)
        if (std::fabs(grid.a - k.a) < 1e-3 && std::fabs(inverse - k.inverseFlattening) < 1e-6)
            spheroid = k.name;
    return "GEOGCS[\"" + geographic + "\",DATUM[\"" + datum + "\",SPHEROID[\"" + spheroid + "\"," + Number(grid.a) + ","
        + Number(inverse) + "]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
}

} // namespace

// The ESRI WKT of a grid; false for the projections without an ESRI name.
bool EsriWkt(const Grid& grid, std::string& out)
{
    out.clear();
    if (grid.projectionType == ProjNone || !(grid.a > 0))
        return false;
    std::string geographic = GeographicWkt(grid);
    if (grid.projectionType == ProjGeographic) {
        out = geographic;
        return true;
    }
    // The grid's units per metre; false for a unit without an ESRI name.
    std::string unit;
    if (grid.unitScale == 0 || std::fabs(grid.unitScale - 1.0) <= 1e-12)
        unit = "UNIT[\"Meter\",1.0]";
    else if (std::fabs(grid.unitScale - 3.280833333333333) <= 1e-9)
        unit = "UNIT[\"Foot_US\",0.3048006096012192]";
    else if (std::fabs(grid.unitScale - 3.280839895013123) <= 1e-9)
        unit = "UNIT[\"Foot\",0.3048]";
    else
        return false;
    std::string name = EsriName(grid.gridName.GetText(), "Projected");
    std::string projection;
    std::string parameters = Parameter("False_Easting", grid.falseEasting) + Parameter("False_Northing", grid.falseNorthing);
    switch (grid.projectionType) {
    case ProjTransverseMercator:
        projection = "Transverse_Mercator";
        parameters += Parameter("Central_Meridian", grid.lon0 * kDegree) + Parameter("Scale_Factor", grid.k0)
            + Parameter("Latitude_Of_Origin", grid.lat0 * kDegree);
        break;
    case ProjWebMercator:
        projection = "Mercator_Auxiliary_Sphere";
        parameters += Parameter("Central_Meridian", grid.lon0 * kDegree) + Parameter("Standard_Parallel_1", 0)
            + Parameter("Auxiliary_Sphere_Type", 0);
        break;
    case ProjMercator:
        projection = "Mercator";
        parameters += Parameter("Central_Meridian", grid.lon0 * kDegree)
            + Parameter("Standard_Parallel_1", grid.lat1 * kDegree);
        break;
    case ProjLambert:
        projection = "Lambert_Conformal_Conic";
        // A cone of one parallel (no second one) has its scale there.
        parameters += Parameter("Central_Meridian", grid.lon0 * kDegree)
            + Parameter("Standard_Parallel_1", (grid.lat2 != 0 ? grid.lat1 : grid.lat0) * kDegree)
            + (grid.lat2 != 0 ? Parameter("Standard_Parallel_2", grid.lat2 * kDegree) : std::string())
            + Parameter("Scale_Factor", grid.k0) + Parameter("Latitude_Of_Origin", grid.lat0 * kDegree);
        break;
    case ProjStereographic:
        projection = "Double_Stereographic";
        parameters += Parameter("Central_Meridian", grid.lon0 * kDegree) + Parameter("Scale_Factor", grid.k0)
            + Parameter("Latitude_Of_Origin", grid.lat0 * kDegree);
        break;
    case ProjSwiss:
        projection = "Hotine_Oblique_Mercator_Azimuth_Center";
        parameters += Parameter("Scale_Factor", grid.k0) + Parameter("Azimuth", 90)
            + Parameter("Longitude_Of_Center", grid.lon0 * kDegree)
            + Parameter("Latitude_Of_Center", grid.lat0 * kDegree);
        break;
    case ProjHotineMercator:
        // The azimuth of the centre line is kept as the first parallel.
        projection = "Hotine_Oblique_Mercator_Azimuth_Natural_Origin";
        parameters += Parameter("Scale_Factor", grid.k0) + Parameter("Azimuth", grid.lat1 * kDegree)
            + Parameter("Longitude_Of_Center", grid.lon0 * kDegree)
            + Parameter("Latitude_Of_Center", grid.lat0 * kDegree);
        break;
    case ProjEov:
    case ProjEovCorrected:
    case ProjPolyEov: {
        // The grid keeps the latitude of the Gauss sphere's origin (47.1);
        // the oblique cylinder is centred at its ellipsoidal latitude.
        double latitude = grid.lat0 * kDegree;
        if (std::fabs(latitude - 47.1) < 1e-6)
            latitude = 47.14439372222222;
        projection = "Hotine_Oblique_Mercator_Azimuth_Center";
        parameters += Parameter("Scale_Factor", grid.k0) + Parameter("Azimuth", 90)
            + Parameter("Longitude_Of_Center", grid.lon0 * kDegree) + Parameter("Latitude_Of_Center", latitude);
        break;
    }
    default:
        return false;
    }
    out = "PROJCS[\"" + name + "\"," + geographic + ",PROJECTION[\"" + projection + "\"]" + parameters
        + "," + unit + "]";
    return true;
}

bool VectorShpDbf::SavePrjFile(Grid* grid)
{
    std::string path = Source.GetText() ? Source.GetText() : "";
    std::string wkt;
    if (!grid || path.empty() || !EsriWkt(*grid, wkt))
        return false;
    std::string prj = WithExtension(path, ".prj");
    SaveFiles files;
    if (!files.Write(prj, wkt.data(), wkt.size()) || !files.Commit())
        return Fail(FileError::ProjectionCannotOpenForSaving, prj.c_str());
    return true;
}

namespace {

std::string PrjLowered(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The quoted name and the numbers after the keyword at pos, up to its "]".
bool WktNode(const std::string& wkt, size_t pos, std::string& name, std::vector<double>& numbers)
{
    const size_t open = wkt.find_first_of("[(", pos);
    if (open == std::string::npos)
        return false;
    const size_t q1 = wkt.find('"', open);
    const size_t q2 = q1 == std::string::npos ? q1 : wkt.find('"', q1 + 1);
    if (q2 == std::string::npos)
        return false;
    name = wkt.substr(q1 + 1, q2 - q1 - 1);
    size_t p = q2 + 1;
    while (p < wkt.size() && wkt[p] == ',') {
        char* end = nullptr;
        const double v = std::strtod(wkt.c_str() + p + 1, &end);
        if (end == wkt.c_str() + p + 1)
            break;
        numbers.push_back(v);
        p = size_t(end - wkt.c_str());
        while (p < wkt.size() && std::isspace(static_cast<unsigned char>(wkt[p])))
            ++p;
    }
    return true;
}

bool PrjClose(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

} // namespace

PrjSystem ParsePrj(const std::string& text)
{
    PrjSystem out;
    const std::string lower = PrjLowered(text);
    std::string name;
    std::vector<double> numbers;
    const size_t top = lower.find_first_not_of(" \t\r\n\xef\xbb\xbf");
    if (top == std::string::npos || (lower.compare(top, 6, "projcs") != 0 && lower.compare(top, 6, "geogcs") != 0))
        return out;
    if (!WktNode(text, top, out.name, numbers))
        return out;
    if (const size_t datum = lower.find("datum["); datum != std::string::npos) {
        numbers.clear();
        if (WktNode(lower, datum, out.datum, numbers) && out.datum.compare(0, 2, "d_") == 0)
            out.datum.erase(0, 2);
    }
    const size_t spheroid = lower.find("spheroid[");
    numbers.clear();
    if (spheroid == std::string::npos || !WktNode(text, spheroid, name, numbers) || numbers.size() < 2)
        return out;
    out.semiMajor = numbers[0];
    out.inverseFlattening = numbers[1];
    if (const size_t projection = lower.find("projection["); projection != std::string::npos) {
        numbers.clear();
        if (!WktNode(lower, projection, out.projection, numbers))
            return out;
    }
    for (size_t p = lower.find("parameter["); p != std::string::npos; p = lower.find("parameter[", p + 1)) {
        numbers.clear();
        if (!WktNode(lower, p, name, numbers) || numbers.empty())
            return out;
        out.parameters[name] = numbers[0];
    }
    out.parsed = true;
    return out;
}

bool SamePrjSystem(const PrjSystem& a, const PrjSystem& b)
{
    if (!a.parsed || !b.parsed || a.projection != b.projection || !PrjClose(a.semiMajor, b.semiMajor, 1e-9)
        || !PrjClose(a.inverseFlattening, b.inverseFlattening, 1e-7))
        return false;
    // A parameter one writer leaves out is 0.
    auto valueIn = [](const PrjSystem& s, const std::string& key) {
        const auto it = s.parameters.find(key);
        return it == s.parameters.end() ? 0.0 : it->second;
    };
    for (const auto* side : {&a, &b})
        for (const auto& [key, value] : side->parameters)
            if (!PrjClose(valueIn(a, key), valueIn(b, key), 1e-9))
                return false;
    return true;
}

bool GridFromPrj(const PrjSystem& system, Grid& out)
{
    if (!system.parsed)
        return false;
    GridItem item;
    for (const bool byDatum : {true, false}) {
        const bool found = Grid::FindMatching(
            [&](const GridItem& candidate) {
                // The ellipsoid first: most lines end there.
                if (!PrjClose(candidate.semiMajorAxis, system.semiMajor, 1e-9)
                    || !PrjClose(candidate.invFlattening, system.inverseFlattening, 1e-7))
                    return false;
                Grid grid;
                std::string wkt;
                if (!grid.SetGridItem(candidate) || !EsriWkt(grid, wkt))
                    return false;
                const PrjSystem own = ParsePrj(wkt);
                return SamePrjSystem(own, system) && (!byDatum || own.datum == system.datum);
            },
            item);
        if (found)
            return out.SetGridItem(item);
    }
    return false;
}
