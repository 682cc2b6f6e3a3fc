#include "SettingsTestSupport.h"

#include "foundation/AppGlobals.h"
#include "foundation/File.h"
#include "foundation/GnssServices.h"
#include "settings/Protection.h"
#include "settings/SettingsData.h"

#include "../support/NewestLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>

using SettingsTest::TempFolder;
using SettingsTest::TextOf;

namespace {

const char* const kKeyOrder[] = {"Cloud user name", "Cloud password", "Language", "WorkDir",
    "CurrentDrive", "LastProject", "NewLayerType", "ShowGnssLog", "smartGnssZoom",
    "ExplodeDxfBlocks", "CsvHasHeader", "CsvExportWithAlias", "CsvExportDecimalsWithComma",
    "Snapping", "GoogleMapsApiKey", "ShpFullSave", "RotateView", "DarkStyle", "ReportTitle",
    "ReportSubTitle", "ReportLogoPath", "UnitType", "UnitLength", "UnitArea", "UnitSpeed",
    "Codepage", "DateFormat", "DocLayerName", "DocUserName", "RecentProjId1", "RecentProjId2",
    "RecentProjId3", "RecentProjId4", "RecentProjId5", "GnssFix3d", "GnssMaxPdop",
    "GnssMinAccuracy", "GnssAntMode", "GnssSelectedAnt", "GnssAntHeight", "GnssRodHeight",
    "AntennaOffsetLeftRight", "AntennaOffsetBackFront", "GnssGeoidPath", "WgsBasedGeoid",
    "GnssSolution", "GnssBlueToothReceiver", "LocationSource", "GnssAutoConnect",
    "UartNtripBaudRate", "UartPortName", "UsbReadInterFace", "UsbReadEndPoint",
    "UsbWriteInterFace", "UsbWriteEndPoint", "boardType", "domain", "port", "userName",
    "password", "mountPoint", "validityInterval", "ComportNumber", "ComPortBaudrate",
    "ComPortParity", "ComPortDataBits", "ComPortStopBits", "ComportNumberW", "ComPortBaudrateW",
    "ComPortParityW", "ComPortDataBitsW", "ComPortStopBitsW", "AndroidInput", "PixelSizeFactor",
    "PopUpNextInput", "VertexGrip", "FPS", "Voices", "ColorStyle", "FrameStyle", "FontStyle",
    "SftExprButtonHide", "RangeFinderBlueTooth", "RangeFinderDeviceHeight",
    "RangeFinderSignalHeight", "LogvardUser", "LogvardPassword", "StockBaseUrl", "CameraType", "ImageDist",
    "SensorWidth", "ShowAppDirMessageAndroid", "ShowUpdateMessage", "Appbuildnumber",
    "CloudBaseUrl", "DriveRelayUrl", "CheckRefreshStartUp", "VerifyLoginStartUp", "SyncMedia", "AlertEmail",
    "UpdateSiteUrl", "UpdatePublisherKey", "DriveTestFolder"};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "key" -> value of each "\tkey=value\r\n" line.
std::map<std::string, std::string> Lines(const std::string& bytes)
{
    std::map<std::string, std::string> out;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t eq = line.find('=');
        if (line.size() > 1 && line[0] == '\t' && eq != std::string::npos)
            out[line.substr(1, eq - 1)] = line.substr(eq + 1);
    }
    return out;
}

// The bytes of a literal that holds NULs, without its terminator.
template <size_t N>
std::string Bytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

bool IsLowerHex(const std::string& s)
{
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return !s.empty();
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedRoot_ = DataRoot().GetText();
        savedId_ = DeviceIdentity().GetText();
        const char* config = std::getenv("XDG_CONFIG_HOME");
        savedConfig_ = config ? config : "";
        SetDataRoot(folder_.Path().c_str());
        SetDeviceIdentity("CDAB3412");
        setenv("XDG_CONFIG_HOME", (folder_.Path() + "config").c_str(), 1);
        folder_.Write("Projection/AntInfo.txt",
            "AntNumber\tSortKey\tLabel\tV1\tV2\tL1\tL2\nHX-CSX601A\ta\tHarxon\t0\t0\t60\t58\nTRM57971\tb\tZephyr\t0\t0\t66\t57\n");
    }
    void TearDown() override
    {
        SetDataRoot(savedRoot_.c_str());
        SetDeviceIdentity(savedId_.c_str());
        if (savedConfig_.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
    }
    std::string Path() const { return folder_.Path() + "Ravolin.settings"; }
    void WriteSettings(const std::string& body) const { folder_.Write("Ravolin.settings", body); }

    TempFolder folder_;
    SettingsData& s_ = SettingsData::Get();

private:
    std::string savedRoot_, savedId_, savedConfig_;
};

} // namespace

TEST_F(SettingsFile, FirstSaveWritesEveryKeyInOrder)
{
    EXPECT_FALSE(SettingsData::LoadSettings()); // a new installation
    EXPECT_EQ(s_.extDevices.SelectedAntenna.GetEnumCount(), 3); // catalogue loaded all the same
    ASSERT_TRUE(SettingsData::SaveSettings());

    std::string bytes = ReadFile(Path());
    ASSERT_EQ(bytes.compare(0, 19, "\xEF\xBB\xBF" "Begin Settings\r\n"), 0);
    std::istringstream in(bytes.substr(19));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), std::size(kKeyOrder) + 1);
    for (size_t i = 0; i < std::size(kKeyOrder); ++i)
        EXPECT_EQ(lines[i].substr(0, lines[i].find('=') + 1), std::string("\t") + kKeyOrder[i] + "=") << i;
    EXPECT_EQ(lines.back(), "End");

    std::map<std::string, std::string> values = Lines(bytes);
    EXPECT_EQ(values["port"], "2101");
    EXPECT_EQ(values["Cloud password"], "");
    EXPECT_EQ(values["password"], "");
    EXPECT_EQ(values["LastProject"], "");
    EXPECT_EQ(values["Appbuildnumber"], GetBuildDate(true));
    EXPECT_EQ(values["CloudBaseUrl"], kDefaultCloudBaseUrl);
    EXPECT_EQ(values["DriveRelayUrl"], kDefaultDriveRelayUrl);
    EXPECT_EQ(values["StockBaseUrl"], kDefaultStockBaseUrl);
    EXPECT_EQ(values["GnssSelectedAnt"], "<None>");

    struct stat st {};
    ASSERT_EQ(stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_NE(access((Path() + ".tmp").c_str(), F_OK), 0);
}

TEST_F(SettingsFile, SavingAndLoadingRestoresEverySetting)
{
    ASSERT_TRUE(s_.extDevices.LoadAntInfo());
    // Every key away from its default (enumerations store any number).
    int n = 3;
    auto all = [&](auto&& visit) {
        for (Property* p : {&s_.language.LangEnum, &s_.map.NewLayerTypeEnum, &s_.map.GnssLog,
                 &s_.map.SmartGnssZoom, &s_.map.ExplodeDxfBlocks, &s_.map.CsvHasHeader,
                 &s_.map.CsvExportWithAlias, &s_.map.CsvExportDecimalsWithComma, &s_.map.Snapping,
                 &s_.map.ShpFullSave, &s_.map.RotateView, &s_.map.DarkStyle,
                 &s_.attributes.MetricImperial, &s_.attributes.LengthUnit, &s_.attributes.AreaUnit,
                 &s_.attributes.SpeedUnit, &s_.attributes.CodePage, &s_.attributes.DateFormat,
                 &s_.attributes.MediaFolder, &s_.attributes.MediaFileName,
                 &s_.recentProj.RecentProjId1, &s_.recentProj.RecentProjId2,
                 &s_.recentProj.RecentProjId3, &s_.recentProj.RecentProjId4,
                 &s_.recentProj.RecentProjId5, &s_.extDevices.Fix3d, &s_.extDevices.geoidWgs,
                 &s_.extDevices.GnssSoulution, &s_.extDevices.locationSourceEnum,
                 &s_.extDevices.AutoConnect, &s_.extDevices.baudRate, &s_.ntrip.Port,
                 &s_.ntrip.ValidityInterval, &s_.comPort.input.COMport, &s_.comPort.input.BaudRate,
                 &s_.comPort.input.Parity, &s_.comPort.input.DataBits, &s_.comPort.input.StopBits,
                 &s_.comPort.output.COMport, &s_.comPort.output.BaudRate,
                 &s_.comPort.output.Parity, &s_.comPort.output.DataBits,
                 &s_.comPort.output.StopBits, &s_.ui.androidInput, &s_.ui.PopUpNextInput,
                 &s_.ui.VertexGrip, &s_.ui.FPS, &s_.ui.Voices, &s_.ui.ColorStyle, &s_.ui.FrameStyle,
                 &s_.ui.FontStyle, &s_.ui.sftExprButtonHide, &s_.stockCamera.CameraType,
                 &s_.app.ShowAgain, &s_.app.desktopupdate, &s_.app.CheckRefreshApp,
                 &s_.app.VerifyLoginStartUp, &s_.app.SyncMedia})
            visit(*p, "int");
        for (Property* p : {&s_.extDevices.MaxPdop, &s_.extDevices.MinAccuracy,
                 &s_.extDevices.AntHeight, &s_.extDevices.RodHeight,
                 &s_.extDevices.AntennaOffSetLeftRight, &s_.extDevices.AntennaOffSetBackFront,
                 &s_.ui.PixelSize, &s_.rangeFinder.DeviceHeight, &s_.rangeFinder.SignalHeight,
                 &s_.stockCamera.ImageDist, &s_.stockCamera.SensorWidth})
            visit(*p, "real");
        for (Property* p : {&s_.CloudUser, &s_.CloudPassword, &s_.app.workDir, &s_.app.drive,
                 &s_.map.GoogleMapsApiKey, &s_.map.ReportTitle, &s_.map.ReportSubTitle,
                 &s_.map.LogoPath, &s_.extDevices.Geoid, &s_.extDevices.GnssBlueToothReceiver,
                 &s_.extDevices.uartPortName, &s_.ntrip.Domain, &s_.ntrip.UserName,
                 &s_.ntrip.Password, &s_.ntrip.MountPoint, &s_.rangeFinder.BtRangeFinder,
                 &s_.stockCamera.StockUser, &s_.stockCamera.StockPassword, &s_.app.CloudBaseUrl,
                 &s_.app.AlertEmail})
            visit(*p, "text");
    };
    all([&](Property& p, const std::string& kind) {
        ++n;
        if (kind == "int")
            p.SetInt(n);
        else if (kind == "real")
            p.SetReal(n + 0.123456789012345);
        else
            p.SetText(("V\xC3\xA9rt\xC3\xA9k " + std::to_string(n)).c_str());
    });
    s_.ntrip.BoardType.SetText("OEM7");
    s_.extDevices.SelectedAntenna.SetInt(2);
    s_.extDevices.GnssAntMode = 2;
    s_.extDevices.UsbReadInterFace = 5;
    s_.extDevices.UsbWriteEndPoint = -7;
    s_.CurrentProjectPath.Set("/home/user/Ravolin/Projects/Park/Park.rvp");
    ASSERT_TRUE(SettingsData::SaveSettings());
    std::string first = ReadFile(Path());

    std::vector<std::string> saved;
    all([&](Property& p, const std::string&) { saved.push_back(TextOf(p)); });
    all([&](Property& p, const std::string& kind) {
        if (kind == "text")
            p.SetText("changed");
        else
            p.SetInt(0);
    });
    s_.ntrip.BoardType.SetText("TRIMBLE");
    s_.extDevices.SelectedAntenna.SetInt(0);
    s_.extDevices.GnssAntMode = s_.extDevices.UsbReadInterFace = s_.extDevices.UsbWriteEndPoint = 0;
    s_.CurrentProjectPath.Clear();

    ASSERT_TRUE(SettingsData::LoadSettings());
    SettingsData::ApplySettings();
    std::vector<std::string> loaded;
    all([&](Property& p, const std::string&) { loaded.push_back(TextOf(p)); });
    EXPECT_EQ(loaded, saved);
    EXPECT_STREQ(s_.ntrip.BoardType.GetText(), "OEM7");
    EXPECT_STREQ(s_.ntrip.BoardCommand.GetText(), "rtksource auto any\r\nsaveconfig\r\n");
    EXPECT_EQ(s_.extDevices.SelectedAntenna.GetInt(), 2);
    EXPECT_EQ(s_.extDevices.GnssAntMode, 2);
    EXPECT_EQ(s_.extDevices.UsbReadInterFace, 5);
    EXPECT_EQ(s_.extDevices.UsbWriteEndPoint, -7);
    EXPECT_STREQ(s_.CurrentProjectPath.GetText(), "/home/user/Ravolin/Projects/Park/Park.rvp");
    EXPECT_STREQ(s_.WorkingFolder.GetText(), s_.app.workDir.GetText());
    EXPECT_EQ(DefaultCodePage(), TextToInt(s_.attributes.CodePage.GetText()));
    EXPECT_DOUBLE_EQ(UiScale(), 100 / s_.ui.PixelSize.GetReal());

    // Secrets are sealed in the file (a fresh nonce each save), everything
    // else is written again byte for byte.
    ASSERT_TRUE(SettingsData::SaveSettings());
    std::map<std::string, std::string> a = Lines(first), b = Lines(ReadFile(Path()));
    std::pair<const char*, Property*> secrets[] = {{"Cloud password", &s_.CloudPassword},
        {"GoogleMapsApiKey", &s_.map.GoogleMapsApiKey}, {"password", &s_.ntrip.Password},
        {"LogvardPassword", &s_.stockCamera.StockPassword}};
    for (auto [key, property] : secrets) {
        EXPECT_TRUE(IsLowerHex(a[key])) << key;
        EXPECT_EQ(first.find(TextOf(*property)), std::string::npos) << key;
        a.erase(key);
        b.erase(key);
    }
    EXPECT_EQ(a, b);
}

TEST_F(SettingsFile, LoadingAppliesTheKeyRules)
{
    ASSERT_TRUE(s_.extDevices.LoadAntInfo());
    UartGnssHelper::Get().SetBaudRate(9600, 9600);
    WriteSettings("\xEF\xBB\xBF" "Begin Settings\r\n"
                  "\tLANGUAGE=3\r\n"
                  "\tComPortNumber=7\r\n"
                  "\tSnapping =1\r\n"
                  "\tReportTitle=   Spaced title\r\n"
                  "\tRecentProjId1=12abc\r\n"
                  "\tRecentProjId2=\r\n"
                  "\tCodepage=1252\r\n"
                  "\tPixelSizeFactor=200\r\n"
                  "\tGnssAntHeight=0\r\n"
                  "\tGnssRodHeight=1.8\r\n"
                  "\tGnssSelectedAnt=NOT-IN-CATALOGUE\r\n"
                  "\tboardType=chc\r\n"
                  "\tWorkDir=/data/work\r\n"
                  "\tLastProject=/data/work/p/p.rvp\r\n"
                  "\tport=abc\r\n"
                  "\tdomain=first.example\r\n"
                  "\tdomain=second.example\r\n"
                  "\tUartNtripBaudRate=115200\r\n"
                  "\tGnssAntMode=2\r\n"
                  "\tMaxPdop=9\r\n"
                  "MountPoint\r\n"
                  "\tuserName\t=tabbed\r\n"
                  "\tGnssMinAccuracy=2.5e1xyz\r\n"
                  "End\r\n");
    int snapping = s_.map.Snapping.GetInt();
    double maxPdop = s_.extDevices.MaxPdop.GetReal();
    SetDefaultCodePage(1250);
    ASSERT_TRUE(SettingsData::LoadSettings());
    EXPECT_EQ(DefaultCodePage(), 1250); // loading alone changes nothing else
    EXPECT_EQ(UartGnssHelper::Get().readRate, 9600);
    SettingsData::ApplySettings();
    EXPECT_EQ(s_.language.LangEnum.GetInt(), 3);
    EXPECT_EQ(s_.comPort.input.COMport.GetInt(), 7);
    EXPECT_EQ(s_.map.Snapping.GetInt(), snapping); // the blank is part of the key
    EXPECT_STREQ(s_.map.ReportTitle.GetText(), "Spaced title");
    EXPECT_EQ(s_.recentProj.RecentProjId1.GetInt(), 12);
    EXPECT_EQ(s_.recentProj.RecentProjId2.GetInt(), 0);
    EXPECT_EQ(s_.attributes.CodePage.GetInt(), 1252);
    EXPECT_EQ(DefaultCodePage(), 1252);
    EXPECT_DOUBLE_EQ(UiScale(), 0.5);
    EXPECT_DOUBLE_EQ(s_.ui.PixelSize.GetReal(), 200);
    EXPECT_DOUBLE_EQ(s_.extDevices.AntHeight.GetReal(), 0); // as written: the rod height takes no part
    EXPECT_DOUBLE_EQ(s_.extDevices.RodHeight.GetReal(), 1.8);
    EXPECT_EQ(s_.extDevices.SelectedAntenna.GetInt(), -1);
    EXPECT_STREQ(s_.ntrip.BoardCommand.GetText(), "$X91\r\n");
    EXPECT_STREQ(s_.app.workDir.GetText(), "/data/work");
    EXPECT_STREQ(s_.WorkingFolder.GetText(), "/data/work");
    EXPECT_STREQ(s_.CurrentProjectPath.GetText(), "/data/work/p/p.rvp");
    EXPECT_EQ(s_.ntrip.Port.GetInt(), 0);
    EXPECT_STREQ(s_.ntrip.Domain.GetText(), "second.example");
    EXPECT_EQ(s_.extDevices.baudRate.GetInt(), 115200);
    EXPECT_EQ(UartGnssHelper::Get().readRate, 115200);
    EXPECT_EQ(UartGnssHelper::Get().writeRate, 115200);
    EXPECT_EQ(s_.extDevices.GnssAntMode, 2);
    EXPECT_DOUBLE_EQ(s_.extDevices.MaxPdop.GetReal(), maxPdop); // not a key of the file
    EXPECT_STREQ(s_.ntrip.MountPoint.GetText(), "");
    EXPECT_STREQ(s_.ntrip.UserName.GetText(), "");
    EXPECT_DOUBLE_EQ(s_.extDevices.MinAccuracy.GetReal(), 25);

    // The receiver link takes a new port name only by closing the device it
    // has open.
    UartGnssHelper& link = UartGnssHelper::Get();
    link.portName.Set("/dev/ttyMT1");
    WriteSettings("\tUartPortName=/dev/ttyUSB9\n");
    ASSERT_TRUE(SettingsData::LoadSettings());
    SettingsData::ApplySettings();
    EXPECT_STREQ(s_.extDevices.uartPortName.GetText(), "/dev/ttyUSB9");
    EXPECT_STREQ(link.portName.GetText(), "/dev/ttyMT1");
    link.handle = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(link.handle, 0);
    WriteSettings("\tUartPortName=/dev/ttyUSB8\n");
    ASSERT_TRUE(SettingsData::LoadSettings());
    SettingsData::ApplySettings();
    EXPECT_EQ(link.handle, -1);
    EXPECT_STREQ(link.portName.GetText(), "/dev/ttyUSB8");

    // A saved antenna height other than 0 stays; a factor of 0 leaves the
    // scale alone.
    WriteSettings("\tGnssAntHeight=2\n\tGnssRodHeight=1.5\n\tPixelSizeFactor=0\n");
    ASSERT_TRUE(SettingsData::LoadSettings());
    SettingsData::ApplySettings();
    EXPECT_DOUBLE_EQ(s_.extDevices.AntHeight.GetReal(), 2);
    EXPECT_DOUBLE_EQ(s_.extDevices.RodHeight.GetReal(), 1.5);
    EXPECT_DOUBLE_EQ(UiScale(), 0.5);
    EXPECT_DOUBLE_EQ(s_.ui.PixelSize.GetReal(), 0);
}

// A height the user set, 0 included, comes back from every restart; one
// that cannot be a height gives 0 and a warning, never the earlier value.
TEST_F(SettingsFile, AntennaHeightSurvivesRestarts)
{
    s_.extDevices.AntHeight.SetReal(0);
    s_.extDevices.RodHeight.SetReal(1.3);
    for (int restart = 0; restart < 2; ++restart) {
        ASSERT_TRUE(SettingsData::SaveSettings());
        s_.extDevices.AntHeight.SetReal(7);
        ASSERT_TRUE(SettingsData::LoadSettings());
        EXPECT_EQ(s_.extDevices.AntHeight.GetReal(), 0) << restart;
        EXPECT_DOUBLE_EQ(s_.extDevices.RodHeight.GetReal(), 1.3) << restart;
    }
    for (const char* bad : {"-1.5", "nan", "NaN", "inf", "1e999", "abc", "", "2m"}) {
        s_.extDevices.AntHeight.SetReal(7);
        WriteSettings(std::string("\tGnssAntHeight=") + bad + "\n\tGnssRodHeight=1.3\n");
        ASSERT_TRUE(SettingsData::LoadSettings());
        EXPECT_EQ(s_.extDevices.AntHeight.GetReal(), 0) << bad;
        EXPECT_EQ(NewestLog().first, "Settings") << bad;
        EXPECT_NE(NewestLog().second.find(std::string("\"") + bad + "\""), std::string::npos) << NewestLog().second;
    }
}

TEST_F(SettingsFile, ShortCloudAddressesAreSavedAsTheDefault)
{
    struct Case {
        const char* url;
        const char* saved;
    } cases[] = {{"", kDefaultCloudBaseUrl}, {"abc", kDefaultCloudBaseUrl},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", kDefaultCloudBaseUrl}, {"abcd", "abcd"},
        {"https://cloud.example.org/en/api/", "https://cloud.example.org/en/api/"}};
    for (const Case& c : cases) {
        s_.app.CloudBaseUrl.SetText(c.url);
        ASSERT_TRUE(SettingsData::SaveSettings());
        EXPECT_EQ(Lines(ReadFile(Path()))["CloudBaseUrl"], c.saved) << c.url;
        EXPECT_STREQ(s_.app.CloudBaseUrl.GetText(), c.saved) << c.url;
    }
}

TEST_F(SettingsFile, CredentialsAreSealedAndOlderFormsStillRead)
{
    const char digest[] = "0123456789ABCDEF0123456789ABCDEF";
    s_.CloudPassword.SetText(digest);
    s_.map.GoogleMapsApiKey.SetText("AIza-map-key");
    s_.ntrip.Password.SetText("caster pass");
    s_.stockCamera.StockPassword.SetText("stock pass");
    ASSERT_TRUE(SettingsData::SaveSettings());
    std::string bytes = ReadFile(Path());
    for (const char* clear : {digest, "AIza-map-key", "caster pass", "stock pass"})
        EXPECT_EQ(bytes.find(clear), std::string::npos) << clear;

    for (Property* p : {&s_.CloudPassword, &s_.map.GoogleMapsApiKey, &s_.ntrip.Password, &s_.stockCamera.StockPassword})
        p->SetText("");
    ASSERT_TRUE(SettingsData::LoadSettings());
    EXPECT_STREQ(s_.CloudPassword.GetText(), digest);
    EXPECT_STREQ(s_.map.GoogleMapsApiKey.GetText(), "AIza-map-key");
    EXPECT_STREQ(s_.ntrip.Password.GetText(), "caster pass");
    EXPECT_STREQ(s_.stockCamera.StockPassword.GetText(), "stock pass");

    // Files of earlier versions: the cloud password scrambled with the
    // device identity, as hexadecimal pairs or as the raw bytes, and the
    // other secrets in the clear.
    String scrambled(digest);
    Protection::PasswordHash(scrambled);
    std::string hex, prefixed;
    for (const char* p = scrambled.GetText(); *p; ++p) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(*p));
        hex += pair;
        prefixed += std::string(" 0X") + pair;
    }
    struct Case {
        std::string stored;
        std::string cloud;
    } cases[] = {
        {hex, digest},
        {prefixed, digest},
        {std::string(scrambled.GetText()), digest},
        {hex.substr(0, 52) + "zz" + hex.substr(54), std::string(digest, 26)},
        {"", ""},
    };
    for (const Case& c : cases) {
        WriteSettings("\xEF\xBB\xBF" "Begin Settings\r\n\tCloud password=" + c.stored
            + "\r\n\tGoogleMapsApiKey=plain-key\r\n\tpassword=0123abcd\r\n\tLogvardPassword=plain stock\r\nEnd\r\n");
        s_.CloudPassword.SetText("before");
        ASSERT_TRUE(SettingsData::LoadSettings());
        EXPECT_EQ(TextOf(s_.CloudPassword), c.cloud) << c.stored;
        EXPECT_STREQ(s_.map.GoogleMapsApiKey.GetText(), "plain-key");
        EXPECT_STREQ(s_.ntrip.Password.GetText(), "0123abcd");
        EXPECT_STREQ(s_.stockCamera.StockPassword.GetText(), "plain stock");
    }

    // Without a place for the user's key the secrets are left out, never
    // written in the clear.
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    unsetenv("HOME");
    setenv("XDG_CONFIG_HOME", "not-absolute", 1);
    bool saved = SettingsData::SaveSettings();
    setenv("HOME", home.c_str(), 1);
    ASSERT_TRUE(saved);
    std::map<std::string, std::string> lines = Lines(ReadFile(Path()));
    EXPECT_EQ(lines["GoogleMapsApiKey"], "");
    EXPECT_EQ(lines["password"], "");
    EXPECT_EQ(lines["LogvardPassword"], "");
    EXPECT_EQ(lines["Cloud password"], "");
    EXPECT_EQ(lines["userName"], TextOf(s_.ntrip.UserName));
}

TEST_F(SettingsFile, ValuesThatWouldNotReadBackBareAreQuoted)
{
    const char* values[] = {"\"Quoted\" title", "tab\there", "back\\slash \"mid\"",
        "line\r\n\tCloudBaseUrl=https://forged.example/"};
    s_.app.CloudBaseUrl.SetText("https://cloud.example.org/");
    s_.map.ReportTitle.SetText(values[0]);
    s_.map.ReportSubTitle.SetText(values[1]);
    s_.map.LogoPath.SetText(values[2]);
    s_.app.AlertEmail.SetText(values[3]);
    ASSERT_TRUE(SettingsData::SaveSettings());
    std::map<std::string, std::string> lines = Lines(ReadFile(Path()));
    EXPECT_EQ(lines["ReportLogoPath"], values[2]); // bare: nothing in it needs quoting
    for (Property* p : {&s_.map.ReportTitle, &s_.map.ReportSubTitle, &s_.map.LogoPath, &s_.app.AlertEmail})
        p->SetText("");
    ASSERT_TRUE(SettingsData::LoadSettings());
    EXPECT_STREQ(s_.map.ReportTitle.GetText(), values[0]);
    EXPECT_STREQ(s_.map.ReportSubTitle.GetText(), values[1]);
    EXPECT_STREQ(s_.map.LogoPath.GetText(), values[2]);
    EXPECT_STREQ(s_.app.AlertEmail.GetText(), values[3]);
    EXPECT_STREQ(s_.app.CloudBaseUrl.GetText(), "https://cloud.example.org/");
}

TEST_F(SettingsFile, DamagedFilesGiveTheirValidLinesAndSaveClean)
{
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"unknown keys, no End, truncated last line",
            "Begin Settings\n\tNoSuchKey=1\n\tmountPoint=RTCM3\n\tdomain=caster.exa"},
        {"binary garbage",
            Bytes("\x00\xff\xfe\x01garbage=\x80\x81\n\tmountPoint=RTCM3\n\x07\n\x00\x00\tdomain=caster.exa\n\xff\xff")},
        {"UTF-16",
            Bytes("\xff\xfe\t\0m\0o\0u\0n\0t\0P\0o\0i\0n\0t\0=\0R\0T\0C\0M\0" "3\0\r\0\n\0\t\0d\0o\0m\0a\0i\0n\0=\0c\0a\0s\0t\0e\0r\0.\0e\0x\0a\0")},
    };
    for (const Case& c : cases) {
        s_.ntrip.MountPoint.SetText("");
        s_.ntrip.Domain.SetText("");
        WriteSettings(c.bytes);
        ASSERT_TRUE(SettingsData::LoadSettings()) << c.name;
        EXPECT_STREQ(s_.ntrip.MountPoint.GetText(), "RTCM3") << c.name;
        EXPECT_STREQ(s_.ntrip.Domain.GetText(), "caster.exa") << c.name;

        ASSERT_TRUE(SettingsData::SaveSettings());
        std::string clean = ReadFile(Path());
        EXPECT_EQ(clean.compare(0, 19, "\xEF\xBB\xBF" "Begin Settings\r\n"), 0) << c.name;
        EXPECT_EQ(clean.substr(clean.size() - 5), "End\r\n") << c.name;
        EXPECT_EQ(Lines(clean).size(), std::size(kKeyOrder)) << c.name;
        EXPECT_EQ(clean.find("garbage"), std::string::npos);
        EXPECT_EQ(clean.find("NoSuchKey"), std::string::npos);
    }
}

TEST_F(SettingsFile, SealedValuesWithoutTheirKeyAreUnreadable)
{
    s_.CloudPassword.SetText("0123456789ABCDEF0123456789ABCDEF");
    s_.ntrip.Password.SetText("caster pass");
    ASSERT_TRUE(SettingsData::SaveSettings());
    const std::string saved = ReadFile(Path());
    // The key is lost (or another user's is in place): the sealed texts are
    // neither taken as passwords nor sealed again.
    std::filesystem::remove_all(folder_.Path() + "config");
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(SettingsData::LoadSettings());
        EXPECT_STREQ(s_.CloudPassword.GetText(), "");
        EXPECT_STREQ(s_.ntrip.Password.GetText(), "");
        ASSERT_TRUE(SettingsData::SaveSettings());
        std::map<std::string, std::string> lines = Lines(ReadFile(Path()));
        EXPECT_EQ(lines["password"], "");
        EXPECT_EQ(lines["Cloud password"], "");
    }
    EXPECT_NE(Lines(saved)["password"], "");
}

TEST_F(SettingsFile, APlantedTemporaryLinkIsNotFollowed)
{
    const std::string victim = folder_.Write("outside/victim", "keep");
    std::filesystem::create_symlink(victim, Path() + ".tmp");
    s_.ntrip.Domain.SetText("linked.example");
    ASSERT_TRUE(SettingsData::SaveSettings());
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_EQ(Lines(ReadFile(Path()))["domain"], "linked.example");
    EXPECT_FALSE(std::filesystem::is_symlink(Path()));
    struct stat st {};
    ASSERT_EQ(stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST_F(SettingsFile, AFailedSaveLeavesTheOldFile)
{
    s_.ntrip.Domain.SetText("old.example");
    ASSERT_TRUE(SettingsData::SaveSettings());
    const std::string old = ReadFile(Path());
    s_.ntrip.Domain.SetText("new.example");

    // The disk fails at the write, at the flush of the close or at the
    // rename over the old file: the old file stays and no temporary is left.
    const std::string temp = Path() + ".tmp";
    for (File::FaultStep step : {File::FaultWrite, File::FaultFlush, File::FaultRename}) {
        File::FailNth(step, 1);
        EXPECT_FALSE(SettingsData::SaveSettings()) << step;
        File::ClearFaults();
        EXPECT_EQ(ReadFile(Path()), old) << step;
        EXPECT_NE(access(temp.c_str(), F_OK), 0) << step;
    }

    // A data root that cannot hold the file.
    SetDataRoot((folder_.Path() + "missing/").c_str());
    EXPECT_FALSE(SettingsData::SaveSettings());
    EXPECT_FALSE(SettingsData::LoadSettings());
    EXPECT_STREQ(s_.ntrip.Domain.GetText(), "new.example");

    // After the failures a save works and replaces the file.
    SetDataRoot(folder_.Path().c_str());
    ASSERT_TRUE(SettingsData::SaveSettings());
    EXPECT_EQ(Lines(ReadFile(Path()))["domain"], "new.example");
}
