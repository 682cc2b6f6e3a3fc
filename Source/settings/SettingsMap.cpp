#include "settings/LayerTypes.h"
#include "settings/SettingsChain.h"
#include "settings/SettingsData.h"

SettingsData::SettingsMap::SettingsMap()
{
    NewLayerTypeEnum.DefineInt(ValueEnumByValue, 4, "NewLayerTypeEnum", "Default layer format",
        "New layer's default format", nullptr);
    Snapping.DefineInt(ValueBool, 1, "Snapping", "Vertex snapping", "Snap vertices during drawing",
        nullptr);
    SmartGnssZoom.DefineInt(ValueInt, 3, "SmartGnssZoom", "Smart GNSS Zoom (sec)",
        "Seconds ellapsed after last press", nullptr);
    GnssLog.DefineInt(ValueBool, 0, "GnssLog", "Show GNSS log", "", nullptr);
    ExplodeDxfBlocks.DefineInt(ValueBool, 0, "ExplodeDxfBlocks", "Explode DXF Blocks", "", nullptr);
    CsvHasHeader.DefineInt(ValueBool, 1, "CsvHasHeader", "CSV/TXT has header",
        "Field names are in first row", nullptr);
    CsvExportWithAlias.DefineInt(ValueBool, 0, "CsvExportWithAlias",
        "Export CSV/TXT with field alias", "Alias name of the fields will be exported", nullptr);
    CsvExportDecimalsWithComma.DefineInt(ValueBool, 1, "CsvExportDecimalsWithComma",
        "Export CSV/TXT with comma", "Decimal separator of real values is comma not point",
        nullptr);
    GoogleMapsApiKey.DefineText(ValueString, "", "GoogleMapsApiKey", "Google Maps API key", "",
        nullptr);
    ShpFullSave.DefineInt(ValueBool, 1, "ShpFullSave", "SHP full save",
        "Full rewrite of SHP layer after modification", nullptr);
    RotateView.DefineInt(ValueBool, 0, "RotateView", "Rotate map",
        "Rotate map during survey and stakeout", nullptr);
    DarkStyle.DefineInt(ValueBool, 0, "DarkStyle", "Dark style", "Map rendering in dark style",
        nullptr);
    ReportTitle.DefineText(ValueString, "", "ReportTitle", "Title", "Report title", nullptr);
    ReportSubTitle.DefineText(ValueString, "", "ReportSubTitle", "Subtitle", "Report subtitle",
        nullptr);
    LogoPath.DefineText(ValueFilePath, "", "LogoPath", "Logo", "Logo path", nullptr);

    // The formats offered first: map, shape, drawing, then strata.
    for (int type : {4, 5, 7, 6}) {
        const VectorLayerTypeRow* row = FindVectorLayerType(type);
        NewLayerTypeEnum.AddEnumItem(row->type, row->shortName, row->description, 0, nullptr);
    }

    LinkChain({&NewLayerTypeEnum, &Snapping, &SmartGnssZoom, &GnssLog, &ExplodeDxfBlocks,
        &CsvHasHeader, &CsvExportWithAlias, &CsvExportDecimalsWithComma, &GoogleMapsApiKey,
        &ShpFullSave, &RotateView, &DarkStyle});
}
