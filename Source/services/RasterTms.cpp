#include "RasterTms.h"

#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"
#include "settings/SettingsData.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

std::atomic<int32_t> RasterTMS::GoogleVersionState { 0 };
std::atomic<int32_t> RasterTMS::ApiKeyState { 0 };

namespace {

std::mutex g_textLock;
String g_googleVersionText;
String g_apiKeyMessage;

} // namespace

String RasterTMS::GetGoogleVersionText()
{
    std::lock_guard<std::mutex> lock(g_textLock);
    return String(g_googleVersionText.GetText());
}

String RasterTMS::GetApiKeyMessage()
{
    std::lock_guard<std::mutex> lock(g_textLock);
    return String(g_apiKeyMessage.GetText());
}

int RasterTMS::GetGoogleMapsVersionAsync()
{
    static std::mutex running;
    std::lock_guard<std::mutex> one(running);
    String url("https://");
    url.Append(GetHosts().webApi.GetText());
    url.Append("/en/api/get_gm_version");
    String reply;
    int status = 0;
    if (HttpGet(url.GetText(), nullptr, nullptr, reply, TransferLimits::kSmallText, &status)
        && (status == 0 || (status >= 200 && status < 300)) && reply.GetCount() >= 2) {
        String text(std::string(reply.GetData(), size_t(reply.GetCount())).c_str());
        {
            std::lock_guard<std::mutex> lock(g_textLock);
            g_googleVersionText = std::move(text);
        }
        GoogleVersionState = 2;
    }
    return 0;
}

int RasterTMS::VerifyGoogleMapsApiKeyAsync()
{
    static std::mutex running;
    std::lock_guard<std::mutex> one(running);
    String key(SettingsData::Get().map.GoogleMapsApiKey.GetText());
    if (key.IsEmpty() || !IsNetworkAvailable())
        return 0;
    // The key travels only over https and is never logged.
    String url("https://");
    url.Append(GetHosts().googleStatic.GetText());
    url.Append("/maps/api/staticmap?center=48.20271,18.632813&zoom=9&size=256x280&maptype=satellite"
               "&format=jpg-baseline&key=");
    url.Append(key.GetText());
    String reply;
    int status = 0;
    if (!HttpGet(url.GetText(), nullptr, nullptr, reply, TransferLimits::kSmallText, &status)) {
        ApiKeyState = 0;
        return 0;
    }
    if (reply.GetCount() >= 17000) {
        ApiKeyState = 1;
        return 0;
    }
    String text(std::string(reply.GetData() ? reply.GetData() : "", size_t(reply.GetCount())).c_str());
    {
        std::lock_guard<std::mutex> lock(g_textLock);
        g_apiKeyMessage = std::move(text);
    }
    ApiKeyState = 2;
    return 0;
}

namespace {

const char* const kExampleUrl = "http://tiles.example.org/${z}/${x}/${y}.png";

const char* const kServerTypes[] = { "OpenStreet", "OpenTopo", "BingSat", "BingRoad", "GoogleSat", "GoogleRoad",
    "GoogleTerrain", "GoogleHybrid", "CustomJpg", "CustomPng", "XYZTMS" };

bool IsGoogle(int code)
{
    return code >= RasterTMS::GoogleSat && code <= RasterTMS::GoogleHybrid;
}

double NowUtc()
{
    std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    return MakeTime(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

bool IsStaticMapPath(const char* path)
{
    return path && std::strstr(path, "/maps/api/staticmap") != nullptr;
}

// Takes a "key" parameter out of an address read from a file that an older
// version wrote with the user's key in it.
void DropKeyParameter(Property& uri)
{
    std::string text(uri.GetText() ? uri.GetText() : "");
    size_t at = 0;
    while ((at = text.find("key=", at)) != std::string::npos) {
        const char before = at > 0 ? text[at - 1] : 0;
        if (before != '&' && before != '?') {
            ++at;
            continue;
        }
        const size_t end = text.find('&', at);
        if (before == '&')
            text.erase(at - 1, end == std::string::npos ? std::string::npos : end - (at - 1));
        else
            text.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    }
    uri.SetText(text.c_str());
}

// The key-less address of a Google type.
String GoogleTileUrl(int code)
{
    String url("http://");
    url.Append(RasterTMS::GetHosts().google.GetText());
    url.Append(code == RasterTMS::GoogleSat ? "/kh/v=@6&x=@2&y=@3&z=@4"
            : code == RasterTMS::GoogleRoad ? "/vt/x=@2&y=@3&z=@4"
            : code == RasterTMS::GoogleTerrain ? "/vt/lyrs=t&hl=en&x=@2&y=@3&z=@4"
                                               : "/vt/lyrs=y&hl=en&x=@2&y=@3&z=@4");
    return url;
}

Layer* MakeTms(LayerGroup*)
{
    return new RasterTMS();
}

} // namespace

RasterTMS::Hosts& RasterTMS::GetHosts()
{
    static Hosts hosts { String("@1.tile.openstreetmap.org"), String("@1.tile.opentopomap.org"),
        String("ecn.@1.tiles.virtualearth.net"), String("@1.google.com"), String("maps.googleapis.com"), String("api.ravolin.net") };
    return hosts;
}

RasterTMS::RasterTMS()
{
    InitProperties();
}

RasterTMS::RasterTMS(int serverCode, const char* url, const char* sub1, const char* sub2, const char* sub3,
    int tileFormat, bool quadkey)
{
    InitProperties();
    SetServerCode(serverCode);
    ApplyAddress(url, true);
    SubdomainName1.SetText(sub1 ? sub1 : "");
    SubdomainName2.SetText(sub2 ? sub2 : "");
    SubdomainName3.SetText(sub3 ? sub3 : "");
    SetTileFormat(tileFormat);
    UseQuadkey.SetInt(quadkey ? 1 : 0);
}

RasterTMS::~RasterTMS() = default;

void RasterTMS::InitProperties()
{
    type = TypeRasterTMS;
    geomType = 16;
    CreatedTime = NowUtc();
    ChainAfterPalette(&ServerType);
    ServerType.DefineText(ValueString, "", "ServerType", "Server type", "Type of the TMS Server", &SecureConn);
    SecureConn.DefineInt(ValueBool, 0, "SecureConn", "Secure connection", "Is the TMS connection secure or not?",
        &Domain);
    Domain.DefineText(ValueString, "", "Domain", "Domain", "Domain name of the TMS server", &Port);
    Port.DefineInt(ValueInt, 0, "Port", "Port", "Port of the TMS server", &URI);
    URI.DefineText(ValueString, "", "URI", "URI", "URI of the TMS server", &SubdomainName1);
    SubdomainName1.DefineText(ValueString, "", "SubdomainName1", "1. subdomain name",
        "First subdomain name of the TMS server", &SubdomainName2);
    SubdomainName2.DefineText(ValueString, "", "SubdomainName2", "2. subdomain name",
        "Second subdomain name of the TMS server", &SubdomainName3);
    SubdomainName3.DefineText(ValueString, "", "SubdomainName3", "3. subdomain name",
        "Third subdomain name of the TMS server", &TileFormat);
    TileFormat.DefineText(ValueString, "", "TileFormat", "Tile format", "Format of the TMS tiles", &UseQuadkey);
    UseQuadkey.DefineInt(ValueBool, 0, "UseQuadkey", "Use quadkey", "TMS uses quadkey or not?", &Dx);
    Dx.DefineReal(ValueReal, 0, "Dx", "East offset", "East offset applied by TMS", &Dy);
    Dy.DefineReal(ValueReal, 0, "Dy", "North offset", "North offset applied by TMS", &ServerName);
    ServerName.DefineText(ValueString, "", "ServerName", "Server Name", "Name of the Server", &TMSURL);
    TMSURL.DefineText(ValueString, kExampleUrl, "TMSURL", "TMS URL", kExampleUrl, nullptr);
    ServerCode = 0;
    TileFormatCode = 0;
    GoogleVersionState = 0;
    ApiKeyState = 0;
    VersionRetries = 0;
    DrawCount = 1;
    MapGrid = nullptr;
    MercatorGrid.SetEllipsoid(6378137.0, 298.257223563, 0, 0, 0, 0, 0, 0, 0);
    MercatorGrid.SetProjection(304, 0, 0, 0, 0, 1, 0, 0, 1, 1);
    // One tile is exactly one block of the shared cache, always level 0.
    SetBlockSize(8, 8);
    JpegTile.SetBlockSize(8, 8);
    PngTile.SetBlockSize(8, 8);
    JpegTile.noPyramid = true;
    PngTile.noPyramid = true;
    PngTile.maxSide = RasterPng::kMaxTileSide;
    FailedTiles = 0;
}

const char* RasterTMS::ServerTypeText(int code)
{
    if (code < OpenStreet || code > XyzTms)
        return kServerTypes[0];
    return kServerTypes[code - OpenStreet];
}

void RasterTMS::SetServerCode(int code)
{
    ServerCode = code;
    ServerType.SetText(ServerTypeText(code));
}

void RasterTMS::SetTileFormat(int code)
{
    TileFormatCode = code;
    TileFormat.SetText(code == TileJpg ? "JPG" : "PNG");
}

void RasterTMS::ApplyAddress(const char* url, bool setSecure)
{
    bool secure = false;
    String host;
    String path;
    int port = 80;
    SplitServerUrl(url, secure, host, port, path);
    if (setSecure)
        SecureConn.SetInt(secure ? 1 : 0);
    Domain.SetText(host.GetText());
    Port.SetInt(port);
    URI.SetText(path.GetText());
}

void RasterTMS::SplitServerUrl(const char* url, bool& secure, String& host, int& port, String& path)
{
    host.Clear();
    path.Clear();
    secure = false;
    port = 80;
    if (!url)
        return;
    const char* p = url;
    while (*p && static_cast<unsigned char>(*p) < '!')
        ++p;
    secure = std::strncmp(p, "https", 5) == 0;
    port = secure ? 443 : 80;
    const char* slashes = std::strstr(url, "//");
    const char* start = slashes ? slashes + 2 : url;
    size_t hostLength = std::strcspn(start, ":/?");
    host.Set(std::string(start, hostLength).c_str());
    const char* rest = start + hostLength;
    if (*rest == ':') {
        ++rest;
        size_t portLength = std::strcspn(rest, "/?");
        String number(std::string(rest, portLength).c_str());
        number.SetCursor(0);
        int read = 0;
        number.ReadInt(read);
        port = read;
        rest += portLength;
    }
    path.Set(rest);
}

bool RasterTMS::ReadBlock(File* file, String* line, int mode)
{
    if (!LayerRaster::ReadBlock(file, line, mode))
        return false;
    static const char* const oldTypes[][2] = { { "24", "OpenStreet" }, { "OSM", "OpenStreet" }, { "25", "BingSat" },
        { "26", "BingRoad" }, { "27", "GoogleSat" }, { "28", "GoogleRoad" }, { "29", "GoogleTerrain" },
        { "30", "GoogleHybrid" }, { "31", "XYZTMS" } };
    String type(ServerType.GetText());
    String format(TileFormat.GetText());
    for (const auto& old : oldTypes) {
        if (type == old[0]) {
            type.Set(old[1]);
            break;
        }
    }
    if (format == "11")
        format.Set("JPG");
    else if (format == "12")
        format.Set("PNG");
    ServerType.SetText(type.GetText());
    TileFormat.SetText(format.GetText());
    int code = 0;
    for (int i = 0; i < 11; ++i) {
        if (type == kServerTypes[i])
            code = OpenStreet + i;
    }
    if (!code)
        return false;
    ServerCode = code;
    if (IsGoogle(code))
        DropKeyParameter(URI);
    if (format == "JPG")
        TileFormatCode = TileJpg;
    else if (format == "PNG")
        TileFormatCode = TilePng;
    else
        return false;
    return true;
}

bool RasterTMS::ParseCustomUrl()
{
    String copy(TMSURL.GetText());
    if (copy.IsEmpty() || copy.FindNoCase("${z}") < 0 || copy.FindNoCase("${x}") < 0
        || copy.FindNoCase("${y}") < 0)
        return false;
    int format;
    if (copy.FindNoCase(".png") >= 0)
        format = TilePng;
    else if (copy.FindNoCase(".jpg") >= 0 || copy.FindNoCase("google") >= 0)
        format = TileJpg;
    else
        return false;
    SetTileFormat(format);
    copy.Replace("${z}", "@4");
    copy.Replace("${x}", "@2");
    copy.Replace("${y}", "@3");
    int length = static_cast<int>(std::strlen(copy.GetText()));
    if (length >= 4 && std::strchr(copy.GetText() + length - 4, '.')) {
        copy.Truncate(length - 3);
        copy.Append("@5");
    }
    ApplyAddress(copy.GetText(), true);
    UseQuadkey.SetInt(0);
    SubdomainName1.SetText("");
    SubdomainName2.SetText("");
    SubdomainName3.SetText("");
    return true;
}

void RasterTMS::SwitchGoogleUrl(bool useKey)
{
    if (!IsGoogle(ServerCode))
        return;
    String url;
    if (useKey) {
        // The key travels only over https.
        url.Set("https://");
        url.Append(GetHosts().googleStatic.GetText());
        url.Append("/maps/api/staticmap?center=@8,@7&zoom=@4&size=256x280&maptype=");
        url.Append(ServerCode == GoogleSat ? "satellite"
                : ServerCode == GoogleRoad ? "roadmap"
                : ServerCode == GoogleTerrain ? "terrain"
                                              : "hybrid");
        // The key is added to each request, never kept in the address: the
        // address goes into the project and the server list.
        url.Append("&format=@5");
        if (ServerCode == GoogleTerrain) {
            SetTileFormat(TileJpg);
            String folder(DataRoot().GetText());
            folder.Append("Background/GoogleTerrain");
            DeletePath(folder.GetText());
        }
    } else {
        url = GoogleTileUrl(ServerCode);
        const char* sub = ServerCode == GoogleSat ? "khms" : "mt";
        char name[16];
        std::snprintf(name, sizeof name, "%s0", sub);
        SubdomainName1.SetText(name);
        std::snprintf(name, sizeof name, "%s1", sub);
        SubdomainName2.SetText(name);
        std::snprintf(name, sizeof name, "%s2", sub);
        SubdomainName3.SetText(name);
    }
    // With the key the address is https whatever the layer said before.
    if (useKey)
        SecureConn.SetInt(1);
    ApplyAddress(url.GetText(), false);
}

RasterTMS* RasterTMS::MakePreset(int code)
{
    const Hosts& hosts = GetHosts();
    String url;
    RasterTMS* layer = nullptr;
    auto make = [&](const char* scheme, const String& host, const char* path, const char* s1, const char* s2,
                    const char* s3, int format, bool quadkey) {
        url.Set(scheme);
        url.Append(host.GetText());
        url.Append(path);
        layer = new RasterTMS(code, url.GetText(), s1, s2, s3, format, quadkey);
    };
    switch (code) {
    case OpenStreet:
        make("http://", hosts.openStreet, "/@4/@2/@3.@5", "a", "b", "c", TilePng, false);
        break;
    case OpenTopo:
        make("https://", hosts.openTopo, "/@4/@2/@3.@5", "a", "b", "c", TilePng, false);
        break;
    case BingSat:
        make("http://", hosts.bing, "/comp/ch/@2?it=A,G,L", "t0", "t1", "t2", TileJpg, true);
        break;
    case BingRoad:
        make("http://", hosts.bing, "/comp/ch/@2?it=G,VE,BX,L,LA", "t0", "t1", "t2", TilePng, true);
        break;
    case GoogleSat:
        make("http://", hosts.google, "/kh/v=@6&x=@2&y=@3&z=@4", "khms0", "khms1", "khms2", TileJpg, false);
        break;
    case GoogleRoad:
        make("http://", hosts.google, "/vt/x=@2&y=@3&z=@4", "mt0", "mt1", "mt2", TilePng, false);
        break;
    case GoogleTerrain:
        make("http://", hosts.google, "/vt/lyrs=t&hl=en&x=@2&y=@3&z=@4", "mt0", "mt0", "mt0", TileJpg, false);
        break;
    case GoogleHybrid:
        make("http://", hosts.google, "/vt/lyrs=y&hl=en&x=@2&y=@3&z=@4", "mt0", "mt0", "mt0", TileJpg, false);
        break;
    case CustomJpg:
        layer = new RasterTMS(code, "", nullptr, nullptr, nullptr, TileJpg, false);
        break;
    case CustomPng:
        layer = new RasterTMS(code, "", nullptr, nullptr, nullptr, TilePng, false);
        break;
    default:
        return nullptr;
    }
    static const char* const names[] = { "Open Street Map", "Open Topo Map", "Bing Maps Satellite", "Bing Maps Road",
        "Google Maps Satellite", "Google Maps Road", "Google Maps Terrain", "Google Maps Hybrid", "Custom Jpg TMS",
        "Custom Png TMS" };
    layer->Name.SetText(names[code - OpenStreet]);
    return layer;
}

String RasterTMS::SafeFolderName(const char* name)
{
    String out;
    for (const char* p = name ? name : ""; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        out.AppendChar(c < 0x20 || c == 0x7F || c == '/' || c == '\\' ? '_' : *p);
    }
    if (out.IsEmpty() || std::strcmp(out.GetText(), ".") == 0 || std::strcmp(out.GetText(), "..") == 0) {
        String safe("_");
        safe.Append(out.GetText());
        return safe;
    }
    return out;
}

String RasterTMS::CacheFolder() const
{
    String folder(DataRoot().GetText());
    folder.Append("Background/");
    if (ServerCode == XyzTms)
        folder.Append(SafeFolderName(ServerName.GetText()).GetText());
    else
        folder.Append(ServerCode >= OpenStreet && ServerCode < XyzTms ? kServerTypes[ServerCode - OpenStreet]
                                                                      : kServerTypes[0]);
    folder.AppendChar('/');
    return folder;
}

String RasterTMS::Quadkey(int x, int y, int z)
{
    String key;
    if (z <= 0 || z > 30)
        return key;
    int half = 1 << (z - 1);
    int cx = half;
    int cy = half;
    for (;;) {
        int step = half / 2;
        key.AppendChar(static_cast<char>('0' + (x >= cx ? 1 : 0) + (y >= cy ? 2 : 0)));
        cx = x < cx ? cx - step : cx + step;
        cy = y < cy ? cy - step : cy + step;
        if (half == 1)
            break;
        half = step;
    }
    return key;
}

bool RasterTMS::BuildTileUrl(int x, int y, int z, int subdomain, String& url)
{
    const Property& sub = subdomain == 1 ? SubdomainName2 : subdomain == 2 ? SubdomainName3 : SubdomainName1;
    String host(Domain.GetText());
    host.Replace("@1", sub.GetText());
    String path(URI.GetText());
    auto number = [](int n) {
        String s;
        s.AppendInt(n);
        return s;
    };
    if (UseQuadkey.GetInt()) {
        path.Replace("@2", Quadkey(x, y, z).GetText());
    } else {
        bool google = IsGoogle(ServerCode);
        if (google && ApiKeyState == 2)
            return false;
        if (google) {
            // The centre of a 256 x 280 static map whose top rows cover the tile.
            double side = 40075016.704 / std::ldexp(1.0, z);
            Point centre;
            centre.x = (x + 0.5) * side - 20037508.352;
            centre.y = 20037508.352 - (y + 0.546875) * side;
            Grid::Tran(MercatorGrid, LonLatGrid, centre, false);
            char degrees[32];
            std::snprintf(degrees, sizeof degrees, "%.8g", centre.x);
            path.Replace("@7", degrees);
            std::snprintf(degrees, sizeof degrees, "%.8g", centre.y);
            path.Replace("@8", degrees);
            path.Replace("@5", TileFormatCode == TileJpg ? "jpg-baseline" : "png");
            if (ServerCode == GoogleSat || ServerCode == GoogleRoad)
                path.Replace("@6", GetGoogleVersionText().GetText());
        }
        else
            path.Replace("@5", TileFormatCode == TileJpg ? "jpg" : "png");
        path.Replace("@2", number(x).GetText());
        path.Replace("@3", number(y).GetText());
        path.Replace("@4", number(z).GetText());
    }
    url.Set(SecureConn.GetInt() ? "https://" : "http://");
    url.Append(host.GetText());
    url.AppendChar(':');
    url.AppendInt(Port.GetInt());
    url.Append(path.GetText());
    if (IsGoogle(ServerCode) && IsStaticMapPath(path.GetText())) {
        url.Append("&key=");
        url.Append(SettingsData::Get().map.GoogleMapsApiKey.GetText());
    }
    return true;
}

void RasterTMS::Register()
{
    RegisterLayerClass("RasterTMS", MakeTms, TypeRasterTMS);
}
