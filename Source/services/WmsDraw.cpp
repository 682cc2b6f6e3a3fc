// The WMS layer at work: the capabilities request and its cached copy, the
// map drawn from GetMap tiles on a power-of-two grid in the service's
// system, the feature query and the project block.
#include "RasterWms.h"

#include "RasterTms.h"
#include "TileBlock.h"

#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "foundation/Downloads.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/Paths.h"
#include "features/Geometry.h"
#include "layers/LayerRecords.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/ViewTransform.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr double kWorld = 40075016.704;
constexpr int kMaxIndex = 16000000;
// A view of a strongly distorted system can span far more service units
// in one direction than the level was chosen for; beyond this many tiles
// the draw gives up instead of starting thousands of requests.
constexpr long kMaxTiles = 4096;
constexpr char kCapabilities[] = "Capabilities.xml";

// Local time minus universal time in days, now: file times come in local
// time, the layer's creation time in universal time.
double LocalOffset()
{
    std::time_t now = std::time(nullptr);
    std::tm local {}, utc {};
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    return MakeTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec)
        - MakeTime(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

int ClampIndex(double v)
{
    if (!(v == v))
        return 0;
    return static_cast<int>(std::clamp(std::floor(v), double(-kMaxIndex), double(kMaxIndex)));
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The text after the first key up to the next "&"; fallback when no "&"
// follows.
std::string QueryPart(const std::string& url, const std::string& lower, const char* key, const char* fallback)
{
    size_t at = lower.find(key);
    if (at == std::string::npos)
        return fallback;
    at += std::strlen(key);
    size_t end = url.find('&', at);
    return end == std::string::npos ? std::string(fallback) : url.substr(at, end - at);
}

} // namespace

String RasterWMS::CacheFolder() const
{
    String name(UrlHost.GetText());
    name.AppendChar('.');
    name.Append(Name.GetText());
    // One path component, so the folder and its deletion stay inside
    // "Background/" whatever the host and the layer's name hold.
    String folder(DataRoot().GetText());
    folder.Append("Background/");
    folder.Append(RasterTMS::SafeFolderName(name.GetText()).GetText());
    folder.AppendChar('/');
    return folder;
}

void RasterWMS::SplitLayerUrl()
{
    int port = 80;
    SplitUrl(URL.GetText() ? URL.GetText() : "", UrlIsSecure, UrlHost, port, UrlPath, UrlHasQuery);
    UrlPort = port;
}

int RasterWMS::DownloadLayers()
{
    CapabilitiesArrived = false;
    SplitLayerUrl();
    String background(DataRoot().GetText());
    background.Append("Background/");
    String folder = CacheFolder();
    for (const String* f : { &background, &folder }) {
        if (FileExists(f->GetText()) != 2 && CreateFolders(f->GetText()) < 0)
            return 0;
    }

    std::string url = URL.GetText() ? URL.GetText() : "";
    std::string lower = Lower(url);
    std::string request;
    if (lower.find("service=wms&version=") != std::string::npos && lower.find("&withchilds=") == std::string::npos) {
        // A complete capabilities link typed as the address: its service and
        // version are kept, the rest of its query dropped.
        std::string version = QueryPart(url, lower, "version=", "");
        std::string service = QueryPart(url, lower, "service=", "WMS");
        size_t question = url.find('?');
        if (question != std::string::npos) {
            url.resize(question);
            URL.SetText(url.c_str());
            SplitLayerUrl();
            request = url + "?service=" + service + "&version=" + version + "&request=GetCapabilities";
        } else {
            request = url;
        }
    } else {
        request = url + (UrlHasQuery ? "&" : "?") + "service=WMS&version=";
        request += Version.GetText() ? Version.GetText() : "";
        request += "&request=GetCapabilities";
    }

    String copy(folder.GetText());
    copy.Append(kCapabilities);
    if (IsNetworkAvailable()) {
        // The download replaces the old copy only once the whole answer is
        // stored, so a failed one leaves the copy of the last success.
        if (!DownloadFile(request.c_str(), LoginName.GetText(), Password.GetText(), folder.GetText(),
                kCapabilities, false, TransferLimits::kCapabilities)) {
            LogMessage(LogError, "Downloading of Capabilities.xml failed!", "Please check the given URL!");
            return 4;
        }
        CapabilitiesArrived = true;
    } else if (FileExists(copy.GetText()) != 1) {
        LogMessage(LogError, "Downloading of Capabilities.xml failed!", "Please check your internet connection!");
        return 3;
    }

    std::FILE* in = std::fopen(copy.GetText(), "rb");
    if (!in)
        return 0;
    std::string text;
    char buffer[65535];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        text.append(buffer, strnlen(buffer, n)); // bytes after a NUL are no text
    std::fclose(in);
    String xml(text.c_str());
    if (ProcessCapabilitiesXML(xml))
        return 1;
    FailedResponse = std::move(xml);
    return 2;
}

int RasterWMS::ChooseLevel(double span, double& side)
{
    int level = 0;
    side = kWorld;
    while (level < 64 && span <= side) {
        side /= 2;
        ++level;
    }
    return level;
}

int RasterWMS::Draw(Canvas* canvas)
{
    if (!available)
        return 1;
    const ViewTransform* view = canvas ? canvas->GetView() : nullptr;
    if (!view || canvas->width <= 0 || canvas->height <= 0 || EPSG.GetInt() == 0
        || (MinX.GetReal() == 0 && MinY.GetReal() == 0 && MaxX.GetReal() == 0 && MaxY.GetReal() == 0)
        || !LayerNames.GetText() || !*LayerNames.GetText())
        return 0;
    bool network = IsNetworkAvailable();
    double factor = std::hypot(view->mapToScreen[0], view->mapToScreen[2]);
    if (factor > 0 && std::isfinite(factor))
        TileGroundSize = 256 / factor;
    if (!MapGrid)
        MapGrid = GetGrid();

    // The view's corners in the service's system.
    const double pixels[4][2] = { { 0, 0 }, { double(canvas->width), 0 },
        { double(canvas->width), double(canvas->height) }, { 0, double(canvas->height) } };
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < 4; ++i) {
        Point p;
        view->ScreenToMap(pixels[i][0], pixels[i][1], p.x, p.y);
        if (MapGrid && !Grid::Tran(*MapGrid, ServiceGrid, p, false))
            return 1;
        if (i == 0 || p.x < x0)
            x0 = p.x;
        if (i == 0 || p.x > x1)
            x1 = p.x;
        if (i == 0 || p.y < y0)
            y0 = p.y;
        if (i == 0 || p.y > y1)
            y1 = p.y;
    }
    double span = (x1 - x0) / (canvas->width / 384.0);
    if (!(span > 0) || !std::isfinite(span) || !std::isfinite(y1 - y0))
        return 1;
    double side = 0;
    int level = ChooseLevel(span, side);
    int c0 = ClampIndex(x0 / side), c1 = ClampIndex(x1 / side);
    int r0 = ClampIndex(y0 / side), r1 = ClampIndex(y1 / side);
    if (level == 0 && c1 > 1)
        c1 = 1;
    if (long(c1 - c0 + 1) * long(r1 - r0 + 1) > kMaxTiles)
        return 1;

    String folder = CacheFolder();
    String levelFolder(folder.GetText());
    levelFolder.AppendInt(level);
    levelFolder.AppendChar('/');
    for (const String* f : { &folder, &levelFolder }) {
        if (FileExists(f->GetText()) != 2 && CreateFolders(f->GetText()) < 0)
            return 0;
    }
    double offset = LocalOffset();
    for (int row = r0; row <= r1; ++row) {
        for (int column = c0; column <= c1; ++column) {
            String columnFolder(levelFolder.GetText());
            columnFolder.AppendInt(column);
            columnFolder.AppendChar('/');
            if (FileExists(columnFolder.GetText()) != 2 && CreateFolders(columnFolder.GetText()) < 0)
                return 0;
            String name;
            name.AppendInt(row);
            name.Append(".png");
            String path(columnFolder.GetText());
            path.Append(name.GetText());
            // Only tiles written since the layer was made count as current.
            double modified = FileExists(path.GetText()) == 1 ? GetFileModifiedTime(path.GetText()) : -1;
            if (modified >= 0 && modified - offset >= CreatedTime) {
                DrawTile(column, row, level, side, path.GetText(), canvas);
            } else if (network) {
                if (DownloadTile(column, row, side, columnFolder.GetText(), name.GetText(), path.GetText()))
                    DrawTile(column, row, level, side, path.GetText(), canvas);
            }
            if (level == 0)
                return 1;
        }
    }
    return 1;
}

bool RasterWMS::DrawTile(int column, int row, int level, double tileSide, const char* path, Canvas* canvas)
{
    TileImage.Source.SetText(path);
    TileImage.width = 256;
    TileImage.height = 256;
    const double service[4][2] = { { column * tileSide, row * tileSide }, { (column + 1) * tileSide, row * tileSide },
        { (column + 1) * tileSide, (row + 1) * tileSide }, { column * tileSide, (row + 1) * tileSide } };
    double corners[4][2];
    for (int i = 0; i < 4; ++i) {
        Point p;
        p.x = service[i][0];
        p.y = service[i][1];
        if (MapGrid && !Grid::Tran(ServiceGrid, *MapGrid, p, false))
            return false;
        corners[i][0] = p.x;
        corners[i][1] = p.y;
    }
    TileImage.Transparency.SetReal(Transparency.GetReal());
    TileImage.UseTranColor.SetInt(UseTranColor.GetInt());
    TileImage.TranColor.SetInt(TranColor.GetInt());
    const int32_t tag[4] = { BlockCacheKey, row, column, level };
    TileBlockResult result = DrawTileBlock(TileImage, this, tag, corners, canvas);
    // A service exception or a cut answer instead of a picture: deleted, so
    // the next draw asks for it again.
    if (result != TileBlockDrawn)
        DeletePath(path);
    return result == TileBlockDrawn;
}

void RasterWMS::AskInfo(Geometry* query, std::vector<InfoAsk>* asks)
{
    if (!query || !asks || query->GetPointCount() == 0)
        return;
    query->UpdateLabelPoint();
    InfoAsk ask;
    if (!FeatureInfoAddress(query->labelPoint.x, query->labelPoint.y, ask.url))
        return;
    ask.layer = this;
    ask.alive = m_alive;
    ask.user.Set(LoginName.GetText());
    ask.password.Set(Password.GetText());
    asks->push_back(std::move(ask));
}

bool RasterWMS::ReadBlock(File* file, String* line, int mode)
{
    if (!LayerRaster::ReadBlock(file, line, mode))
        return false;
    if (!SetProjectionByEpsg(EPSG.GetInt()))
        return false;
    SplitLayerUrl();
    if (!GetMapURL.GetText() || !*GetMapURL.GetText())
        GetMapURL.SetText(URL.GetText());
    return true;
}

void RasterWMS::RefreshBound()
{
    if (!MapGrid)
        MapGrid = GetGrid();
    Point low, high;
    low.x = MinX.GetReal();
    low.y = MinY.GetReal();
    high.x = MaxX.GetReal();
    high.y = MaxY.GetReal();
    if (MapGrid) {
        Grid lonLat;
        Grid::Tran(lonLat, *MapGrid, low, false);
        Grid::Tran(lonLat, *MapGrid, high, false);
    }
    bound[0] = low.x;
    bound[1] = low.y;
    bound[2] = high.x;
    bound[3] = high.y;
}

void RasterWMS::ReprocessWMSmeta()
{
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    std::vector<bool> flags;
    for (WMSLayerItem* node = LayerTree; node; node = node->Next)
        flags.push_back(node->Selected);
    int oldEpsg = EPSG.GetInt();
    int code = DownloadLayers();
    // The tiles go only once a new capabilities copy is there (or the
    // service's system changed): until then they are the only map there is.
    if (CapabilitiesArrived || (code != 0 && EPSG.GetInt() != oldEpsg)) {
        String folder = CacheFolder();
        Array<FileInfo> entries;
        if (ListFolderFiles(folder.GetText(), entries, nullptr)) {
            for (int i = 0; i < entries.GetCount(); ++i) {
                if (std::strcmp(entries[i].name.GetText(), kCapabilities) == 0)
                    continue;
                String path(folder.GetText());
                path.Append(entries[i].name.GetText());
                DeletePath(path.GetText());
            }
        }
        ReleaseBlocks();
    }
    if (code == 0 || !LayerTree)
        return;
    size_t i = 0;
    for (WMSLayerItem* node = LayerTree; node; node = node->Next, ++i) {
        if (flags.empty())
            node->Selected = true;
        else if (i < flags.size())
            node->Selected = flags[i];
        else
            break;
    }
}
