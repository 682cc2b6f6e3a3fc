// The panel that exports the info layer's selected records, or the record
// shown in the side panel: file name, format, image and archive choices,
// the text options and the output projection.
#include "editing/InfoViews.h"
#include "editing/RecordEditor.h"

#include "coords/Grid.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/Property.h"
#include "layers/EditLayers.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "mapview/ProjectionManager.h"
#include "settings/SettingsData.h"
#include "ui/widgets/SettingInputs.h"

namespace Editing {

namespace {

constexpr int kExportHeaderIcon = 110;
constexpr int kOutputProjectionId = 76;

// The export choices live as long as the program, as the user left them.
struct ExportChoices {
    ExportChoices()
    {
        fileName.DefineText(16, "", "PropExportFileName", "File name", "Export file name", nullptr);
        fileType.DefineInt(5, 4, "PropExportFileType", "Type", "Layer type", nullptr);
        jpeg.DefineInt(3, 0, "PropExportJpeg", "Include JPEG", "JPEG image is also created", nullptr);
        zip.DefineInt(3, 0, "PropExportFileZip", "ZIP", "Create ZIP file from results", nullptr);
        useCurrent.DefineInt(3, 1, "PropUseCurrentProjection", "Use current", "Use the current projection", nullptr);
    }
    Property fileName;
    Property fileType;
    Property jpeg;
    Property zip;
    Property useCurrent;
    Grid grid;
};

ExportChoices& Choices()
{
    static ExportChoices choices;
    return choices;
}

// The formats the export writes: the vector files and the table files.
// Strata layers are written by their own module, not by this export.
void FillFormats(Property& type)
{
    if (type.items.GetCount() > 0)
        return;
    for (int code = 4; code <= 10; ++code) {
        if (code == TypeVectorStrata)
            continue;
        if (const LayerTypeInfo* row = GetLayerTypeInfo(code))
            type.AddEnumItem(code, row->keyword, row->description, 24, "Vector layers");
    }
    for (int code = 24; code <= 28; ++code)
        if (const LayerTypeInfo* row = GetLayerTypeInfo(code))
            type.AddEnumItem(code, row->keyword, row->description, 26, "Table layers");
}

// The layer of the record list shown in the side panel.
LayerVector* ShownRecordLayer()
{
    Panel* right = GetShell().rightPanel;
    if (!right || (right->flags & ControlFlag::Hidden))
        return nullptr;
    auto* header = dynamic_cast<AttribHeader*>(right->FindByName("Attributes"));
    return header ? header->layer : nullptr;
}

} // namespace

bool ExportSelectedHeader::PressSave()
{
    CallTrace trace("App::ExportSelectedHeader::PressSave");
    // The writer of the exported files comes with the table exports.
    if (!ReportNotAvailable("ExportInfoLayer"))
        return false;
    return Close();
}

bool ExportSelectedHeader::PressCancel()
{
    return Close();
}

bool ExportSelectedHeader::Close()
{
    auto* host = dynamic_cast<Panel*>(parent);
    if (!host)
        return false;
    Panel* right = GetShell().rightPanel;
    host->Close(false, true);
    if (right && !right->firstChild)
        GetCore().ShowToolPanel(1, true);
    delete host;
    return true;
}

bool OpenExportSelectedPanel(bool recordOnly)
{
    CallTrace trace(recordOnly ? "App::ExecToolCommand::ToolCommandInfoOpenExportSelectedRecOnly"
                               : "App::ExecToolCommand::ToolCommandInfoOpenExportSelected");
    Panel* right = GetShell().rightPanel;
    LayerVector* layer = recordOnly ? ShownRecordLayer() : dynamic_cast<LayerVector*>(EditLayers.infoLayer);
    if (!layer || !right)
        return false;
    if (layer->Export.GetInt() == 0) {
        LogMessage(LogWarning, "Export of this layer is not allowed!", layer->Name.GetText());
        return false;
    }
    if (!recordOnly && !layer->table.HasSelection()) {
        LogMessage(LogWarning, "No selected object!", nullptr);
        return false;
    }
    ExportChoices& choices = Choices();
    choices.fileName.SetText(layer->Name.GetText());
    auto* panel = new Panel;
    panel->name.Set("ExportSelectedPanel");
    panel->sizeSpec = 100;
    auto* header = new ExportSelectedHeader;
    header->layer = layer;
    header->recordOnly = recordOnly;
    header->ChangeFlags(ControlFlag::TranslateName, 0);
    panel->AddButton(header, kExportHeaderIcon, "Export", 1, "Export selected records", 0, nullptr, 0, 1);
    // The name's own description asks for it.
    choices.fileName.description.Set("Enter export file name!");
    panel->AddInput(new Input, 0, 1, &choices.fileName, false, false);
    FillFormats(choices.fileType);
    auto* format = new ExportFormatInput;
    panel->AddInput(format, 0, 1, &choices.fileType, false, false);
    panel->AddInput(new Input, 0, 1, &choices.jpeg, false, false);
    panel->AddInput(new Input, 0, 1, &choices.zip, false, false);
    SettingsData& settings = SettingsData::Get();
    Panel* text = panel->AddPanel(new Panel, 0, "TextExportPanel", 3, true, false, true);
    text->AddButton(new SeparatorButton, 0, "Text export", 1, "", 0, nullptr, 0, 1);
    text->AddInput(new Input, 0, 1, &settings.map.CsvExportWithAlias, false, false);
    text->AddInput(new Input, 0, 1, &settings.map.CsvExportDecimalsWithComma, false, false);
    Panel* projection = panel->AddPanel(new Panel, 0, "ExportProjectionPanel", 3, true, false, true);
    projection->AddButton(new SeparatorButton, 0, "Projection", 1, "", 0, nullptr, 0, 1);
    choices.useCurrent.SetInt(1);
    projection->AddInput(new CurrentProjectionInput, 0, 1, &choices.useCurrent, false, false);
    Map* map = GetShell().map;
    if (map)
        choices.grid.CopyFrom(map->projection.grid);
    const int epsg = layer->ExportGridEpsg.GetInt();
    GridItem item;
    // A code the catalogue lacks leaves the map's system.
    if (epsg != 0 && Grid::FindByEpsg(epsg, item) && item.epsgCode == epsg)
        choices.grid.SetGridItem(item);
    auto* output = new ProjectionContent(&choices.grid, right);
    output->detailText.Set("New projects proj. system");
    output->flags |= ControlFlag::Hidden;
    projection->Add(output, kOutputProjectionId, "Output projection", 1);
    format->Change();
    if (!right->Open(panel, 0, 0, 0, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

} // namespace Editing
