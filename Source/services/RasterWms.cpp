#include "RasterWms.h"

#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "foundation/Downloads.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/Paths.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <cstring>
#include <vector>

void WMSLayerItem::Select(bool selected)
{
    // Iterative walk of the subtree: capabilities can nest very deeply.
    Selected = selected;
    std::vector<WMSLayerItem*> pending;
    if (FirstChild)
        pending.push_back(FirstChild);
    while (!pending.empty()) {
        WMSLayerItem* node = pending.back();
        pending.pop_back();
        node->Selected = selected;
        if (node->Next)
            pending.push_back(node->Next);
        if (node->FirstChild)
            pending.push_back(node->FirstChild);
    }
}

void WMSLayerItem::GetSelectedState(bool& someUnselected, bool& someSelected) const
{
    if (!FirstChild) {
        (Selected ? someSelected : someUnselected) = true;
        return;
    }
    std::vector<const WMSLayerItem*> pending { FirstChild };
    while (!pending.empty()) {
        const WMSLayerItem* node = pending.back();
        pending.pop_back();
        if (node->Next)
            pending.push_back(node->Next);
        if (node->FirstChild)
            pending.push_back(node->FirstChild);
        else
            (node->Selected ? someSelected : someUnselected) = true;
    }
}

void WMSLayerItem::DeleteTree()
{
    std::vector<WMSLayerItem*> pending { this };
    while (!pending.empty()) {
        WMSLayerItem* node = pending.back();
        pending.pop_back();
        if (node->FirstChild)
            pending.push_back(node->FirstChild);
        if (node->Next)
            pending.push_back(node->Next);
        delete node;
    }
}

RasterWMS::RasterWMS()
{
    type = TypeRasterWMS;
    ChainAfterTranColor(&URL);
    BlockCacheKey = Random(1000000) + 44;
    std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    CreatedTime = MakeTime(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);

    URL.DefineText(ValueString, "", "URL", "URL", "URL of the WMS server", &LoginName);
    URL.textLimit = 2048;
    LoginName.DefineText(ValueString, "", "LoginName", "Login name", "Login name of the WMS server", &Password);
    LoginName.textLimit = 128;
    Password.DefineText(ValuePassword, "", "Password", "Password", "Password of the WMS server", &EPSG);
    Password.textLimit = 128;
    EPSG.DefineInt(ValueInt, 0, "EPSG", "EPSG code", "EPSG code of the WMS Server", &MinX);
    MinX.DefineReal(ValueReal, 0, "MinX", "West bound", "West bound of the WMS Server", &MinY);
    MinY.DefineReal(ValueReal, 0, "MinY", "South bound", "South bound of the WMS Server", &MaxX);
    MaxX.DefineReal(ValueReal, 0, "MaxX", "East bound", "East bound of the WMS Server", &MaxY);
    MaxY.DefineReal(ValueReal, 0, "MaxY", "North bound", "North bound of the WMS Server", &Version);
    Version.DefineText(ValueEnumByName, "1.1.1", "Version", "Version", "WMS Service version", &InfoType);
    Version.FillEnum("1.1.1;1.3.0");
    InfoType.DefineText(ValueEnumByName, "TEXT", "InfoType", "Info type", "Info type of the WMS server", &LayerNames);
    InfoType.FillEnum("TEXT;HTML");
    LayerNames.DefineText(ValueString, "", "LayerNames", "Layer names", "Layer names of the WMS server",
        &IgnoreGetUriCapabilities);
    IgnoreGetUriCapabilities.DefineInt(ValueBool, 0, "IgnoreGetUriCapabilities",
        "Ignore URLs reported in capabilities",
        "Ignore GetMap/GetTile/GetLegendGraphic URL reported in capabilities", &GetMapURL);
    GetMapURL.DefineText(ValueString, "", "GetMapURL", "URL of GET MAP", "URL for the tile download", nullptr);

    ServiceGrid.SetEllipsoid(6378137.0, 298.257223563, 0, 0, 0, 0, 0, 0, 0);
    ServiceGrid.SetProjection(ProjWebMercator, 0, 0, 0, 0, 1, 0, 0, 1, 1);
    TileImage.noPyramid = true;
    TileImage.maxSide = RasterPng::kMaxTileSide;
    TileImage.SetBlockSize(8, 8);
    SetBlockSize(8, 8);
}

RasterWMS::~RasterWMS()
{
    if (LayerTree)
        LayerTree->DeleteTree();
}

bool RasterWMS::SetProjectionByEpsg(int epsg)
{
    GridItem rec;
    if (epsg == 23700) {
        rec.region.Set("Europe - Eastern");
        rec.country.Set("Hungary");
        rec.gridName.Set("HD72 / EOV");
        rec.datumName.Set("HD72");
        rec.type.Set("OM");
        rec.lon0 = 19.04857178;
        rec.lat0 = 47.14439372;
        rec.lat1 = 90.0;
        rec.lat2 = 90.0;
        rec.gridScale = 0.99993;
        rec.falseEasting = 650000.0;
        rec.falseNorthing = 200000.0;
        rec.unitScale = 1.0;
        rec.vertScale = 1.0;
        rec.semiMajorAxis = 6378160.0;
        rec.invFlattening = 298.247167;
        rec.deltaX = 52.684;
        rec.deltaY = -71.194;
        rec.deltaZ = -13.975;
        rec.rotX = -0.312;
        rec.rotY = -0.1063;
        rec.rotZ = -0.3729;
        rec.datumScale = 1.0191;
        rec.southBoundLat = 45.7483;
        rec.northBoundLat = 48.5767;
        rec.westBoundLon = 16.1118;
        rec.eastBoundLon = 22.8948;
        rec.proj4.Set("+proj=somerc +lat_0=47.14439372222222 +lon_0=19.04857177777778 +k_0=0.99993 +x_0=650000 "
                      "+y_0=200000 +ellps=GRS67 +towgs84=52.17,-71.82,-14.9,0,0,0,0 +units=m +no_defs");
    } else if (epsg <= 0 || !Grid::FindByEpsg(epsg, rec) || rec.epsgCode != epsg) {
        // Only the record of exactly this code: a free-text hit could be
        // another system whose name holds the digits.
        return false;
    }
    ServiceGrid.SetGridItem(rec);
    ServiceGrid.epsgCode = epsg;
    return true;
}

void RasterWMS::ProcessSelectedLayers(WMSLayerItem* node, String& layerNames, double box[4])
{
    // Depth first: the node, its subtree, then its following siblings.
    std::vector<WMSLayerItem*> pending;
    if (node)
        pending.push_back(node);
    while (!pending.empty()) {
        WMSLayerItem* item = pending.back();
        pending.pop_back();
        if (item->Next)
            pending.push_back(item->Next);
        if (item->FirstChild)
            pending.push_back(item->FirstChild);
        if (!item->Selected)
            continue;
        int code = 0;
        String srs(item->Srs.GetText());
        srs.ReadInt(code);
        EPSG.SetInt(code);
        if (box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0) {
            box[0] = item->MinX;
            box[1] = item->MinY;
            box[2] = item->MaxX;
            box[3] = item->MaxY;
        } else {
            box[0] = std::min(box[0], item->MinX);
            box[1] = std::min(box[1], item->MinY);
            box[2] = std::max(box[2], item->MaxX);
            box[3] = std::max(box[3], item->MaxY);
        }
        if (!item->Name.IsEmpty()) {
            if (!layerNames.IsEmpty())
                layerNames.AppendChar(',');
            layerNames.Append(item->Name.GetText());
        }
    }
}

void RasterWMS::AppendLayerList(String& url) const
{
    std::string names = LayerNames.GetText() ? LayerNames.GetText() : "";
    size_t start = 0;
    for (;;) {
        size_t comma = names.find(',', start);
        AppendQueryValue(url, names.substr(start, comma == std::string::npos ? std::string::npos : comma - start).c_str());
        if (comma == std::string::npos)
            break;
        url.AppendChar(',');
        start = comma + 1;
    }
}

bool RasterWMS::SameServerAsUrl(const char* address) const
{
    bool secureA = false, secureB = false, queryA = false, queryB = false;
    String hostA, hostB, pathA, pathB;
    int portA = 0, portB = 0;
    SplitUrl(URL.GetText() ? URL.GetText() : "", secureA, hostA, portA, pathA, queryA);
    SplitUrl(address, secureB, hostB, portB, pathB, queryB);
    return !hostA.IsEmpty() && secureA == secureB && portA == portB && hostA == hostB;
}

bool RasterWMS::DownloadTile(int column, int row, double tileSide, const char* folder, const char* fileName,
    const char* path)
{
    DeletePath(path); // an outdated copy goes before the new download
    const char* base = GetMapURL.GetText();
    if (IgnoreGetUriCapabilities.GetInt() || !base || !*base)
        base = URL.GetText();
    if (!base || !*base)
        return false;
    String url(base);
    // The separator by the address actually used: GetMapURL often ends in
    // "?" or "&" already.
    size_t length = std::strlen(base);
    char last = base[length - 1];
    if (last != '?' && last != '&')
        url.AppendChar(std::strchr(base, '?') ? '&' : '?');
    bool v13 = Version.GetText() && String(Version.GetText()) == "1.3.0";
    url.Append("service=WMS&version=");
    AppendQueryValue(url, Version.GetText() ? Version.GetText() : "");
    url.Append("&request=GetMap&styles=&layers=");
    AppendLayerList(url);
    double west = column * tileSide, south = row * tileSide;
    double east = (column + 1) * tileSide, north = (row + 1) * tileSide;
    char box[128];
    if (v13)
        std::snprintf(box, sizeof box, "%.*g,%.*g,%.*g,%.*g", 12, south, 12, west, 12, north, 12, east);
    else
        std::snprintf(box, sizeof box, "%.*g,%.*g,%.*g,%.*g", 12, west, 12, south, 12, east, 12, north);
    url.Append("&bbox=");
    url.Append(box);
    url.Append("&width=256&height=256");
    url.Append(v13 ? "&crs=EPSG:" : "&srs=EPSG:");
    url.AppendInt(EPSG.GetInt());
    url.Append("&format=image/png&transparent=true");
    bool trusted = SameServerAsUrl(base);
    bool done = DownloadFile(url.GetText(), trusted ? LoginName.GetText() : "",
        trusted ? Password.GetText() : "", folder, fileName, true, TransferLimits::kTile);
    return done && FileExists(path);
}

bool RasterWMS::FeatureInfoAddress(double x, double y, String& url)
{
    const char* base = URL.GetText();
    if (!base || !*base)
        return false;
    // The point and the half-size in the service's system, as tiles are
    // requested in it.
    double h = 128 * TileGroundSize;
    Grid* map = GetGrid();
    if (map) {
        Point centre, side;
        centre.x = x;
        centre.y = y;
        side.x = x + h;
        side.y = y;
        if (!Grid::Tran(*map, ServiceGrid, centre, false) || !Grid::Tran(*map, ServiceGrid, side, false))
            return false;
        h = std::hypot(side.x - centre.x, side.y - centre.y);
        x = centre.x;
        y = centre.y;
    }
    bool v13 = Version.GetText() && String(Version.GetText()) == "1.3.0";
    url.Set(base);
    url.AppendChar(std::strchr(base, '?') ? '&' : '?');
    url.Append("service=WMS&version=");
    AppendQueryValue(url, Version.GetText() ? Version.GetText() : "");
    // STYLES is a required parameter of the query as of the map request.
    url.Append("&request=GetFeatureInfo&styles=&layers=");
    AppendLayerList(url);
    url.Append("&query_layers=");
    AppendLayerList(url);
    url.Append("&info_format=text/plain&bbox=");
    char box[128];
    if (v13)
        std::snprintf(box, sizeof box, "%.*g,%.*g,%.*g,%.*g", 12, y - h, 12, x - h, 12, y + h, 12, x + h);
    else
        std::snprintf(box, sizeof box, "%.*g,%.*g,%.*g,%.*g", 12, x - h, 12, y - h, 12, x + h, 12, y + h);
    url.Append(box);
    url.Append("&width=256&height=256");
    url.Append(v13 ? "&crs=EPSG:" : "&srs=EPSG:");
    url.AppendInt(EPSG.GetInt());
    url.Append(v13 ? "&i=128&j=128" : "&x=128&y=128");
    return true;
}

namespace {

Layer* MakeWms(LayerGroup*)
{
    return new RasterWMS();
}

} // namespace

void RasterWMS::Register()
{
    RegisterLayerClass("RasterWMS", MakeWms, TypeRasterWMS);
}
