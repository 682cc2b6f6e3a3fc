// The stake-out readout of the tool bar over a map view's position and target.
#include "MapViewFixture.h"
#include "coords/Grid.h"
#include "mapview/CoordinateButton.h"

#include <string>

namespace {

struct CoordinateButtonTest : MapViewFixture {};

TEST_F(CoordinateButtonTest, ShowsDifferencesInTheLengthUnit)
{
    map.projection.grid.projectionType = ProjTransverseMercator;
    view.gnssPosition = MapPoint {500000.0, 5200000.0, 123.456};
    view.stakeoutTarget = MapPoint {500012.5, 5200001.0, 124.456};
    String label, number, value;
    CoordinateButton east(&view, 1);
    east.GetTexts(label, number, value);
    String expectNumber, expectUnit;
    SettingsData::FormatLength(12.5, expectNumber, expectUnit);
    EXPECT_EQ(std::string(label.GetText()), std::string("East: ") + expectUnit.GetText());
    EXPECT_STREQ(number.GetText(), expectNumber.GetText());
    EXPECT_STREQ(value.GetText(), "500000");

    CoordinateButton height(&view, 3);
    height.GetTexts(label, number, value);
    EXPECT_STREQ(value.GetText(), "123.46");

    // Geographic: degrees become metres.
    map.projection.grid.projectionType = ProjGeographic;
    view.gnssPosition.east = 19.0;
    view.stakeoutTarget.east = 19.0001;
    east.GetTexts(label, number, value);
    SettingsData::FormatLength((19.0001 - 19.0) * 111319.49, expectNumber, expectUnit);
    EXPECT_STREQ(number.GetText(), expectNumber.GetText());
    EXPECT_EQ(std::string(label.GetText()).rfind("Lon: ", 0), 0u);

    // No target: no difference and no unit; no position: "No pos.".
    view.stakeoutTarget.east = view.stakeoutTarget.north = 0;
    view.gnssPosition.height = 0;
    east.GetTexts(label, number, value);
    EXPECT_STREQ(number.GetText(), "-");
    EXPECT_STREQ(label.GetText(), "Lon:");
    height.GetTexts(label, number, value);
    EXPECT_STREQ(value.GetText(), "No pos.");

    // No view, or an axis outside 1..3: nothing to show, drawn all the same.
    CoordinateButton none(nullptr, 1);
    none.GetTexts(label, number, value);
    EXPECT_STREQ(number.GetText(), "-");
    for (int axis : {2, 7}) {
        CoordinateButton button(&view, axis);
        button.parent = &host;
        button.width = 300;
        button.height = 60;
        EXPECT_TRUE(button.Draw(nullptr)) << axis;
        button.parent = nullptr;
    }
}

} // namespace
