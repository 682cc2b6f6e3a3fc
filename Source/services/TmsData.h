#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstdint>

class RasterTMS;


// One custom tile server the user set up by typing a tile URL.
struct TMSDataItem {
    String Name;
    String ServerName; // also the server's cache folder
    String URL; // the template as typed
    int32_t RasterFormat = 0; // 0 JPEG tiles, 1 PNG tiles
    int32_t UseQuadKey = 0;
    float Dx = 0;
    float Dy = 0;
    int32_t SecureConn = 0;
    String Domain;
    int32_t Port = 0;
    String URI;
    String SubdomainName1;
    String SubdomainName2;
    String SubdomainName3;
    int32_t TranColor = 0; // ARGB
};

// The list of custom tile servers ("Ravolin.tms" in the data root).
// Entries are only added or replaced. Interface thread only.
class TMSData {
public:
    // Replaces the list by the file's entries; false when it cannot be
    // opened (the list is unchanged then).
    static bool LoadItems();
    // Puts a server into the list: the entry with the same
    // ServerName (letter case ignored) is replaced, else one is appended.
    static bool SaveItem(const RasterTMS* layer);
    static bool SaveItem(TMSDataItem built);
    // Writes the whole list; false when it could not be written (the old
    // file stays).
    static bool SaveItems();

    static Array<TMSDataItem>& GetList();
};
