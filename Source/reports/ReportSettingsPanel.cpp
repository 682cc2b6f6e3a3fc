#include "reports/Report.h"
#include "reports/ReportPanels.h"

#include "features/Record.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/SystemServices.h"
#include "foundation/Translation.h"

namespace {

const char* MeasuringTitle(int geometryType)
{
    switch (geometryType) {
    case GeometryArea:
        return "Area Measuring Report";
    case GeometryLine:
        return "Line Measuring Report";
    case GeometryPoint:
        return "Point Measuring Report";
    default:
        return "Measuring Report";
    }
}

} // namespace

bool Report::BuildSettingsPanel(Panel* host, Record* record, Table* table, bool akg)
{
    CallTrace trace("Report::BuildSettingsPanel");
    PrintAllProp.SetInt(0);
    if (!host || (!record && !table))
        return false;
    // The agri-environment forms are not built in.
    if (akg)
        return ReportNotAvailable("AKG");
    if (record) {
        if (!panelRecord)
            panelRecord = std::make_unique<Record>();
        if (panelRecord.get() != record) {
            panelRecord->values = record->values;
            panelRecord->geometry.CopyFrom(record->geometry);
            panelRecord->flags = record->flags;
        }
        record = panelRecord.get();
    }
    auto* panel = new Panel;
    panel->name.Set("ReportSettingsPanel");
    panel->sizeSpec = 100;
    panel->AddButton(new CloseButton, 18, "Report", 1, "Report settings", 0, nullptr, 0, 1);
    Panel* props = panel->AddPanel(new Panel, 0, "ReportPropPanel", 100, true, false, false);
    for (Property* p : {&ReportFielName, &ReportTitle, &ReportSubTitle})
        props->AddInput(new Input, 0, 1, p, false, false);
    Array<Property*> rest;
    rest.Add(&PdfPaperSize);
    rest.Add(&Landscape);
    if (record) {
        rest.Add(&PrintMapView);
        rest.Add(&PrintMapDpi);
        rest.Add(&PrintCoordList);
        if (record->geometry.type != GeometryPoint)
            rest.Add(&DisplayVerticesOnMap);
        rest.Add(&PrintAttributes);
        ReportTitle.SetText(Translation::Lookup(MeasuringTitle(record->geometry.type)));
    } else {
        rest.Add(&RowColNum);
        rest.Add(&SelectedRecords);
    }
    for (Property* p : rest)
        props->AddInput(new Input, 0, 1, p, true, false);
    auto* generate = new GenerateButton;
    generate->report = this;
    generate->record = record;
    generate->table = table;
    panel->AddButton(generate, 127, "Generate PDF", 1, "", 0, nullptr, 0, 1);
    if (!host->Open(panel, 0, 0, 0, 0, 0)) {
        delete panel;
        return false;
    }
    host->Layout();
    return true;
}

bool Report::Generate(Record* record, Table* table, String& path)
{
    CallTrace trace("Report::Generate");
    path.Clear();
    String folder;
    // Every report goes into the project folder: none without a project.
    if (!GetCoreHost().GetProjectFolder(folder) || folder.IsEmpty()) {
        LogMessage(LogWarning, "There is no loaded project, please load one!", "");
        return false;
    }
    bool made = false;
    if (record)
        made = PrintRecord(*record, table);
    else if (table)
        made = PrintTable(*table);
    if (!made) {
        document.Free();
        return false;
    }
    return SavePdf(path);
}

bool GenerateButton::Click(int, int)
{
    CallTrace trace("Report::GenerateButton::Click");
    auto* panel = dynamic_cast<Panel*>(parent);
    if (!panel || !report)
        return false;
    String path;
    if (!report->Generate(record, table, path))
        return false;
    ViewDocument(path.GetText());
    return panel->Destroy(true, true);
}
