#include "foundation/AppGlobals.h"
#include "settings/SettingsData.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SettingsTest;

TEST(AppSettings, FreshGroup)
{
    SettingsData::SettingsApp a;
    for (const Property* p : {&a.ShowAgain, &a.desktopupdate, &a.CheckRefreshApp})
        EXPECT_EQ(TextOf(*p), "1") << p->name.GetText();
    for (const Property* p : {&a.VerifyLoginStartUp, &a.SyncMedia})
        EXPECT_EQ(TextOf(*p), "0") << p->name.GetText();
    for (const Property* p : {&a.workDir, &a.drive, &a.lastDir}) {
        EXPECT_EQ(TextOf(*p), "") << p->name.GetText();
        EXPECT_EQ(p->GetEnumCount(), 0);
    }
    EXPECT_EQ(a.workDir.type, ValueFolderPath);
    EXPECT_EQ(a.drive.type, ValueEnumByName);
    EXPECT_EQ(TextOf(a.Appbuildnumber), GetBuildDate(true));
    EXPECT_EQ(TextOf(a.CloudBaseUrl), kDefaultCloudBaseUrl);
    EXPECT_EQ(TextOf(a.CloudBaseUrl).substr(0, 8), "https://");
    EXPECT_EQ(TextOf(a.CloudBaseUrl).substr(TextOf(a.CloudBaseUrl).size() - 8), "/en/api/");
    EXPECT_EQ(TextOf(a.AlertEmail), kDefaultAlertEmail);
    for (const Property* p : {&a.workDir, &a.drive, &a.lastDir, &a.ShowAgain, &a.desktopupdate,
             &a.Appbuildnumber, &a.CloudBaseUrl, &a.CheckRefreshApp, &a.VerifyLoginStartUp,
             &a.SyncMedia, &a.AlertEmail}) {
        EXPECT_EQ(p->next, nullptr);
        EXPECT_NE(p->type, ValueHeader);
    }
}

TEST(InterfaceSettings, FreshGroup)
{
    SettingsData::SettingsUi u;
    EXPECT_EQ(u.PixelSize.type, ValueRange);
    EXPECT_EQ(u.PixelSize.GetReal(), 100);
    EXPECT_EQ(u.PixelSize.minimum, 50);
    EXPECT_EQ(u.PixelSize.maximum, 200);
    EXPECT_EQ(u.PixelSize.step, 5);
    EXPECT_EQ(u.PopUpNextInput.GetInt(), 1);
    EXPECT_EQ(u.Voices.GetInt(), 2);
    EXPECT_EQ(u.FontStyle.GetInt(), 5);
    String name;
    EXPECT_STREQ(u.FontStyle.GetEnumNameByValue(5, name).GetText(), "Noto Sans");
    for (const Property* p : {&u.androidInput, &u.FPS, &u.VertexGrip, &u.FrameStyle, &u.ColorStyle,
             &u.sftExprButtonHide})
        EXPECT_EQ(p->GetInt(), 0) << p->name.GetText();
    EXPECT_EQ(u.styleHeader.type, ValueHeader);
    EXPECT_EQ(ItemValues(u.Voices), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(ItemValues(u.FrameStyle), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ItemsOf(u.ColorStyle)[5], (Item{5, "Dark-blue", "Dark blue style"}));
    EXPECT_EQ(ItemValues(u.FontStyle), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(ItemsOf(u.sftExprButtonHide),
        (std::vector<Item>{{0, "Beide anzeigen", ""}, {2, "ZEV Suche ausblenden", ""}}));
    EXPECT_EQ(std::string(u.sftExprButtonHide.label.GetText()),
        "Funktionen f\xC3\xBCr Spezialsuche ausblenden");
}

TEST(InterfaceSettings, VoicesDecideWhatIsSpoken)
{
    const struct {
        int voices;
        bool warning, information;
    } cases[] = {{2, true, true}, {1, true, false}, {0, false, false}};
    for (const auto& c : cases) {
        SettingsData::SettingsUi u;
        u.Voices.SetInt(c.voices);
        EXPECT_EQ(u.ShouldSpeak(1), c.warning) << c.voices;
        EXPECT_EQ(u.ShouldSpeak(2), c.information) << c.voices;
    }
}

TEST(FieldDeviceSettings, FreshGroups)
{
    SettingsData::SettingsRangeFinder r;
    EXPECT_EQ(TextOf(r.BtRangeFinder), "<None>");
    EXPECT_EQ(ItemsOf(r.BtRangeFinder), (std::vector<Item>{{1, "<None>", "1 <None>"}}));
    EXPECT_EQ(r.DeviceHeight.GetReal(), 1.3);
    EXPECT_EQ(r.SignalHeight.GetReal(), 1.3);
    EXPECT_EQ(r.Rangefinder.type, ValueHeader);

    SettingsData::SettingsStockCamera s;
    EXPECT_EQ(TextOf(s.StockUser), "");
    EXPECT_EQ(TextOf(s.StockPassword), "");
    EXPECT_EQ(s.StockPassword.type, ValuePassword2);
    EXPECT_EQ(s.CameraType.GetInt(), 1);
    EXPECT_EQ(s.SensorWidth.GetReal(), 13.2);
    EXPECT_EQ(s.ImageDist.GetReal(), 10.44);
    EXPECT_EQ(ItemsOf(s.CameraType),
        (std::vector<Item>{{1, "Sony DSC-RX100", ""}, {2, "Panasonic DMC-FT4", ""}}));
    for (const Property* p : {&r.Rangefinder, &r.BtRangeFinder, &r.DeviceHeight, &r.SignalHeight,
             &s.StockUser, &s.StockPassword, &s.CameraType, &s.SensorWidth, &s.ImageDist})
        EXPECT_EQ(p->next, nullptr);
}

TEST(FieldDeviceSettings, CameraRule)
{
    SettingsData::SettingsStockCamera s;
    s.CameraType.SetInt(2);
    s.ApplyCameraType();
    EXPECT_EQ(s.SensorWidth.GetReal(), 6.08);
    EXPECT_EQ(s.ImageDist.GetReal(), 4.92);
    s.SensorWidth.SetReal(7.5);
    s.ImageDist.SetReal(5.5);
    s.CameraType.SetInt(3); // no such camera: hand-edited values stay
    s.ApplyCameraType();
    EXPECT_EQ(s.SensorWidth.GetReal(), 7.5);
    EXPECT_EQ(s.ImageDist.GetReal(), 5.5);
    s.CameraType.SetInt(1);
    s.ApplyCameraType();
    EXPECT_EQ(s.SensorWidth.GetReal(), 13.2);
    EXPECT_EQ(s.ImageDist.GetReal(), 10.44);
}
