#pragma once

#include <cstdint>

class Map;
class MapView;

// KML 2.2 export of the map's layer tree.
class KML {
public:
    // Writes a Document with a Folder per group and per vector layer whose
    // Export is on; each record becomes a Placemark named by the first label
    // field, with every field as ExtendedData and the style of its class.
    // Coordinates are WGS84 lon,lat (with the altitude when the layer keeps
    // 3D coordinates). Written through a temporary file; false after its own
    // message when the file cannot be written.
    static bool Save(Map* map, MapView* view, const char* path);
    // Reads a KML or KMZ file into new layers of the map: one "VectorMap"
    // layer (made by the layer factory) per folder and geometry kind, named
    // after the folder, its Source a new file in the project folder, with the
    // fields Name, Description, Style and the data names, and one class per
    // style keyed by the Style field. Nothing is added when any step fails;
    // false after its own message.
    // Linked documents and overlay images count against one budget of bytes
    // for the whole import; past it they are skipped with a message.
    static bool LoadKml(Map* map, MapView* view, const char* path);

    static constexpr uint64_t kImportBudget = uint64_t(512) << 20;
    // Another budget (tests); 0 restores kImportBudget.
    static void SetImportBudget(uint64_t bytes);
};
