#pragma once

#include "coords/Grid.h"
#include "foundation/Property.h"

class File;

// The coordinate system of a map as the project file keeps it: one property
// per catalogue key (the transfer form of the block) and the Grid built from
// them. Loading fills the properties and rebuilds the grid; saving refills the
// properties from the grid and writes them.
class Projection {
public:
    static constexpr int PropertyCount = 39;

    Projection();
    virtual ~Projection() = default;
    Projection(const Projection&) = delete;
    Projection& operator=(const Projection&) = delete;

    // Reads the block's key lines after the opening line the caller read, up
    // to the closing line, which is left in line ("Begin" also closes).
    // False when the file ended first; the grid is built either way.
    virtual bool LoadProject(File& file, String& line);
    // Writes the block's key lines, one per property. Always true.
    bool SaveProject(File& file);
    // WGS84 / Web Mercator (catalogue id 3623, EPSG 3857); the properties
    // stay as they are.
    void SetDefault();

    Property* GetFirst() { return &properties[0]; }
    const Property* GetFirst() const { return &properties[0]; }

    Property properties[PropertyCount];
    Grid grid;
};
