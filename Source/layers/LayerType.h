#pragma once

#include <cstdint>

// Layer type codes, each named "Type" and the keyword of its row; the keyword
// names the layer's block in the project file. Rows 2, 3, 12 and 23 name
// kinds of layers for file filters and lists; no layer carries 19, 21 or
// 30 to 40.
enum LayerType : int32_t {
    TypeLayerNone = 0,
    TypeLayerGroup = 1,
    TypeLayerAll = 2,
    TypeLayerVector = 3,
    TypeVectorMap = 4,
    TypeVectorShp = 5,
    TypeVectorStrata = 6,
    TypeVectorDxf = 7,
    TypeVectorMif = 8,
    TypeVectorBna = 9,
    TypeVectorGeoJson = 10,
    TypeVectorLog = 11,
    TypeLayerRaster = 12,
    TypeRasterTif = 13,
    TypeRasterJpg = 14,
    TypeRasterPng = 15,
    TypeRasterErs = 16,
    TypeRasterBil = 17,
    TypeRasterLan = 18,
    TypeRasterEcw = 20,
    TypeRasterJp2 = 21,
    TypeRasterENVI = 22,
    TypeLayerTable = 23,
    TypeTableTab = 24,
    TypeTableDbf = 25,
    TypeTableTxt = 26,
    TypeTableCsv = 27,
    TypeTableCrd = 28,
    TypeRasterTMS = 29,
    TypeTmsOpenStreetMap = 30,
    TypeTmsOpenTopoMap = 31,
    TypeTmsBingSattelite = 32,
    TypeTmsBingRoad = 33,
    TypeTmsGoogleSatellite = 34,
    TypeTmsGoogleRoad = 35,
    TypeTmsGoogleTerrain = 36,
    TypeTmsGoogleHybrid = 37,
    TypeTmsCustomJpg = 38,
    TypeTmsCustomPng = 39,
    TypeTmsXYZ = 40,
    TypeRasterWMS = 41,
    TypeVectorWFS = 42,
    TypeLayerGroupPrivate = 43,
};

// One row of the type table. extensions joins the file extensions, each with
// its leading dot; the online kinds hold a service code there, and rows 0, 1
// and 43 a label. The row of code 19 holds no texts.
struct LayerTypeInfo {
    int32_t code;
    const char* keyword;
    const char* shortName;
    const char* extensions;
    const char* description;
    int32_t icon;

    // The kind of layer the row belongs to: 3 vector, 12 raster, 23 table,
    // 29 tile service, 41 WMS; 1 and 43 themselves; 0 for the rest.
    int GetCategory() const { return GetCategory(code); }
    static int GetCategory(int code);
};

// Rows for the codes 0 to 43 in code order, then an all-zero end row.
inline constexpr int kLayerTypeCount = 44;
extern const LayerTypeInfo kLayerTypeInfo[kLayerTypeCount + 1];

// The row of a code; null outside 0..43.
const LayerTypeInfo* GetLayerTypeInfo(int code);

// A layer's icon: its type's, except that the generic vector icon gives way
// to its geometry kind's (21 point to 24 multi); 0 for an unknown code.
int LayerTypeIcon(int code, int geomType);
