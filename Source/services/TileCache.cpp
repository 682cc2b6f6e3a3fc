// Drawing of the tile layers: zoom choice, the tiles in view, the on-disk
// cache under "Background/", background requests and their expiry.
#include "RasterTms.h"

#include "TileBlock.h"
#include "TmsData.h"

#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "foundation/Downloads.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/Workers.h"
#include "raster/RasterBlock.h"
#include "gfx/canvas/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr double kOrigin = 20037508.352;
constexpr double kWorld = 40075016.704;
constexpr int kMaxPending = 120;
constexpr double kExpirySeconds = 10.0;
constexpr int kFailureWarning = 50;

// Truncation towards zero, kept inside int range for views far outside the
// world or with NaN corners.
int TileIndex(double v)
{
    if (!(v == v))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(v), -1.0e9, 1.0e9));
}

} // namespace

int RasterTMS::ChooseZoom(double extent, int serverCode, double& side)
{
    int z = 0;
    side = kWorld;
    for (;;) {
        if ((serverCode == OpenTopo && z == 17) || extent > side)
            break;
        ++z;
        side /= 2;
        if (z == 18)
            break;
    }
    return z;
}

uint64_t RasterTMS::TileKey(int x, int y, int z)
{
    double sum = static_cast<double>((x + y + 1) / 2 + x + (x + y + z + 2) / 3);
    return static_cast<uint64_t>(sum * 10);
}

void RasterTMS::TileBounds(int x, int y, int z, double out[4])
{
    double side = kWorld / std::ldexp(1.0, z);
    out[0] = x * side - kOrigin;
    out[1] = kOrigin - (y + 1) * side;
    out[2] = (x + 1) * side - kOrigin;
    out[3] = kOrigin - y * side;
}

String RasterTMS::TilePath(int x, int y, int z) const
{
    String path = CacheFolder();
    path.AppendInt(z);
    path.AppendChar('/');
    path.AppendInt(x);
    path.AppendChar('/');
    path.AppendInt(y);
    path.Append(TileFormatCode == TileJpg ? ".jpg" : ".png");
    return path;
}

void RasterTMS::RefreshProjectionBoundray()
{
    if (!MapGrid)
        MapGrid = GetGrid();
    double west = 0, south = 0, east = 0, north = 0;
    GridItem item;
    if (MapGrid && MapGrid->GetGridItem(item)) {
        west = item.westBoundLon;
        south = item.southBoundLat;
        east = item.eastBoundLon;
        north = item.northBoundLat;
    }
    if (west == 0 && south == 0 && east == 0 && north == 0) {
        west = -180;
        south = -89;
        east = 180;
        north = 89;
    }
    Point low;
    low.x = west;
    low.y = south;
    Point high;
    high.x = east;
    high.y = north;
    Grid::Tran(LonLatGrid, MercatorGrid, low, false);
    Grid::Tran(LonLatGrid, MercatorGrid, high, false);
    BoundMin = low;
    BoundMax = high;
}

int RasterTMS::Draw(Canvas* canvas)
{
    if (!available || !canvas || !canvas->GetView() || canvas->width <= 0)
        return 1;
    bool network = IsNetworkAvailable();
    if (ServerCode >= GoogleSat && ServerCode <= GoogleHybrid) {
        if (DrawCount % 40 == 0) {
            bool keyless = std::strstr(Domain.GetText(), "@1") != nullptr;
            if (ApiKeyState == 2)
                LogMessage(LogError, "Google Maps API", GetApiKeyMessage().GetText());
            else if (ApiKeyState == 1 && keyless)
                SwitchGoogleUrl(true);
            else if (ApiKeyState == 0 && !keyless)
                SwitchGoogleUrl(false);
            DrawCount = 0;
        }
        if (DrawCount % 20 == 0 && ApiKeyState == 0)
            Workers::Start(VerifyGoogleMapsApiKeyAsync);
        ++DrawCount;
        if (ApiKeyState == 2)
            return 1;
    }
    if (!MapGrid)
        MapGrid = GetGrid();

    // The view's corners in the tile plane.
    const ViewTransform* view = canvas->GetView();
    const double pixels[4][2] = { { 0, 0 }, { double(canvas->width), 0 }, { 0, double(canvas->height) },
        { double(canvas->width), double(canvas->height) } };
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        Point p;
        view->ScreenToMap(pixels[i][0], pixels[i][1], p.x, p.y);
        if (view->geographic) {
            if (p.x < -180 || p.x > 180)
                p.x = p.x < 0 ? -179.9 : 179.9;
            if (p.y < -89 || p.y > 89)
                p.y = p.y < 0 ? -88.9 : 88.9;
        }
        if (MapGrid)
            Grid::Tran(*MapGrid, MercatorGrid, p, false);
        if (i == 0 || p.x < minX)
            minX = p.x;
        if (i == 0 || p.x > maxX)
            maxX = p.x;
        if (i == 0 || p.y < minY)
            minY = p.y;
        if (i == 0 || p.y > maxY)
            maxY = p.y;
    }
    int w = canvas->width;
    double reference = std::max(maxX - minX, maxY - minY) / (double(w) / std::min(w, 512));
    if (!(reference > 0) || !std::isfinite(reference))
        return 1;
    double side = 0;
    int z = ChooseZoom(reference, ServerCode, side);
    if (UseQuadkey.GetInt() && z == 0)
        return 0;

    int x0 = TileIndex((minX + kOrigin) / side);
    int x1 = TileIndex((maxX + kOrigin) / side);
    int y0 = TileIndex((kOrigin - maxY) / side);
    int y1 = TileIndex((kOrigin - minY) / side);
    if (BoundMin.x == 0)
        RefreshProjectionBoundray();
    x0 = std::max(x0, TileIndex((BoundMin.x + kOrigin) / side));
    x1 = std::min(x1, TileIndex((BoundMax.x + kOrigin) / side));
    y0 = std::max(y0, TileIndex((kOrigin - BoundMax.y) / side));
    y1 = std::min(y1, TileIndex((kOrigin - BoundMin.y) / side));
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    // Never past the last column or row of the level.
    int last = (1 << z) - 1;
    x1 = std::clamp(x1, 0, last);
    y1 = std::clamp(y1, 0, last);

    String folder(DataRoot().GetText());
    folder.Append("Background/");
    String server = CacheFolder();
    String zoom(server.GetText());
    zoom.AppendInt(z);
    zoom.AppendChar('/');
    for (const String* f : { &folder, &server, &zoom }) {
        if (FileExists(f->GetText()) != 2 && CreateFolders(f->GetText()) < 0)
            return 0;
    }

    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            String column(zoom.GetText());
            column.AppendInt(x);
            column.AppendChar('/');
            if (!IsUserFolder() && FileExists(column.GetText()) != 2 && CreateFolders(column.GetText()) < 0)
                return 0;
            String name;
            name.AppendInt(y);
            name.Append(TileFormatCode == TileJpg ? ".jpg" : ".png");
            String path(column.GetText());
            path.Append(name.GetText());
            if (FileExists(path.GetText()) == 1)
                DrawTile(x, y, z, side, path.GetText(), canvas);
            else if (!IsUserFolder() && network
                && DownloadTile(x, y, z, side, column.GetText(), name.GetText(), path.GetText()))
                DrawTile(x, y, z, side, path.GetText(), canvas);
            if (z == 0)
                break;
        }
        if (z == 0)
            break;
    }

    // Requests that did not bring their tile in time.
    double now = GetNowTime();
    for (int i = PendingTiles.GetCount() - 1; i >= 0; --i) {
        const PendingTile& pending = PendingTiles[i];
        if (now - pending.RequestTime <= kExpirySeconds)
            continue;
        bool arrived = FileExists(TilePath(pending.Column, pending.Row, pending.Zoom).GetText()) == 1;
        PendingTiles.Remove(i, 1);
        if (!arrived)
            ++FailedTiles;
    }
    if (FailedTiles > kFailureWarning) {
        FailedTiles = 0;
        String title("TMS: ");
        title.Append(Name.GetText());
        LogMessage(LogWarning, title.GetText(), "There is a problem accessing the service.");
    }
    return 1;
}

bool RasterTMS::DrawTile(int x, int y, int z, double side, const char* path, Canvas* canvas)
{
    uint64_t key = TileKey(x, y, z);
    for (int i = PendingTiles.GetCount() - 1; i >= 0; --i) {
        if (PendingTiles[i].Key == key) {
            PendingTiles.Remove(i, 1);
            break;
        }
    }
    LayerRaster& tile = TileFormatCode == TileJpg ? static_cast<LayerRaster&>(JpegTile) : PngTile;
    tile.Source.SetText(path);

    // Corners in the map's system, then the user's offset.
    double bounds[4];
    TileBounds(x, y, z, bounds);
    (void)side;
    const double xy[4][2] = { { bounds[0], bounds[1] }, { bounds[2], bounds[1] }, { bounds[2], bounds[3] },
        { bounds[0], bounds[3] } };
    double corners[4][2];
    for (int i = 0; i < 4; ++i) {
        Point p;
        p.x = xy[i][0];
        p.y = xy[i][1];
        if (MapGrid)
            Grid::Tran(MercatorGrid, *MapGrid, p, false);
        corners[i][0] = p.x + Dx.GetReal();
        corners[i][1] = p.y + Dy.GetReal();
    }
    tile.Transparency.SetInt(Transparency.GetInt());
    tile.UseTranColor.SetInt(UseTranColor.GetInt());
    tile.TranColor.SetInt(TranColor.GetInt());

    const int32_t tag[4] = { ServerCode, y, x, z };
    TileBlockResult result = DrawTileBlock(tile, this, tag, corners, canvas);
    // The user's own tiles are never deleted; a bad download is, so the next
    // draw asks for it again.
    if (result == TileBlockUnreadable && !IsUserFolder())
        DeletePath(path);
    return result == TileBlockDrawn;
}

bool RasterTMS::DownloadTile(int x, int y, int z, double side, const char* folder, const char* fileName,
    const char* path)
{
    if (PendingTiles.GetCount() >= kMaxPending)
        return false;
    if (ServerCode >= GoogleSat && ServerCode <= GoogleHybrid && !UseQuadkey.GetInt()) {
        if (ApiKeyState == 2)
            return false;
        if (GoogleVersionState == 0) {
            GoogleVersionState = 1;
            Workers::Start(GetGoogleMapsVersionAsync);
            ++VersionRetries;
            return false;
        }
        if (GoogleVersionState == 1 && ++VersionRetries % 20 == 0) {
            // The fetch keeps failing: the next request starts a new one.
            GoogleVersionState = 0;
            VersionRetries = 0;
            return false;
        }
    }
    String url;
    if (!BuildTileUrl(x, y, z, Random(3), url))
        return false;
    (void)side;
    PendingTile pending;
    pending.Key = TileKey(x, y, z);
    pending.Column = x;
    pending.Row = y;
    pending.Zoom = z;
    pending.RequestTime = GetNowTime();
    PendingTiles.Add(pending);

    // A marker left by an earlier run would block the download for good.
    String marker(path);
    marker.Append(".tmp");
    if (FileExists(marker.GetText()) == 1) {
        double modified = GetFileModifiedTime(marker.GetText());
        if (modified >= 0 && modified < CreatedTime)
            DeletePath(marker.GetText());
    }
    if (!DownloadFile(url.GetText(), nullptr, nullptr, folder, fileName, true, TransferLimits::kTile))
        return false;
    return FileExists(path) == 1;
}

int RasterTMS::DeleteTmpTileDirectory(const RasterTMS* layer)
{
    if (!layer)
        return 0;
    String folder(DataRoot().GetText());
    folder.Append("Background/");
    folder.Append(SafeFolderName(layer->ServerName.GetText()).GetText());
    folder.Append("_/");
    DeletePath(folder.GetText());
    return 0;
}

bool RasterTMS::ApplyNewCustomUrl()
{
    if (!ParseCustomUrl()) {
        LogMessage(LogError, "TMS URL", "The URL can not be processed!");
        return false;
    }
    TMSData::SaveItem(this);
    TMSData::SaveItems();
    // The folder name is one safe component, so both paths stay strictly
    // inside "Background/".
    String current = CacheFolder();
    if (ServerCode != XyzTms || FileExists(current.GetText()) != 2)
        return true;
    current.RemoveLastChar();
    String aside(current.GetText());
    aside.AppendChar('_');
    DeletePath(aside.GetText()); // a leftover of an earlier change
    if (MovePath(current.GetText(), aside.GetText()))
        DeletePath(current.GetText()); // not moved: delete it at once
    else
        Workers::Start([path = std::string(aside.GetText())] { DeletePath(path.c_str()); }); // no layer touched
    return true;
}
