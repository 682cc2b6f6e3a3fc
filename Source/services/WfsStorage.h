#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

class VectorWFS;

// One WFS server the user connected to.
struct WFSStorageItem {
    String Name;
    String URL;
    String LoginName;
    String Password; // clear while in memory
    String Layer;
    int32_t EPSG = 0;
    double MinX = 0;
    double MinY = 0;
    double MaxX = 0;
    double MaxY = 0;
};

// The list of WFS servers ("Ravolin.wfs" in the data root), so a layer can
// be added again from it with one press. Interface thread only.
class WFSStorage {
public:
    // Replaces the list by the file's entries; false when it cannot be
    // opened (the list is unchanged then).
    static bool Load();
    // Puts the layer's server into the list: the entry of the same Name and
    // URL (letter case ignored) is replaced, else one is appended.
    static bool SaveItem(VectorWFS* layer);
    // Writes the whole list; false when it could not be written (the old
    // file stays).
    static bool Save();

    static Array<WFSStorageItem>& GetList();
};
