// WFS 1.0.0 from a real MapServer 8 (its CGI behind a small loopback front,
// one path of it behind Basic auth) over ogr2ogr-made tables of points,
// lines and areas with holes, multipolygons, a null geometry and missing
// properties. The layer's records must equal what ogrinfo reads from the
// same tables.
#include "services/VectorWfs.h"

#include "features/Record.h"
#include "foundation/HttpClient.h"
#include "layers/Map.h"
#include "mapview/ViewExtentReload.h"
#include "foundation/UiTasks.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Null "depth" and "name" are left out of the GeoJSON; MapServer leaves the
// null geometry out of its answers (ogrinfo still lists it).
const char kPoints[] = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"num":1,"name":"Well","depth":12.5},"geometry":{"type":"Point","coordinates":[19.1,47.5]}},
{"type":"Feature","properties":{"num":2,"name":"Spring"},"geometry":{"type":"Point","coordinates":[19.125,47.375,120.5]}},
{"type":"Feature","properties":{"num":3,"depth":-2},"geometry":{"type":"Point","coordinates":[18.25,46.75]}}]})";
const char kLines[] = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"num":10,"name":"Road"},"geometry":{"type":"LineString","coordinates":[[19.0,47.4],[19.2,47.45],[19.3,47.6]]}},
{"type":"Feature","properties":{"num":11,"name":"Ditches","depth":0.75},"geometry":{"type":"MultiLineString","coordinates":[[[18.1,46.1],[18.2,46.2]],[[18.3,46.3],[18.4,46.35],[18.5,46.5]]]}}]})";
const char kAreas[] = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"num":20,"name":"Field \u00e1rp\u00e1s"},"geometry":{"type":"Polygon","coordinates":[[[19.0,47.0],[19.5,47.0],[19.5,47.5],[19.0,47.5],[19.0,47.0]],[[19.1,47.1],[19.2,47.1],[19.2,47.2],[19.1,47.1]],[[19.3,47.3],[19.4,47.3],[19.4,47.4],[19.3,47.3]]]}},
{"type":"Feature","properties":{"num":21,"depth":3.25},"geometry":{"type":"MultiPolygon","coordinates":[[[[18.0,46.0],[18.5,46.0],[18.5,46.5],[18.0,46.0]],[[18.1,46.05],[18.3,46.05],[18.3,46.2],[18.1,46.05]]],[[[18.6,46.6],[18.9,46.6],[18.9,46.9],[18.6,46.6]]]]}},
{"type":"Feature","properties":{"num":22,"name":"Nowhere","depth":1},"geometry":null}]})";

const char kMapfile[] = R"(MAP
 NAME "wfs"
 EXTENT 17 45 21 49
 PROJECTION "init=epsg:4326" END
 OUTPUTFORMAT NAME "json" DRIVER "OGR/GEOJSON" MIMETYPE "application/json"
  FORMATOPTION "STORAGE=stream" FORMATOPTION "FORM=SIMPLE" END
 WEB METADATA "wfs_title" "Test" "wfs_onlineresource" "http://127.0.0.1/cgi?" "wfs_srs" "EPSG:4326"
  "wfs_enable_request" "*" "wfs_getfeature_formatlist" "json" END END
 LAYER NAME "points" TYPE POINT CONNECTIONTYPE OGR CONNECTION "data.gpkg" DATA "points" STATUS ON TEMPLATE "t"
  METADATA "wfs_title" "Points" "gml_include_items" "all" "gml_types" "auto" END END
 LAYER NAME "lines" TYPE LINE CONNECTIONTYPE OGR CONNECTION "data.gpkg" DATA "lines" STATUS ON TEMPLATE "t"
  METADATA "wfs_title" "Lines" "gml_include_items" "all" "gml_types" "auto" END END
 LAYER NAME "areas" TYPE POLYGON CONNECTIONTYPE OGR CONNECTION "data.gpkg" DATA "areas" STATUS ON TEMPLATE "t"
  METADATA "wfs_title" "Areas" "gml_include_items" "all" "gml_types" "auto" END END
END
)";

// One feature as ogrinfo -al prints it.
struct OgrFeature {
    std::map<std::string, std::string> values; // "(null)" for a null
    std::string wkt; // empty for a null geometry
};

std::string Output(const std::string& command) { return TestFiles::RunCommand(command); }

std::vector<OgrFeature> ReadOgrinfo(const std::string& text)
{
    std::vector<OgrFeature> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("OGRFeature(", 0) == 0) {
            out.emplace_back();
            continue;
        }
        if (out.empty() || line.size() < 3 || line.compare(0, 2, "  ") != 0)
            continue;
        size_t paren = line.find(" (");
        size_t equals = line.find(") = ");
        if (paren != std::string::npos && equals != std::string::npos && paren < equals)
            out.back().values[line.substr(2, paren - 2)] = line.substr(equals + 4);
        else
            out.back().wkt = line.substr(2);
    }
    return out;
}

// Rings, lines and points of a WKT text as parts: every "(" followed by a
// number opens one (a point of MULTIPOINT and POINT included).
std::vector<std::vector<double>> WktParts(const std::string& wkt)
{
    std::vector<std::vector<double>> parts;
    const char* p = wkt.c_str();
    bool open = false;
    while (*p) {
        if (*p == '(' && (p[1] == '-' || (p[1] >= '0' && p[1] <= '9'))) {
            parts.emplace_back();
            open = true;
            ++p;
        } else if (*p == ')') {
            open = false;
            ++p;
        } else if (open && (*p == '-' || (*p >= '0' && *p <= '9'))) {
            char* end = nullptr;
            parts.back().push_back(std::strtod(p, &end));
            p = end;
        } else {
            ++p;
        }
    }
    return parts;
}

class WfsMapServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access("/usr/bin/mapserv", X_OK) != 0 || access("/usr/bin/ogr2ogr", X_OK) != 0
            || access("/usr/bin/ogrinfo", X_OK) != 0)
            GTEST_SKIP() << "MapServer or GDAL tools are not installed";
        dir = std::filesystem::temp_directory_path() / ("wfs-mapserv-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Write("points.geojson", kPoints);
        Write("lines.geojson", kLines);
        Write("areas.geojson", kAreas);
        Write("t.map", kMapfile);
        Write("ms.conf", "CONFIG\n ENV\n  MS_MAP_PATTERN \".\"\n END\nEND\n");
        // The front starts while ogr2ogr makes the tables.
        std::string d = dir.string();
        front = fork();
        ASSERT_GE(front, 0);
        if (front == 0) {
            // The loopback front (any path but "/secure" open): tests/support/mapserver_front.py.
            execl("/usr/bin/python3", "python3", RAVOLIN_SOURCE_DIR "/tests/support/mapserver_front.py", d.c_str(),
                "surveyor:field pw", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The three tables in one run of ogr2ogr, through a VRT naming them.
        std::string vrt = "<OGRVRTDataSource>";
        for (const char* name : { "points", "lines", "areas" })
            vrt += std::string("<OGRVRTLayer name=\"") + name + "\"><SrcDataSource>" + name
                + ".geojson</SrcDataSource><LayerSRS>EPSG:4326</LayerSRS></OGRVRTLayer>";
        Write("all.vrt", vrt + "</OGRVRTDataSource>");
        ASSERT_EQ(std::system(("cd '" + d + "' && ogr2ogr -f GPKG data.gpkg all.vrt").c_str()), 0);

        std::string port;
        for (int i = 0; i < 500 && port.empty(); ++i) {
            std::ifstream(dir / "port") >> port;
            if (port.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(port.empty());
        base = "http://127.0.0.1:" + port;
        SetNetworkCheck(Online);
    }
    void TearDown() override
    {
        RunUiTasks();
        SetNetworkCheck(nullptr);
        if (front > 0) {
            kill(front, SIGTERM);
            waitpid(front, nullptr, 0);
        }
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }

    static bool Online() { return true; }

    void Write(const char* name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }

    std::vector<OgrFeature> Ogrinfo(const char* table)
    {
        return ReadOgrinfo(Output("ogrinfo -al -q '" + (dir / "data.gpkg").string() + "' " + table));
    }

    // The layer's records against ogrinfo's features with a geometry, in
    // order: every value, every part's coordinates.
    void ExpectSame(VectorWFS& layer, const char* table)
    {
        SCOPED_TRACE(table);
        std::vector<OgrFeature> all = Ogrinfo(table);
        ASSERT_FALSE(all.empty());
        std::vector<OgrFeature> want;
        for (const OgrFeature& f : all)
            if (!f.wkt.empty())
                want.push_back(f);
        ASSERT_EQ(layer.table.GetRecordCount(), int(want.size()));
        for (int i = 0; i < int(want.size()); ++i) {
            SCOPED_TRACE(want[i].wkt);
            Record record;
            layer.table.Populate(record);
            ASSERT_TRUE(layer.table.GetRecord(i, record, true, nullptr));
            ASSERT_EQ(layer.table.GetFieldCount(), int(want[i].values.size()));
            for (int f = 0; f < layer.table.GetFieldCount(); ++f) {
                const Field& field = *layer.table.fields[f];
                auto found = want[i].values.find(field.Name.GetText());
                ASSERT_NE(found, want[i].values.end()) << field.Name.GetText();
                const std::string& value = found->second;
                if (field.Type == ValueString) {
                    // MapServer sends a null text as "", which reads as the
                    // null of a text cell.
                    EXPECT_EQ(record.GetText(f), value == "(null)" ? "" : value) << field.Name.GetText();
                } else if (value == "(null)") {
                    EXPECT_DOUBLE_EQ(record.GetReal(f), NoRealValue) << field.Name.GetText();
                } else {
                    EXPECT_DOUBLE_EQ(record.GetReal(f), std::strtod(value.c_str(), nullptr)) << field.Name.GetText();
                }
            }
            std::vector<std::vector<double>> parts = WktParts(want[i].wkt);
            ASSERT_EQ(record.geometry.parts.GetCount(), int(parts.size()));
            bool z = want[i].wkt.find(" Z ") != std::string::npos;
            int stride = z ? 3 : 2;
            for (int p = 0; p < int(parts.size()); ++p) {
                const GeometryPart& part = record.geometry.parts[p];
                ASSERT_EQ(part.GetCount() * stride, int(parts[size_t(p)].size())) << p;
                for (int k = 0; k < part.GetCount(); ++k) {
                    EXPECT_NEAR(part[k].x, parts[size_t(p)][size_t(k * stride)], 1e-9);
                    EXPECT_NEAR(part[k].y, parts[size_t(p)][size_t(k * stride + 1)], 1e-9);
                }
            }
        }
    }

    // One feature type fetched by the map view's reload worker, with
    // `before` shown first at the same view (a new type is fetched anew);
    // the interface thread takes the rows, which must equal ogrinfo's.
    void LoadThroughTheViewWorker(const char* table, int kind, const char* before = nullptr)
    {
        Map map;
        auto* layer = new VectorWFS();
        layer->Name.SetText("Things");
        map.Append(layer);
        layer->URL.SetText((base + "/cgi").c_str());
        const double extent[4] = { 17.5, 45.5, 20.5, 48.5 };
        for (const char* name : { before, table }) {
            if (!name)
                continue;
            layer->TypeName.SetText(name);
            ASSERT_TRUE(layer->DescribeFeatureType()) << name;
            ViewExtentReload reload;
            reload.SetRedraw([] {});
            ASSERT_TRUE(reload.Start(&map, extent));
            reload.Wait();
            RunUiTasks();
        }
        EXPECT_EQ(layer->geomType, kind);
        ExpectSame(*layer, table);
    }

    std::filesystem::path dir;
    std::string base;
    pid_t front = -1;
};

} // namespace

TEST_F(WfsMapServerTest, CapabilitiesOfTheThreeTypes)
{
    VectorWFS layer;
    layer.URL.SetText((base + "/cgi").c_str());
    ASSERT_TRUE(layer.GetCapabilities());
    ASSERT_EQ(layer.TypeName.GetEnumCount(), 3);
    EXPECT_STREQ(layer.TypeName.GetText(), "points");
    EXPECT_EQ(layer.EPSG.GetInt(), 4326);
    // The union of the three boxes.
    EXPECT_NEAR(layer.MinX.GetReal(), 18.0, 1e-9);
    EXPECT_NEAR(layer.MinY.GetReal(), 46.0, 1e-9);
    EXPECT_NEAR(layer.MaxX.GetReal(), 19.5, 1e-9);
    EXPECT_NEAR(layer.MaxY.GetReal(), 47.6, 1e-9);
}

TEST_F(WfsMapServerTest, PointsEqualOgrinfo)
{
    LoadThroughTheViewWorker("points", GeometryPoint);
}

TEST_F(WfsMapServerTest, LinesEqualOgrinfo)
{
    LoadThroughTheViewWorker("lines", GeometryLine);
}

TEST_F(WfsMapServerTest, AreasWithHolesEqualOgrinfo)
{
    LoadThroughTheViewWorker("areas", GeometryArea, "points");
}

TEST_F(WfsMapServerTest, BoxLimitAndLoginBehindBasicAuth)
{
    VectorWFS layer;
    layer.URL.SetText((base + "/secure/cgi?x=1").c_str());
    layer.LoginName.SetText("surveyor");
    layer.Password.SetText("wrong");
    EXPECT_FALSE(layer.GetCapabilities()); // 401
    layer.Password.SetText("field pw");
    ASSERT_TRUE(layer.GetCapabilities());
    layer.TypeName.SetText("areas");
    // A box around the multipolygon only.
    const double box[4] = { 17.9, 45.9, 18.95, 46.95 };
    ASSERT_TRUE(layer.Load(box));
    RunUiTasks();
    ASSERT_EQ(layer.table.GetRecordCount(), 1);
    Record record;
    layer.table.Populate(record);
    ASSERT_TRUE(layer.table.GetRecord(0, record, true, nullptr));
    EXPECT_EQ(record.GetInt(layer.table.FindField("num")), 21);
    EXPECT_EQ(record.geometry.parts.GetCount(), 3); // two rings and a hole
    EXPECT_DOUBLE_EQ(layer.LoadedExtent[3], 46.95);

    // The answer cut by the limit holds the first features only.
    layer.MaxFeatures.SetInt(1);
    const double all[4] = { 17, 45, 21, 49 };
    ASSERT_TRUE(layer.Load(all));
    RunUiTasks();
    EXPECT_EQ(layer.table.GetRecordCount(), 1);

    std::ifstream log(dir / "requests.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("/secure/cgi?x=1&service=WFS&version=1.0.0&request=GetFeature&typeName=areas&maxFeatures=1"
                        "&BBOX=17,45,21,49&outputFormat=json"),
        std::string::npos)
        << text;
}
