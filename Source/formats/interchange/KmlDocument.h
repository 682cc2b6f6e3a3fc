#pragma once

#include "foundation/Point.h"

#include <memory>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What a KML document holds, read through the foundation's XmlReader: the
// folder tree, placemarks with their texts, data and geometries, the styles
// and style maps, ground overlays and network links. Coordinates stay WGS84
// degrees (x longitude, y latitude, z altitude).
struct KmlGeometry {
    int kind = 0; // 1 point, 2 line, 3 area (the first ring outer, the rest holes)
    std::vector<std::vector<Point>> rings;
};

struct KmlPlacemark {
    int folder = -1; // index into folders, -1 at the top
    std::string name, description, styleUrl;
    std::string schemaUrl; // of its SchemaData, "#id"
    std::vector<std::pair<std::string, std::string>> data;
    std::vector<KmlGeometry> geometries;
};

// A Schema: the names of its SimpleFields, in order (a field whose values
// are all empty appears nowhere else).
struct KmlSchema {
    std::string id;
    std::vector<std::string> fields;
};

struct KmlStyle {
    std::string id;
    uint32_t lineColour = 0xFF000000u; // 0xAABBGGRR, as KML writes them
    double lineWidth = 1;
    uint32_t polyColour = 0xFFFFFFFFu;
    uint32_t iconColour = 0xFFFFFFFFu;
};

struct KmlOverlay {
    int folder = -1;
    std::string name, href;
    double north = 0, south = 0, east = 0, west = 0, rotation = 0;
};

struct KmlFolder {
    std::string name;
    int parent = -1;
};

struct KmlDocument {
    std::vector<KmlFolder> folders;
    std::vector<KmlPlacemark> placemarks;
    std::vector<KmlStyle> styles;
    std::vector<KmlSchema> schemas;
    std::vector<std::pair<std::string, std::string>> styleMaps; // id, the normal style's url
    std::vector<KmlOverlay> overlays;
    std::vector<std::string> networkLinks;
    int badCoordinates = 0; // coordinate tuples dropped for missing numbers
    // Set by Load: the folder of the file, and the archive of a KMZ (for the
    // images its overlays name).
    std::string folder;
    std::shared_ptr<class KmzArchive> archive;

    // Reads UTF-8 KML text (no declared encoding means UTF-8); false with a
    // message in error on malformed XML, keeping nothing.
    bool Parse(const char* text, std::string& error);
    // Parse of a file's or an archive entry's bytes, read in place: a NUL is
    // appended and UTF-8 is never copied (UTF-16 by its mark is converted).
    bool ParseBytes(std::vector<uint8_t>& bytes, std::string& error);
    // Reads a ".kml" file, or the document of a KMZ (a zip, known by its
    // "PK" start), into Parse. UTF-16 with its byte-order mark is converted;
    // anything else is read as UTF-8. False with a message in error.
    bool Load(const char* path, std::string& error);
    // The style a url ("#id", through a style map) names; null when none.
    const KmlStyle* FindStyle(const std::string& url) const;
    // The schema a url ("#id") names; null when none.
    const KmlSchema* FindSchema(const std::string& url) const;
};
