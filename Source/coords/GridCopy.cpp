// Copies of catalogue records and coordinate systems.
#include "coords/Grid.h"
#include "coords/GridItem.h"

GridItem& GridItem::CopyFrom(const GridItem& source)
{
    if (this != &source)
        *this = source;
    return *this;
}

Grid& Grid::CopyFrom(const Grid& source)
{
    if (this == &source)
        return *this;
    gridId = source.gridId;
    epsgCode = source.epsgCode;
    epsgCode2 = source.epsgCode2;
    region = source.region;
    country = source.country;
    gridName = source.gridName;
    datumName = source.datumName;
    proj4 = source.proj4;
    a = source.a;
    b = source.b;
    f = source.f;
    e = source.e;
    e2 = source.e2;
    e4 = source.e4;
    e6 = source.e6;
    e8 = source.e8;
    ep = source.ep;
    ep2 = source.ep2;
    shiftKind = source.shiftKind;
    dx = source.dx;
    dy = source.dy;
    dz = source.dz;
    rx = source.rx;
    ry = source.ry;
    rz = source.rz;
    ds = source.ds;
    projectionType = source.projectionType;
    lon0 = source.lon0;
    lat0 = source.lat0;
    lat1 = source.lat1;
    lat2 = source.lat2;
    k0 = source.k0;
    falseEasting = source.falseEasting;
    falseNorthing = source.falseNorthing;
    unitScale = source.unitScale;
    vertScale = source.vertScale;
    derived = source.derived;
    correctionFile = source.correctionFile;
    westBound = source.westBound;
    southBound = source.southBound;
    eastBound = source.eastBound;
    northBound = source.northBound;

    // The files stay with the source. The correction grids are opened on the
    // next conversion of a stale system, so the copy starts stale even where
    // the source's constants were current.
    correctionGrid.Close();
    correctionGrid = TranGrid();
    nadCon.Clear();
    nadCon.harn = false;
    stale = true;
    return *this;
}
