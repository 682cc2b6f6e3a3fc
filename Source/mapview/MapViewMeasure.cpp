// Measurement texts of a geometry in the chosen units.
#include "coords/Grid.h"
#include "foundation/Translation.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "settings/Units.h"

#include <cmath>

namespace {

struct Measures {
    bool lonLat = false;
    const UnitDef* length = nullptr;
    const UnitDef* area = nullptr;
};

Measures CurrentMeasures(Map* map)
{
    Measures m;
    m.lonLat = map && map->projection.grid.projectionType == ProjGeographic;
    UnitCodes units;
    SettingsData::GetUnits(units);
    m.length = FindUnit(units.length);
    m.area = FindUnit(units.area);
    if (!m.length)
        m.length = &UnitTable[kFirstLengthUnit];
    if (!m.area)
        m.area = &UnitTable[kFirstAreaUnit];
    return m;
}

void Label(String& out, const char* label)
{
    out.Append(Translation::Lookup(label));
    out.Append(": ");
}

void Amount(String& out, double v, const UnitDef* unit)
{
    out.AppendGroupedReal(v / unit->factor, 2, true);
    out.AppendChar(' ');
    out.Append(unit->symbol);
}

bool FirstPoint(const Geometry& g, Point& out)
{
    for (int i = 0; i < g.parts.GetCount(); ++i) {
        if (g.parts[i].GetCount() > 0) {
            out = g.parts[i][0];
            return true;
        }
    }
    return false;
}

double SumLengths(const Geometry& g, bool lonLat)
{
    double sum = 0;
    for (int i = 0; i < g.parts.GetCount(); ++i)
        sum += g.parts[i].GetLength(lonLat);
    return sum;
}

double SumPerimeters(const Geometry& g, bool lonLat)
{
    double sum = 0;
    for (int i = 0; i < g.parts.GetCount(); ++i)
        sum += g.parts[i].GetPerimeter(lonLat);
    return sum;
}

void Coordinates(String& out, const Point& p, bool lonLat, int geoDecimals, const char* separator)
{
    Label(out, lonLat ? "Lon" : "East");
    out.AppendGroupedReal(p.x, lonLat ? geoDecimals : 2, true);
    out.Append(separator);
    Label(out, lonLat ? "Lat" : "North");
    out.AppendGroupedReal(p.y, lonLat ? geoDecimals : 2, true);
}

} // namespace

void MapView::GetMeasureRows(String& out, const Geometry& g)
{
    out.Clear();
    Measures m = CurrentMeasures(map);
    int points = g.GetPointCount();
    if (g.type == GeometryArea && points >= 3) {
        Label(out, "Area");
        Amount(out, std::fabs(g.GetArea(m.lonLat)), m.area);
        out.AppendChar(' ');
        Label(out, "Perim");
        Amount(out, SumPerimeters(g, m.lonLat), m.length);
    } else if (g.type == GeometryLine && points >= 2) {
        Label(out, "Length");
        Amount(out, SumLengths(g, m.lonLat), m.length);
    } else if (g.type == GeometryPoint && points >= 1) {
        Point p;
        FirstPoint(g, p);
        Coordinates(out, p, m.lonLat, 6, " ");
    }
}

void MapView::GetMeasureText(String& out, const Geometry& g)
{
    out.Clear();
    Measures m = CurrentMeasures(map);
    int points = g.GetPointCount();
    if (points == 1) {
        Point p;
        FirstPoint(g, p);
        Coordinates(out, p, m.lonLat, 8, "\n");
        if (!m.lonLat && map) {
            Grid wgs84;
            Point geo = p;
            if (Grid::Tran(wgs84, map->projection.grid, geo, true) != 0) {
                out.AppendChar('\n');
                Coordinates(out, geo, true, 8, "\n");
            }
        }
        return;
    }
    if (points < 2)
        return;
    Label(out, "Length");
    Amount(out, SumLengths(g, m.lonLat), m.length);
    if (points > 2) {
        out.AppendChar('\n');
        Label(out, "Perim");
        Amount(out, SumPerimeters(g, m.lonLat), m.length);
        out.AppendChar('\n');
        Label(out, "Area");
        Amount(out, std::fabs(g.GetArea(m.lonLat)), m.area);
    }
    Point previous, last;
    if (g.GetLastSegment(previous, last)) {
        out.AppendChar('\n');
        Label(out, "Azimuth");
        out.AppendGroupedReal(previous.AzimuthTo(last), 4, true);
        out.Append(" \xC2\xB0");
    }
}
