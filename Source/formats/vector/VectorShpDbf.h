#pragma once

#include "layers/LayerType.h"
#include "layers/LayerVector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class Grid;

// The shapefile set as the layer last read or wrote it: an update in place
// is done only while the files still have these lengths.
struct ShpState {
    bool known = false;
    std::string path;
    int64_t shpLength = 0;
    int64_t shxLength = 0;
    int64_t dbfLength = 0;
    uint64_t count = 0; // records in the files, deleted ones included
    // The ".prj" system when it is another than the map's: read into the
    // map grid, written back in it.
    std::shared_ptr<Grid> fileGrid;
};

// An ESRI shapefile set (.shp/.shx/.dbf with .cpg and .prj) as a vector
// layer, or a ".dbf" alone as a table (type 25). The layer's Source names
// the ".shp" (or the ".dbf"). A record's stored position is its index in
// the files.
class VectorShpDbf : public LayerVector {
public:
    explicit VectorShpDbf(int typeCode = TypeVectorShp);

    // Records are read whole; there is no windowed reading.
    bool Open() override;
    // Reads the set into the table (the extent, when given, is ignored: all
    // records come). A recognised ".cpg" decides the code page of the texts
    // and sets CodePage. False with a logged message on bad input; the
    // table is then left empty. A ".prj" that declares another system than
    // the map's has its points converted into the map grid; one that names
    // no system the catalogue has is said once, and its numbers taken as
    // the map's.
    bool Load(const double* extent) override;
    // Writes the layer's table, or other whole when given. The layer's own
    // table updates the files in place when they are as the layer left
    // them, the columns are unchanged and either only new records come or
    // ShpFullSave is off; otherwise the set is written anew (the old files
    // kept as backups). After either a ".prj" is written when there is none.
    // Points of a set read from another system go back into it.
    bool Save(Table* other = nullptr) override;
    // Writes the ".prj" beside the ".shp" as ESRI WKT of grid; false (with
    // nothing written) for a grid without an ESRI form.
    bool SavePrjFile(Grid* grid);

    // Registers "VectorShp" (5) and "TableDbf" (25) in the layer factory.
    static void Register();

    ShpState state;

    // From this many rows, of six points or so a row and more, a load reads
    // them on two threads, in runs of loadRunRows; tests make both small.
    static inline size_t twoThreadRows = 16384;
    static inline size_t loadRunRows = 1024;

private:
    bool IsTableOnly();
    void KeepPrjFile(Table& source, bool tableOnly);
};

// The ESRI WKT (".prj" form) of a grid: geographic, transverse Mercator,
// Mercator, Web Mercator, Lambert conformal conic and the Hungarian oblique
// cylinder; false for other projections and for grids not in metres.
bool EsriWkt(const Grid& grid, std::string& out);

// What decides the system of a WKT text: its projection and parameters by
// name, and the ellipsoid. Names of datums and systems differ between
// writers; the datum's is kept to choose among systems that share the rest.
struct PrjSystem {
    bool parsed = false;
    std::string name;
    std::string datum;
    std::string projection;
    std::map<std::string, double> parameters;
    double semiMajor = 0;
    double inverseFlattening = 0;
};
PrjSystem ParsePrj(const std::string& text);
bool SamePrjSystem(const PrjSystem& a, const PrjSystem& b);
// The catalogue's system that a parsed ".prj" declares (one of the same
// datum name first); false when the catalogue has none.
bool GridFromPrj(const PrjSystem& system, Grid& out);
