#include "formats/interchange/Kml.h"

#include "coords/Grid.h"
#include "layers/LayerGroup.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Shell(const std::string& command)
{
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

void AddRecord(LayerVector& layer, const char* name, double area, int type,
    const std::vector<std::vector<Point>>& parts)
{
    Record record;
    ASSERT_TRUE(layer.table.Populate(record));
    record.values[0].SetText(name);
    record.values[1].SetReal(area);
    record.geometry.Init(type);
    for (const auto& part : parts) {
        GeometryPart p;
        for (const Point& pt : part)
            p.Add(pt);
        record.geometry.parts.Add(p);
    }
    ASSERT_TRUE(layer.table.AddRecord(record, WriteLoad));
}

// WGS84 lon,lat of an UTM 33N point by cs2cs.
std::pair<double, double> Cs2cs(double x, double y)
{
    std::ostringstream cmd;
    cmd.precision(12);
    cmd << "echo " << x << " " << y << " | cs2cs -f %.12f +proj=utm +zone=33 +datum=WGS84 +to +proj=longlat "
           "+datum=WGS84";
    std::istringstream in(Shell(cmd.str()));
    double lon = 0, lat = 0;
    in >> lon >> lat;
    return { lon, lat };
}

TEST(KmlSave, FoldersPlacemarksStylesAndCoordinatesReadByOgrinfo)
{
    const fs::path dir = fs::temp_directory_path() / ("rv_kml_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Map map;
    map.Name.SetText("Survey & Co");
    Grid& grid = *map.GetGrid();
    ASSERT_TRUE(grid.SetEllipsoid(6378137, 298.257223563, 0, 0, 0, 0, 0, 0, 0));
    ASSERT_TRUE(grid.SetProjection(ProjTransverseMercator, 15, 0, 0, 0, 0.9996, 500000, 0, 1, 1));

    auto* group = new LayerGroup;
    group->Name.SetText("Group <1>");
    auto* parcels = new LayerVector;
    parcels->Name.SetText("Parcels");
    parcels->geomType = GeometryArea;
    ASSERT_NE(parcels->table.AddField("Name", ValueString, 20, 0, 0, nullptr, false), nullptr);
    ASSERT_NE(parcels->table.AddField("Area", ValueReal, 12, 2, 0, nullptr, false), nullptr);
    parcels->Label1.SetInt(2);
    parcels->ClassField.SetInt(3);
    LayerClass* small = parcels->AddClass();
    small->lowerValue = 0;
    small->upperValue = 10;
    small->FillColor.SetInt(static_cast<int>(0x800000FFu));
    parcels->AddClass()->FillColor.SetInt(static_cast<int>(0xFF00FF00u));
    const double x0 = 400000, y0 = 5200000;
    AddRecord(*parcels, "A & <B>", 5, GeometryArea,
        { { { x0, y0 }, { x0 + 1000, y0 }, { x0 + 1000, y0 + 1000 }, { x0, y0 + 1000 } },
            { { x0 + 100, y0 + 100 }, { x0 + 200, y0 + 100 }, { x0 + 200, y0 + 200 }, { x0 + 100, y0 + 100 } } });
    AddRecord(*parcels, "Two", 50, GeometryArea,
        { { { x0, y0 }, { x0 + 10, y0 }, { x0, y0 + 10 }, { x0, y0 } },
            { { x0 + 50, y0 }, { x0 + 60, y0 }, { x0 + 50, y0 + 10 }, { x0 + 50, y0 } } });
    group->Append(parcels);
    auto* hidden = new LayerVector;
    hidden->Name.SetText("NotExported");
    hidden->Export.SetInt(0);
    group->Append(hidden);
    map.Append(group);

    const fs::path path = dir / "out.kml";
    ASSERT_TRUE(KML::Save(&map, nullptr, path.c_str()));
    EXPECT_EQ(Shell("xmllint --noout '" + path.string() + "'"), "");

    const std::string info = Shell("ogrinfo -al -ro '" + path.string() + "'");
    EXPECT_NE(info.find("Feature Count: 2"), std::string::npos) << info;
    EXPECT_NE(info.find("Name (String) = A & <B>"), std::string::npos) << info;
    EXPECT_NE(info.find("Area (String) = 50"), std::string::npos) << info;
    EXPECT_EQ(info.find("NotExported"), std::string::npos) << info;
    EXPECT_NE(info.find("MULTIPOLYGON"), std::string::npos) << info;
    EXPECT_NE(info.find("POLYGON Z (("), std::string::npos) << info;

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string kml = text.str();
    EXPECT_NE(kml.find("<color>800000ff</color>"), std::string::npos);
    EXPECT_NE(kml.find("<styleUrl>#L1C0</styleUrl>"), std::string::npos);
    EXPECT_NE(kml.find("<styleUrl>#L1C1</styleUrl>"), std::string::npos);
    EXPECT_NE(kml.find("<innerBoundaryIs>"), std::string::npos);

    // The first vertex against cs2cs.
    const auto [lon, lat] = Cs2cs(x0, y0);
    const size_t at = kml.find("<coordinates>") + 13;
    const double klon = std::stod(kml.substr(at));
    const double klat = std::stod(kml.substr(kml.find(',', at) + 1));
    // The coordinate library's transverse Mercator and PROJ's agree to 0.3 mm here.
    EXPECT_NEAR(klon, lon, 1e-8);
    EXPECT_NEAR(klat, lat, 1e-8);
    fs::remove_all(dir);
}

TEST(KmlSave, HeightsKeepEveryDigitTheLayerHolds)
{
    const fs::path dir = fs::temp_directory_path() / ("rv_kmlz_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Map map;
    Grid& grid = *map.GetGrid();
    ASSERT_TRUE(grid.SetEllipsoid(6378137, 298.257223563, 0, 0, 0, 0, 0, 0, 0));
    ASSERT_TRUE(grid.SetProjection(ProjTransverseMercator, 15, 0, 0, 0, 0.9996, 500000, 0, 1, 1));
    auto* wells = new LayerVector;
    wells->Name.SetText("Wells");
    wells->geomType = GeometryPoint;
    wells->Coordinates3d.SetInt(1);
    // The table keeps nine decimals of every coordinate: the export must
    // not cut the heights to fewer.
    wells->SetGeomDec(9);
    ASSERT_NE(wells->table.AddField("Name", ValueString, 20, 0, 0, nullptr, false), nullptr);
    Record r;
    wells->table.Populate(r);
    for (double z : {55.123456789, 1e-05, -12.3456789}) {
        r.Clear();
        r.SetText(0, "w");
        r.geometry.Init(GeometryPoint);
        r.geometry.AddPoint(Point{400000, 5200000, z});
        ASSERT_TRUE(wells->table.AddRecord(r, WriteLoad));
    }
    map.Append(wells);
    const fs::path path = dir / "z.kml";
    ASSERT_TRUE(KML::Save(&map, nullptr, path.c_str()));
    const std::string info = Shell("ogrinfo -al -ro '" + path.string() + "'");
    for (const char* height : {" 55.123456789)", " 1E-05)", " -12.3456789)"})
        EXPECT_NE(info.find(height), std::string::npos) << height << "\n" << info;
    fs::remove_all(dir);
}

TEST(KmlSave, UnwritablePathFails)
{
    Map map;
    EXPECT_FALSE(KML::Save(&map, nullptr, "/nonexistent-dir/x.kml"));
    EXPECT_FALSE(KML::Save(nullptr, nullptr, "/tmp/x.kml"));
}

} // namespace
