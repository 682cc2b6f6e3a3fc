// Tile layers drawing from the on-disk cache: a tree made by gdal2tiles
// served on loopback, drawn once from the network and again from disk; bad
// tiles; user tile folders; the tile grid against cs2cs.
#include "services/RasterTms.h"
#include "services/TmsData.h"

#include "support/LocalHttpServer.h"

#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "foundation/LogWriter.h"
#include "foundation/Downloads.h"
#include "foundation/HttpClient.h"
#include "layers/Map.h"
#include "raster/RasterTif.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/ViewTransform.h"
#include "support/TestFiles.h"
#include "support/NewestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr double kSide2 = 40075016.704 / 4; // tile side at zoom 2

bool Online()
{
    return true;
}

using TestFiles::RunCommand;

// A north-up view of `pixels` square pixels centred on (cx, cy), metres per
// pixel as given.
ViewTransform View(double cx, double cy, double metresPerPixel, int pixels)
{
    ViewTransform view;
    view.centreX = pixels / 2;
    view.centreY = pixels / 2;
    view.mapCentreX = cx;
    view.mapCentreY = cy;
    view.mapToScreen[0] = view.mapToScreen[3] = 256 / metresPerPixel;
    view.screenToMap[0] = view.screenToMap[3] = metresPerPixel / 256;
    return view;
}

int Count(const TestSupport::LocalHttpServer& server, const std::string& path)
{
    String answer;
    if (!HttpGetText(
            server.Url("/count?path=" + path).c_str(), nullptr, nullptr, answer, TransferLimits::kSmallText))
        return -1;
    return std::atoi(answer.GetText());
}

class TileCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldRoot.Set(DataRoot().GetText());
        SetDataRoot(root.Slash().c_str());
        SetNetworkCheck(Online);
    }
    void TearDown() override
    {
        WaitForBackgroundDownloads();
        SetNetworkCheck(nullptr);
        SetDataRoot(oldRoot.GetText());
    }

    TestSupport::TempFolder root;
    String oldRoot;
};

} // namespace

TEST_F(TileCacheTest, TileGridMatchesCs2cs)
{
    for (int z : { 2, 5, 13 }) {
        int x = (1 << z) / 3;
        int y = (1 << z) / 5;
        double b[4];
        RasterTMS::TileBounds(x, y, z, b);
        // The north-west corner back to degrees and forward again by cs2cs.
        double lon = b[0] / 6378137.0 * 180 / M_PI;
        double lat = std::atan(std::sinh(b[3] / 6378137.0)) * 180 / M_PI;
        char command[200];
        std::snprintf(command, sizeof command, "echo %.10f %.10f | cs2cs -f %%.4f EPSG:4326 EPSG:3857", lat, lon);
        double px = 0, py = 0;
        ASSERT_EQ(std::sscanf(RunCommand(command).c_str(), "%lf %lf", &px, &py), 2) << "cs2cs (proj-bin) missing";
        EXPECT_NEAR(px, b[0], 0.01);
        EXPECT_NEAR(py, b[3], 0.01);
        double side = 0;
        EXPECT_EQ(RasterTMS::ChooseZoom(40075016.704 / (1 << z) * 1.5, RasterTMS::OpenStreet, side), z);
    }
    double side = 0;
    EXPECT_EQ(RasterTMS::ChooseZoom(40075016.704 / 1024, RasterTMS::OpenStreet, side), 11);
    EXPECT_EQ(RasterTMS::ChooseZoom(40075016.704 / 1024 * 1.001, RasterTMS::OpenStreet, side), 10);
    EXPECT_EQ(RasterTMS::ChooseZoom(1e-3, RasterTMS::OpenStreet, side), 18);
    EXPECT_EQ(RasterTMS::ChooseZoom(1e-3, RasterTMS::OpenTopo, side), 17);
    EXPECT_EQ(RasterTMS::TileKey(4, 3, 5), 120u);
    EXPECT_EQ(RasterTMS::TileKey(3, 5, 5), 120u);
}

TEST_F(TileCacheTest, XyzTreeFillsTheCacheThenDrawsFromDisk)
{
    // A one-colour GeoTIFF over tile (1, 1) of zoom 2, cut into tiles.
    std::string tiff = root.Slash() + "source.tif";
    std::string tree = root.Slash() + "tree";
    char extent[200];
    std::snprintf(extent, sizeof extent, "-a_ullr %.3f %.3f %.3f %.3f", -kSide2, kSide2, 0.0, 0.0);
    ASSERT_EQ(std::system(("gdal_create -q -of GTiff -outsize 256 256 -bands 3 -burn 200 -burn 60 -burn 20 "
                              "-a_srs EPSG:3857 " + std::string(extent) + " " + tiff)
                              .c_str()),
        0);
    ASSERT_EQ(std::system(("gdal2tiles.py -q --xyz -z 2 -r near -w none " + tiff + " " + tree + " >/dev/null 2>&1")
                              .c_str()),
        0);
    ASSERT_TRUE(std::ifstream(tree + "/2/1/1.png").good());
    // Bad answers for neighbours: empty, HTML and a truncated PNG.
    std::filesystem::create_directories(tree + "/2/2");
    std::ofstream(tree + "/2/2/1.png").flush();
    std::ofstream(tree + "/2/1/2.png") << "<html>busy</html>";
    {
        std::ifstream in(tree + "/2/1/1.png", std::ios::binary);
        std::string png((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(tree + "/2/2/2.png", std::ios::binary) << png.substr(0, png.size() / 2);
    }
    setenv("RAVOLIN_TEST_FILES", tree.c_str(), 1);
    TestSupport::LocalHttpServer server;
    ASSERT_TRUE(server.Running());

    Map map;
    map.projection.SetDefault();
    auto* layer = new RasterTMS(RasterTMS::XyzTms, "", nullptr, nullptr, nullptr, RasterTMS::TilePng, false);
    layer->Name.SetText("Loopback");
    layer->ServerName.SetText("Loop");
    layer->TMSURL.SetText(server.Url("/files/${z}/${x}/${y}.png").c_str());
    ASSERT_TRUE(layer->ParseCustomUrl());
    map.Append(layer);

    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(384, 384));
    // 1.5 tiles of zoom 2 across: zoom 2, tiles 0..2 in both directions.
    ViewTransform view = View(-kSide2 / 2, kSide2 / 2, kSide2 / 256, 384);
    canvas.SetView(&view);
    canvas.FillRect(0, 0, 384, 384, 0xFF000000u);
    EXPECT_EQ(layer->Draw(&canvas), 1);
    EXPECT_GT(layer->PendingTiles.GetCount(), 0);
    WaitForBackgroundDownloads();
    std::string cached = root.Slash() + "Background/Loop/2/1/1.png";
    ASSERT_TRUE(std::ifstream(cached).good());
    EXPECT_EQ(Count(server, "/files/2/1/1.png"), 1);

    canvas.FillRect(0, 0, 384, 384, 0xFF000000u);
    EXPECT_EQ(layer->Draw(&canvas), 1);
    uint32_t centre = canvas.RowPixels(192)[192];
    EXPECT_EQ(centre, 0xFFC83C14u) << std::hex << centre;
    // The bad ones were stored, refused by the decoder and deleted.
    EXPECT_FALSE(std::ifstream(root.Slash() + "Background/Loop/2/1/2.png").good());
    EXPECT_FALSE(std::ifstream(root.Slash() + "Background/Loop/2/2/2.png").good());
    WaitForBackgroundDownloads();
    // A third draw: the good tile from its cache block, the bad ones asked again.
    canvas.FillRect(0, 0, 384, 384, 0xFF000000u);
    EXPECT_EQ(layer->Draw(&canvas), 1);
    WaitForBackgroundDownloads();
    EXPECT_EQ(canvas.RowPixels(192)[192], 0xFFC83C14u);
    EXPECT_EQ(Count(server, "/files/2/1/1.png"), 1);
    EXPECT_GE(Count(server, "/files/2/1/2.png"), 2);
    unsetenv("RAVOLIN_TEST_FILES");
}

TEST_F(TileCacheTest, UserTileFoldersDrawWithoutRequestsAndKeepBadTiles)
{
    std::string tiff = root.Slash() + "source.tif";
    char extent[200];
    std::snprintf(extent, sizeof extent, "-a_ullr %.3f %.3f %.3f %.3f", -kSide2, kSide2, 0.0, 0.0);
    ASSERT_EQ(std::system(("gdal_create -q -of GTiff -outsize 256 256 -bands 3 -burn 10 -burn 200 -burn 30 "
                              "-a_srs EPSG:3857 " + std::string(extent) + " " + tiff)
                              .c_str()),
        0);
    std::string tree = root.Slash() + "Background/CustomPng";
    ASSERT_EQ(std::system(("gdal2tiles.py -q --xyz -z 2 -r near -w none " + tiff + " " + tree + " >/dev/null 2>&1")
                              .c_str()),
        0);
    std::filesystem::create_directories(tree + "/2/2");
    std::ofstream(tree + "/2/2/1.png") << "not a png";

    auto columns = [&] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(tree + "/2")) {
            (void)entry;
            ++n;
        }
        return n;
    };
    int before = columns();

    Map map;
    map.projection.SetDefault();
    RasterTMS* layer = RasterTMS::MakePreset(RasterTMS::CustomPng);
    map.Append(layer);
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(384, 384));
    ViewTransform view = View(-kSide2 / 2, kSide2 / 2, kSide2 / 256, 384);
    canvas.SetView(&view);
    canvas.FillRect(0, 0, 384, 384, 0xFF000000u);
    EXPECT_EQ(layer->Draw(&canvas), 1);
    EXPECT_EQ(canvas.RowPixels(192)[192], 0xFF0AC81Eu);
    EXPECT_EQ(layer->PendingTiles.GetCount(), 0); // never requested
    EXPECT_TRUE(std::ifstream(tree + "/2/2/1.png").good()); // the user's file stays
    EXPECT_EQ(columns(), before); // no column folder made
}

TEST_F(TileCacheTest, OldServerFolderIsDeletedOnlyInsideTheCache)
{
    std::filesystem::create_directories(root.Path() / "Background" / "Mine_" / "3");
    std::filesystem::create_directories(root.Path() / "Background" / "keep");
    std::filesystem::create_directories(root.Path() / "outside_");
    RasterTMS layer(RasterTMS::XyzTms, "", nullptr, nullptr, nullptr, RasterTMS::TilePng, false);
    for (const char* name : { "..", "../outside", "", "/" }) {
        layer.ServerName.SetText(name);
        RasterTMS::DeleteTmpTileDirectory(&layer);
    }
    EXPECT_TRUE(std::filesystem::exists(root.Path() / "Background" / "keep"));
    EXPECT_TRUE(std::filesystem::exists(root.Path() / "outside_"));
    layer.ServerName.SetText("Mine");
    RasterTMS::DeleteTmpTileDirectory(&layer);
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "Background" / "Mine_"));
}

TEST_F(TileCacheTest, ExpiredRequestsCountAndWarnOnceAfterFifty)
{
    // No network: only the expiry runs, nothing is requested.
    SetNetworkCheck([] { return false; });
    Map map;
    map.projection.SetDefault();
    auto* layer = new RasterTMS(RasterTMS::XyzTms, "", nullptr, nullptr, nullptr, RasterTMS::TilePng, false);
    layer->Name.SetText("Failing");
    layer->ServerName.SetText("Failing");
    map.Append(layer);
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(384, 384));
    ViewTransform view = View(-kSide2 / 2, kSide2 / 2, kSide2 / 256, 384);
    canvas.SetView(&view);

    std::filesystem::create_directories(root.Path() / "Background" / "Failing" / "9" / "1");
    std::ofstream((root.Path() / "Background" / "Failing" / "9" / "1" / "1.png").string()) << "arrived";
    auto expire = [&](int n, int row) {
        for (int i = 0; i < n; ++i) {
            RasterTMS::PendingTile pending;
            pending.Column = 1;
            pending.Row = row;
            pending.Zoom = 9;
            pending.RequestTime = GetNowTime() - 11;
            layer->PendingTiles.Add(pending);
        }
        RasterTMS::PendingTile fresh;
        fresh.Row = 5;
        fresh.Zoom = 9;
        fresh.RequestTime = GetNowTime();
        layer->PendingTiles.Add(fresh);
        layer->Draw(&canvas);
    };
    int before = LogCount("TMS: Failing", "There is a problem accessing the service.");
    expire(5, 1); // their tile is there: no failures
    EXPECT_EQ(layer->FailedTiles, 0);
    EXPECT_EQ(layer->PendingTiles.GetCount(), 1); // the fresh one stays
    expire(50, 2);
    EXPECT_EQ(layer->FailedTiles, 50);
    EXPECT_EQ(LogCount("TMS: Failing", "There is a problem accessing the service."), before);
    expire(1, 2);
    EXPECT_EQ(layer->FailedTiles, 0);
    EXPECT_EQ(LogCount("TMS: Failing", "There is a problem accessing the service."), before + 1);
}

TEST_F(TileCacheTest, RequestsStopAtOneHundredTwenty)
{
    RasterTMS layer(RasterTMS::XyzTms, "", nullptr, nullptr, nullptr, RasterTMS::TilePng, false);
    layer.ServerName.SetText("Cap");
    layer.TMSURL.SetText("http://127.0.0.1:9/${z}/${x}/${y}.png");
    ASSERT_TRUE(layer.ParseCustomUrl());
    SetNetworkCheck([] { return false; }); // DownloadFile stops before the network
    std::string folder = root.Slash() + "Background/Cap/3/1/";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 130; ++i) {
        String name;
        name.AppendInt(i);
        name.Append(".png");
        String path(folder.c_str());
        path.Append(name.GetText());
        EXPECT_FALSE(layer.DownloadTile(1, i, 3, 0, folder.c_str(), name.GetText(), path.GetText()));
    }
    EXPECT_EQ(layer.PendingTiles.GetCount(), 120);
}

TEST_F(TileCacheTest, NewCustomUrlStoresTheServerAndDropsItsOldTiles)
{
    TMSData::GetList().Clear();
    RasterTMS layer(RasterTMS::XyzTms, "", nullptr, nullptr, nullptr, RasterTMS::TilePng, false);
    layer.Name.SetText("Mine");
    layer.ServerName.SetText("Mine");
    std::filesystem::path old = root.Path() / "Background" / "Mine" / "4" / "2";
    std::filesystem::create_directories(old);
    std::ofstream((old / "3.png").string()) << "old tile";
    layer.TMSURL.SetText("no template");
    int before = LogCount("TMS URL", "The URL can not be processed!");
    EXPECT_FALSE(layer.ApplyNewCustomUrl());
    EXPECT_EQ(LogCount("TMS URL", "The URL can not be processed!"), before + 1);
    EXPECT_TRUE(std::filesystem::exists(old));

    layer.TMSURL.SetText("https://t.example/${z}/${x}/${y}.png");
    EXPECT_TRUE(layer.ApplyNewCustomUrl());
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "Background" / "Mine"));
    for (int i = 0; i < 100 && std::filesystem::exists(root.Path() / "Background" / "Mine_"); ++i)
        usleep(50000);
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "Background" / "Mine_"));
    ASSERT_EQ(TMSData::GetList().GetCount(), 1);
    EXPECT_TRUE(std::filesystem::exists(root.Path() / "Ravolin.tms"));
    TMSData::GetList().Clear();
}

TEST_F(TileCacheTest, OddViewsDrawNothingAndAskNothing)
{
    SetNetworkCheck([] { return false; });
    Map map;
    map.projection.SetDefault();
    RasterTMS* bing = RasterTMS::MakePreset(RasterTMS::BingSat);
    map.Append(bing);
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(300, 200));
    // The whole world and more on a small canvas: zoom 0, where quadkeys do not exist.
    ViewTransform world = View(0, 0, 40075016.704 / 100, 300);
    canvas.SetView(&world);
    EXPECT_EQ(bing->Draw(&canvas), 0);
    for (double bad : { std::nan(""), 1e300 }) {
        ViewTransform view = View(bad, bad, 10, 300);
        canvas.SetView(&view);
        EXPECT_EQ(bing->Draw(&canvas), 1);
    }
    EXPECT_EQ(bing->PendingTiles.GetCount(), 0);
}

TEST_F(TileCacheTest, XyzTreeDrawsLikeItsGeoTiff)
{
    // A 512 x 512 pattern (gradients and 32-pixel blocks) over tile (1, 1)
    // of zoom 2: exactly the four tiles (2..3, 2..3) of zoom 3.
    const int n = 512;
    std::string ppm = "P6\n512 512\n255\n";
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            ppm += char(x / 2);
            ppm += char(y / 2);
            ppm += char(((x / 32 + y / 32) % 2) ? 230 : 20);
        }
    std::ofstream(root.Slash() + "pattern.ppm", std::ios::binary) << ppm;
    std::string tiff = root.Slash() + "source.tif";
    std::string tree = root.Slash() + "Background/CustomPng";
    char extent[200];
    std::snprintf(extent, sizeof extent, "-a_ullr %.6f %.6f %.6f %.6f", -kSide2, kSide2, 0.0, 0.0);
    ASSERT_EQ(std::system(("gdal_translate -q -of GTiff -a_srs EPSG:3857 " + std::string(extent) + " "
                              + root.Slash() + "pattern.ppm " + tiff)
                              .c_str()),
        0);
    ASSERT_EQ(std::system(("gdal2tiles.py -q --xyz -z 3 -r near -w none " + tiff + " " + tree + " >/dev/null 2>&1")
                              .c_str()),
        0);
    ASSERT_TRUE(std::ifstream(tree + "/3/2/2.png").good());

    // 1.5 tiles of zoom 3 across, centred on the pattern.
    const int size = 384;
    ViewTransform view = View(-kSide2 / 2, kSide2 / 2, kSide2 / 2 / 256, size);
    auto draw = [&](Layer* layer, Canvas& canvas) {
        EXPECT_TRUE(canvas.SetSize(size, size));
        canvas.SetView(&view);
        canvas.FillRect(0, 0, size, size, 0xFF000000u);
        EXPECT_EQ(layer->Draw(&canvas), 1);
    };
    Map map;
    map.projection.SetDefault();
    RasterTMS* tiles = RasterTMS::MakePreset(RasterTMS::CustomPng);
    map.Append(tiles);
    auto* tif = new RasterTif();
    tif->Source.SetText(tiff.c_str());
    ASSERT_TRUE(tif->Open());
    map.Append(tif);
    Canvas fromTiles;
    Canvas fromTiff;
    draw(tiles, fromTiles);
    draw(tif, fromTiff);
    EXPECT_EQ(tiles->PendingTiles.GetCount(), 0);

    // Tolerance: tile edges may fall half a pixel apart from the GeoTIFF's
    // own resampling, which moves a block's edge by one pixel; so 98% of
    // the channels within 4 levels and a mean difference under 2 levels.
    long close = 0;
    long total = 0;
    long uncovered = 0;
    double sum = 0;
    for (int y = 0; y < size; ++y) {
        const uint32_t* a = fromTiles.RowPixels(y);
        const uint32_t* b = fromTiff.RowPixels(y);
        for (int x = 0; x < size; ++x) {
            uncovered += a[x] == 0xFF000000u ? 1 : 0; // the pattern's blue is never 0
            for (int shift : { 0, 8, 16 }) {
                int d = std::abs(int((a[x] >> shift) & 0xFF) - int((b[x] >> shift) & 0xFF));
                sum += d;
                close += d <= 4 ? 1 : 0;
                ++total;
            }
        }
    }
    EXPECT_EQ(uncovered, 0); // the tiles fill the view
    EXPECT_GE(double(close) / double(total), 0.98) << close << " of " << total;
    EXPECT_LT(sum / double(total), 2.0);
    // Not two empty canvases: the centre shows the pattern's middle.
    uint32_t centre = fromTiles.RowPixels(size / 2)[size / 2];
    EXPECT_NEAR(int((centre >> 16) & 0xFF), 128, 3) << std::hex << centre;
    EXPECT_NEAR(int((centre >> 8) & 0xFF), 128, 3) << std::hex << centre;
}
