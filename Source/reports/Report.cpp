#include "reports/Report.h"

#include "features/Record.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/DateTime.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/ToolCommands.h"
#include "foundation/Translation.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "ui/files/FileSelector.h"
#include "ui/input/InputManager.h"

#include <new>
#include <string>

void ReportImage::Set(const char* imagePath, int imageHeight, int imageWidth)
{
    path.Set(imagePath);
    height = imageHeight;
    width = imageWidth;
    dpi = 160;
}

Report::Report()
{
    DefineProps();
}

Report::~Report()
{
    if (ownsPrintCommands)
        UnregisterToolCommands(CommandPdf, CommandPrint);
}

void Report::DefineProps()
{
    ReportFielName.DefineText(ValueString, Translation::Lookup("Report"), "ReportFielName", "File name",
        "Report file name", &ReportTitle);
    ReportTitle.DefineText(ValueString, "", "ReportTitle", "Title", "Report title", &ReportSubTitle);
    ReportSubTitle.DefineText(ValueString, "", "ReportSubTitle", "Subtitle", "Report subtitle", &LogoPath);
    String logo = SettingsData::CopyText(SettingsData::Get().map.LogoPath);
    LogoPath.DefineText(ValueFilePath, logo.GetText(), "LogoPath", "Logo", "Logo path", &PdfPaperSize);
    PdfPaperSize.DefineInt(ValueEnumByValue, 1, "PdfPaperSize", "Size", "Paper size", &Landscape);
    PdfPaperSize.AddEnumItem(1, "A4", "210 x 297 mm", 0, nullptr);
    PdfPaperSize.AddEnumItem(2, "A3", "297 x 420 mm", 0, nullptr);
    PdfPaperSize.AddEnumItem(3, "A2", "420 x 594 mm", 0, nullptr);
    PdfPaperSize.AddEnumItem(4, "A1", "594 x 841 mm", 0, nullptr);
    PdfPaperSize.AddEnumItem(5, "A0", "841 x 1189 mm", 0, nullptr);
    Landscape.DefineInt(ValueBool, 0, "Landscape", "Landscape", "Landscape", &PrintMapView);
    PrintMapView.DefineInt(ValueBool, 1, "PrintMapView", "Print the map", "Print the map", &PrintMapDpi);
    PrintMapDpi.DefineInt(ValueInt, 200, "PrintMapDpi", "Map resolution (DPI)", "Map resolution (DPI)",
        &PrintCoordList);
    PrintCoordList.DefineInt(ValueBool, 1, "PrintCoordList", "Print geometry coordinates",
        "Print geometry coordinates", &DisplayVerticesOnMap);
    DisplayVerticesOnMap.DefineInt(ValueBool, 0, "DisplayVerticesOnMap", "Display vertices",
        "Display vertices on the map", &PrintAttributes);
    PrintAttributes.DefineInt(ValueBool, 0, "PrintAttributes", "Print the attributes", "Print the attributes",
        &UsedFields);
    UsedFields.DefineText(ValueEnumByName, "<All>", "UsedFields", "Used fields", "Used fields in report",
        &RowColNum);
    UsedFields.multiSelect = true;
    RowColNum.DefineInt(ValueInt, 2, "RowColNum", "Column count", "Column count in one row", &SelectedRecords);
    SelectedRecords.DefineInt(ValueBool, 0, "SelectedRecords", "Selected records only", "Selected records only",
        nullptr);

    String scaleLabel(Translation::Lookup("Scale"));
    scaleLabel.Append(" 1 :");
    PrintMapScale.DefineInt(ValueInt, 10000, "PrintMapScale", scaleLabel.GetText(), "Print map scale", nullptr);
    PrintMapLegend.DefineInt(ValueEnumByValue, 0, "PrintMapLegend", "Legend", "Legend", nullptr);
    PrintMapLegend.AddEnumItem(0, "<None>", "None", 2, nullptr);
    PrintMapLegend.AddEnumItem(1, "Left", "Top left", 130, nullptr);
    PrintMapLegend.AddEnumItem(2, "Right", "Top right", 132, nullptr);
    PrintGrid.DefineInt(ValueBool, 0, "PrintGrid", "Print coordinate grid", "Print coordinate grid onto the map",
        nullptr);
    DonePlaceProp.DefineText(ValueString, "", "DonePlaceProp", "Kelt.helye", "", nullptr);
    DoneDateProp.DefineReal(ValueDate, GetNowTime(), "DoneDateProp", "Kelt.ideje", "", nullptr);
    PrintAllProp.DefineInt(ValueBool, 0, "PrintAllProp", "Mindet nyomtat", "", nullptr);
    PrinterQueue.DefineInt(ValueEnumByValue, 0, "PrinterQueue", "Printer", "Print queue", nullptr);
}

namespace {

// The report's file name as the user typed it: letters of any script,
// digits, '-', '_', '.' and blanks stay; what a file system refuses (folder
// marks, the reserved marks of Windows and FAT, control bytes) becomes '_'.
// Leading dots would hide the file and trailing dots or blanks are dropped
// on Windows, so those go too.
void MakeReportFileBase(String& base)
{
    std::string out;
    for (const char* p = base.GetText() ? base.GetText() : ""; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        const bool refused = c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*'
            || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
        out.push_back(refused ? '_' : char(c));
    }
    size_t first = 0;
    while (first < out.size() && (out[first] == '.' || out[first] == ' '))
        ++first;
    size_t last = out.size();
    while (last > first && (out[last - 1] == '.' || out[last - 1] == ' '))
        --last;
    base.Set(out.substr(first, last - first).c_str());
}

} // namespace

bool Report::CreatePrintView()
{
    CallTrace trace("Report::CreatePrintView");
    printView.reset(new (std::nothrow) MapView(map, nullptr));
    return printView != nullptr;
}

bool Report::SavePdf(String& path)
{
    CallTrace trace("Report::SavePdf");
    path.Clear();
    String folder;
    // Without a project there is no folder of its own to write into; the
    // process's current folder is no place for a report.
    if (!GetCoreHost().GetProjectFolder(folder) || folder.IsEmpty()) {
        document.Free();
        LogMessage(LogWarning, "There is no loaded project, please load one!", "");
        return false;
    }
    String base(ReportFielName.GetText());
    MakeReportFileBase(base);
    String name;
    if (base.IsEmpty() || !IsSafeFileName(base.GetText())
        || !NewDocName::GetNewFileName(folder.GetText(), ".pdf", base, name)) {
        document.Free();
        LogMessage(LogInformation, "Unable to save PDF file!", base.GetText());
        return false;
    }
    path.Set(folder.GetText());
    path.Append(name.GetText());
    if (document.writeToFile(path.GetText()) && FileExists(path.GetText()) == 1)
        return true;
    LogMessage(LogInformation, "Unable to save PDF file!", name.GetText());
    return false;
}
