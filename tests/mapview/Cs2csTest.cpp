// The WGS84 lines of the measurement text, the metres per degree of
// geographic views and the stake-out differences against values PROJ's cs2cs
// computed
// (scripts/mapview/record-cs2cs-values.sh).
#include "coords/Grid.h"
#include "layers/Map.h"
#include "mapview/CoordinateButton.h"
#include "mapview/MapView.h"
#include "mapview/MapViewDrawing.h"
#include "settings/SettingsData.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <cmath>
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
            EXPECT_TRUE(view.Transform().geographic);
            // The view's 111319.49 m per degree is the sphere's to 1e-8.
            EXPECT_NEAR(view.Transform().metresPerUnit, metres, metres * 1e-8) << line;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 8);
}

// The readout's east and north differences and the overlay's distance and
// turn come from one offset: a target 10 m east at 47.5 N reads 10 m, not
// the 14.8 m of a degree taken at the equator's length.
TEST(Cs2csValues, StakeoutReadoutAndOverlayAgreeWithProj)
{
    RecordingCore core;
    Property& lengthUnit = SettingsData::Get().attributes.LengthUnit;
    const int savedUnit = lengthUnit.GetInt();
    lengthUnit.SetInt(0); // metres
    Map map;
    MapView view(&map, nullptr);
    CoordinateButton east(&view, 1);
    CoordinateButton north(&view, 2);
    std::ifstream file(std::string(RAVOLIN_TEST_DATA) + "/mapview/cs2cs_values.txt");
    ASSERT_TRUE(file.good());
    std::string line;
    int checked[2] = { 0, 0 };
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string kind;
        int geographic = 0;
        Point position, target;
        double dE = 0, dN = 0;
        in >> kind;
        if (kind != "stakeout")
            continue;
        in >> geographic >> position.x >> position.y >> target.x >> target.y >> dE >> dN;
        map.projection.grid.projectionType = geographic ? ProjGeographic : ProjTransverseMercator;
        view.SetGnssPosition(MapPoint { position.x, position.y, 100 });
        view.ConfirmStakeoutTarget(MapPoint { target.x, target.y, 100 });
        String label, number, value;
        // The readout rounds to four digits.
        east.GetTexts(label, number, value);
        EXPECT_NEAR(std::stod(number.GetText()), dE, 0.006) << line;
        north.GetTexts(label, number, value);
        EXPECT_NEAR(std::stod(number.GetText()), dN, 0.006) << line;
        EXPECT_NEAR(Distance(position, target, geographic), std::hypot(dE, dN), 0.002) << line;
        const double turn = std::atan2(dE, dN) * 57.29577951308232;
        EXPECT_NEAR(overlay::StakeoutTurn(position, target, 0, geographic), turn, 0.01) << line;
        ++checked[geographic];
    }
    EXPECT_EQ(checked[0], 2);
    EXPECT_EQ(checked[1], 4);
    lengthUnit.SetInt(savedUnit);
}

} // namespace
