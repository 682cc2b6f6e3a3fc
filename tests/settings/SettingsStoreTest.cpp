#include "settings/SettingsData.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace SettingsTest;

namespace {

// A static object of another file that reads settings while it is built and
// again while it is destroyed at exit, as the application object does; the
// store must be complete before and still alive after.
struct EarlyReader {
    EarlyReader()
    {
        zoom = SettingsData::Get().map.SmartGnssZoom.GetInt();
        port.Set(SettingsData::Get().extDevices.uartPortName.GetText());
    }
    ~EarlyReader()
    {
        // Under the address sanitizer a store destroyed first fails here.
        if (std::strcmp(SettingsData::Get().language.LangEnum.name.GetText(), "LangEnum") != 0)
            std::abort();
    }
    int zoom = 0;
    String port;
};

EarlyReader earlyReader;

} // namespace

TEST(SettingsStore, StaticReaderSeesDefaults)
{
    EXPECT_EQ(earlyReader.zoom, 3);
    EXPECT_STREQ(earlyReader.port.GetText(), "/dev/ttyMT1");
    EXPECT_EQ(&SettingsData::Get(), &SettingsData::Get());
}

TEST(SettingsStore, EveryBlockHoldsItsDefaultsBeforeLoading)
{
    SettingsData& s = SettingsData::Get();
    EXPECT_EQ(s.map.NewLayerTypeEnum.GetInt(), 4);
    EXPECT_EQ(s.attributes.CodePage.GetInt(), 1250);
    EXPECT_EQ(s.recentProj.RecentProjId5.GetInt(), 0);
    EXPECT_EQ(s.extDevices.RodHeight.GetReal(), 1.3);
    EXPECT_EQ(s.comPort.output.StopBits.GetInt(), 0);
    EXPECT_EQ(s.ntrip.Port.GetInt(), 2101);
    EXPECT_EQ(s.language.LangEnum.GetInt(), 1);
    EXPECT_EQ(TextOf(s.app.CloudBaseUrl), kDefaultCloudBaseUrl);
    EXPECT_EQ(s.ui.Voices.GetInt(), 2);
    EXPECT_EQ(s.rangeFinder.DeviceHeight.GetReal(), 1.3);
    EXPECT_EQ(s.stockCamera.ImageDist.GetReal(), 10.44);
    EXPECT_STREQ(s.map.ReportTitle.name.GetText(), "ReportTitle");
    EXPECT_TRUE(s.CurrentProjectPath.IsEmpty());
    EXPECT_TRUE(s.WorkingFolder.IsEmpty());
}

TEST(SettingsStore, ReservedPairAndCloudLogin)
{
    SettingsData& s = SettingsData::Get();
    for (const Property& r : s.ReservedLocationProperties) {
        EXPECT_EQ(r.type, ValueNone);
        EXPECT_TRUE(r.name.IsEmpty());
    }
    EXPECT_EQ(s.ReservedLocationProperties[0].GetInt(), 0);
    EXPECT_TRUE(s.ReservedLocationProperties[1].text.IsEmpty());

    const struct {
        const Property& p;
        const char* name;
        const char* label;
        const char* description;
    } cases[] = {
        {s.CloudUser, "CloudUser", "User", "Cloud user name"},
        {s.CloudPassword, "CloudPassword", "Password", "Cloud password"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.p.name.GetText(), c.name);
        EXPECT_STREQ(c.p.label.GetText(), c.label);
        EXPECT_STREQ(c.p.description.GetText(), c.description);
        EXPECT_EQ(TextOf(c.p), "");
        EXPECT_EQ(c.p.GetKind(), ValueKind::Text);
    }
}

TEST(SettingsStore, RecentProjectionHelperWorksOnTheStore)
{
    SettingsData& s = SettingsData::Get();
    SettingsData::AddRecentProjection(23);
    SettingsData::AddRecentProjection(45);
    EXPECT_EQ(s.recentProj.RecentProjId1.GetInt(), 45);
    EXPECT_EQ(s.recentProj.RecentProjId2.GetInt(), 23);
    for (int k = 1; k <= 5; ++k)
        s.recentProj.Slot(k).SetInt(0);
}

TEST(SettingsStore, TextCopiesUnderTheLockNeverSeeAHalfChange)
{
    Property& setting = SettingsData::Get().ntrip.MountPoint;
    const char* a = "MOUNT_AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    const char* b = "B";
    SettingsData::StoreText(setting, a);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            String copy = SettingsData::CopyText(setting);
            if (!(copy == a) && !(copy == b))
                ++bad;
        }
    });
    for (int i = 0; i < 2000; ++i)
        SettingsData::StoreText(setting, i % 2 ? a : b);
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);

    // A save holds the lock while it reads settings the same way.
    {
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        EXPECT_STREQ(SettingsData::CopyText(setting).GetText(), a);
    }
    SettingsData::StoreText(setting, "");
}
