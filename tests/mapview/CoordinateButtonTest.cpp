// The stake-out readout of the tool bar over a map view's position and target.
#include "MapViewFixture.h"
#include "coords/Grid.h"
#include "mapview/CoordinateButton.h"


namespace {

struct CoordinateButtonTest : MapViewFixture {};

TEST_F(CoordinateButtonTest, ShowsDifferencesInTheLengthUnit)
{
    Property& lengthUnit = SettingsData::Get().attributes.LengthUnit;
    const int savedUnit = lengthUnit.GetInt();
    lengthUnit.SetInt(0); // metres
    String label, number, value;
    CoordinateButton east(&view, 1);
    CoordinateButton north(&view, 2);
    CoordinateButton height(&view, 3);
    // Worked out by hand: a ten-thousandth of a degree is 6378137 m x pi /
    // 180 / 10^4 = 11.13 m of latitude, and of longitude at 47.5 N that
    // times cos 47.5 = 7.521 m; past 1000 m the difference is given in km.
    struct Case {
        int projection;
        MapPoint position;
        MapPoint target;
        CoordinateButton* button;
        const char* label;
        const char* number;
        const char* value;
    } cases[] = {
        {ProjTransverseMercator, {500000, 5200000, 123.456}, {500012.5, 5200001, 124.456}, &east, "East: m", "12.50",
            "500000"},
        {ProjTransverseMercator, {500000, 5200000, 123.456}, {500012.5, 5200001, 124.456}, &north, "North: m",
            "1.000", "5200000"},
        {ProjTransverseMercator, {500000, 5200000, 123.456}, {500012.5, 5200001, 124.456}, &height, "Alt: m",
            "1.000", "123.46"},
        {ProjTransverseMercator, {500000, 5200000, 100}, {501500, 5200000, 100}, &east, "East: km", "1.50",
            "500000"},
        {ProjGeographic, {19, 47.5, 100}, {19.0001, 47.5, 100}, &east, "Lon: m", "7.521", "19"},
        {ProjGeographic, {19, 47.5, 100}, {19, 47.4999, 100}, &north, "Lat: m", "-11.13", "47.5"},
    };
    for (const Case& c : cases) {
        map.projection.grid.projectionType = c.projection;
        view.SetGnssPosition(c.position);
        view.ConfirmStakeoutTarget(c.target);
        c.button->GetTexts(label, number, value);
        EXPECT_STREQ(label.GetText(), c.label) << c.label;
        EXPECT_STREQ(number.GetText(), c.number) << c.label;
        EXPECT_STREQ(value.GetText(), c.value) << c.label;
    }
    lengthUnit.SetInt(savedUnit);

    // No target: no difference and no unit; no position: "No pos.".
    view.ConfirmStakeoutTarget(MapPoint { 0, 0, view.Stakeout().target.height });
    view.SetGnssPosition(MapPoint {view.GetGnssPosition().east, view.GetGnssPosition().north, 0});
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
