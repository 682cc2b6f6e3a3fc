// The WGS84 lines of the measurement text and the metres per degree of
// geographic views against values PROJ's cs2cs computed
// (scripts/mapview/record-cs2cs-values.sh).
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

double After(const std::string& text, const std::string& label)
{
    size_t at = text.rfind(label);
    if (at == std::string::npos)
        return 1e300;
    std::string number;
    for (char c : text.substr(at + label.size())) {
        if (c == '\n')
            break;
        if (c != ' ')
            number += c;
    }
    return std::stod(number);
}

TEST(Cs2csValues, MeasureTextAndGeographicScaleAgreeWithProj)
{
    RecordingCore core;
    Map map;
    MapView view(&map, nullptr);
    view.SetViewSize(200, 100);
    std::ifstream file(std::string(RAVOLIN_TEST_DATA) + "/mapview/cs2cs_values.txt");
    ASSERT_TRUE(file.good());
    std::string line;
    int checked = 0;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "wgs84") {
            double east, north, lon, lat;
            in >> east >> north >> lon >> lat;
            map.projection.SetDefault();
            Geometry g;
            g.Init(GeometryPoint);
            g.AddPoint(Point { east, north, 0 });
            String out;
            view.GetMeasureText(out, g);
            std::string text = out.GetText();
            EXPECT_NEAR(After(text, "Lon: "), lon, 1e-7) << line << "\n" << text;
            EXPECT_NEAR(After(text, "Lat: "), lat, 1e-7) << line << "\n" << text;
            ++checked;
        } else if (kind == "mpd") {
            double lat, metres;
            in >> lat >> metres;
            map.projection.grid.projectionType = ProjGeographic;
            view.SetView(10, lat, 5000, false);
            EXPECT_TRUE(view.view.geographic);
            // The view's 111319.49 m per degree is the sphere's to 1e-8.
            EXPECT_NEAR(view.view.metresPerUnit, metres, metres * 1e-8) << line;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 8);
}

} // namespace
