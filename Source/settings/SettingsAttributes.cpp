#include "settings/SettingsChain.h"
#include "settings/SettingsData.h"

#include <cmath>

namespace {

void AddUnitItems(Property& p, int first, int last)
{
    for (int code = first; code <= last; ++code)
        p.AddEnumItem(code, UnitTable[code].symbol, UnitTable[code].name, 0, nullptr);
}

int CodeInRange(int code, int first, int last)
{
    return code >= first && code <= last ? code : first;
}

} // namespace

SettingsData::SettingsAttributes::SettingsAttributes()
{
    HeaderUnit.DefineInt(ValueHeader, 0, "HeaderUnit", "Units", "", nullptr);
    MetricImperial.DefineInt(ValueEnumByValue, 1, "MetricImperial", "Unit type", "Unit type",
        nullptr);
    LengthUnit.DefineInt(ValueEnumByValue, kFirstLengthUnit, "LengthUnit", "Length",
        "Length unit", nullptr);
    AreaUnit.DefineInt(ValueEnumByValue, kFirstAreaUnit, "AreaUnit", "Area", "Area unit", nullptr);
    SpeedUnit.DefineInt(ValueEnumByValue, kFirstSpeedUnit, "SpeedUnit", "Speed", "Speed unit",
        nullptr);
    HeaderFormat.DefineInt(ValueHeader, 0, "HeaderFormat", "Format", "", nullptr);
    DateFormat.DefineInt(ValueEnumByValue, 0, "DateFormat", "Date", "Date display format",
        nullptr);
    CodePage.DefineInt(ValueEnumByValue, 1250, "CodePage", "Default codepage", "Codepage",
        nullptr);
    MediaHeader.DefineInt(ValueHeader, 0, "MediaHeader", "Media", "", nullptr);
    MediaFolder.DefineInt(ValueEnumByValue, 2, "MediaFolder", "Media folder", "", nullptr);
    MediaFileName.DefineInt(ValueEnumByValue, 2, "MediaFileName", "Media file name", "", nullptr);

    MetricImperial.FillEnum("Metric;Imperial");

    DateFormat.AddEnumItem(0, "YYYY-MM-DD", "", 0, nullptr);
    DateFormat.AddEnumItem(1, "MM-DD-YYYY", "", 0, nullptr);
    DateFormat.AddEnumItem(2, "DD-MM-YYYY", "", 0, nullptr);

    static const struct {
        int value;
        const char* name;
    } codePages[] = {
        {850, "DOS Western Europe"}, {852, "DOS Central Europe"}, {855, "DOS Cyrillic"},
        {1200, "Unicode"}, {1209, "UTF-8"}, {1250, "Windows Latin 2"},
        {1251, "Windows Cyrillic"}, {1252, "Windows Latin 1"}, {1257, "Windows Baltic"},
    };
    for (const auto& page : codePages) {
        String label("CodePage ");
        label.AppendInt(page.value);
        CodePage.AddEnumItem(page.value, page.name, label.GetText(), 0, nullptr);
    }

    MediaFolder.AddEnumItem(1, "Project", "Media files are in project's root folder", 0, nullptr);
    MediaFolder.AddEnumItem(2, "Project/Media", "Media files are in Project/Media folder", 0,
        nullptr);
    MediaFolder.AddEnumItem(3, "Project/Media/LayerName",
        "Media files are in Project/Media/LayerName folder", 0, nullptr);
    MediaFileName.AddEnumItem(1, "Increasing number", "", 0, nullptr);
    MediaFileName.AddEnumItem(2, "Timestamp", "", 0, nullptr);
    MediaFileName.AddEnumItem(3, "Username_number", "", 0, nullptr);
    MediaFileName.AddEnumItem(4, "Expression", "Can be specified at Layermanager / Data tab", 0,
        nullptr);

    AddUnitItems(LengthUnit, kFirstLengthUnit, kLastLengthUnit);
    AddUnitItems(AreaUnit, kFirstAreaUnit, kLastAreaUnit);
    AddUnitItems(SpeedUnit, kFirstSpeedUnit, kLastSpeedUnit);

    LinkChain({&HeaderUnit, &MetricImperial, &LengthUnit, &AreaUnit, &SpeedUnit, &HeaderFormat,
        &DateFormat});
    LinkChain({&CodePage, &MediaHeader, &MediaFolder, &MediaFileName});
}

void SettingsData::SettingsAttributes::GetUnits(UnitCodes& out) const
{
    out.length = CodeInRange(LengthUnit.GetInt(), kFirstLengthUnit, kLastLengthUnit);
    out.area = CodeInRange(AreaUnit.GetInt(), kFirstAreaUnit, kLastAreaUnit);
    out.speed = CodeInRange(SpeedUnit.GetInt(), kFirstSpeedUnit, kLastSpeedUnit);
}

bool SettingsData::SettingsAttributes::FormatLength(double metres, String& number,
    String& unit) const
{
    number.Clear();
    unit.Clear();
    UnitCodes codes;
    GetUnits(codes);
    const UnitDef& row = UnitTable[codes.length];
    double v = metres / row.factor;

    // Metre switches to kilometre, the international and US feet to miles.
    double limit = 0;
    const char* bigSymbol = nullptr;
    if (row.code == 0) {
        limit = 1000;
        bigSymbol = UnitTable[2].symbol;
    } else if (row.code == 7 || row.code == 11) {
        limit = 5280;
        bigSymbol = UnitTable[18].symbol;
    }

    if (bigSymbol && std::fabs(v) >= limit) {
        double n = std::fabs(v) / limit;
        number.AppendReal(v / limit, n < 100 ? 2 : (n < 1000 ? 1 : 0), true);
        unit.Set(bigSymbol);
        return true;
    }
    // The decimals follow the length in metres, whatever the unit.
    double m = std::fabs(metres);
    number.AppendReal(v, m < 10 ? 3 : (m < 100 ? 2 : 1), true);
    unit.Set(row.symbol);
    return true;
}

void SettingsData::SettingsAttributes::ApplyUnitType()
{
    switch (MetricImperial.GetInt()) {
    case 1:
        LengthUnit.SetInt(0);
        AreaUnit.SetInt(20);
        SpeedUnit.SetInt(36);
        break;
    case 2:
        LengthUnit.SetInt(7);
        AreaUnit.SetInt(30);
        SpeedUnit.SetInt(38);
        break;
    default:
        break;
    }
}
