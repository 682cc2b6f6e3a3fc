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
    Array<Property*> rest;
    if (akg) {
        props->AddInput(new Input, 0, 1, &ReportFielName, false, false);
        props->AddInput(new Input, 0, 1, &PdfPaperSize, true, false);
        if (record) {
            props->AddInput(new Input, 0, 1, &PrintMapDpi, true, false);
            for (Property* p : {&DonePlaceProp, &DoneDateProp, &PrintAllProp})
                props->AddInput(new Input, 0, 1, p, false, false);
        }
        Panel* buttons = panel->AddPanel(new Panel, 0, "ButtonPanel", 1, false, false, true);
        const struct {
            const char* name;
            int type;
        } kinds[] = {{"AKG régi", 0}, {"AKG 2021", 1}};
        for (const auto& kind : kinds) {
            auto* button = new GenerateButton;
            button->report = this;
            button->record = record;
            button->table = table;
            button->akg = true;
            button->type = kind.type;
            buttons->AddButton(button, 127, kind.name, 50, "", 0, nullptr, 0, 1);
        }
        if (!host->Open(panel, 0, 0, 0, 0, 0)) {
            delete panel;
            return false;
        }
        host->Layout();
        return true;
    }
    for (Property* p : {&ReportFielName, &ReportTitle, &ReportSubTitle})
        props->AddInput(new Input, 0, 1, p, false, false);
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

bool Report::Generate(Record* record, Table* table, bool akg, int type, String& path)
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
    if (record && akg)
        made = type == 1 ? PrintAkgRecord2021(*record) : PrintAkgRecord(*record);
    else if (record)
        made = PrintRecord(*record, table);
    else if (table)
        made = PrintTable(*table);
    if (!made) {
        document.Free();
        return false;
    }
    return SavePdf(path);
}

int Report::PrintAkgBatch(Table& table)
{
    CallTrace trace("Report::PrintAkgBatch");
    String folder;
    if (!GetCoreHost().GetProjectFolder(folder) || folder.IsEmpty()) {
        LogMessage(LogWarning, "There is no loaded project, please load one!", "");
        return 0;
    }
    Record record;
    if (!table.Populate(record))
        return 0;
    const int field = table.FindField("KotvETerSorszam");
    if (field < 0) {
        LogMessage(LogWarning, "KotvETerSorszam mező hiányzik!", "");
        return 0;
    }
    int saved = 0;
    const int count = table.GetRecordCount();
    for (int i = 0; i < count; ++i) {
        if (!table.GetRecord(i, record, false, nullptr))
            continue;
        String name(field < record.GetCount() && record.GetText(field) ? record.GetText(field) : "");
        name.Append("_1");
        ReportFielName.SetText(name.GetText());
        if (!PrintAkgRecord2021(record)) {
            document.Free();
            continue;
        }
        // The name check of the save keeps every file in the project folder.
        String path;
        if (SavePdf(path))
            ++saved;
    }
    String message;
    message.AppendInt(saved);
    message.Append(" AKG jelentes nyomtatva!");
    LogMessage(saved > 0 ? LogInformation : LogError, message.GetText(), "");
    return saved;
}

bool GenerateButton::Click(int, int)
{
    CallTrace trace("Report::GenerateButton::Click");
    // The AKG buttons sit in their own row inside the settings panel.
    auto* panel = dynamic_cast<Panel*>(parent);
    if (akg && panel)
        panel = dynamic_cast<Panel*>(panel->parent);
    if (!panel || !report)
        return false;
    if (akg && table && report->PrintAllProp.GetInt() != 0)
        return report->PrintAkgBatch(*table) > 0;
    String path;
    if (!report->Generate(record, table, akg, type, path))
        return false;
    ViewDocument(path.GetText());
    return panel->Destroy(true, true);
}
