#pragma once

#include "layers/LayerVector.h"

// An ESRI shapefile set (.shp/.shx/.dbf with .cpg) as a vector layer. The
// layer's Source names the ".shp". Saves rewrite the whole set through
// temporary files renamed over the old ones, so a failed save leaves them.
class VectorShpDbf : public LayerVector {
public:
    VectorShpDbf();

    // Records are read whole; there is no windowed reading.
    bool Open() override;
    // Reads the set into the table (the extent, when given, is ignored: all
    // records come). False with a logged message on bad input; the table is
    // then left empty.
    bool Load(const double* extent) override;
    // Writes the layer's table, or other whole when given.
    bool Save(Table* other = nullptr) override;

    // Registers "VectorShp" in the layer factory.
    static void Register();
};
