#include "coords/Grid.h"
#include "formats/vector/VectorSave.h"
#include "formats/vector/VectorShpDbf.h"
#include "foundation/Fail.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

const double kDegree = 57.29577951308232;

struct KnownDatum {
    double a;
    double inverseFlattening;
    const char* spheroid;
    const char* datum;
    const char* geographic;
};

// Datums told apart by their ellipsoid: the ESRI names of the ones the
// catalogue uses most.
const KnownDatum kDatums[] = {
    {6378137.0, 298.257223563, "WGS_1984", "D_WGS_1984", "GCS_WGS_1984"},
    {6378137.0, 298.257222101, "GRS_1980", "D_ETRS_1989", "GCS_ETRS_1989"},
    {6378160.0, 298.247167427, "GRS_1967", "D_Hungarian_1972", "GCS_HD72"},
    {6378245.0, 298.3, "Krasovsky_1940", "D_Pulkovo_1942", "GCS_Pulkovo_1942"},
    {6377397.155, 299.1528128, "Bessel_1841", "D_S_JTSK", "GCS_S_JTSK"},
    {6377563.396, 299.3249646, "Airy_1830", "D_OSGB_1936", "GCS_OSGB_1936"},
    {6378388.0, 297.0, "International_1924", "D_European_1950", "GCS_European_1950"},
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
    double inverse = grid.f > 0 ? 1.0 / grid.f : 0.0;
    for (const KnownDatum& d : kDatums)
        if (std::fabs(grid.a - d.a) < 1e-3 && std::fabs(inverse - d.inverseFlattening) < 1e-6)
            return std::string("GEOGCS[\"") + d.geographic + "\",DATUM[\"" + d.datum + "\",SPHEROID[\"" + d.spheroid
                + "\"," + Number(d.a) + "," + Number(d.inverseFlattening)
                + "]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
    std::string datum = EsriName(grid.datumName.GetText(), "Custom");
    return "GEOGCS[\"GCS_" + datum + "\",DATUM[\"D_" + datum + "\",SPHEROID[\"" + datum + "\"," + Number(grid.a) + ","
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
    if (std::fabs(grid.unitScale - 1.0) > 1e-12 && grid.unitScale != 0)
        return false; // only metre grids have a known unit here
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
        parameters += Parameter("Central_Meridian", grid.lon0 * kDegree)
            + Parameter("Standard_Parallel_1", grid.lat1 * kDegree)
            + Parameter("Standard_Parallel_2", grid.lat2 * kDegree) + Parameter("Scale_Factor", grid.k0)
            + Parameter("Latitude_Of_Origin", grid.lat0 * kDegree);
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
        + ",UNIT[\"Meter\",1.0]]";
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
