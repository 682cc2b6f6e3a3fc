#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

class RasterWMS;

// One WMS server the user saved a layer of.
struct WMSDataItem {
    String Name;
    String URL;
    String LoginName;
    String Password; // clear while in memory
    int32_t EPSG = 0;
    double MinX = 0;
    double MinY = 0;
    double MaxX = 0;
    double MaxY = 0;
    String InfoType;
    String LayerNames;
};

// The list of WMS servers ("Ravolin.wms" in the data root), so a layer can
// be added again with one press. Interface thread only.
class WMSData {
public:
    // Replaces the list by the file's entries; false when the file cannot be
    // opened (the list is unchanged then).
    static bool LoadItems();
    // Writes the whole list; false when it could not be written (the old
    // file stays).
    static bool SaveItems();
    // Puts the layer's server into the list: the first entry of the same
    // Name and URL (letter case ignored) takes the new values, else one is
    // appended. Always true.
    static bool SaveItem(RasterWMS* layer);

    static Array<WMSDataItem>& GetList();
};
