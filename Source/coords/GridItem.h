#pragma once

#include "foundation/String.h"

// One line of the coordinate-system catalogue, field for field in the order
// of the catalogue's columns. Angles are degrees, rotations arc seconds and
// the datum scale ppm, exactly as the catalogue writes them.
struct GridItem {
    int gridId = 0;
    int epsgCode = 0;
    int epsgCode2 = 0;
    String region;
    String country;
    String gridName;
    String type;
    double lon0 = 0;
    double lat0 = 0;
    double lat1 = 0;
    double lat2 = 0;
    double gridScale = 0;
    double falseEasting = 0;
    double falseNorthing = 0;
    String datumName;
    double semiMajorAxis = 0;
    double invFlattening = 0;
    double deltaX = 0;
    double deltaY = 0;
    double deltaZ = 0;
    double rotX = 0;
    double rotY = 0;
    double rotZ = 0;
    double datumScale = 0;
    double southBoundLat = 0;
    double northBoundLat = 0;
    double westBoundLon = 0;
    double eastBoundLon = 0;
    String ellipsoidName;
    String typeOld;
    double unitScale = 0;
    double vertScale = 0;
    double ddx = 0;
    double ddy = 0;
    double ddz = 0;
    double drx = 0;
    double dry = 0;
    double drz = 0;
    double dds = 0;
    String proj4;

    // Numbers to 0 and texts emptied; the text buffers stay allocated.
    void Clear();
};
