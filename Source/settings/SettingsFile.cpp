#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/GnssServices.h"
#include "foundation/LogWriter.h"
#include "foundation/WholeFileSave.h"
#include "platform/DataProtection.h"
#include "platform/HexDigit.h"
#include "settings/Protection.h"
#include "settings/SettingsData.h"

#include <cmath>
#include <mutex>

namespace {

// How a key's value turns into text and back.
enum class Kind {
    Text,
    Integer,
    WholeNumber, // integer written from GetInt, so a null number reads -9999
    Real,
    Field, // a plain integer of the GNSS receiver block
    CloudPassword,
    Protected,
    WorkDir,
    LastProject,
    CodePage,
    SelectedAntenna,
    AntennaHeight,
    UartBaudRate,
    UartPortName,
    BoardType,
    PixelSize,
    BuildNumber,
    CloudBaseUrl,
};

using PropertyOf = Property* (*)(SettingsData&);
using FieldOf = int32_t* (*)(SettingsData&);

struct Key {
    const char* name;
    Kind kind;
    PropertyOf property;
    FieldOf field = nullptr;
};

#define PROP(member) [](SettingsData& s) -> Property* { return &s.member; }
#define FIELD(member) nullptr, [](SettingsData& s) -> int32_t* { return &s.member; }

// The file's keys in the order they are written.
const Key kKeys[] = {
    {"Cloud user name", Kind::Text, PROP(CloudUser)},
    {"Cloud password", Kind::CloudPassword, PROP(CloudPassword)},
    {"Language", Kind::Text, PROP(language.LangEnum)},
    {"WorkDir", Kind::WorkDir, PROP(app.workDir)},
    {"CurrentDrive", Kind::Text, PROP(app.drive)},
    {"LastProject", Kind::LastProject, nullptr},
    {"NewLayerType", Kind::Integer, PROP(map.NewLayerTypeEnum)},
    {"ShowGnssLog", Kind::Integer, PROP(map.GnssLog)},
    {"smartGnssZoom", Kind::Integer, PROP(map.SmartGnssZoom)},
    {"ExplodeDxfBlocks", Kind::Integer, PROP(map.ExplodeDxfBlocks)},
    {"CsvHasHeader", Kind::Integer, PROP(map.CsvHasHeader)},
    {"CsvExportWithAlias", Kind::Integer, PROP(map.CsvExportWithAlias)},
    {"CsvExportDecimalsWithComma", Kind::Integer, PROP(map.CsvExportDecimalsWithComma)},
    {"Snapping", Kind::Integer, PROP(map.Snapping)},
    {"GoogleMapsApiKey", Kind::Protected, PROP(map.GoogleMapsApiKey)},
    {"ShpFullSave", Kind::Integer, PROP(map.ShpFullSave)},
    {"RotateView", Kind::Integer, PROP(map.RotateView)},
    {"DarkStyle", Kind::Integer, PROP(map.DarkStyle)},
    {"ReportTitle", Kind::Text, PROP(map.ReportTitle)},
    {"ReportSubTitle", Kind::Text, PROP(map.ReportSubTitle)},
    {"ReportLogoPath", Kind::Text, PROP(map.LogoPath)},
    {"UnitType", Kind::Text, PROP(attributes.MetricImperial)},
    {"UnitLength", Kind::Text, PROP(attributes.LengthUnit)},
    {"UnitArea", Kind::Text, PROP(attributes.AreaUnit)},
    {"UnitSpeed", Kind::Text, PROP(attributes.SpeedUnit)},
    {"Codepage", Kind::CodePage, PROP(attributes.CodePage)},
    {"DateFormat", Kind::Integer, PROP(attributes.DateFormat)},
    {"DocLayerName", Kind::Integer, PROP(attributes.MediaFolder)},
    {"DocUserName", Kind::Integer, PROP(attributes.MediaFileName)},
    {"RecentProjId1", Kind::Integer, PROP(recentProj.RecentProjId1)},
    {"RecentProjId2", Kind::Integer, PROP(recentProj.RecentProjId2)},
    {"RecentProjId3", Kind::Integer, PROP(recentProj.RecentProjId3)},
    {"RecentProjId4", Kind::Integer, PROP(recentProj.RecentProjId4)},
    {"RecentProjId5", Kind::Integer, PROP(recentProj.RecentProjId5)},
    {"GnssFix3d", Kind::Integer, PROP(extDevices.Fix3d)},
    {"GnssMaxPdop", Kind::Real, PROP(extDevices.MaxPdop)},
    {"GnssMinAccuracy", Kind::Real, PROP(extDevices.MinAccuracy)},
    {"GnssAntMode", Kind::Field, FIELD(extDevices.GnssAntMode)},
    {"GnssSelectedAnt", Kind::SelectedAntenna, PROP(extDevices.SelectedAntenna)},
    {"GnssAntHeight", Kind::AntennaHeight, PROP(extDevices.AntHeight)},
    {"GnssRodHeight", Kind::Real, PROP(extDevices.RodHeight)},
    {"AntennaOffsetLeftRight", Kind::Real, PROP(extDevices.AntennaOffSetLeftRight)},
    {"AntennaOffsetBackFront", Kind::Real, PROP(extDevices.AntennaOffSetBackFront)},
    {"GnssGeoidPath", Kind::Text, PROP(extDevices.Geoid)},
    {"WgsBasedGeoid", Kind::Integer, PROP(extDevices.geoidWgs)},
    {"GnssSolution", Kind::Text, PROP(extDevices.GnssSoulution)},
    {"GnssBlueToothReceiver", Kind::Text, PROP(extDevices.GnssBlueToothReceiver)},
    {"LocationSource", Kind::Integer, PROP(extDevices.locationSourceEnum)},
    {"GnssAutoConnect", Kind::Integer, PROP(extDevices.AutoConnect)},
    {"UartNtripBaudRate", Kind::UartBaudRate, PROP(extDevices.baudRate)},
    {"UartPortName", Kind::UartPortName, PROP(extDevices.uartPortName)},
    {"UsbReadInterFace", Kind::Field, FIELD(extDevices.UsbReadInterFace)},
    {"UsbReadEndPoint", Kind::Field, FIELD(extDevices.UsbReadEndPoint)},
    {"UsbWriteInterFace", Kind::Field, FIELD(extDevices.UsbWriteInterFace)},
    {"UsbWriteEndPoint", Kind::Field, FIELD(extDevices.UsbWriteEndPoint)},
    {"boardType", Kind::BoardType, PROP(ntrip.BoardType)},
    {"domain", Kind::Text, PROP(ntrip.Domain)},
    {"port", Kind::WholeNumber, PROP(ntrip.Port)},
    {"userName", Kind::Text, PROP(ntrip.UserName)},
    {"password", Kind::Protected, PROP(ntrip.Password)},
    {"mountPoint", Kind::Text, PROP(ntrip.MountPoint)},
    {"validityInterval", Kind::WholeNumber, PROP(ntrip.ValidityInterval)},
    {"ComportNumber", Kind::Integer, PROP(comPort.input.COMport)},
    {"ComPortBaudrate", Kind::Integer, PROP(comPort.input.BaudRate)},
    {"ComPortParity", Kind::Integer, PROP(comPort.input.Parity)},
    {"ComPortDataBits", Kind::Integer, PROP(comPort.input.DataBits)},
    {"ComPortStopBits", Kind::Integer, PROP(comPort.input.StopBits)},
    {"ComportNumberW", Kind::Integer, PROP(comPort.output.COMport)},
    {"ComPortBaudrateW", Kind::Integer, PROP(comPort.output.BaudRate)},
    {"ComPortParityW", Kind::Integer, PROP(comPort.output.Parity)},
    {"ComPortDataBitsW", Kind::Integer, PROP(comPort.output.DataBits)},
    {"ComPortStopBitsW", Kind::Integer, PROP(comPort.output.StopBits)},
    {"AndroidInput", Kind::Integer, PROP(ui.androidInput)},
    {"PixelSizeFactor", Kind::PixelSize, PROP(ui.PixelSize)},
    {"PopUpNextInput", Kind::Integer, PROP(ui.PopUpNextInput)},
    {"VertexGrip", Kind::Integer, PROP(ui.VertexGrip)},
    {"FPS", Kind::Text, PROP(ui.FPS)},
    {"Voices", Kind::Integer, PROP(ui.Voices)},
    {"ColorStyle", Kind::Text, PROP(ui.ColorStyle)},
    {"FrameStyle", Kind::Text, PROP(ui.FrameStyle)},
    {"FontStyle", Kind::Text, PROP(ui.FontStyle)},
    {"SftExprButtonHide", Kind::Integer, PROP(ui.sftExprButtonHide)},
    {"RangeFinderBlueTooth", Kind::Text, PROP(rangeFinder.BtRangeFinder)},
    {"RangeFinderDeviceHeight", Kind::Real, PROP(rangeFinder.DeviceHeight)},
    {"RangeFinderSignalHeight", Kind::Real, PROP(rangeFinder.SignalHeight)},
    {"LogvardUser", Kind::Text, PROP(stockCamera.StockUser)},
    {"LogvardPassword", Kind::Protected, PROP(stockCamera.StockPassword)},
    {"StockBaseUrl", Kind::Text, PROP(stockCamera.StockBaseUrl)},
    {"CameraType", Kind::Integer, PROP(stockCamera.CameraType)},
    {"ImageDist", Kind::Real, PROP(stockCamera.ImageDist)},
    {"SensorWidth", Kind::Real, PROP(stockCamera.SensorWidth)},
    {"ShowAppDirMessageAndroid", Kind::Integer, PROP(app.ShowAgain)},
    {"ShowUpdateMessage", Kind::Integer, PROP(app.desktopupdate)},
    {"Appbuildnumber", Kind::BuildNumber, PROP(app.Appbuildnumber)},
    {"CloudBaseUrl", Kind::CloudBaseUrl, PROP(app.CloudBaseUrl)},
    {"DriveRelayUrl", Kind::Text, PROP(app.DriveRelayUrl)},
    {"CheckRefreshStartUp", Kind::Integer, PROP(app.CheckRefreshApp)},
    {"VerifyLoginStartUp", Kind::Integer, PROP(app.VerifyLoginStartUp)},
    {"SyncMedia", Kind::Integer, PROP(app.SyncMedia)},
    {"AlertEmail", Kind::Text, PROP(app.AlertEmail)},
    // Software update.
    {"UpdateSiteUrl", Kind::Text, PROP(app.UpdateSiteUrl)},
    {"UpdatePublisherKey", Kind::Text, PROP(app.UpdatePublisherKey)},
    {"DriveTestFolder", Kind::Text, PROP(app.DriveTestFolder)},
};

#undef PROP
#undef FIELD

String SettingsPath()
{
    String path(DataRoot().GetText());
    path.Append("Ravolin");
    path.Append(".settings");
    return path;
}

bool WriteLine(File& file, const char* key, const char* value)
{
    String line("\t");
    line.Append(key);
    line.AppendChar('=');
    AppendWordText(line, value);
    return file.WriteLine(line.GetText());
}

const char* TextOf(const Property& p)
{
    const char* t = p.GetText();
    return t ? t : "";
}

// The sealed form; a secret that cannot be sealed is left out rather than
// written in the clear.
String ProtectedText(const Property& p)
{
    String sealed;
    Protection::ProtectValue(TextOf(p), sealed);
    return sealed;
}

bool WriteKey(File& file, SettingsData& s, const Key& key)
{
    Property* p = key.property ? key.property(s) : nullptr;
    String number;
    switch (key.kind) {
    case Kind::Text:
    case Kind::Integer:
    case Kind::Real:
    case Kind::WorkDir:
    case Kind::CodePage:
    case Kind::AntennaHeight:
    case Kind::UartBaudRate:
    case Kind::UartPortName:
    case Kind::BoardType:
    case Kind::PixelSize:
        return SettingsData::WriteSetting(file, key.name, *p);
    case Kind::WholeNumber:
        number.AppendInt(p->GetInt());
        return WriteLine(file, key.name, number.GetText());
    case Kind::Field:
        number.AppendInt(*key.field(s));
        return WriteLine(file, key.name, number.GetText());
    case Kind::CloudPassword:
    case Kind::Protected:
        return WriteLine(file, key.name, ProtectedText(*p).GetText());
    case Kind::LastProject:
        return WriteLine(file, key.name, s.CurrentProjectPath.GetText());
    case Kind::SelectedAntenna:
        p->GetEnumNameByValue(p->GetInt(), number);
        return WriteLine(file, key.name, number.GetText());
    case Kind::BuildNumber:
        return WriteLine(file, key.name, GetBuildDate(true));
    case Kind::CloudBaseUrl: {
        String url(TextOf(*p));
        if (url.GetCharCount() < 4)
            p->SetText(kDefaultCloudBaseUrl);
        return SettingsData::WriteSetting(file, key.name, *p);
    }
    }
    return false;
}

// The scrambled cloud password as stored by earlier versions: 50 digits or
// more are hexadecimal pairs (blanks, "#" and "0x" skipped before each pair,
// stopping at the first pair that is not hexadecimal), a shorter value is
// the scrambled text itself.
void WarnUnreadableSecret(const char* keyName)
{
    String detail("The stored value of \"");
    detail.Append(keyName);
    detail.Append("\" cannot be read with this user's key; enter it again.");
    LogMessage(LogWarning, "Settings", detail.GetText());
}

void ReadScrambledPassword(const char* value, String& out)
{
    out.Clear();
    String scrambled;
    String text(value);
    if (text.GetLength() >= 50) {
        const char* p = value;
        for (;;) {
            while (*p == ' ')
                ++p;
            if (*p == '#')
                ++p;
            else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
                p += 2;
            int high = HexDigitValue(p[0]);
            int low = high < 0 ? -1 : HexDigitValue(p[1]);
            if (high < 0 || low < 0)
                break;
            scrambled.AppendChar(static_cast<char>(high * 16 + low));
            p += 2;
        }
    } else {
        scrambled.Set(value);
    }
    Protection::PasswordReverseHash(scrambled);
    out.Set(scrambled.GetText());
}

void ReadKey(SettingsData& s, const Key& key, const char* value)
{
    Property* p = key.property ? key.property(s) : nullptr;
    String clear;
    switch (key.kind) {
    case Kind::Text:
        p->SetText(value);
        break;
    case Kind::Integer:
    case Kind::WholeNumber:
        p->SetInt(TextToInt(value));
        break;
    case Kind::Real:
        p->SetReal(TextToReal(value));
        break;
    case Kind::Field:
        *key.field(s) = TextToInt(value);
        break;
    case Kind::CloudPassword:
        if (!Protection::UnprotectValue(value, clear)) {
            if (Protection::LooksSealed(value))
                WarnUnreadableSecret(key.name);
            else
                ReadScrambledPassword(value, clear);
        }
        p->SetText(clear.GetText());
        break;
    case Kind::Protected:
        // A sealed value that does not open (the key is missing or another
        // one) is unreadable, never a password; any other value is an older
        // file's clear value.
        if (Protection::UnprotectValue(value, clear))
            p->SetText(clear.GetText());
        else if (Protection::LooksSealed(value)) {
            WarnUnreadableSecret(key.name);
            p->SetText("");
        } else
            p->SetText(value);
        break;
    case Kind::WorkDir:
        p->SetText(value);
        s.WorkingFolder.Set(value);
        break;
    case Kind::LastProject:
        s.CurrentProjectPath.Set(value);
        break;
    case Kind::CodePage:
        p->SetText(value);
        break;
    case Kind::SelectedAntenna:
        p->SetInt(p->GetEnumValueByName(value));
        break;
    case Kind::AntennaHeight: {
        // The height the user set, 0 included, is kept as written: a rod
        // height taking the place of 0 would move every height after a
        // restart. A height that cannot be one gives 0 and a word.
        const char* end = value;
        const double height = ReadRealAt(end);
        while (*end == ' ' || *end == '\t')
            ++end;
        if (end == value || *end || !(std::isfinite(height) && height >= 0)) {
            String detail("The antenna height \"");
            detail.Append(value);
            detail.Append("\" of the settings file is not valid; 0 m is used.");
            LogMessage(LogWarning, "Settings", detail.GetText());
            p->SetReal(0);
        } else {
            p->SetReal(height);
        }
        break;
    }
    case Kind::UartBaudRate:
        p->SetInt(TextToInt(value));
        break;
    case Kind::UartPortName:
        p->SetText(value);
        break;
    case Kind::BoardType:
        p->SetText(value);
        s.ntrip.ApplyBoardType();
        break;
    case Kind::PixelSize:
        p->SetReal(TextToReal(value));
        break;
    case Kind::BuildNumber:
    case Kind::CloudBaseUrl:
        p->SetText(value);
        break;
    }
}

// Keys match under the case fold, whole keys only.
bool SameKey(const char* a, const char* b)
{
    int i = 0;
    for (; a[i] && b[i]; ++i)
        if (Utf8UpperAt(a, a + i) != Utf8UpperAt(b, b + i))
            return false;
    return a[i] == 0 && b[i] == 0;
}

} // namespace

bool SettingsData::WriteSetting(File& file, const char* key, const Property& property)
{
    return WriteLine(file, key, TextOf(property));
}

bool SettingsData::SaveSettings()
{
    std::lock_guard<std::recursive_mutex> hold(GetLock());
    SettingsData& s = Get();
    String path = SettingsPath();
    WholeFileOptions options;
    options.flags = File::kText | File::kPrivate;
    options.tempSuffix = ".tmp";
    return SavedOrTold(SaveWholeFile(path.GetText(), [&s](File& file) {
        bool ok = file.WriteLine("Begin Settings");
        for (const Key& key : kKeys) {
            if (!ok)
                break;
            ok = WriteKey(file, s, key);
        }
        return ok && file.WriteLine("End");
    }, options), path.GetText());
}

bool SettingsData::LoadSettings()
{
    CallTrace trace("SettingsData::LoadSettings");
    std::lock_guard<std::recursive_mutex> hold(GetLock());
    SettingsData& s = Get();
    s.extDevices.LoadAntInfo();

    File file;
    if (!file.Open(SettingsPath().GetText(), File::kRead | File::kText, 1209))
        return false;
    String line, key, value;
    while (file.ReadLine(line)) {
        line.SetCursor(0);
        line.ReadWord(key, "=");
        // A key that did not end at "=" (a bare word, a tab before the equals
        // sign) makes no setting.
        int end = line.GetCursor();
        if (key.IsEmpty() || end < 1 || end > line.GetLength() || line.GetText()[end - 1] != '=')
            continue;
        line.ReadWord(value);
        for (const Key& k : kKeys) {
            if (SameKey(k.name, key.GetText())) {
                ReadKey(s, k, value.GetText());
                break;
            }
        }
    }
    file.Close();
    return true;
}

double PixelSizeFactor()
{
    return UiScale();
}

void SettingsData::ApplySettings()
{
    CallTrace trace("SettingsData::ApplySettings");
    std::lock_guard<std::recursive_mutex> hold(GetLock());
    SettingsData& s = Get();
    SetDefaultCodePage(static_cast<uint16_t>(s.attributes.CodePage.GetInt()));
    // A factor of 0 leaves the scale alone.
    const double factor = s.ui.PixelSize.GetReal();
    if (factor > 0)
        SetUiScale(100 / factor);
    // The receiver link takes a new port name only by closing the device it
    // has open, then keeps the rate for its next opening.
    UartGnssHelper& link = UartGnssHelper::Get();
    if (link.handle >= 0) {
        link.Close();
        link.portName.Set(s.extDevices.uartPortName.GetText());
    }
    const int rate = s.extDevices.baudRate.GetInt();
    link.SetBaudRate(rate, rate);
}
