#include "foundation/AppGlobals.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "settings/SettingsChain.h"
#include "settings/SettingsData.h"

namespace {

// Whether the header line, after leading blanks and control characters,
// begins with "AntNumber" under the case fold.
bool IsAntInfoHeader(const String& line)
{
    const char* text = line.GetText();
    const char* p = text;
    while (*p && static_cast<unsigned char>(*p) <= 32)
        ++p;
    static const char word[] = "AntNumber";
    for (int k = 0; word[k]; ++k) {
        if (!p[k] || Utf8UpperAt(text, p + k) != Utf8UpperAt(word, word + k))
            return false;
    }
    return true;
}

bool IsBlankLine(const String& line)
{
    for (const char* p = line.GetText(); *p; ++p)
        if (*p != ' ' && *p != '\t')
            return false;
    return true;
}

// Reads the next number of the line into out; a number missing at the end
// of the line leaves out at 0. False when the field holds something that is
// not a number: an offset taken as 0 from such a line would put every
// antenna height off without a word.
bool ReadOptionalNumber(String& line, double& out)
{
    const char* text = line.GetText();
    int start = line.GetCursor();
    while (start < line.GetLength() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    if (start >= line.GetLength())
        return true;
    line.SetCursor(start);
    line.ReadReal(out);
    int end = line.GetCursor();
    return end > start && (end >= line.GetLength() || text[end] == ' ' || text[end] == '\t');
}

// By sort key under the case fold; an empty key sorts last.
int CompareAntennas(const AntInfo* a, const AntInfo* b)
{
    return CompareTextPtrNoCase(&a->SortKey, &b->SortKey);
}

} // namespace

SettingsData::SettingsExtDevices::SettingsExtDevices()
{
    Fix3d.DefineInt(ValueBool, 0, "Fix3d", "3D Fix position", "Use only 3d fix position", nullptr);
    GnssSoulution.DefineInt(ValueEnumByValue, 1, "GnssSoulution", "DGNSS solution",
        "DGNSS solution", nullptr);
    MaxPdop.DefineReal(ValueReal, 4.0, "MaxPdop", "Maximum PDOP", "Maximum value of PDOP", nullptr);
    MinAccuracy.DefineReal(ValueReal, 5.0, "MinAccuracy", "Accuracy limit (m)",
        "Minimum value of accuracy (m)", nullptr);
    MinAccuracy.decimals = 2;
    SelectedAntenna.DefineInt(ValueEnumByValue, 0, "SelectedAntenna", "Antenna",
        "External antenna", nullptr);
    AntHeight.DefineReal(ValueReal, 0.0, "AntHeight", "Antenna height", "Antenna height (m)",
        nullptr);
    RodHeight.DefineReal(ValueReal, 1.3, "RodHeight", "Rod height (m)", "Rod height (m)", nullptr);
    Geoid.DefineText(ValueFilePath, "", "Geoid", "Geoid file", "Geoid file path", nullptr);
    geoidWgs.DefineInt(ValueBool, 0, "geoidWgs", "WGS84 based geoid", "WGS84 based geoid",
        nullptr);
    locationSourceEnum.DefineInt(ValueEnumByValue, 0, "locationSourceEnum", "Location source",
        "Source of position", nullptr);
    baudRate.DefineInt(ValueEnumByValue, 9600, "baudRate", "Baudrate", "UART/USB baudrate",
        nullptr);
    uartPortName.DefineText(ValueString, "/dev/ttyMT1", "uartPortName", "Port name",
        "UART serial port name", nullptr);
    AutoConnect.DefineInt(ValueBool, 0, "AutoConnect", "Connect after start up", "", nullptr);
    NmeaLog.DefineInt(ValueBool, 0, "NmeaLog", "Nmea log", "", nullptr);
    AntennaOffSetLeftRight.DefineReal(ValueReal, 0.0, "AntennaOffSetLeftRight", "X direction",
        "X < 0 : left, X > 0 : right", nullptr);
    AntennaOffSetBackFront.DefineReal(ValueReal, 0.0, "AntennaOffSetBackFront", "Y direction",
        "Y < 0 : back, Y > 0 : front", nullptr);
    // Unnamed and unlabelled, but a text: the settings file moves it through
    // the value's text form, which would turn an untyped value into "0".
    GnssBlueToothReceiver.SetType(ValueString);
    GnssBlueToothReceiver.text.Set("");

    GnssSoulution.AddEnumItem(1, "Auton. or better", "Autonomous or better", 0, nullptr);
    GnssSoulution.AddEnumItem(2, "DGNSS or better", "DGNSS or better", 0, nullptr);
    GnssSoulution.AddEnumItem(5, "Fixed or float RTK", "Fixed or float RTK", 0, nullptr);
    GnssSoulution.AddEnumItem(4, "Fixed RTK only", "Fixed RTK only", 0, nullptr);

    locationSourceEnum.AddEnumItem(0, "None", "None", 0, nullptr);
    locationSourceEnum.AddEnumItem(1, "COM port", "GNSS receiver connected on a COM port", 0,
        nullptr);
    locationSourceEnum.AddEnumItem(2, "gpsd",
        "The gpsd location service of this computer", 0, nullptr);

    for (int rate : {9600, 19200, 38400, 57600, 115200, 230400}) {
        String rateName;
        rateName.AppendInt(rate);
        baudRate.AddEnumItem(rate, rateName.GetText(), rateName.GetText(), 0, nullptr);
    }

    LinkChain({&Fix3d, &GnssSoulution, &MaxPdop, &MinAccuracy, &SelectedAntenna, &AntHeight,
        &RodHeight, &Geoid});
    LinkChain({&locationSourceEnum, &AutoConnect});
}

bool SettingsData::SettingsExtDevices::LoadAntInfo()
{
    String path(DataRoot().GetText());
    path.Append("Projection/AntInfo.txt");
    return LoadAntInfo(path.GetText());
}

bool SettingsData::SettingsExtDevices::LoadAntInfo(const char* path)
{
    if (FileExists(path) != 1)
        return false;
    File file;
    if (!file.Open(path, File::kRead | File::kText, 1209))
        return false;
    antennas.SetCount(0);

    String line;
    if (!file.ReadLine(line) || !IsAntInfoHeader(line)) {
        file.Close();
        return false;
    }

    while (file.ReadLine(line)) {
        // Blank lines (a trailing one, a gap) are no antennas. A line without
        // an antenna number cannot be chosen or stored by name, so it is
        // skipped as broken; missing texts or numbers after the number read
        // as empty and 0.
        if (IsBlankLine(line))
            continue;
        AntInfo antenna;
        line.SetCursor(0);
        line.ReadWord(antenna.AntNumber);
        line.ReadWord(antenna.SortKey);
        line.ReadWord(antenna.Label);
        if (antenna.AntNumber.IsEmpty())
            continue;
        double* numbers[] = {&antenna.Value1, &antenna.Value2, &antenna.L1Offset,
            &antenna.L2Offset};
        bool readable = true;
        for (double* number : numbers)
            readable = readable && ReadOptionalNumber(line, *number);
        if (!readable)
            continue;
        if (!antennas.Add(antenna)) {
            file.Close();
            return false;
        }
    }
    file.Close();

    if (antennas.GetCount() > 1)
        antennas.Sort(0, antennas.GetCount() - 1, CompareAntennas);

    SelectedAntenna.items.SetCount(0);
    SelectedAntenna.AddEnumItem(0, "<None>", "", 0, "None");
    for (int i = 0; i < antennas.GetCount(); ++i) {
        const AntInfo& a = antennas[i];
        SelectedAntenna.AddEnumItem(i + 1, a.AntNumber.GetText(), a.Label.GetText(), 0,
            a.SortKey.GetText());
    }
    return true;
}

const AntInfo* SettingsData::SettingsExtDevices::GetSelectedAntenna() const
{
    int value = SelectedAntenna.GetInt();
    if (value == 0)
        return nullptr;
    String itemName;
    if (SelectedAntenna.FindEnumValue(value) < 0)
        return nullptr;
    SelectedAntenna.GetEnumNameByValue(value, itemName);
    for (const AntInfo& a : antennas)
        if (a.AntNumber == itemName)
            return &a;
    return nullptr;
}

void SettingsData::SettingsExtDevices::ApplyAntennaHeight()
{
    if (SelectedAntenna.GetInt() == 0)
        return;
    double height = RodHeight.GetReal();
    if (const AntInfo* a = GetSelectedAntenna()) {
        if (GnssAntMode == 1)
            height += a->L1Offset / 1000;
        else if (GnssAntMode == 2)
            height += (a->L1Offset + a->L2Offset) / 2000;
    }
    AntHeight.SetReal(height);
}
