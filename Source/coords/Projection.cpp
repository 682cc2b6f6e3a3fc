#include "coords/Projection.h"

#include "coords/GridItem.h"
#include "foundation/File.h"

namespace {

enum class Kind { Int, Real, Text };

struct Key {
    const char* name;
    const char* label;
    Kind kind;
};

// The keys of the block in the order they are written.
const Key Keys[Projection::PropertyCount] = {
    {"GridId", "Grid ID", Kind::Int},
    {"EpsgCode", "EPSG code", Kind::Int},
    {"EpsgCode2", "2. EPSG code", Kind::Int},
    {"Region", "Region", Kind::Text},
    {"Country", "Country", Kind::Text},
    {"GridName", "Grid name", Kind::Text},
    {"Type", "Type", Kind::Text},
    {"Lon0", "Lon 0", Kind::Real},
    {"Lat0", "Lat 0", Kind::Real},
    {"Lat1", "Lat 1", Kind::Real},
    {"Lat2", "Lat 2", Kind::Real},
    {"GridScale", "Grid scale", Kind::Real},
    {"FalseEasting", "False easting", Kind::Real},
    {"FalseNorthing", "False northing", Kind::Real},
    {"DatumName", "Datum name", Kind::Text},
    {"SemiMajorAxis", "Semi major axis", Kind::Real},
    {"InvFlattening", "Inverse flattening", Kind::Real},
    {"DeltaX", "Delta X", Kind::Real},
    {"DeltaY", "Delta Y", Kind::Real},
    {"DeltaZ", "Delta Z", Kind::Real},
    {"RotX", "Rotation X", Kind::Real},
    {"RotY", "Rotation Y", Kind::Real},
    {"RotZ", "Rotation Z", Kind::Real},
    {"DatumScale", "Datum scale", Kind::Real},
    {"SouthBoundLat", "South bound latitude", Kind::Real},
    {"NorthBoundLat", "North bound latitude", Kind::Real},
    {"WestBoundLon", "West bound longitude", Kind::Real},
    {"EastBoundLon", "East bound longitude", Kind::Real},
    {"EllipsoidName", "Ellipsoid name", Kind::Text},
    {"UnitScale", "Unit scale", Kind::Real},
    {"VertScale", "Vertical scale", Kind::Real},
    {"DDx", "Delta X diff.", Kind::Real},
    {"DDy", "Delta Y diff.", Kind::Real},
    {"DDz", "Delta Z diff.", Kind::Real},
    {"DRx", "Rotation X diff.", Kind::Real},
    {"DRy", "Rotation Y diff.", Kind::Real},
    {"DRz", "Rotation Z diff.", Kind::Real},
    {"DDs", "Datum scale diff.", Kind::Real},
    {"Proj4", "Proj4 definition", Kind::Text},
};

bool NoBounds(const Grid& g)
{
    return g.westBound == 0 && g.southBound == 0 && g.eastBound == 0 && g.northBound == 0;
}

} // namespace

Projection::Projection()
{
    for (int k = 0; k < PropertyCount; ++k) {
        const Key& key = Keys[k];
        Property* next = k + 1 < PropertyCount ? &properties[k + 1] : nullptr;
        switch (key.kind) {
        case Kind::Int:
            properties[k].DefineInt(ValueInt, 0, key.name, key.label, key.label, next);
            break;
        case Kind::Real:
            properties[k].DefineReal(ValueReal, 0, key.name, key.label, key.label, next);
            break;
        case Kind::Text:
            properties[k].DefineText(ValueString, "", key.name, key.label, key.label, next);
            break;
        }
    }
}

void Projection::SetDefault()
{
    grid.Reset();
    grid.gridId = 3623;
    grid.epsgCode = 3857;
    grid.epsgCode2 = 0;
    grid.region.Set("World");
    grid.country.Set("World");
    grid.gridName.Set("WGS84 / Web Mercator");
    grid.datumName.Set("WGS84");
    grid.SetEllipsoid(6378137, 298.257223563, 0, 0, 0, 0, 0, 0, 0);
    grid.SetProjection(ProjWebMercator, 0, 0, 0, 0, 1, 0, 0, 1, 1);
    grid.westBound = grid.southBound = grid.eastBound = grid.northBound = 0;
    grid.proj4.Set("+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0.0 +x_0=0.0 +y_0=0 +k=1.0 +units=m "
                   "+nadgrids=@null +wktext  +no_defs");
    grid.stale = true;
}

bool Projection::LoadProject(File& file, String& line)
{
    bool closed = false;
    String key;
    while (file.ReadLine(line)) {
        line.SetCursor(0);
        line.ReadWord(key, " =");
        if (key == "Begin" || key == "End") {
            closed = true;
            break;
        }
        if (key.IsEmpty())
            continue;
        for (Property& p : properties) {
            if (p.name == key) {
                p.SetText(line.GetCursorText());
                break;
            }
        }
    }

    GridItem rec;
    const char* type = properties[6].GetText();
    if (type && *type) {
        rec.FromProperties(GetFirst());
        // A key with nothing after "=" leaves its number null; the system is
        // built as if the key were missing, not with the null's -9999.
        for (const Property& p : properties) {
            if (p.GetKind() != ValueKind::Text && !p.GetText()) {
                Property zero;
                zero.DefineInt(ValueInt, 0, p.name.GetText(), "", "", nullptr);
                rec.FromProperties(&zero);
            }
        }
        grid.SetGridItem(rec);
    } else {
        SetDefault();
    }

    // Old projects carry no area of use: take the catalogue's, or the world.
    GridItem found;
    if (NoBounds(grid) && Grid::FindById(rec.gridId, found)) {
        grid.SetGridItem(found);
        if (NoBounds(grid)) {
            found.southBoundLat = -90;
            found.northBoundLat = 90;
            found.westBoundLon = -180;
            found.eastBoundLon = 180;
            grid.SetGridItem(found);
        }
    }
    return closed;
}

bool Projection::SaveProject(File& file)
{
    GridItem rec;
    grid.GetGridItem(rec);
    rec.ToProperties(GetFirst());
    String out;
    for (const Property& p : properties) {
        out.Set("\t\t");
        out.Append(p.name.GetText());
        out.Append("=");
        const char* text = p.GetText();
        if (text)
            out.Append(text);
        // Every key ends its line, also an empty one, so the next key is
        // never glued onto it.
        file.WriteLine(out.GetText());
    }
    return true;
}
