#include "settings/SettingsData.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SettingsTest;

TEST(MapSettings, ChainStopsBeforeTheReportSettings)
{
    SettingsData::SettingsMap m;
    EXPECT_EQ(ChainNames(&m.NewLayerTypeEnum),
        (std::vector<std::string>{"NewLayerTypeEnum", "Snapping", "SmartGnssZoom", "GnssLog",
            "ExplodeDxfBlocks", "CsvHasHeader", "CsvExportWithAlias", "CsvExportDecimalsWithComma",
            "GoogleMapsApiKey", "ShpFullSave", "RotateView", "DarkStyle"}));
    for (const Property* p : {&m.ReportTitle, &m.ReportSubTitle, &m.LogoPath})
        EXPECT_EQ(p->next, nullptr) << p->name.GetText();
    EXPECT_EQ(m.LogoPath.type, ValueFilePath);
    EXPECT_EQ(std::string(m.LogoPath.label.GetText()), "Logo");
}

TEST(MapSettings, LayerFormatsComeFromTheLayerTypeRows)
{
    SettingsData::SettingsMap m;
    EXPECT_EQ(ItemsOf(m.NewLayerTypeEnum), (std::vector<Item>{
        {4, "MAP", "Karvello Map"},
        {5, "SHP", "ESRI Shape"},
        {7, "DXF", "Autodesk Drawing Interchange Format"},
        {6, "Strata", "Karvello Strata"},
    }));
    String label;
    EXPECT_STREQ(m.NewLayerTypeEnum.GetEnumLabelByValue(m.NewLayerTypeEnum.GetInt(), label).GetText(),
        "Karvello Map");
}

TEST(MapSettings, FreshValuesAndBoolText)
{
    SettingsData::SettingsMap m;
    const struct {
        const Property& p;
        const char* text;
    } cases[] = {
        {m.Snapping, "1"}, {m.SmartGnssZoom, "3"}, {m.GnssLog, "0"}, {m.ExplodeDxfBlocks, "0"},
        {m.CsvHasHeader, "1"}, {m.CsvExportWithAlias, "0"}, {m.CsvExportDecimalsWithComma, "1"},
        {m.GoogleMapsApiKey, ""}, {m.ShpFullSave, "1"}, {m.RotateView, "0"}, {m.DarkStyle, "0"},
        {m.ReportTitle, ""}, {m.ReportSubTitle, ""}, {m.LogoPath, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextOf(c.p), c.text) << c.p.name.GetText();
    EXPECT_STREQ(m.SmartGnssZoom.description.GetText(), "Seconds ellapsed after last press");
}
