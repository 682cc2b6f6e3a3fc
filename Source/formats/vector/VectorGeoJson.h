#pragma once

#include "layers/LayerType.h"
#include "layers/LayerVector.h"

#include <string>

// A GeoJSON file (RFC 7946) as a vector layer. The layer's Source names the
// file. Coordinates are WGS84 longitude and latitude in the file and the
// map's grid in the table. Properties become fields in the order they first
// appear, each typed over all features (Bool, Int, Real, else String);
// Point/MultiPoint, LineString/MultiLineString, Polygon/MultiPolygon and
// GeometryCollection are read, a layer of several kinds is mixed (4). A
// record's stored position is its feature's index.
class VectorGeoJson : public LayerVector {
public:
    // grid: the map's grid, for a layer outside the layer tree (an
    // export); null takes the grid of the map the layer is in.
    explicit VectorGeoJson(Grid* grid = nullptr);

    Grid* GetGrid() override;

    bool Open() override;
    // Reads the whole file; false with a logged message on bad input, the
    // table then left empty.
    bool Load(const double* extent) override;
    // Always the whole file (through a temporary file, the old one kept as
    // a backup): exteriors counter-clockwise, holes clockwise, nine decimals
    // of degrees; a file that was in the map's own system stays in it and
    // says so in a "crs" member.
    bool Save(Table* other = nullptr) override;

    // Registers "VectorGeoJson" (10) in the layer factory.
    static void Register();

    // Set by a load of a file that names no coordinate system and whose
    // positions cannot be degrees: they were read as the map's own, and
    // Save writes them back so.
    bool plainCoordinates = false;
    // The EPSG code the file's "crs" member named (0: none); a file in the
    // map's own system is written back in it.
    int fileCrsCode = 0;

private:
    Grid* m_grid;
};

// Parses GeoJSON text into the layer's table (the path names the file in
// messages). Exposed for the fuzz target.
bool LoadGeoJsonText(VectorGeoJson& layer, const char* text, const std::string& path);
