// Capabilities and service exceptions of a real MapServer 8 (its CGI run
// directly, with a config and a mapfile of our own over a GDAL-made GeoTIFF
// and an ogr2ogr-made shapefile).
#include "services/RasterWms.h"

#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "foundation/Downloads.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "features/Geometry.h"
#include "layers/LayerRecords.h"
#include "raster/RasterPng.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/ViewTransform.h"
#include "layers/Map.h"
#include "support/NewestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The loopback front for the CGI: tests/support/mapserver_front.py.

bool NetworkUp()
{
    return true;
}

bool NetworkDown()
{
    return false;
}

class WmsMapServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access("/usr/bin/mapserv", X_OK) != 0 || access("/usr/bin/gdal_translate", X_OK) != 0
            || access("/usr/bin/ogr2ogr", X_OK) != 0)
            GTEST_SKIP() << "MapServer or GDAL tools are not installed";
        dir = std::filesystem::temp_directory_path() / ("wms-mapserv-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Write("g.asc", "ncols 4\nnrows 4\nxllcorner 18\nyllcorner 46\ncellsize 0.5\n"
                       "1 2 3 4\n5 6 7 8\n9 10 11 12\n13 14 15 16\n");
        Write("r.geojson", R"({"type":"FeatureCollection","features":[{"type":"Feature",)"
                           R"("properties":{"name":"A road"},"geometry":{"type":"LineString",)"
                           R"("coordinates":[[18.2,46.2],[19.8,47.8]]}}]})");
        std::string d = dir.string();
        ASSERT_EQ(std::system(("cd '" + d + "' && gdal_translate -q -of GTiff -a_srs EPSG:4326 -ot Byte g.asc dem.tif"
                                  " && ogr2ogr -f 'ESRI Shapefile' roads.shp r.geojson -a_srs EPSG:4326")
                                  .c_str()),
            0);
        Write("t.map", "MAP\n NAME \"test\"\n EXTENT 18 46 20 48\n SIZE 256 256\n"
                       " PROJECTION \"init=epsg:4326\" END\n"
                       " WEB METADATA \"wms_title\" \"Test <service>\"\n"
                       "  \"wms_onlineresource\" \"http://127.0.0.1:8080/cgi?map=t.map&\"\n"
                       "  \"wms_srs\" \"EPSG:4326 EPSG:3857 EPSG:23700\" \"wms_enable_request\" \"*\" END END\n"
                       " LAYER NAME \"dem\" TYPE RASTER DATA \"dem.tif\" STATUS ON PROCESSING \"SCALE=1,16\"\n"
                       "  METADATA \"wms_title\" \"Elevation\" END END\n"
                       " LAYER NAME \"roads\" TYPE LINE DATA \"roads\" STATUS ON\n"
                       "  TEMPLATE \"ttt\" METADATA \"wms_title\" \"Roads\" \"wms_include_items\" \"all\" END\n"
                       "  CLASS STYLE COLOR 255 0 0 WIDTH 3 END END END\n"
                       "END\n");
        Write("ms.conf", "CONFIG\n ENV\n  MS_MAP_PATTERN \".\"\n END\nEND\n");

        saved = ProjectionFolder();
        SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
        GridItem rec;
        ASSERT_TRUE(Grid::FindByEpsg(3857, rec));
        map.GetGrid()->SetGridItem(rec);
        layer = new RasterWMS();
        ASSERT_TRUE(map.Insert(layer, 0));
        layer->URL.SetText("http://127.0.0.1:8080/cgi?map=t.map");
        oldRoot.Set(DataRoot().GetText());
        SetDataRoot((d + "/root/").c_str());
    }
    void TearDown() override
    {
        if (front > 0) {
            kill(front, SIGTERM);
            waitpid(front, nullptr, 0);
        }
        if (!dir.empty()) {
            WaitForBackgroundDownloads();
            SetNetworkCheck(nullptr);
            SetDataRoot(oldRoot.GetText());
            SetProjectionFolder(saved);
            std::filesystem::remove_all(dir);
        }
    }

    void Write(const char* name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }

    // The body of one CGI answer.
    std::string Ask(const std::string& query)
    {
        std::string d = dir.string();
        std::string command = "cd '" + d + "' && MAPSERVER_CONFIG_FILE='" + d + "/ms.conf' MS_MAPFILE='" + d
            + "/t.map' REQUEST_METHOD=GET QUERY_STRING='" + query + "' /usr/bin/mapserv";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                out.append(buffer, n);
            pclose(pipe);
        }
        size_t body = out.find("\r\n\r\n");
        if (body != std::string::npos)
            return out.substr(body + 4);
        body = out.find("\n\n");
        return body == std::string::npos ? out : out.substr(body + 2);
    }

    // The front on a free port; port is set when it listens.
    bool StartFront()
    {
        std::string d = dir.string();
        std::string script = RAVOLIN_SOURCE_DIR "/tests/support/mapserver_front.py";
        front = fork();
        if (front < 0)
            return false;
        if (front == 0) {
            execl("/usr/bin/python3", "python3", script.c_str(), d.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 500 && port.empty(); ++i) {
            std::ifstream(dir / "port") >> port;
            if (port.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !port.empty();
    }

    std::vector<std::string> Requests()
    {
        std::vector<std::string> lines;
        std::ifstream log(dir / "requests.log");
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }

    pid_t front = -1;
    std::string port;
    std::filesystem::path dir;
    String saved;
    String oldRoot;
    Map map;
    RasterWMS* layer = nullptr;
};

} // namespace

TEST_F(WmsMapServerTest, CapabilitiesOfBothVersions)
{
    for (const char* version : { "1.1.1", "1.3.0" }) {
        SCOPED_TRACE(version);
        std::string xml = Ask(std::string("SERVICE=WMS&VERSION=") + version + "&REQUEST=GetCapabilities");
        ASSERT_NE(xml.find("<Layer"), std::string::npos) << xml.substr(0, 400);
        layer->GetMapURL.SetText("");
        ASSERT_TRUE(layer->ProcessCapabilitiesXML(String(xml.c_str())));
        EXPECT_STREQ(layer->GetMapURL.GetText(), std::string(version) == "1.1.1"
                ? "http://127.0.0.1:8080/cgi?map=t.map&" // the href with "&amp;" decoded
                : "http://127.0.0.1:8080/cgi?map=t.map");
        EXPECT_EQ(layer->EPSG.GetInt(), 3857); // the map's code is offered
        WMSLayerItem* root = layer->LayerTree;
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(root->Title.GetText(), "Test &lt;service&gt;"); // texts are kept as written
        ASSERT_NE(root->FirstChild, nullptr);
        EXPECT_STREQ(root->FirstChild->Name.GetText(), "dem");
        ASSERT_NE(root->FirstChild->Next, nullptr);
        EXPECT_STREQ(root->FirstChild->Next->Name.GetText(), "roads");
        // Root box 18..20 E, 46..48 N in Web Mercator metres.
        EXPECT_NEAR(layer->MinX.GetReal(), 18 * 20037508.342789244 / 180, 2000);
        EXPECT_NEAR(layer->MaxX.GetReal(), 20 * 20037508.342789244 / 180, 2000);
        EXPECT_GT(layer->MaxY.GetReal(), layer->MinY.GetReal());
    }
}

TEST_F(WmsMapServerTest, ServiceExceptionForABadLayer)
{
    std::string answer = Ask("SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=nosuch&STYLES=&SRS=EPSG:4326"
                             "&BBOX=18,46,20,48&WIDTH=64&HEIGHT=64&FORMAT=image/png");
    EXPECT_FALSE(layer->ProcessCapabilitiesXML(String(answer.c_str())));
    layer->FailedResponse.Set(answer.c_str());
    String message;
    layer->SearchForWMSError(message);
    ASSERT_FALSE(message.IsEmpty()) << answer;
    EXPECT_NE(std::string(message.GetText()).find("LayerNotDefined"), std::string::npos) << message.GetText();
    EXPECT_TRUE(layer->FailedResponse.IsEmpty());
}

TEST_F(WmsMapServerTest, TilesInBothBoxOrdersLoginOnlyForItsServerAndFeatureInfo)
{
    ASSERT_TRUE(StartFront());
    std::string d = dir.string();
    SetNetworkCheck(NetworkUp);
    std::string base = "http://127.0.0.1:" + port + "/cgi";
    layer->URL.SetText(base.c_str());
    layer->LoginName.SetText("surveyor");
    layer->Password.SetText("pw");
    layer->LayerNames.SetText("dem,roads");
    layer->EPSG.SetInt(4326);
    struct Case {
        const char* version;
        const char* getMap;
        const char* box;
        bool login;
    } cases[] = {
        { "1.1.1", "", "bbox=18,46,20,48&", true },
        { "1.3.0", "http://localhost:%s/cgi?x=1&", "bbox=46,18,48,20&", false },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        layer->Version.SetText(c.version);
        char getMap[256];
        std::snprintf(getMap, sizeof getMap, c.getMap, port.c_str());
        layer->GetMapURL.SetText(getMap);
        std::string name = "tile" + std::to_string(index++) + ".png";
        std::string path = d + "/" + name;
        layer->DownloadTile(9, 23, 2.0, (d + "/").c_str(), name.c_str(), path.c_str());
        std::string bytes;
        for (int i = 0; i < 500; ++i) { // the download runs in the background
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (bytes.size() > 8)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1A\n");
        std::ifstream log(dir / "requests.log");
        std::string line, lastLine;
        while (std::getline(log, line))
            lastLine = line;
        EXPECT_NE(lastLine.find(c.box), std::string::npos) << lastLine;
        EXPECT_NE(lastLine.find("layers=dem,roads&"), std::string::npos) << lastLine;
        EXPECT_EQ(lastLine.rfind(c.login ? "AUTH " : "NOAUTH ", 0), 0u) << lastLine;
    }

    // A feature query on the road, from a map point in Web Mercator.
    ASSERT_TRUE(layer->SetProjectionByEpsg(4326));
    layer->LayerNames.SetText("roads");
    for (const char* version : { "1.1.1", "1.3.0" }) {
        SCOPED_TRACE(version);
        layer->Version.SetText(version);
        Point p;
        p.x = 19;
        p.y = 47;
        ASSERT_TRUE(Grid::Tran(layer->ServiceGrid, *map.GetGrid(), p, false));
        layer->TileGroundSize = 200; // metres per pixel
        InfoAsk ask;
        ASSERT_TRUE(layer->FeatureInfoAddress(p.x, p.y, ask.url));
        ASSERT_TRUE(SendInfoAsk(ask, nullptr));
        ask.answer.AppendChar(0);
        EXPECT_NE(std::string(ask.answer.GetText()).find("A road"), std::string::npos) << ask.answer.GetText();
    }
    SetNetworkCheck(nullptr);
}

namespace {

// A north-up view of width x height pixels centred on (cx, cy).
ViewTransform View(double cx, double cy, double unitsPerPixel, int width, int height)
{
    ViewTransform view;
    view.screenWidth = width;
    view.screenHeight = height;
    view.centreX = width / 2;
    view.centreY = height / 2;
    view.mapCentreX = cx;
    view.mapCentreY = cy;
    view.mapToScreen[0] = view.mapToScreen[3] = 256 / unitsPerPixel;
    view.screenToMap[0] = view.screenToMap[3] = unitsPerPixel / 256;
    return view;
}

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

void Clear(Canvas& canvas)
{
    canvas.FillRect(0, 0, canvas.width, canvas.height, 0xFF000000u);
}

std::vector<uint32_t> Pixels(Canvas& canvas)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < canvas.height; ++y)
        out.insert(out.end(), canvas.RowPixels(y), canvas.RowPixels(y) + canvas.width);
    return out;
}

int ChannelDifference(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift : { 0, 8, 16 })
        most = std::max(most, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    return most;
}

} // namespace

namespace {

// The layer set up as the capabilities would leave it, on the front.
void Prepare(RasterWMS* layer, const std::string& base, Map& map, Point& centre)
{
    layer->Name.SetText("Relief");
    layer->URL.SetText(base.c_str());
    layer->UrlHost.Set("127.0.0.1"); // as the project block or the capabilities leave it
    layer->GetMapURL.SetText(base.c_str());
    layer->LayerNames.SetText("dem,roads");
    layer->EPSG.SetInt(3857);
    ASSERT_TRUE(layer->SetProjectionByEpsg(3857));
    layer->MinX.SetReal(2003750);
    layer->MinY.SetReal(5780349);
    layer->MaxX.SetReal(2226389);
    layer->MaxY.SetReal(6106854);
    centre.x = 19;
    centre.y = 47;
    Grid lonLat;
    ASSERT_TRUE(Grid::Tran(lonLat, *map.GetGrid(), centre, false));
}

} // namespace

TEST_F(WmsMapServerTest, DrawnViewMatchesOneGetMap)
{
    ASSERT_TRUE(StartFront());
    SetNetworkCheck(NetworkUp);
    std::string base = "http://127.0.0.1:" + port + "/cgi";
    Point centre;
    Prepare(layer, base, map, centre);

    // 400 x 300 pixels of 300 m around 19 E, 47 N.
    const int w = 400, h = 300;
    const double pixel = 300;
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(w, h));
    ViewTransform view = View(centre.x, centre.y, pixel, w, h);
    canvas.SetView(&view);
    Clear(canvas);
    EXPECT_EQ(layer->Draw(&canvas), 1); // the tiles are asked for in the background
    EXPECT_DOUBLE_EQ(layer->TileGroundSize, pixel);
    WaitForBackgroundDownloads();
    Clear(canvas);
    EXPECT_EQ(layer->Draw(&canvas), 1);
    std::vector<uint32_t> drawn = Pixels(canvas);

    // One GetMap of the whole view, drawn pixel for pixel.
    char box[200];
    double west = centre.x - w / 2 * pixel, north = centre.y + h / 2 * pixel;
    std::snprintf(box, sizeof box, "%.3f,%.3f,%.3f,%.3f", west, north - h * pixel, west + w * pixel, north);
    std::string request = base + "?service=WMS&version=1.1.1&request=GetMap&styles=&layers=dem,roads&srs=EPSG:3857"
        + "&bbox=" + box + "&width=400&height=300&format=image/png&transparent=true";
    ASSERT_TRUE(DownloadFile(
        request.c_str(), "", "", (dir.string() + "/").c_str(), "whole.png", false, TransferLimits::kTile));
    RasterPng whole;
    whole.Source.SetText((dir / "whole.png").c_str());
    ASSERT_TRUE(whole.Open());
    whole.noPyramid = true;
    whole.SetWorld(pixel, 0, west, 0, -pixel, north);
    Clear(canvas);
    EXPECT_EQ(whole.Draw(&canvas), 1);
    std::vector<uint32_t> reference = Pixels(canvas);

    // The tiles are resampled from about 306 m pixels and meet on the tile
    // grid, so edges of cells and the road may move by a pixel: at most 3 %
    // of the pixels may differ by more than 40 in a channel.
    int off = 0, red = 0, grey = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        off += ChannelDifference(drawn[i], reference[i]) > 40 ? 1 : 0;
        uint32_t c = reference[i];
        red += c == 0xFFFF0000u ? 1 : 0;
        grey += ((c >> 16) & 255) == (c & 255) && (c & 255) > 40 ? 1 : 0;
    }
    EXPECT_LE(off, int(drawn.size()) * 3 / 100) << off << " of " << drawn.size();
    EXPECT_GT(red, 300); // the comparison saw the road
    EXPECT_GT(grey, int(drawn.size()) / 2); // and the relief
}

TEST_F(WmsMapServerTest, TilesComeFromTheCacheBadOnesAreAskedAgainAndInfoAnswers)
{
    ASSERT_TRUE(StartFront());
    SetNetworkCheck(NetworkUp);
    std::string base = "http://127.0.0.1:" + port + "/cgi";
    Point centre;
    Prepare(layer, base, map, centre);
    std::string folder = dir.string() + "/root/Background/127.0.0.1.Relief/";
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(128, 96));
    ViewTransform view = View(centre.x, centre.y, 600, 128, 96);
    canvas.SetView(&view);
    layer->Draw(&canvas);
    WaitForBackgroundDownloads();
    Clear(canvas);
    EXPECT_EQ(layer->Draw(&canvas), 1);
    std::vector<uint32_t> drawn = Pixels(canvas);
    EXPECT_NE(drawn, std::vector<uint32_t>(drawn.size(), 0xFF000000u));

    // Offline: every tile is current and comes from memory or disk.
    size_t asked = Requests().size();
    SetNetworkCheck(NetworkDown);
    Clear(canvas);
    EXPECT_EQ(layer->Draw(&canvas), 1);
    EXPECT_EQ(Pixels(canvas), drawn);
    EXPECT_EQ(Requests().size(), asked);

    // A service exception stored as a tile is deleted, and asked again online.
    std::vector<std::string> tiles;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".png")
            tiles.push_back(entry.path().string());
    ASSERT_FALSE(tiles.empty());
    layer->ReleaseBlocks();
    std::ofstream(tiles[0]) << "<ServiceExceptionReport>busy</ServiceExceptionReport>";
    Clear(canvas);
    EXPECT_EQ(layer->Draw(&canvas), 1);
    EXPECT_FALSE(std::filesystem::exists(tiles[0]));
    // A download marker left by an interrupted run does not block it.
    std::ofstream(tiles[0] + ".tmp") << "partial";
    std::filesystem::last_write_time(tiles[0] + ".tmp",
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    SetNetworkCheck(NetworkUp);
    layer->Draw(&canvas);
    WaitForBackgroundDownloads();
    EXPECT_EQ(Requests().size(), asked + 1);
    Clear(canvas);
    layer->Draw(&canvas);
    EXPECT_EQ(Pixels(canvas), drawn);

    // Tiles older than the layer object are not drawn offline.
    SetNetworkCheck(NetworkDown);
    layer->ReleaseBlocks();
    layer->CreatedTime += 3600; // seconds
    Clear(canvas);
    EXPECT_EQ(layer->Draw(&canvas), 1);
    EXPECT_EQ(Pixels(canvas), std::vector<uint32_t>(drawn.size(), 0xFF000000u));

    // The feature query behind the info operation, at the road's middle.
    SetNetworkCheck(NetworkUp);
    layer->LayerNames.SetText("roads");
    Geometry query;
    query.type = GeometryPoint;
    query.AddPoint(centre);
    // It needs the server: no hit at once, one ask to send on a worker.
    Array<InfoHit> hits;
    layer->GetInfo(&query, &hits, 0, 10, false);
    EXPECT_EQ(hits.GetCount(), 0);
    std::vector<InfoAsk> asks;
    layer->AskInfo(&query, &asks);
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].layer, layer);
    EXPECT_FALSE(asks[0].alive.expired());
    ASSERT_TRUE(SendInfoAsk(asks[0], nullptr));
    asks[0].answer.AppendChar(0);
    EXPECT_NE(std::string(asks[0].answer.GetText()).find("A road"), std::string::npos) << asks[0].answer.GetText();
    // A set stop ends the transfer unanswered.
    std::atomic<bool> stop { true };
    InfoAsk stopped = asks[0];
    EXPECT_FALSE(SendInfoAsk(stopped, &stop));
    EXPECT_FALSE(stopped.answered);
}

TEST_F(WmsMapServerTest, CapabilitiesRequestForEachAddressAndOfflineCodes)
{
    ASSERT_TRUE(StartFront());
    std::string host = "http://127.0.0.1:" + port;
    std::string base = host + "/cgi";
    layer->Name.SetText("L");
    std::string folder = dir.string() + "/root/Background/127.0.0.1.L/";

    SetNetworkCheck(NetworkDown);
    layer->URL.SetText(base.c_str());
    int before = LogCount("Downloading of Capabilities.xml failed!", "Please check your internet connection!");
    EXPECT_EQ(layer->DownloadLayers(), 3);
    EXPECT_EQ(LogCount("Downloading of Capabilities.xml failed!", "Please check your internet connection!"),
        before + 1);

    // The request for each form of the typed address.
    SetNetworkCheck(NetworkUp);
    struct Case {
        std::string typed;
        const char* version;
        std::string stored;
        std::string asked; // the front's path
    } cases[] = {
        { base, "1.3.0", base, "/cgi?service=WMS&version=1.3.0&request=GetCapabilities" },
        { base + "?map=t.map&SERVICE=WMS&VERSION=1.3.0&REQUEST=GetCapabilities", "1.1.1", base,
            "/cgi?service=WMS&version=1.3.0&request=GetCapabilities" },
        { base + "?a=1&withChilds=1&service=WMS&version=1.3.0", "1.1.1",
            base + "?a=1&withChilds=1&service=WMS&version=1.3.0",
            "/cgi?a=1&withChilds=1&service=WMS&version=1.3.0&service=WMS&version=1.1.1&request=GetCapabilities" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        layer->URL.SetText(c.typed.c_str());
        layer->Version.SetText(c.version);
        EXPECT_EQ(layer->DownloadLayers(), 1);
        EXPECT_EQ(std::string(layer->URL.GetText()), c.stored);
        EXPECT_EQ(Requests().back(), "NOAUTH " + c.asked);
    }
    ASSERT_NE(layer->LayerTree, nullptr);

    // Offline the copy is read again.
    SetNetworkCheck(NetworkDown);
    EXPECT_EQ(layer->DownloadLayers(), 1);
}

TEST_F(WmsMapServerTest, LoginAndRefreshKeepWhatTheyCannotReplace)
{
    ASSERT_TRUE(StartFront());
    SetNetworkCheck(NetworkUp);
    std::string host = "http://127.0.0.1:" + port;
    layer->Name.SetText("L");
    std::string folder = dir.string() + "/root/Background/127.0.0.1.L/";

    // Behind Basic auth: the refusal page is no capabilities copy.
    layer->URL.SetText((host + "/secure/cgi").c_str());
    layer->Version.SetText("1.1.1");
    layer->LoginName.SetText("surveyor");
    layer->Password.SetText("wrong");
    int before = LogCount("Downloading of Capabilities.xml failed!", "Please check the given URL!");
    EXPECT_EQ(layer->DownloadLayers(), 4);
    EXPECT_EQ(LogCount("Downloading of Capabilities.xml failed!", "Please check the given URL!"), before + 1);
    layer->Password.SetText("pw");
    EXPECT_EQ(layer->DownloadLayers(), 1);
    EXPECT_EQ(Requests().back().rfind("AUTH /secure/cgi?service=WMS&version=1.1.1&request=GetCapabilities", 0), 0u);

    // A refresh that cannot reach the service keeps the copy, the tiles and
    // the selection; one that can drops the tiles and keeps the selection.
    std::filesystem::create_directories(folder + "9/1");
    std::ofstream(folder + "9/1/2.png") << "tile";
    std::string copy = folder + "Capabilities.xml";
    auto size = std::filesystem::file_size(copy);
    layer->LayerTree->Select(false);
    layer->URL.SetText((host + "/down/cgi").c_str());
    layer->ReprocessWMSmeta();
    EXPECT_TRUE(std::filesystem::exists(folder + "9/1/2.png"));
    EXPECT_EQ(std::filesystem::file_size(copy), size);
    ASSERT_NE(layer->LayerTree, nullptr);
    EXPECT_FALSE(layer->LayerTree->Selected);
    layer->URL.SetText((host + "/secure/cgi").c_str());
    layer->ReprocessWMSmeta();
    EXPECT_FALSE(std::filesystem::exists(folder + "9"));
    EXPECT_TRUE(std::filesystem::exists(copy));
    ASSERT_NE(layer->LayerTree, nullptr);
    EXPECT_FALSE(layer->LayerTree->Selected); // by position, as it was
}

TEST_F(WmsMapServerTest, HungarianGridAgreesWithCs2csAndProjectBlockLoads)
{
    ASSERT_TRUE(layer->SetProjectionByEpsg(23700));
    Grid lonLat;
    // Tile corners of level 8 (side 156543 m) and points across the country.
    double side = 0;
    ASSERT_EQ(RasterWMS::ChooseLevel(156543.03 * 1.5, side), 8);
    const double corners[][2] = { { 4 * side, 1 * side }, { 5 * side, 2 * side }, { 3 * side, 0 } };
    for (const auto& c : corners) {
        Point p;
        p.x = c[0];
        p.y = c[1];
        ASSERT_TRUE(Grid::Tran(layer->ServiceGrid, lonLat, p, false));
        char command[200];
        std::snprintf(command, sizeof command, "echo %.3f %.3f | cs2cs -f %%.10f EPSG:23700 EPSG:4326", c[0], c[1]);
        double lat = 0, lon = 0;
        ASSERT_EQ(std::sscanf(RunCommand(command).c_str(), "%lf %lf", &lat, &lon), 2) << "cs2cs (proj-bin) missing";
        // Within 2 m: both carry a seven-parameter shift of HD72.
        EXPECT_NEAR(p.x, lon, 2.0 / 75000) << c[0] << " " << c[1];
        EXPECT_NEAR(p.y, lat, 2.0 / 111000) << c[0] << " " << c[1];
    }

    // A project block: the service system, the split address and the map
    // address; the bound from the box in degrees.
    std::string project = (dir / "p.rvp").string();
    {
        std::ofstream out(project, std::ios::binary);
        out << "Begin Project\r\n\tName=P\r\n\tBegin RasterWMS\r\n\t\tName=Relief\r\n\t\tVisible=1\r\n"
               "\t\tURL=https://maps.example:8443/wms?map=a\r\n\t\tEPSG=23700\r\n\t\tMinX=18\r\n\t\tMinY=46\r\n"
               "\t\tMaxX=20\r\n\t\tMaxY=48\r\n\t\tLayerNames=dem\r\n\tEnd RasterWMS\r\n"
               "\tBegin RasterWMS\r\n\t\tName=NoSystem\r\n\t\tEPSG=1\r\n\tEnd RasterWMS\r\n";
        std::ifstream sample(RAVOLIN_SOURCE_DIR "/Userdir/SampleProject/SampleProject.rvp", std::ios::binary);
        std::string line, block;
        bool inside = false;
        while (std::getline(sample, line)) {
            inside = inside || line.find("Begin Projection") != std::string::npos;
            if (inside)
                block += line + "\n";
            if (line.find("End Projection") != std::string::npos)
                break;
        }
        out << block << "End Project\r\n";
    }
    RasterWMS::Register();
    Map loaded;
    int records = 0, layers = 0;
    loaded.LoadProject(project.c_str(), &records, &layers, 0);
    auto* relief = dynamic_cast<RasterWMS*>(loaded.FindLayer("Relief"));
    ASSERT_NE(relief, nullptr);
    EXPECT_EQ(relief->ServiceGrid.epsgCode, 23700);
    EXPECT_TRUE(relief->UrlIsSecure);
    EXPECT_STREQ(relief->UrlHost.GetText(), "maps.example");
    EXPECT_EQ(relief->UrlPort, 8443);
    EXPECT_STREQ(relief->GetMapURL.GetText(), "https://maps.example:8443/wms?map=a");
    auto* none = dynamic_cast<RasterWMS*>(loaded.FindLayer("NoSystem"));
    EXPECT_TRUE(!none || none->ServiceGrid.epsgCode != 1);
    relief->RefreshBound();
    Point low, high;
    low.x = 18;
    low.y = 46;
    high.x = 20;
    high.y = 48;
    ASSERT_NE(loaded.GetGrid(), nullptr);
    ASSERT_TRUE(Grid::Tran(lonLat, *loaded.GetGrid(), low, false));
    ASSERT_TRUE(Grid::Tran(lonLat, *loaded.GetGrid(), high, false));
    const double* bound = relief->GetBound();
    EXPECT_NEAR(bound[0], low.x, 1e-6);
    EXPECT_NEAR(bound[1], low.y, 1e-6);
    EXPECT_NEAR(bound[2], high.x, 1e-6);
    EXPECT_NEAR(bound[3], high.y, 1e-6);

    // Odd folder names stay one component under "Background/".
    relief->UrlHost.Set("..");
    relief->Name.SetText("/../x");
    EXPECT_EQ(std::string(relief->CacheFolder().GetText()), std::string(DataRoot().GetText()) + "Background/..._.._x/");
}
