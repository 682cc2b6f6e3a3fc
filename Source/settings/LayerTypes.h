#pragma once

// The vector rows of the layer type table that the settings offer as formats
// of new layers; the layers subsystem owns the full table.
struct VectorLayerTypeRow {
    int type;
    const char* shortName;
    const char* description;
};

inline constexpr VectorLayerTypeRow kVectorLayerTypes[] = {
    {4, "MAP", "Karvello Map"},
    {5, "SHP", "ESRI Shape"},
    {6, "Strata", "Karvello Strata"},
    {7, "DXF", "Autodesk Drawing Interchange Format"},
};

// The row of a vector layer type code; null for any other code.
inline const VectorLayerTypeRow* FindVectorLayerType(int type)
{
    for (const VectorLayerTypeRow& row : kVectorLayerTypes)
        if (row.type == type)
            return &row;
    return nullptr;
}
