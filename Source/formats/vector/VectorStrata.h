#pragma once

#include "layers/LayerVector.h"

// A layer kept in a Strata file (".strata"), the system's own compact format
// with a spatial index. The layer's Source names the file; loading reads it
// whole, saving always rewrites it whole through the Strata engine (which
// writes a temporary file and renames it over the old one).
class VectorStrata : public LayerVector {
public:
    VectorStrata();

    bool Open() override;
    bool Load(const double* extent) override;
    bool Save(Table* other = nullptr) override;

    // Registers "VectorStrata" in the layer factory.
    static void Register();
};

// Field types of tables and of Strata files, both ways.
int StrataTypeOfField(int fieldType);
int FieldTypeOfStrata(int strataType);
