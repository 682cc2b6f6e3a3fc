// The export of an info layer's selected records (or of its open record)
// into a new file of one of the vector formats, with an optional picture of
// the map and an archive of the result.
#include "editing/InfoExport.h"

#include "editing/RecordEditor.h"
#include "editing/ToolCommands.h"

#include "features/Field.h"
#include "features/GeometryTransform.h"
#include "features/Record.h"
#include "features/Table.h"
#include "formats/vector/VectorBna.h"
#include "formats/vector/VectorDxf.h"
#include "formats/vector/VectorGeoJson.h"
#include "formats/vector/VectorMapTab.h"
#include "formats/vector/VectorMifMid.h"
#include "formats/vector/VectorShpDbf.h"
#include "formats/vector/VectorText.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/ToolCommands.h"
#include "foundation/Translation.h"
#include "foundation/WholeFileSave.h"
#include "foundation/ZipFileHelper.h"
#include "layers/EditLayers.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "mapview/ProjectionManager.h"
#include "raster/JpegWriter.h"
#include "ui/files/FileSelector.h"
#include "ui/input/InputManager.h"
#include "settings/SettingsData.h"
#include "ui/controls/Input.h"
#include "ui/widgets/SectionWidgets.h"
#include "ui/widgets/SettingInputs.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace Editing {

namespace {

constexpr int kJpegQuality = 80;
// Longest file name the export makes, extension and number included, well
// inside what every file system takes.
constexpr int kMaxBaseLength = 200;

struct ExportFormat {
    int code;
    const char* extension;
};

constexpr ExportFormat kFormats[] = {
    {TypeVectorMap, ".map"},
    {TypeVectorShp, ".shp"},
    {TypeVectorDxf, ".dxf"},
    {TypeVectorMif, ".mif"},
    {TypeVectorBna, ".bna"},
    {TypeVectorGeoJson, ".json"},
    {TypeTableTab, ".tab"},
    {TypeTableDbf, ".dbf"},
    {TypeTableTxt, ".txt"},
    {TypeTableCsv, ".csv"},
    {TypeTableCrd, ".crd"},
};

String g_lastPath;

Map* MapOf(Layer* layer)
{
    Layer* top = layer;
    while (top && top->parent)
        top = top->parent;
    return dynamic_cast<Map*>(top);
}

// A new, empty layer of the format's class. MIF and GeoJSON are told the
// system their coordinates are in.
std::unique_ptr<LayerVector> MakeExportLayer(int code, Grid* coordinates)
{
    switch (code) {
    case TypeVectorMap:
    case TypeTableTab:
        return std::make_unique<VectorMapTab>(code);
    case TypeVectorShp:
    case TypeTableDbf:
        return std::make_unique<VectorShpDbf>(code);
    case TypeVectorDxf:
        return std::make_unique<VectorDxf>();
    case TypeVectorMif:
        return std::make_unique<VectorMifMid>(coordinates, 9);
    case TypeVectorBna:
        return std::make_unique<VectorBna>();
    case TypeVectorGeoJson:
        return std::make_unique<VectorGeoJson>(coordinates);
    case TypeTableTxt:
    case TypeTableCsv:
        return std::make_unique<ExportText>(code);
    case TypeTableCrd:
        return std::make_unique<VectorText>(code);
    default:
        return nullptr;
    }
}

bool Exists(const String& path)
{
    return FileExists(path.GetText()) != 0;
}

// The stem with extension ext appended to folder.
String Join(const String& folder, const String& stem, const char* ext)
{
    String out(folder.GetText());
    out.Append(stem.GetText());
    out.Append(ext);
    return out;
}

// The files a format writes beside its main one.
const char* const* Companions(int code)
{
    static const char* const shp[] = {".shx", ".dbf", ".prj", ".cpg", nullptr};
    static const char* const mif[] = {".mid", nullptr};
    static const char* const map[] = {".map", ".tab", nullptr};
    static const char* const none[] = {nullptr};
    switch (code) {
    case TypeVectorShp:
        return shp;
    case TypeVectorMif:
        return mif;
    case TypeVectorMap:
    case TypeTableTab:
        return map;
    default:
        return none;
    }
}

// A name in folder that no earlier export used: neither the main file nor
// its companions nor the archive or picture the options would write beside
// it (any of them would be replaced).
bool NewExportName(const String& folder, int code, const char* ext, const String& base, bool zip, bool jpeg,
    String& stem)
{
    String candidate(base.GetText());
    for (int round = 0; round < 10000; ++round) {
        String file;
        if (!NewDocName::GetNewFileName(folder.GetText(), ext, candidate, file))
            return false;
        file.Truncate(file.GetLength() - int(std::strlen(ext)));
        bool taken = (zip && Exists(Join(folder, file, ".zip"))) || (jpeg && Exists(Join(folder, file, ".jpg")));
        for (const char* const* c = Companions(code); *c && !taken; ++c)
            taken = Exists(Join(folder, file, *c));
        if (!taken) {
            stem.Set(file.GetText());
            return true;
        }
        String before(file.GetText());
        file.IncrementNumber(64);
        if (std::strcmp(before.GetText(), file.GetText()) == 0)
            return false;
        candidate.Set(file.GetText());
    }
    return false;
}

void MakeFields(const Table& source, Table& target)
{
    for (int i = 0; i < source.GetFieldCount(); ++i) {
        const Field& f = *source.fields[i];
        target.AddField(f.Name.GetText(), f.Type, f.Width, f.Decimals, 0, nullptr, false);
    }
}

bool AllFinite(const Geometry& g)
{
    for (int p = 0; p < g.parts.GetCount(); ++p) {
        const GeometryPart& part = g.parts[p];
        for (int k = 0; k < part.GetCount(); ++k) {
            if (!std::isfinite(part[k].x) || !std::isfinite(part[k].y))
                return false;
        }
    }
    return true;
}

// Moves one record into the export table: its geometry into the export
// system first when one is given. False when it could not go.
bool AddExported(Table& target, Record& record, Grid* from, Grid* to)
{
    if (from && to && !TransformGeometry(*from, *to, record.geometry))
        return false;
    record.sourceKey = std::numeric_limits<uint64_t>::max(); // not from the new file
    record.cachedBox = BoundingBox();
    return target.AddRecord(record, WriteFlags);
}

// The map view's image as a JPEG at path, written whole or not at all.
bool WritePicture(MapView& view, const String& path)
{
    const Canvas& canvas = view.OwnCanvas();
    if (!canvas.pixels || canvas.width < 4 || canvas.height < 4 || canvas.width > 65535 || canvas.height > 65535)
        return false;
    return Saved(SaveWholeFile(path.GetText(), [&canvas](File& file) {
        return JpegWriter::EncodeBottomUp(&file, canvas.pixels, canvas.width, canvas.height, canvas.stride,
            kJpegQuality);
    }));
}

} // namespace

ExportSettings::ExportSettings()
{
    Reset();
}

void ExportSettings::Reset()
{
    PropExportFileName.DefineText(ValueString, "", "PropExportFileName", "File name", "Export file name",
        &PropExportFileType);
    PropExportFileType.DefineInt(5, TypeVectorMap, "PropExportFileType", "Type", "Layer type", &PropExportFileZip);
    PropExportFileType.items.Clear();
    for (const ExportFormat& f : kFormats) {
        const LayerTypeInfo* info = GetLayerTypeInfo(f.code);
        const bool table = f.code >= TypeTableTab;
        PropExportFileType.AddEnumItem(f.code, info ? info->keyword : f.extension,
            info ? info->description : f.extension, table ? 26 : 24, table ? "Table layers" : "Vector layers");
    }
    PropExportFileZip.DefineInt(ValueBool, 0, "PropExportFileZip", "ZIP", "Create ZIP file from results",
        &PropExportJpeg);
    PropExportJpeg.DefineInt(ValueBool, 0, "PropExportJpeg", "Include JPEG", "JPEG image is also created",
        &PropUseCurrentProjection);
    PropUseCurrentProjection.DefineInt(ValueBool, 1, "PropUseCurrentProjection", "Use current",
        "Use the current projection", nullptr);
    exportGrid.Reset();
}

ExportSettings& GetExportSettings()
{
    static ExportSettings settings;
    return settings;
}

const char* ExportExtension(int code)
{
    for (const ExportFormat& f : kFormats) {
        if (f.code == code)
            return f.extension;
    }
    return nullptr;
}

const String& LastExportPath()
{
    return g_lastPath;
}

bool ExportInfoLayer(LayerVector* layer, bool recordOnly, MapView* view)
{
    CallTrace trace("App::ExportInfoLayer");
    ExportSettings& settings = GetExportSettings();
    g_lastPath.Clear();
    String base(settings.PropExportFileName.GetText());
    bool blank = true;
    for (const char* c = base.GetText(); c && *c; ++c)
        blank = blank && (*c == ' ' || *c == '\t');
    if (blank) {
        LogMessage(LogWarning, "Name is empty!", "Export selected records");
        return false;
    }
    if (!layer)
        return false;
    // Layer names come from shared projects: only letters, digits and "_"
    // reach the path.
    base.MakeSafeName();
    if (base.GetLength() > kMaxBaseLength || !IsSafeFileName(base.GetText())) {
        LogMessage(LogWarning, "File name is too long!", base.GetText());
        return false;
    }
    const int code = settings.PropExportFileType.GetInt();
    const char* ext = ExportExtension(code);
    if (!ext)
        return false;
    Map* map = MapOf(layer);
    String folder;
    if (!map || !map->GetProjectFolder(&folder) || folder.IsEmpty() || FileExists(folder.GetText()) != 2) {
        LogMessage(LogError, "Project folder not found!", folder.GetText());
        return false;
    }
    const bool zip = settings.PropExportFileZip.GetInt() == 1;
    String stem;
    if (!NewExportName(folder, code, ext, base, zip, settings.PropExportJpeg.GetInt() != 0, stem)) {
        LogMessage(LogWarning, "File name is too long!", base.GetText());
        return false;
    }
    const String path = Join(folder, stem, ext);

    Grid* mapGrid = layer->GetGrid();
    Grid& exportGrid = settings.exportGrid;
    const bool reproject = settings.PropUseCurrentProjection.GetInt() == 0 && exportGrid.gridId != 0 && mapGrid
        && mapGrid->gridId != 0 && exportGrid.gridId != mapGrid->gridId;
    std::unique_ptr<LayerVector> out = MakeExportLayer(code, reproject ? &exportGrid : nullptr);
    if (!out)
        return false;
    out->parent = layer->parent;
    out->geomType = layer->geomType;
    out->Coordinates3d.SetInt(layer->Coordinates3d.GetInt());
    out->SetGeomDec(layer->GeomDec.GetInt());
    if (reproject && exportGrid.projectionType == ProjGeographic)
        out->SetGeomDec(8);
    Table& target = out->table;
    MakeFields(layer->table, target);

    int count = 0;
    int refused = 0;
    Grid* from = reproject ? mapGrid : nullptr;
    Grid* to = reproject ? &exportGrid : nullptr;
    Record record;
    if (recordOnly) {
        const Record& open = layer->activeRecord;
        bool copied = target.Populate(record);
        for (int i = 0; copied && i < record.values.GetCount() && i < open.values.GetCount(); ++i)
            record.values[i] = open.values[i];
        if (copied)
            record.geometry.CopyFrom(open.geometry);
        if (!copied || !AllFinite(record.geometry) || !AddExported(target, record, from, to)) {
            LogMessage(LogError, "Record cannot be exported!", layer->Name.GetText());
            return false;
        }
        count = 1;
    } else {
        Table& source = layer->table;
        if (!source.Populate(record))
            return false;
        for (int i = 0; i < source.GetRecordCount(); ++i) {
            if (!(source.slots[i].flags & RecordSelected))
                continue;
            if (!source.GetRecord(i, record, false, nullptr))
                continue;
            if (AllFinite(record.geometry) && AddExported(target, record, from, to))
                ++count;
            else
                ++refused;
        }
    }

    bool jpeg = settings.PropExportJpeg.GetInt() != 0;
    String picture;
    if (jpeg) {
        ZipFileHelper::ReplaceExtension(path.GetText(), "jpg", picture);
        bool drawn = false;
        if (view) {
            BoundingBox box;
            if (recordOnly) {
                box = layer->activeRecord.geometry.UpdateBox();
                view->Highlight(layer->activeRecord.geometry);
            } else {
                layer->table.GetSelectionExtent(box);
            }
            const double window[4] = {box.minX, box.minY, box.maxX, box.maxY};
            if (std::isfinite(window[0]) && std::isfinite(window[3]) && (window[2] > window[0] || window[3] > window[1]))
                view->ZoomToWindow(window, true);
            view->Render(false);
            drawn = WritePicture(*view, picture);
            if (recordOnly)
                view->ClearHighlight(GeometryPoint);
        }
        if (!drawn) {
            LogMessage(LogError, "JPEG file cannot be created!", picture.GetText());
            settings.PropExportJpeg.SetInt(0);
            jpeg = false;
        }
    }

    out->Source.SetText(path.GetText());
    if (!out->Save())
        return false; // the writer said why
    if (reproject && code == TypeVectorShp) {
        auto* shp = static_cast<VectorShpDbf*>(out.get());
        if (!shp->SavePrjFile(&exportGrid))
            LogMessage(LogWarning, "Projection file cannot be written!", path.GetText());
    }
    out.reset();
    g_lastPath = path;

    bool zipError = false;
    if (zip) {
        ZipFileHelper archive;
        bool packed = archive.Open(path.GetText(), code, true, !jpeg);
        if (packed && jpeg)
            packed = archive.Open(picture.GetText(), ZipFileHelper::kLayerRasterJpeg, false, false);
        // The layer files go only once the archive holding them is safe.
        Array<String> added;
        for (int i = 0; i < archive.GetAdded().GetCount(); ++i)
            added.Add(archive.GetAdded()[i]);
        const bool closed = archive.Close() && packed;
        if (closed) {
            for (int i = 0; i < added.GetCount(); ++i) {
                if (!DeletePath(added[i].GetText()))
                    break;
            }
        } else {
            zipError = true;
        }
    }

    String text;
    text.AppendInt(count);
    text.Append(" ");
    text.Append(Translation::Lookup("record/s exported!"));
    LogMessage(LogInformation, text.GetText(), path.GetText());
    if (refused > 0) {
        String detail;
        detail.AppendInt(refused);
        LogMessage(LogWarning, "Some records could not be exported!", detail.GetText());
    }
    if (zipError)
        LogMessage(LogError, "ZIP error!", "Unable to create ZIP file from layer files!");
    return true;
}

namespace {

constexpr int kIconExport = 110;
constexpr int kIconProjection = 76;

// The header of the export panel: Save exports and closes the panel, Cancel
// closes it.
class ExportHeader final : public SaveCancelHeaderButton {
public:
    bool PressSave() override
    {
        if (!ExportInfoLayer(layer, recordOnly, Shell().mapView))
            return false;
        return PressCancel();
    }
    bool PressCancel() override
    {
        auto* host = dynamic_cast<Panel*>(parent);
        if (!host)
            return false;
        Panel* side = dynamic_cast<Panel*>(host->parent);
        host->Close(false, false);
        if (side && !side->firstChild)
            GetCore().ShowToolPanel(ToolPanelHide, false);
        delete host;
        if (side)
            side->Layout();
        return true;
    }

    LayerVector* layer = nullptr; // not owned
    bool recordOnly = false;
};

int OpenExportPanel(int code, int, const char*)
{
    CallTrace trace("App::ExecToolCommand::ToolCommandInfoOpenExportSelected");
    const bool recordOnly = code == CommandInfoOpenExportSelectedRecOnly;
    ShellContext& shell = Shell();
    OpenList& openList = GetOpenList();
    Panel* side = shell.rightPanel;
    if (!side || (side->flags & ControlFlag::Hidden))
        return 0;
    LayerVector* layer = recordOnly ? openList.openLayer : dynamic_cast<LayerVector*>(EditLayers().infoLayer);
    if (!layer)
        return 0;
    if (layer->Export.GetInt() == 0) {
        LogMessage(LogWarning, "Export of this layer is not allowed!", layer->Name.GetText());
        return 0;
    }
    if (!recordOnly && layer->table.GetSelectedCount() == 0) {
        LogMessage(LogWarning, "No selected object!", layer->Name.GetText());
        return 0;
    }
    ExportSettings& settings = GetExportSettings();
    settings.PropExportFileName.SetText(layer->Name.GetText());
    settings.PropUseCurrentProjection.SetInt(1);
    if (Control* old = side->FindByName("ExportSelectedPanel")) {
        if (auto* panel = dynamic_cast<Panel*>(old)) {
            panel->Close(false, false);
            delete panel;
        }
    }
    auto* panel = new Panel;
    panel->name.Set("ExportSelectedPanel");
    panel->sizeSpec = 100;
    auto* header = new ExportHeader;
    header->layer = layer;
    header->recordOnly = recordOnly;
    panel->AddButton(header, kIconExport, "Export", 1, "Export selected records", 0, nullptr, 0, 1);
    header->flags &= ~ControlFlag::TranslateName;
    auto* name = new Input;
    name->hint.Set("Enter export file name!");
    panel->AddInput(name, 0, 1, &settings.PropExportFileName, false, false);
    auto* format = new ExportFormatInput;
    panel->AddInput(format, 0, 1, &settings.PropExportFileType, true, false);
    panel->AddInput(new Input, 0, 1, &settings.PropExportJpeg, false, false);
    panel->AddInput(new Input, 0, 1, &settings.PropExportFileZip, false, false);
    auto& map = SettingsData::Get().map;
    Panel* text = panel->AddPanel(new Panel, 0, "TextExportPanel", 3, true, false, true);
    auto* textTitle = new SeparatorButton;
    text->AddButton(textTitle, 0, "Text export", 1, "", 0, nullptr, 0, 1);
    text->AddInput(new Input, 0, 1, &map.CsvExportWithAlias, false, false);
    text->AddInput(new Input, 0, 1, &map.CsvExportDecimalsWithComma, false, false);
    Panel* projection = panel->AddPanel(new Panel, 0, "ExportProjectionPanel", 3, true, false, true);
    auto* projectionTitle = new SeparatorButton;
    projection->AddButton(projectionTitle, 0, "Projection", 1, "", 0, nullptr, 0, 1);
    projection->AddInput(new CurrentProjectionInput, 0, 1, &settings.PropUseCurrentProjection, false, false);
    Grid* mapGrid = layer->GetGrid();
    if (settings.exportGrid.gridId == 0 && mapGrid)
        settings.exportGrid.CopyFrom(*mapGrid);
    GridItem item;
    const int epsg = layer->ExportGridEpsg.GetInt();
    if (epsg != 0 && Grid::FindByEpsg(epsg, item) && item.epsgCode == epsg)
        settings.exportGrid.SetGridItem(item);
    auto* grid = new ProjectionContent(&settings.exportGrid, side);
    grid->detailText.Set("New projects proj. system");
    projection->Add(grid, kIconProjection, "Output projection", 1);
    grid->flags |= ControlFlag::Hidden; // the current projection is in use
    format->Change();
    if (!side->Open(panel, 0, 0, 0, 0, 0)) {
        delete panel;
        return 0;
    }
    side->Layout();
    return 1;
}

} // namespace

bool RegisterExportCommands()
{
    return RegisterToolCommands(
        CommandInfoOpenExportSelected, CommandInfoOpenExportSelectedRecOnly, OpenExportPanel);
}

void UnregisterExportCommands()
{
    UnregisterToolCommands(CommandInfoOpenExportSelected, CommandInfoOpenExportSelectedRecOnly);
}

} // namespace Editing
