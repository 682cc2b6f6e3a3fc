#pragma once

// The readers the import worker calls, by file type. Tests put recording
// readers here; null puts the real ones back.
class Map;
class MapView;

struct ProjectImportReaders {
    bool (*kml)(Map* map, MapView* view, const char* path);
    bool (*smp)(Map* map, MapView* view, const char* path);
    bool (*parlagfu)(Map* map);
    bool (*dat)(Map* map, MapView* view, const char* path); // frees the importer's tables after
    bool (*exp)(Map* map, MapView* view, const char* path);
};

ProjectImportReaders& GetProjectImportReaders();
void SetProjectImportReaders(const ProjectImportReaders* readers);
