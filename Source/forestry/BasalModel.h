#pragma once

#include "foundation/String.h"

#include <cstdint>
#include <vector>

// One counted stem on a photo: photo pixel positions of its two ends
// (column, row from the top row).
struct BasalBand {
    String species; // abbreviation of BasalSpeciesTable; may be empty
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
};

// One photo of a measurement; its path is its identity (compared without
// regard to case).
struct BasalPhoto {
    String path;
    int standPoint = 1;
    std::vector<BasalBand> bands;
};

// One statistic row: the bands of one species on all photos of one stand
// point.
struct BasalSpeciesCount {
    int standPoint = 0;
    String species;
    int count = 0;

    // Stand point first, then the species without regard to case; a row
    // without species comes after those with one.
    static int Compare(const BasalSpeciesCount& a, const BasalSpeciesCount& b);
};

// The file keeps every count in 16 signed bits.
inline constexpr int BasalMaxCount = 32767;

// One angle-count measurement of a forest parcel.
struct BasalMeasure {
    int year = 0;
    int serial = 0;
    String name; // the parcel identifier
    std::vector<BasalPhoto> photos;
    std::vector<BasalSpeciesCount> stats; // derived by SetStat, never stored

    // False when a photo of that path (without regard to case) is already in.
    bool AddPhoto(const char* path, int standPoint);
    // The photo of that path (without regard to case), or null.
    BasalPhoto* FindPhoto(const char* path);
    // Rebuilds stats; false (stats empty) when no photo has a band.
    bool SetStat();
    // m2/ha of one species (null: all species): the count of its bands over
    // the number of the measurement's stand points, with or without bands.
    double CalcBasalArea(const char* species) const;
};

// A row of the species table: the code the file stores, the abbreviation
// bands carry, a name and the colour of bands and buttons (AARRGGBB).
struct BasalSpeciesRow {
    int code;
    const char* abbreviation;
    const char* name;
    uint32_t colour;
};

inline constexpr int BasalSpeciesCountRows = 29;
// 29 species and the closing row (code 0, no texts).
extern const BasalSpeciesRow BasalSpeciesTable[BasalSpeciesCountRows + 1];

// The row whose abbreviation equals species without regard to case; an empty
// or absent text finds the closing row. Null when no row carries it.
const BasalSpeciesRow* FindBasalSpecies(const char* species);
// The code of a species text: 0 for none, -1 when no row carries it.
int BasalSpeciesCode(const char* species);
// The abbreviation of a code: "" for 0 and for codes no row has.
const char* BasalSpeciesOfCode(int code);
// The colour of a species, fallback when no row carries it.
uint32_t BasalSpeciesColour(const char* species, uint32_t fallback);

// The critical angle: a stem wider than this counts (1 m2/ha each).
inline constexpr double BasalCriticalAngle = 0.01999733397315053; // atan(0.02)

// The camera geometry of one photo: its size in pixels and the camera
// settings read when the geometry is made.
struct BasalCamera {
    int width = 0;
    int height = 0;
    double sensorWidth = 13.2; // mm
    double imageDist = 10.44; // mm

    // The current CameraType settings for a photo of that size.
    static BasalCamera FromSettings(int width, int height);

    // The angle between the camera rays through two photo positions, with
    // the image distance corrected for an object 3 m away; rows are
    // pitched by verticalPitch mm per pixel.
    double RayAngle(double c1, double r1, double c2, double r2, double verticalPitch) const;
    // Photo pixels the critical angle covers centred on a column, by the
    // uncorrected image distance; 0 without a photo.
    double BasalWidth(double column) const;
    // The band's ends subtend more than the critical angle (rows pitched
    // 8.8 mm per image height).
    bool IsBandCounted(double x1, double y1, double x2, double y2) const;
};
