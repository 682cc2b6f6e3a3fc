#pragma once

#include "layers/LayerType.h"
#include "layers/LayerVector.h"

#include <cstdint>
#include <memory>
#include <string>

class Grid;

// The .mif/.mid pair as the layer last read or wrote it.
struct MifState {
    bool known = false;
    std::string path;
    int64_t mifLength = 0;
    int64_t midLength = 0;
    bool lonLatFile = false; // the ".mif" holds longitude and latitude
    std::string coordSys; // the file's CoordSys line, "" when it has none
    // The file's own system when it is another than the map's: read into the
    // map grid, written back in it.
    std::shared_ptr<Grid> fileGrid;
};

// A MapInfo interchange pair as a vector layer: the ".mif" (the layer's
// Source) holds the header and the objects (Point, Line, Pline, Region,
// None; style clauses skipped; Text, Arc, Ellipse and Collection left out
// with a warning), the ".mid" one row of values per object. Columns:
// Integer, SmallInt, Decimal, Float, Char, Logical, Date and DateTime. A
// record's stored position is the byte offset of its ".mid" row; a row
// that begins with "*" is read as voided. Coordinates stay in the map grid;
// a file whose CoordSys declares another earth system (longitude and
// latitude, the default, among them) is converted into the map grid on read. Texts are in the layer's code page (1200 stores UTF-8
// and names it in the Charset line).
class VectorMifMid : public LayerVector {
public:
    // grid: the map's grid (null: the map the layer is in); delimiter: the
    // ".mid" delimiter byte (9 = tab).
    explicit VectorMifMid(Grid* grid = nullptr, int delimiter = 9);

    Grid* GetGrid() override;
    bool Open() override;
    bool Load(const double* extent) override;
    // Always a whole rewrite through temporary files. Saving its own table
    // to the pair it read, the layer keeps the file's coordinate system
    // (converted back into it, with its CoordSys line), and unless the fields changed the
    // untouched rows keep their order, followed by the changed and new ones
    // in table order, as an update would leave them. The Charset line names
    // the code page the texts are written in (UTF-8 where MIF has no name).
    bool Save(Table* other = nullptr) override;

    // Registers "VectorMif" (8) in the layer factory.
    static void Register();

    char delimiter;
    MifState state;

private:
    Grid* m_grid;
};

// The CoordSys clause of a grid: Earth Projection with its datum (by
// number, or by ellipsoid and shift), units and parameters for longitude
// and latitude, transverse Mercator, Lambert conformal conic, oblique
// stereographic, Mercator, Web Mercator, Hotine oblique Mercator and the
// Swiss cylinder; NonEarth Units "m" with the given bounds only for a
// system the format has no words for (null: WGS84 longitude and latitude).
std::string MifCoordSys(const Grid* grid, const double bounds[4]);
// The system of an Earth Projection clause as MifCoordSys writes it (and
// the datum numbers of WGS84 and its equals); false for NonEarth and for
// numbers this reader does not know.
bool MifGridFromCoordSys(const std::string& line, Grid& out);

// Parses a ".mif" and ".mid" text pair into the layer's table (paths name
// the files in messages). Exposed for the fuzz target.
bool LoadMifMidText(VectorMifMid& layer, const std::string& mif, const std::string& mid, const std::string& path);
