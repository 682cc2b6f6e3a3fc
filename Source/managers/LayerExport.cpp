// Exporting the selected vector layers into files of another format: the
// panel, the free output names and the writing through a template layer.
#include "managers/LayerExportPanel.h"

#include "managers/LayerManager.h"

#include "coords/GridItem.h"
#include "features/GeometryTransform.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "foundation/ZipFileHelper.h"
#include "formats/vector/VectorGeoJson.h"
#include "formats/vector/VectorMifMid.h"
#include "formats/vector/VectorText.h"
#include "layers/LayerGroup.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/ProjectionManager.h"
#include "settings/SettingsData.h"
#include "ui/widgets/SettingInputs.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMaxExportBase = 1024;
constexpr int kGridGeographic = 100;
constexpr int kIconProjection = 76;

class ExportLayerHeader final : public SaveCancelHeaderButton {
public:
    explicit ExportLayerHeader(ExportLayerPanel& owner) : panel(owner) {}
    bool PressSave() override { return panel.Save(); }

private:
    ExportLayerPanel& panel;
};

// The files one output of the format consists of, base + each extension.
std::vector<std::string> FormatExtensions(int format)
{
    switch (format) {
    case TypeVectorMap:
        return {".map", ".tab"};
    case TypeVectorShp:
        // The ".prj" and ".cpg" the writer adds must not meet a stranger's.
        return {".shp", ".shx", ".dbf", ".prj", ".cpg"};
    case TypeVectorMif:
        return {".mif", ".mid"};
    case TypeVectorStrata:
    case TypeVectorDxf:
    case TypeVectorBna:
    case TypeVectorGeoJson:
    case TypeTableTab:
    case TypeTableDbf:
    case TypeTableTxt:
    case TypeTableCsv:
    case TypeTableCrd:
        return {kLayerTypeInfo[format].extensions};
    default:
        return {};
    }
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string StemOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

// Trees -> Trees2, Trees2 -> Trees3, Park9 -> Park10.
std::string NextNumbered(const std::string& base)
{
    size_t digits = base.size();
    while (digits > 0 && base[digits - 1] >= '0' && base[digits - 1] <= '9')
        --digits;
    if (digits == base.size() || base.size() - digits > 9)
        return base + "2";
    const long number = std::stol(base.substr(digits));
    return base.substr(0, digits) + std::to_string(number + 1);
}

std::string ProjectFolder(Map* map)
{
    String folder;
    if (!map || !map->GetProjectFolder(&folder))
        return {};
    std::string out = folder.GetText() ? folder.GetText() : "";
    if (!out.empty() && out.back() != '/')
        out += '/';
    return out;
}

// The grid an export converts into (target, unless the current one is
// used); null when it stays in the map's.
Grid* ConvertedGrid(Grid& target, bool useCurrent, Map* map)
{
    if (useCurrent || target.gridId == 0)
        return nullptr;
    Grid* mapGrid = map ? map->GetGrid() : nullptr;
    if (!mapGrid || mapGrid->gridId == 0 || mapGrid->gridId == target.gridId)
        return nullptr;
    return &target;
}

// The map's grid and the export grid for one write, taken away again at
// the end whatever happened.
class ExportGrids {
public:
    ExportGrids(Grid& target, bool useCurrent, Map* map, LayerVector& source, LayerVector& tmpl)
        : m_source(source)
        , m_tmpl(tmpl)
    {
        if (useCurrent || target.gridId == 0)
            return;
        // Ten decimals of a degree bring a projected vertex back within a
        // tenth of a millimetre.
        if (target.projectionType == kGridGeographic)
            tmpl.SetGeomDec(10);
        Grid* mapGrid = map ? map->GetGrid() : nullptr;
        if (!mapGrid || mapGrid->gridId == 0 || mapGrid->gridId == target.gridId)
            return;
        // GeoJSON is longitude and latitude by definition: its writer converts
        // from the map's system itself.
        if (tmpl.type == TypeVectorGeoJson)
            return;
        source.table.sourceGrid = mapGrid;
        source.table.targetGrid = &target;
        if (tmpl.type == TypeVectorShp)
            tmpl.table.targetGrid = &target;
    }
    ~ExportGrids()
    {
        m_source.table.sourceGrid = nullptr;
        m_source.table.targetGrid = nullptr;
        m_tmpl.table.targetGrid = nullptr;
    }
    // Every live record converts into the export grid: a point that does
    // not (not a number, outside the projection's area) would otherwise be
    // written in the map's system among converted ones. index gets the
    // first record that failed.
    bool AllConvert(int& index) const
    {
        Grid* from = m_source.table.sourceGrid;
        Grid* to = m_source.table.targetGrid;
        if (!from || !to)
            return true;
        m_source.table.sourceGrid = nullptr;
        m_source.table.targetGrid = nullptr;
        Record record;
        m_source.table.Populate(record);
        bool ok = true;
        for (int i = 0; ok && i < m_source.table.GetRecordCount(); ++i) {
            if (!m_source.table.GetRecord(i, record, true, nullptr))
                continue;
            if (!TransformGeometry(*from, *to, record.geometry)) {
                index = i;
                ok = false;
            }
        }
        m_source.table.sourceGrid = from;
        m_source.table.targetGrid = to;
        return ok;
    }
    ExportGrids(const ExportGrids&) = delete;
    ExportGrids& operator=(const ExportGrids&) = delete;

private:
    LayerVector& m_source;
    LayerVector& m_tmpl;
};

void TakeShape(LayerVector& tmpl, LayerVector& source)
{
    tmpl.geomType = source.geomType;
    tmpl.parent = source.parent;
    tmpl.Coordinates3d.SetInt(source.Coordinates3d.GetInt());
    tmpl.SetGeomDec(source.GeomDec.GetInt());
}

bool WriteThrough(LayerVector& tmpl, LayerVector& source, const ExportGrids& grids)
{
    int failed = -1;
    if (!grids.AllConvert(failed)) {
        String detail(LayerNameOf(&source));
        detail.Append(": ");
        detail.Append(Translation::Lookup("record"));
        detail.Append(" ");
        detail.AppendInt(failed + 1);
        LogMessage(LogError, Translation::Lookup("Coordinates cannot be transformed!"), detail.GetText());
        return false;
    }
    // A text template is an ExportText; its Save applies the text settings.
    return tmpl.Save(&source.table);
}

} // namespace

LayerVector* LayerManager::CreateExportTemplate(int format)
{
    if (format == TypeTableTxt || format == TypeTableCsv || format == TypeTableCrd) {
        auto* text = new ExportText(format);
        text->parent = map;
        return text;
    }
    // The MIF writer declares the system of the grid it is given: the
    // records arrive converted into the export grid, so that is its grid.
    if (format == TypeVectorMif) {
        const bool useCurrent = newLayer.UseCurrentProjection().GetInt() != 0;
        if (Grid* target = ConvertedGrid(newLayer.ExportGrid(), useCurrent, map)) {
            auto* mif = new VectorMifMid(target);
            mif->type = TypeVectorMif;
            return mif;
        }
    }
    std::unique_ptr<Layer> layer(CreateLayerObject(format));
    auto* vector = dynamic_cast<LayerVector*>(layer.get());
    if (!vector)
        return nullptr;
    layer.release();
    return vector;
}

bool LayerManager::GetExportFilePath(const char* path, int format, String& outPath, const char* postfix, bool zip)
{
    outPath.Set("");
    std::vector<std::string> extensions = FormatExtensions(format);
    if (extensions.empty())
        return true;
    if (zip)
        extensions.push_back(".zip");
    const std::string given = path ? path : "";
    const std::string folder = ProjectFolder(map);
    std::string base;
    if (CompareText(FolderOf(given).c_str(), folder.c_str(), false) == 0)
        base = FolderOf(given) + StemOf(given);
    else
        base = folder + StemOf(given);
    if (postfix && *postfix)
        base += std::string("_") + postfix;
    for (;;) {
        bool taken = false;
        for (const std::string& ext : extensions)
            taken = taken || FileExists((base + ext).c_str()) != 0;
        if (!taken)
            break;
        const std::string next = NextNumbered(base);
        // At the length limit no free name is left: nothing is overwritten.
        if (int(base.size()) >= kMaxExportBase || int(next.size()) > kMaxExportBase)
            return true;
        base = next;
    }
    outPath.Set((base + extensions[0]).c_str());
    return true;
}

bool LayerManager::ExportLayer(Layer* source, LayerVector* tmpl, String& outPath, const char* name)
{
    CallTrace trace("LayerManager::ExportLayer");
    auto* vector = dynamic_cast<LayerVector*>(source);
    if (!vector || !tmpl)
        return false;
    TakeShape(*tmpl, *vector);
    tmpl->CodePage.SetInt(newLayer.ExportCodePage().GetInt());
    const int format = tmpl->type;
    const bool zip = newLayer.ExportZip().GetInt() != 0;
    std::string file = std::string(name ? name : "") + kLayerTypeInfo[format].extensions;
    GetExportFilePath(file.c_str(), format, outPath, "", zip);
    if (outPath.IsEmpty()) {
        LogMessage(LogWarning, Translation::Lookup("File already exists!"), file.c_str());
        return false;
    }
    tmpl->Source.SetText(outPath.GetText());
    bool written = false;
    {
        ExportGrids grids(
            newLayer.ExportGrid(), newLayer.UseCurrentProjection().GetInt() != 0, map, *vector, *tmpl);
        written = WriteThrough(*tmpl, *vector, grids);
    }
    if (written && zip) {
        ZipFileHelper archive;
        if (archive.Open(outPath.GetText(), format, true, true)) {
            // Only the files of this export: the free-name search saw to it
            // that none of the companions belonged to anyone else.
            for (const String& added : archive.GetAdded()) {
                if (!DeletePath(added.GetText()))
                    break;
            }
        } else {
            LogMessage(LogError, Translation::Lookup("ZIP error!"),
                Translation::Lookup("Unable to create ZIP file from layer files!"));
        }
        archive.Close();
    }
    return written;
}

int LayerManager::ExportLayers(const Array<Layer*>& layers, LayerVector* tmpl)
{
    if (!tmpl)
        return 0;
    int count = 0;
    for (Layer* layer : layers) {
        if (auto* group = dynamic_cast<LayerGroup*>(layer)) {
            count += ExportLayers(group->layers, tmpl);
            continue;
        }
        auto* vector = dynamic_cast<LayerVector*>(layer);
        if (!vector)
            continue;
        if (vector->Export.GetInt() == 0) {
            LogMessage(LogNote, Translation::Lookup("Export of this layer is not allowed!"),
                LayerNameOf(vector).GetText());
            continue;
        }
        TakeShape(*tmpl, *vector);
        String out;
        GetExportFilePath(vector->Source.GetText(), tmpl->type, out, newLayer.ExportPostfix().GetText());
        if (out.IsEmpty()) {
            LogMessage(LogWarning, Translation::Lookup("File already exists!"), vector->Source.GetText());
            continue;
        }
        tmpl->Source.SetText(out.GetText());
        ExportGrids grids(
            newLayer.ExportGrid(), newLayer.UseCurrentProjection().GetInt() != 0, map, *vector, *tmpl);
        if (WriteThrough(*tmpl, *vector, grids))
            ++count;
    }
    return count;
}

LayerJobResult LayerJobResult::Refused(const char* why, const char* detail)
{
    const char* said = Translation::Lookup(why);
    LogMessage(LogWarning, said, detail ? detail : "");
    return {LayerJob::Refused, 0, said};
}

LayerJobResult LayerJobResult::Failed(const char* why, const char* detail)
{
    const char* said = Translation::Lookup(why);
    LogMessage(LogError, said, detail ? detail : "");
    return {LayerJob::Failed, 0, said};
}

LayerJobResult LayerManager::ExportSelected()
{
    Array<Layer*> rows;
    if (listPanel) {
        for (Control* c = listPanel->firstChild; c; c = c->next) {
            auto* row = dynamic_cast<LayerContent*>(c);
            if (row && row->GetLayer() && row->GetLayer()->marked)
                rows.Add(row->GetLayer());
        }
    }
    if (rows.GetCount() == 0)
        return LayerJobResult::Refused("No layer is selected!");
    std::unique_ptr<LayerVector> tmpl(CreateExportTemplate(newLayer.Format().GetInt()));
    if (!tmpl)
        return LayerJobResult::Refused("Unsupported file format!");
    int count = 0;
    String detail;
    if (rows.GetCount() > 1) {
        count = ExportLayers(rows, tmpl.get());
        detail.Set(ProjectFolder(map).c_str());
    } else {
        if (!newLayer.Name().GetText() || !*newLayer.Name().GetText()) {
            return LayerJobResult::Refused("Enter export file name!");
        }
        // The name becomes a file name: nothing in it may lead elsewhere.
        String name(newLayer.Name().GetText());
        name.MakeSafeName();
        if (name.IsEmpty()) {
            return LayerJobResult::Refused("Name is empty!");
        }
        Layer* layer = rows[0];
        if (layer->Export.GetInt() == 0) {
            return LayerJobResult::Refused("Export of this layer is not allowed!", LayerNameOf(layer).GetText());
        }
        count = ExportLayer(layer, tmpl.get(), detail, name.GetText()) ? 1 : 0;
    }
    for (Layer* layer : rows)
        layer->marked = false;
    ClearSelection(map);
    ResreshToolBarPanel();
    if (count == 0)
        return LayerJobResult::Failed("No layer has been exported!", detail.GetText());
    String title;
    title.AppendInt(count);
    title.Append(" ");
    title.Append(Translation::Lookup("layer/s exported!"));
    LogMessage(LogInformation, title.GetText(), detail.GetText());
    return LayerJobResult::Done(count);
}

bool LayerManager::OpenExportLayerPanel()
{
    CallTrace trace("LayerManager::OpenExportLayerPanel");
    Panel* host = Host();
    if (!host || !map)
        return false;
    newLayer.FillFormats(true);
    Array<LayerVector*> chosen;
    GetSelectedLayers(&chosen);
    if (chosen.GetCount() == 0) {
        LogMessage(LogWarning, Translation::Lookup("Raster export is not yet supported!"), "");
        return false;
    }
    LayerVector* single = chosen.GetCount() == 1 ? chosen[0] : nullptr;
    if (single && single->Export.GetInt() == 0) {
        LogMessage(LogWarning, Translation::Lookup("Export of this layer is not allowed!"),
            LayerNameOf(single).GetText());
        return false;
    }
    auto* panel = new ExportLayerPanel(*this, newLayer, single, host);
    if (!host->Open(panel, 0, 0, 0, 0, 0)) {
        delete panel;
        return false;
    }
    host->Layout();
    return true;
}

ExportLayerPanel::ExportLayerPanel(LayerManager& owner, NewLayerInputs& inputs, LayerVector* single, Panel* host)
    : manager(owner)
{
    SetIdentity(0, "ExportLayerPanel", 100);
    AddButton(new ExportLayerHeader(*this), 0, "Export layers", 1, manager.MapTitle().GetText(), 0, nullptr, 0, 1);
    Panel* buttons = AddPanel(new Panel, 0, "ExportButtonsPanel", 100, true, false, true);
    if (single) {
        inputs.Name().SetText(LayerNameOf(single).GetText());
        auto* name = new Input;
        name->hint.Set("Enter export file name");
        buttons->AddInput(name, 0, 1, &inputs.Name(), false, false);
    } else {
        buttons->AddInput(new Input, 0, 1, &inputs.ExportPostfix(), false, false);
    }
    auto* format = new ExportFormatInput;
    buttons->AddInput(format, 0, 1, &inputs.Format(), true, false);
    if (single) {
        inputs.ExportCodePage().SetInt(single->CodePage.GetInt());
        buttons->AddInput(new Input, 0, 1, &inputs.ExportCodePage(), true, false);
        buttons->AddInput(new Input, 0, 1, &inputs.ExportZip(), false, false);
    }
    auto& settings = SettingsData::Get().map;
    Panel* text = buttons->AddPanel(new Panel, 0, "TextExportPanel", 3, true, false, false);
    text->AddButton(new SeparatorButton, 0, "Text export", 1, "", 0, nullptr, 0, 1);
    text->AddInput(new Input, 0, 1, &settings.CsvExportWithAlias, false, false);
    text->AddInput(new Input, 0, 1, &settings.CsvExportDecimalsWithComma, false, false);
    Panel* projection = buttons->AddPanel(new Panel, 0, "ExportProjectionPanel", 3, true, false, false);
    projection->AddButton(new SeparatorButton, 0, "Projection", 1, "", 0, nullptr, 0, 1);
    String gridName;
    if (Grid* mapGrid = manager.GetMap() ? manager.GetMap()->GetGrid() : nullptr) {
        mapGrid->GetName(gridName);
        if (inputs.ExportGrid().gridId == 0)
            inputs.ExportGrid().CopyFrom(*mapGrid);
    }
    inputs.UseCurrentProjection().description.Set(gridName.GetText() ? gridName.GetText() : "");
    inputs.UseCurrentProjection().SetInt(1);
    if (single && single->ExportGridEpsg.GetInt() != 0) {
        GridItem item;
        const int epsg = single->ExportGridEpsg.GetInt();
        if (Grid::FindByEpsg(epsg, item) && item.epsgCode == epsg)
            inputs.ExportGrid().SetGridItem(item);
    }
    projection->AddInput(new CurrentProjectionInput, 0, 1, &inputs.UseCurrentProjection(), false, false);
    auto* output = new ProjectionContent(&inputs.ExportGrid(), host);
    output->secondIcon = 28;
    output->detailText.Set("New projects proj. system");
    projection->Add(output, kIconProjection, "Output projection", 1);
    output->flags |= ControlFlag::Hidden;
    format->Change();
}

bool ExportLayerPanel::Save()
{
    CallTrace trace("LayerManager::ExportLayerHeader::PressSave");
    // A failed export still ends the panel: its writers said why.
    if (manager.ExportSelected().outcome == LayerJob::Refused)
        return false;
    return Destroy(true, true);
}
