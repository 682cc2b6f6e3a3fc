// The status strip's readouts, its close corner and the NTRIP button.
#include "gnss/GnssStatusPanel.h"

#include "gnss/Gnss.h"
#include "gnss/Ntrip.h"
#include "gnss/SatView.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "support/RecordingCore.h"
#include "gfx/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Rows {
    std::string text[3];
    int icon[3];
    int secondIcon;
    std::string secondText;
    int markIcon;
    bool colourMark;
};

Rows Read(const GnssStatusContent& content)
{
    GnssStatusRows rows;
    content.MakeRows(rows);
    Rows out {};
    for (int i = 0; i < 3; ++i) {
        out.text[i] = rows.rows[i].text.GetText() ? rows.rows[i].text.GetText() : "";
        out.icon[i] = rows.rows[i].icon;
    }
    out.secondIcon = rows.rows[2].secondIcon;
    out.secondText = rows.rows[2].secondText.GetText() ? rows.rows[2].secondText.GetText() : "";
    out.markIcon = rows.markIcon;
    out.colourMark = rows.colourMark;
    return out;
}

class GnssStatus : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& d = SettingsData::Get().extDevices;
        savedX = d.AntennaOffSetLeftRight.GetReal();
        savedY = d.AntennaOffSetBackFront.GetReal();
        savedSource = d.locationSourceEnum.GetInt();
        view.SetMap(&map);
    }
    void TearDown() override
    {
        auto& d = SettingsData::Get().extDevices;
        d.AntennaOffSetLeftRight.SetReal(savedX);
        d.AntennaOffSetBackFront.SetReal(savedY);
        d.locationSourceEnum.SetInt(savedSource);
        view.SetMap(nullptr);
    }

    RecordingCore core;
    Map map;
    MapView view;
    GNSS gnss;
    double savedX = 0, savedY = 0;
    int savedSource = 0;
};

} // namespace

TEST_F(GnssStatus, EachKindShowsItsThreeRows)
{
    auto& d = SettingsData::Get().extDevices;
    map.projection.grid.projectionType = 1;
    view.SetGnssPosition(MapPoint {5234567.123, 240000.5, 101.25});
    gnss.position = Point {19.5, 47.25, 150};
    gnss.hrms = 1234.5;
    gnss.rms3d = 0.0125;
    gnss.correctionAge = 0;
    gnss.fixQuality = 4;
    gnss.pdop = 1.5;
    gnss.hdop = 0.75;
    gnss.vdop = 1.25;
    core.antennaHeight = -1;
    d.AntennaOffSetLeftRight.SetReal(-0.25);
    d.AntennaOffSetBackFront.SetReal(0);

    Rows position = Read(GnssStatusContent(&view, &gnss, 1));
    EXPECT_EQ(position.text[0], "5 234 567.123");
    EXPECT_EQ(position.text[1], "240 000.500");
    EXPECT_EQ(position.text[2], "101.250");
    EXPECT_EQ(position.icon[0], 169);
    EXPECT_EQ(position.icon[1], 166);
    EXPECT_EQ(position.icon[2], 170);
    EXPECT_EQ(position.markIcon, 0); // the recording core answers geoid state 0
    EXPECT_EQ(core.Count("GnssToMap"), 1);

    Rows precision = Read(GnssStatusContent(&view, &gnss, 2));
    EXPECT_EQ(precision.text[0], "HRMS 999.000");
    EXPECT_EQ(precision.text[1], "VRMS 0.013");
    EXPECT_EQ(precision.text[2], std::string(SatView::QualityName(4).GetText()) + " ");
    EXPECT_TRUE(precision.colourMark);
    gnss.correctionAge = 3.4;
    gnss.fixQuality = 42; // outside the name table: its number
    EXPECT_EQ(Read(GnssStatusContent(&view, &gnss, 2)).text[2], "42 3 sec");
    // A fix of the location service: gpsd's own error estimate, no vertical one.
    gnss.fromLocationService = true;
    gnss.hrms = 22.8;
    gnss.correctionAge = 0;
    gnss.fixQuality = 4;
    Rows service = Read(GnssStatusContent(&view, &gnss, 2));
    EXPECT_EQ(service.text[0], "gpsd H.err 22.800");
    EXPECT_EQ(service.text[1], "");
    EXPECT_EQ(service.text[2], std::string(SatView::QualityName(4).GetText()) + " ");
    gnss.fromLocationService = false;

    Rows antenna = Read(GnssStatusContent(&view, &gnss, 3));
    EXPECT_EQ(antenna.text[0], "Antenna 0 m");
    EXPECT_EQ(antenna.text[1], "Offset");
    EXPECT_EQ(antenna.icon[2], 168);
    EXPECT_EQ(antenna.text[2], "0.250");
    EXPECT_EQ(antenna.secondIcon, 0);
    d.AntennaOffSetLeftRight.SetReal(0);
    d.AntennaOffSetBackFront.SetReal(1.5);
    core.antennaHeight = 2.0005;
    antenna = Read(GnssStatusContent(&view, &gnss, 3));
    EXPECT_EQ(antenna.text[0], "Antenna 2.001 m");
    EXPECT_EQ(antenna.icon[2], 0);
    EXPECT_EQ(antenna.secondIcon, 166);
    EXPECT_EQ(antenna.secondText, "1.500");
    d.AntennaOffSetBackFront.SetReal(0);
    EXPECT_EQ(Read(GnssStatusContent(&view, &gnss, 3)).text[1], "No offset");

    Rows dops = Read(GnssStatusContent(&view, &gnss, 4));
    EXPECT_EQ(dops.text[0], "PDOP 1.50");
    EXPECT_EQ(dops.text[1], "HDOP 0.75");
    EXPECT_EQ(dops.text[2], "VDOP 1.25");

    Rows local = Read(GnssStatusContent(&view, &gnss, 6));
    EXPECT_EQ(local.text[0], "Localization");
    EXPECT_EQ(local.text[1], "OFF");
    EXPECT_EQ(local.text[2], "");
    gnss.localizationDx = -0.5;
    local = Read(GnssStatusContent(&view, &gnss, 6));
    EXPECT_EQ(local.text[1], "DX -0.500");
    EXPECT_EQ(local.text[2], "DY 0.000");

    // The filler and unknown kinds show nothing.
    EXPECT_EQ(Read(GnssStatusContent(&view, &gnss, 0)).text[0], "");
    EXPECT_EQ(Read(GnssStatusContent(&view, &gnss, 7)).text[0], "");
}

TEST_F(GnssStatus, GeographicMapsShowEightDecimalsAndTheGeographicRowsTheAntenna)
{
    map.projection.grid.projectionType = 100;
    view.SetGnssPosition(MapPoint {19.123456789, 47.5, 120});
    Rows position = Read(GnssStatusContent(&view, &gnss, 1));
    EXPECT_EQ(position.text[0], "19.12345679");
    EXPECT_EQ(position.text[1], "47.50000000");
    // No receiver longitude: the geoid state is not asked.
    EXPECT_EQ(core.Count("GnssToMap"), 0);

    Rows geographic = Read(GnssStatusContent(&view, &gnss, 5));
    EXPECT_EQ(geographic.text[0], "Lon 19.1234568");
    EXPECT_EQ(geographic.text[1], "Lat 47.5000000");
    EXPECT_EQ(geographic.text[2], "H 120.000");
    // The position before the antenna shift wins while it is known.
    view.SetGnssPosition(view.GetGnssPosition(), MapPoint {18.5, 46.25, 119});
    geographic = Read(GnssStatusContent(&view, &gnss, 5));
    EXPECT_EQ(geographic.text[0], "Lon 18.5000000");
    EXPECT_EQ(geographic.text[2], "H 119.000");
}

TEST_F(GnssStatus, TheCloseCornerHidesTheStrip)
{
    Panel parent;
    auto* strip = new GnssStatusPanel;
    parent.Add(strip, 0, "GnssStatusPanel", 1);
    strip->width = 400;
    strip->height = 60;
    struct Case {
        int x, y;
        bool hides;
    } cases[] = {
        {399, 0, true},
        {371, 29, true},
        {399, 30, false}, // just below half the height
        {370, 0, false}, // left of the corner
        {10, 10, false},
    };
    for (const Case& c : cases) {
        strip->flags &= ~ControlFlag::Hidden;
        strip->Press(c.x, c.y);
        EXPECT_EQ((strip->flags & ControlFlag::Hidden) != 0, c.hides) << c.x << "," << c.y;
    }
}

TEST_F(GnssStatus, StripAndReadoutsDraw)
{
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(600, 80));
    canvas.SetUiMetrics(0.2);
    canvas.SetTheme(0);
    canvas.ResetClip();
    view.SetGnssPosition(MapPoint {650000, 240000, 100});
    for (int kind = 0; kind <= 6; ++kind) {
        GnssStatusContent content(&view, &gnss, kind);
        content.width = 200;
        content.height = 80;
        EXPECT_TRUE(content.Draw(&canvas)) << kind;
    }
}

TEST_F(GnssStatus, NtripButtonStartsTheClientOnlyForAReceiverPort)
{
    auto& d = SettingsData::Get().extDevices;
    NtripConnectButton button(&gnss);
    button.width = 300;
    button.height = 60;
    button.UpdateTexts();
    EXPECT_STREQ(button.name.GetText(), "Start NTRIP");
    EXPECT_EQ(button.id, 123);

    for (int source : {0, 2, 4, 11}) {
        d.locationSourceEnum.SetInt(source);
        EXPECT_FALSE(button.Click(0, 0)) << source;
    }
    EXPECT_EQ(core.Count("StartNtripClient"), 0);

    d.locationSourceEnum.SetInt(1);
    NtripClient::Get(gnss).receivedBytes = 77;
    EXPECT_TRUE(button.Click(0, 0));
    EXPECT_EQ(core.Count("StartNtripClient"), 1);
    EXPECT_EQ(NtripClient::Get(gnss).receivedBytes.load(), 0);
    // Running only once the caster accepts.
    button.UpdateTexts();
    EXPECT_STREQ(button.name.GetText(), "Start NTRIP");

    core.answer = false;
    EXPECT_FALSE(button.Click(0, 0));
    core.answer = true;
}

TEST_F(GnssStatus, NtripButtonShowsAndStopsARunningClient)
{
    NtripConnectButton button(&gnss);
    button.width = 300;
    button.height = 60;
    NtripClient& client = NtripClient::Get(gnss);
    client.running = true;
    client.receivedBytes = 123456;
    button.UpdateTexts();
    EXPECT_STREQ(button.name.GetText(), "Stop NTRIP");
    EXPECT_EQ(button.id, 124);
    EXPECT_STREQ(button.secondText.GetText(), "Received bytes: 123456");

    EXPECT_TRUE(button.Click(0, 0));
    EXPECT_FALSE(client.IsRunning());
    EXPECT_EQ(client.receivedBytes.load(), 0);
    EXPECT_EQ(core.Count("StartNtripClient"), 0);
    button.UpdateTexts();
    EXPECT_STREQ(button.name.GetText(), "Start NTRIP");
    EXPECT_STREQ(button.secondText.GetText(), "");
}
