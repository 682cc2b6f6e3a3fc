#pragma once

#include "foundation/String.h"

class Property;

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
    // Every field of source, numbers and texts; answers this record.
    GridItem& CopyFrom(const GridItem& source);

    // Exchange with a property list by key (the column names, matched
    // without regard to case); properties with other names are left alone.
    void ToProperties(Property* first) const;
    void FromProperties(const Property* first);

    // Sort order of catalogue lists: region, country, datum name, grid name,
    // each folded; a text never set sorts last.
    static int Compare(const GridItem* a, const GridItem* b);

    // Catalogue line fields, counted from 0 in column order.
    static constexpr int FieldCount = 40;
    static const char* GetKey(int field);
    // Reads fields from..to (inclusive) at line's cursor. Reading the last
    // field applies the Proj4 rule: a text that does not start with "+"
    // after leading blanks and control characters gets one in front.
    // Without numbers the Real fields are passed over and keep their values.
    void ReadFields(String& line, int from, int to, bool numbers = true);
};
