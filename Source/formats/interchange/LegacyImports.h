#pragma once

class Map;
class MapView;

// Importers of the land-registry exchange file, the EXP project text and the
// map pack. Their file layouts are not known here yet: each refuses the file
// with the file-format error and false, so the import reports a failure
// instead of a project left half filled.
class DAT {
public:
    static bool Load(Map* map, const char* path);
    // Frees the importer's section tables and buffer; safe after any load.
    static void Clear();
};

class EXP {
public:
    static bool Load(Map* map, MapView* view, const char* path);
};

class SMP {
public:
    static bool Load(Map* map, MapView* view, const char* path);
    // Builds the ragweed inspection layers from the loaded "parlagfu.smp".
    static bool Parlagfu(Map* map);
};
