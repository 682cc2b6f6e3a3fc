// Capabilities and service exceptions of a real MapServer 8 (its CGI run
// directly, with a config and a mapfile of our own over a GDAL-made GeoTIFF
// and an ogr2ogr-made shapefile).
#include "services/RasterWms.h"

#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpClient.h"
#include "layers/Map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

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
                       " LAYER NAME \"dem\" TYPE RASTER DATA \"dem.tif\" STATUS ON\n"
                       "  METADATA \"wms_title\" \"Elevation\" END END\n"
                       " LAYER NAME \"roads\" TYPE LINE DATA \"roads\" STATUS ON\n"
                       "  TEMPLATE \"ttt\" METADATA \"wms_title\" \"Roads\" \"wms_include_items\" \"all\" END\n"
                       "  CLASS STYLE COLOR 255 0 0 WIDTH 3 END END END\n"
                       "END\n");
        Write("ms.conf", "CONFIG\n ENV\n  MS_MAP_PATTERN \".\"\n END\nEND\n");

        saved = ProjectionFolder;
        ProjectionFolder.Set(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
        GridItem rec;
        ASSERT_TRUE(Grid::FindByEpsg(3857, rec));
        map.GetGrid()->SetGridItem(rec);
        layer = new RasterWMS();
        ASSERT_TRUE(map.Insert(layer, 0));
        layer->URL.SetText("http://127.0.0.1:8080/cgi?map=t.map");
    }
    void TearDown() override
    {
        if (!dir.empty()) {
            ProjectionFolder = saved;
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

    std::filesystem::path dir;
    String saved;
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

namespace {

// A small HTTP front for the CGI on 127.0.0.1: each request's line and
// whether it carried a login go to a log.
const char kFront[] = R"(import http.server, os, subprocess, sys
d = sys.argv[1]
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        q = self.path.split('?', 1)[1] if '?' in self.path else ''
        with open(d + '/requests.log', 'a') as log:
            log.write(('AUTH ' if self.headers.get('Authorization') else 'NOAUTH ') + self.path + '\n')
        env = dict(os.environ, MAPSERVER_CONFIG_FILE=d + '/ms.conf', MS_MAPFILE=d + '/t.map',
                   REQUEST_METHOD='GET', QUERY_STRING=q)
        out = subprocess.run(['/usr/bin/mapserv'], cwd=d, env=env, capture_output=True).stdout
        head, _, body = out.partition(b'\r\n\r\n')
        self.send_response(200)
        for line in head.split(b'\r\n'):
            k, _, v = line.decode().partition(':')
            if k.lower() == 'content-type':
                self.send_header('Content-Type', v.strip())
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *a):
        pass
s = http.server.HTTPServer(('127.0.0.1', 0), H)
with open(d + '/port.tmp', 'w') as f:
    f.write(str(s.server_port))
os.rename(d + '/port.tmp', d + '/port')
s.serve_forever()
)";

bool NetworkUp()
{
    return true;
}

} // namespace

TEST_F(WmsMapServerTest, TilesInBothBoxOrdersLoginOnlyForItsServerAndFeatureInfo)
{
    Write("front.py", kFront);
    std::string d = dir.string();
    pid_t front = fork();
    ASSERT_GE(front, 0);
    if (front == 0) {
        execl("/usr/bin/python3", "python3", (d + "/front.py").c_str(), d.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string port;
    for (int i = 0; i < 500 && port.empty(); ++i) {
        std::ifstream(dir / "port") >> port;
        if (port.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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
        String text;
        ASSERT_TRUE(layer->GetFeatureInfo(p.x, p.y, text));
        EXPECT_NE(std::string(text.GetText() ? text.GetText() : "").find("A road"), std::string::npos)
            << (text.GetText() ? text.GetText() : "");
    }
    SetNetworkCheck(nullptr);
    kill(front, SIGTERM);
    waitpid(front, nullptr, 0);
}
