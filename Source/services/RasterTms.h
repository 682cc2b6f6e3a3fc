#pragma once

#include "coords/Grid.h"
#include "foundation/Array.h"
#include "foundation/Point.h"
#include "foundation/String.h"
#include "raster/LayerRaster.h"
#include "raster/RasterJpeg.h"
#include "raster/RasterPng.h"

#include <atomic>
#include <cstdint>

// A web map of 256 x 256 tiles in the Web Mercator tile grid: the built-in
// servers, a custom XYZ server with a URL template, or tile folders that the
// user copied under "Background/". Tiles are cached on disk for good.
class RasterTMS final : public LayerRaster {
public:
    // Server type codes.
    enum {
        OpenStreet = 30,
        OpenTopo = 31,
        BingSat = 32,
        BingRoad = 33,
        GoogleSat = 34,
        GoogleRoad = 35,
        GoogleTerrain = 36,
        GoogleHybrid = 37,
        CustomJpg = 38,
        CustomPng = 39,
        XyzTms = 40,
    };
    enum { TileJpg = 14, TilePng = 15 };

    RasterTMS();
    RasterTMS(int serverCode, const char* url, const char* sub1, const char* sub2, const char* sub3,
        int tileFormat, bool quadkey);
    ~RasterTMS() override;

    int Draw(Canvas* canvas) override;
    bool ReadBlock(File* file, String* line, int mode) override;
    bool Open() override { return true; }
    bool LoadBlock(RasterBlock*) override { return false; }

    // "TMSURL" into the server settings; false, nothing changed, when the
    // text is no usable template.
    bool ParseCustomUrl();
    // A Google layer onto the static-map service (with the key) or back to
    // the key-less tiles.
    void SwitchGoogleUrl(bool useKey);

    static void SplitServerUrl(const char* url, bool& secure, String& host, int& port, String& path);
    static const char* ServerTypeText(int code);
    // A built-in server's preset: the layer as the add-layer buttons make it.
    static RasterTMS* MakePreset(int serverCode);

    // "ServerName" made one safe folder name: no separators or control
    // characters, never empty, "." or "..".
    static String SafeFolderName(const char* name);
    // The server's cache folder: data root + "Background/" + folder + "/".
    String CacheFolder() const;
    // The request address of a tile; "@1" takes subdomain (0..2). False for
    // a Google layer whose key was refused.
    bool BuildTileUrl(int x, int y, int z, int subdomain, String& url);
    static String Quadkey(int x, int y, int z);

    // One cached tile onto the canvas; false when the file cannot be opened
    // (a downloaded one is then deleted) or its block cannot be loaded.
    bool DrawTile(int x, int y, int z, double side, const char* path, Canvas* canvas);
    // Asks for one tile in the background; true only when the file is there.
    bool DownloadTile(int x, int y, int z, double side, const char* folder, const char* fileName, const char* path);
    // Deletes "Background/" + the server's folder + "_", the cache of a URL
    // that was replaced; never anything outside "Background/".
    static int DeleteTmpTileDirectory(const RasterTMS* layer);
    // What a new "TMSURL" typed by the user sets off: the server settings,
    // the server list entry and the file, and the old cache folder moved
    // aside and deleted in the background. False (with the error shown)
    // when the template cannot be used.
    bool ApplyNewCustomUrl();
    void RefreshProjectionBoundray();

    // Zoom level and tile side for the view's reference extent.
    static int ChooseZoom(double extent, int serverCode, double& side);
    static uint64_t TileKey(int x, int y, int z);
    // Web Mercator west, south, east, north of a tile.
    static void TileBounds(int x, int y, int z, double out[4]);
    String TilePath(int x, int y, int z) const;

    struct PendingTile {
        uint64_t Key = 0;
        int32_t Column = 0;
        int32_t Row = 0;
        int32_t Zoom = 0;
        double RequestTime = 0;
    };

    static void Register();

    // Provider hosts; tests point them at loopback.
    struct Hosts {
        String openStreet; // with "@1"
        String openTopo;
        String bing;
        String google;
        String googleStatic;
        String webApi; // serves "get_gm_version"
    };
    static Hosts& GetHosts();

    static std::atomic<int32_t> GoogleVersionState;
    static std::atomic<int32_t> ApiKeyState;
    // Copies taken under a short lock; the workers replace them.
    static String GetGoogleVersionText();
    static String GetApiKeyMessage();
    // Worker bodies: the Google tile version, and the check of the user's
    // key against the static-map service. They touch no layer.
    static int GetGoogleMapsVersionAsync();
    static int VerifyGoogleMapsApiKeyAsync();

    double CreatedTime = 0;
    int32_t ServerCode = 0;
    Property ServerType;
    Property SecureConn;
    Property Domain;
    Property Port;
    Property URI;
    Property SubdomainName1;
    Property SubdomainName2;
    Property SubdomainName3;
    int32_t TileFormatCode = 0;
    Property TileFormat;
    Property UseQuadkey;
    int32_t VersionRetries = 0;
    int32_t DrawCount = 1;
    Property Dx;
    Property Dy;
    Property ServerName;
    Property TMSURL;
    Grid* MapGrid = nullptr;
    Grid LonLatGrid;
    Grid MercatorGrid;
    RasterJpeg JpegTile;
    RasterPng PngTile;
    Point BoundMin;
    Point BoundMax;
    Array<PendingTile> PendingTiles;
    int32_t FailedTiles = 0;

private:
    void InitProperties();
    void SetServerCode(int code);
    void SetTileFormat(int code);
    void ApplyAddress(const char* url, bool setSecure);
    bool IsUserFolder() const { return ServerCode == CustomJpg || ServerCode == CustomPng; }
};
