#include "layers/LayerType.h"

const LayerTypeInfo kLayerTypeInfo[kLayerTypeCount + 1] = {
    {0, "LayerNone", "None", "Layer none", "Layer none", 1},
    {1, "LayerGroup", "Group", "Layer group", "Layer group", 38},
    {2, "LayerAll", "All layers",
        ".map.shp.strata.dxf.mif.bna.json.geojson.kml.csv.txt.tif.jpg.png.ers.bil.lan.ecw.jp2.hdr",
        "All supported layers", 39},
    {3, "LayerVector", "All vectors", ".map.shp.strata.dxf.mif.bna.json.geojson",
        "All supported vector layers", 24},
    {4, "VectorMap", "MAP", ".map", "Karvello Map", 24},
    {5, "VectorShp", "SHP", ".shp", "ESRI Shape", 24},
    {6, "VectorStrata", "Strata", ".strata", "Karvello Strata", 24},
    {7, "VectorDxf", "DXF", ".dxf", "Autodesk Drawing Interchange Format", 24},
    {8, "VectorMif", "MIF", ".mif", "MapInfo MIF", 24},
    {9, "VectorBna", "BNA", ".bna", "Atlas GIS", 24},
    {10, "VectorGeoJson", "JSON", ".json", "GeoJson", 24},
    {11, "VectorLog", "Log", ".map", "GNSS log", 24},
    {12, "LayerRaster", "All rasters", ".tif.bmp.jpg.png.ers.bil.lan.ecw.jp2.hdr",
        "All supported raster layers", 25},
    {13, "RasterTif", "TIF", ".tif", "Tagged Image File", 25},
    {14, "RasterJpg", "JPG", ".jpg", "JPEG file", 25},
    {15, "RasterPng", "PNG", ".png", "Portable network graphics", 25},
    {16, "RasterErs", "ERS", ".ers", "ER-Mapper raster", 25},
    {17, "RasterBil", "BIL", ".bil", "ESRI raster", 25},
    {18, "RasterLan", "LAN", ".lan", "ERDAS raster", 25},
    {19, nullptr, nullptr, nullptr, nullptr, 0},
    {20, "RasterEcw", "ECW", ".ecw", "ER-Mapper compressed wavelet", 25},
    {21, "RasterJp2", "JP2", ".jp2", "JP2 raster", 25},
    {22, "RasterENVI", "HDR", ".hdr", "ENVI raster", 25},
    {23, "LayerTable", "All tables", ".tab.dbf.txt.csv.crd", "All supported data tables", 26},
    {24, "TableTab", "TAB", ".tab", "Karvello data table file", 26},
    {25, "TableDbf", "DBF", ".dbf", "DBase file", 26},
    {26, "TableTxt", "TXT", ".txt", "Tab separated textfile", 26},
    {27, "TableCsv", "CSV(Excel)", ".csv", "Excel CSV File", 26},
    {28, "TableCrd", "CRD", ".crd", "Tab separated coordinate list - textfile", 26},
    {29, "RasterTMS", "TMS", "TMS", "Tile Map Service", 76},
    {30, "TmsOpenStreetMap", "Open Street Map", "OPENSTREET", "Open Street Map", 76},
    {31, "TmsOpenTopoMap", "Open Topo Map", "OPENTOPO", "Open Topo Map", 76},
    {32, "TmsBingSattelite", "Bing Maps Satellite", "BINGSAT", "Bing Maps Satellite", 76},
    {33, "TmsBingRoad", "Bing Maps Road", "BINGROAD", "Bing Maps Road", 76},
    {34, "TmsGoogleSatellite", "Google Maps Satellite", "GOOGLESAT", "Google Maps Satellite", 76},
    {35, "TmsGoogleRoad", "Google Maps Road", "GOOGLEROAD", "Google Maps Road", 76},
    {36, "TmsGoogleTerrain", "Google Maps Terrain", "GOOGLETERRAIN", "Google Maps Terrain", 76},
    {37, "TmsGoogleHybrid", "Google Maps Hybrid", "GOOGLEHYBRID", "Google Maps Hybrid", 76},
    {38, "TmsCustomJpg", "Custom JPG TMS", "CUSTOMJPG", "Custom JPG TMS", 76},
    {39, "TmsCustomPng", "Custom PNG TMS", "CUSTOMPNG", "Custom PNG TMS", 76},
    {40, "TmsXYZ", "New Connection", "XYZTMS", "OSGeo TMS", 76},
    {41, "RasterWMS", "WMS", "WMS", "Web Map Service", 76},
    {42, "VectorWFS", "WFS", "WFS", "Web Feature Service", 76},
    {43, "LayerGroupPrivate", "GroupPrivate", "Private layer group ", "Private layer group", 38},
    {0, nullptr, nullptr, nullptr, nullptr, 0},
};

int LayerTypeInfo::GetCategory(int code)
{
    if (code == TypeLayerGroup || code == TypeLayerGroupPrivate || code == TypeRasterWMS)
        return code;
    if ((code >= TypeVectorMap && code <= TypeVectorLog) || code == TypeVectorWFS)
        return TypeLayerVector;
    if (code >= TypeRasterTif && code <= TypeRasterENVI)
        return TypeLayerRaster;
    if (code >= TypeTableTab && code <= TypeTableCrd)
        return TypeLayerTable;
    if (code >= TypeRasterTMS && code <= TypeTmsXYZ)
        return TypeRasterTMS;
    return TypeLayerNone;
}

const LayerTypeInfo* GetLayerTypeInfo(int code)
{
    return code >= 0 && code < kLayerTypeCount ? &kLayerTypeInfo[code] : nullptr;
}

int LayerTypeIcon(int code, int geomType)
{
    constexpr int kGenericVectorIcon = 24;
    const LayerTypeInfo* info = GetLayerTypeInfo(code);
    const int icon = info ? info->icon : 0;
    return icon == kGenericVectorIcon && geomType >= 1 && geomType <= 4 ? 20 + geomType : icon;
}
