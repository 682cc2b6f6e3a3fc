#include "tools/Point2LinePanel.h"

#include "features/Field.h"
#include "features/Geometry.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/LayerClass.h"
#include "layers/LayerFactory.h"
#include "layers/LayerGroup.h"
#include "layers/LayerRecording.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "tools/PointChain.h"
#include "ui/files/FileSelector.h"

#include <cmath>
#include <string>
#include <vector>

String Point2LinePanel::SourceLayerGuid;

namespace {

constexpr int kP2LSelectorIcon = 39;
constexpr int kP2LCreateIcon = 9;
// Half-transparent blue; classes keep colours with red and blue swapped.
constexpr uint32_t kP2LSourceFill = 0x80FF0000u;

Map* P2LMapOf(LayerGroup* group)
{
    Layer* top = group;
    while (top && top->parent)
        top = top->parent;
    return dynamic_cast<Map*>(top);
}

bool P2LOutputPath(LayerGroup* group, const String& name, String& path)
{
    Map* map = P2LMapOf(group);
    String folder;
    if (!map || !map->GetProjectFolder(&folder)) {
        LogMessage(LogWarning, "Project's folder is missing, please reopen your project!", nullptr);
        return false;
    }
    path.Set(folder.GetText());
    path.Append(name.GetText());
    path.Append(".map");
    return true;
}

} // namespace

namespace ToolFields {

bool FillEnumFieldSingle(Property& property, const LayerVector* layer)
{
    CallTrace trace("LayerManager::FillEnumFieldSingle");
    if (!layer || layer->table.GetFieldCount() < 1)
        return false;
    property.items.Clear();
    for (int i = 0; i < layer->table.GetFieldCount(); ++i) {
        const Field* field = layer->table.fields[i];
        property.AddEnumItem(i, field->Name.GetText(), field->Description.GetText(), 0, nullptr);
    }
    property.SetInt(0);
    return true;
}

} // namespace ToolFields

Point2LinePanel::Point2LinePanel(LayerGroup* layers)
    : group(layers)
{
    PropMaxDist.DefineReal(ValueReal, 100.0, "Maximum point-to-point distance", "Maximum point-to-point distance",
        "Maximum point-to-point distance", &PropParallelTolerance);
    PropParallelTolerance.DefineInt(ValueInt, 5, "Maximum parallel feature distance",
        "Maximum parallel feature distance", "Maximum parallel feature distance", &PropOverwrite);
    PropOverwrite.DefineInt(ValueBool, 1, "Overwrite existing features", "Overwrite existing features",
        "Overwrite features", &PropOutputLayer);
    PropOutputLayer.DefineText(ValueString, "", "Output polyline layer", "Output polyline layer name", "Layer name",
        &PropSelectField);
    PropSelectField.DefineInt(ValueEnumByValue, 0, "Select Field", "Select Field", "Select Field", nullptr);
}

LayerVector* Point2LinePanel::SourceLayer() const
{
    if (!group || SourceLayerGuid.IsEmpty())
        return nullptr;
    return dynamic_cast<LayerVector*>(group->FindLayerByGuid(SourceLayerGuid.GetText()));
}

void Point2LinePanel::SetSourceLayer(LayerVector* layer)
{
    SourceLayerGuid.Set(layer ? layer->ID.GetText() : "");
}

bool Point2LinePanel::Build()
{
    CallTrace trace("Point2LinePanel::Build");
    Panel* sub = AddPanel(new Panel, 0, "Point2LinePanel", 100, true, false, false);
    if (!sub)
        return false;
    auto* selector = new SelectLayerButton(this);
    sub->Add(selector, kP2LSelectorIcon, "Source point layer", 1);
    selector->Init(group, this, 3, GeometryPoint, 0, 0, false);
    selector->SetTitle("CoGo");
    selector->ShowLayer(SourceLayer());
    ToolFields::FillEnumFieldSingle(PropSelectField, SourceLayer());
    sub->AddInput(new Input, 0, 1, &PropSelectField, false, false);
    auto* dest = new DestLayerInput;
    dest->owner = this;
    sub->AddInput(dest, 0, 1, &PropOutputLayer, false, false);
    sub->AddInput(new Input, 0, 1, &PropOverwrite, false, false);
    sub->AddInput(new Input, 0, 1, &PropMaxDist, false, false);
    sub->AddInput(new Input, 0, 1, &PropParallelTolerance, false, false);
    auto* create = new Point2LineButton;
    create->owner = this;
    return AddButton(create, kP2LCreateIcon, "Create", 1, "Create polylines from points", 0, nullptr, 0, 1) != nullptr;
}

bool Point2LinePanel::SelectLayerButton::Draw(Canvas* canvas)
{
    if (owner)
        ShowLayer(owner->SourceLayer());
    return LayerSelectorButton::Draw(canvas);
}

bool Point2LinePanel::SelectLayerButton::Change()
{
    CallTrace trace("DerivedControl::SelectLayerButton::Change");
    auto* layer = dynamic_cast<LayerVector*>(CurrentLayer());
    if (!owner || !layer)
        return false;
    owner->SetSourceLayer(layer);
    layer->Visible.SetInt(1);
    GetCore().Invoke(ShellResetMapView, 0, 0, nullptr);
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    ToolFields::FillEnumFieldSingle(owner->PropSelectField, layer);
    if (parent) {
        parent->Layout();
        parent->Draw(nullptr);
    }
    return true;
}

bool Point2LinePanel::OutputName(String& out) const
{
    out.Set(PropOutputLayer.GetText() ? PropOutputLayer.GetText() : "");
    // The name becomes a file name: only letters and digits stay as typed.
    out.MakeSafeName();
    if (out.IsEmpty() || !IsSafeFileName(out.GetText())) {
        LogMessage(LogWarning, "Please specify an other name!", nullptr);
        return false;
    }
    return true;
}

bool Point2LinePanel::DestLayerInput::Change()
{
    CallTrace trace("Point2LinePanel::DestLayerInput::Change");
    String name, path;
    if (!owner || !owner->group || !owner->OutputName(name))
        return false;
    if (dynamic_cast<LayerVector*>(owner->group->FindLayer(name.GetText())))
        return true;
    if (P2LOutputPath(owner->group, name, path) && FileExists(path.GetText()) == 1) {
        LogMessage(LogWarning, "File is already exists!", "Please specify an other name!");
        return false;
    }
    return true;
}

bool Point2LinePanel::Point2LineButton::Click(int, int)
{
    CallTrace trace("Point2LineButton::Click");
    if (!owner)
        return false;
    const bool overwrite = owner->PropOverwrite.GetInt() != 0;
    if (!owner->GetOutputLayer(overwrite))
        return false;
    owner->BuildLines();
    GetCore().PostRequest(RequestChangeLayerManager, 0);
    GetCore().ScheduleRedraw();
    return true;
}

LayerVector* Point2LinePanel::GetOutputLayer(bool overwrite)
{
    CallTrace trace("Point2LinePanel::GetOutputLayer");
    LayerVector* source = SourceLayer();
    if (!source || !group)
        return nullptr;
    const char* typed = PropOutputLayer.GetText();
    if (!typed || !*typed)
        PropOutputLayer.SetText("Line");
    String name, path;
    if (!OutputName(name))
        return nullptr;
    if (auto* found = dynamic_cast<LayerVector*>(group->FindLayer(name.GetText()))) {
        // The lines go on top of the source only into a layer of lines.
        if (found == source || found->geomType != GeometryLine) {
            LogMessage(LogWarning, "Please specify an other name!", found->Name.GetText());
            return nullptr;
        }
        if (overwrite) {
            found->table.FreeRecords();
            // An update save would only append: the old lines would stay in
            // the file. Written whole, the file holds what the table holds.
            found->table.fieldsChanged = true;
        }
        return found;
    }
    if (!P2LOutputPath(group, name, path))
        return nullptr;
    if (FileExists(path.GetText()) == 1) {
        LogMessage(LogWarning, "File is already exists!", path.GetText());
        return nullptr;
    }
    auto* layer = dynamic_cast<LayerVector*>(CreateLayer("VectorMap", group));
    if (!layer) {
        ReportNotAvailable("VectorMap");
        return nullptr;
    }
    layer->geomType = GeometryLine;
    layer->Name.SetText(name.GetText());
    layer->Source.SetText(path.GetText());
    layer->Edit.SetInt(1);
    Map* map = P2LMapOf(group);
    layer->CreateDefaultFields(map && map->projection.grid.projectionType == 100);
    layer->table.AddField("Type", ValueString, 64, 0, WriteUser, nullptr, false);
    layer->CreateDefaultClass();
    if (LayerClass* first = source->GetClass(0))
        first->FillColor.SetInt(int32_t(kP2LSourceFill));
    if (!group->Insert(layer, 0)) {
        // Insert appends first: a layer it kept is the group's now.
        if (group->FindLayer(static_cast<const Layer*>(layer)) < 0)
            delete layer;
        return nullptr;
    }
    layer->Save();
    return layer;
}

bool Point2LinePanel::BuildLines()
{
    CallTrace trace("Point2LinePanel::BuildLines");
    LayerVector* source = SourceLayer();
    if (!group || !source)
        return false;
    Table& table = source->table;
    const int field = PropSelectField.GetInt();
    if (field >= 0 && field < table.GetFieldCount())
        table.Sort(field, false, false, false);
    Record record;
    if (!table.Populate(record))
        return false;
    points.Clear();
    int lastAccepted = -1;
    for (int i = table.GetRecordCount() - 1; i >= 0 && lastAccepted < 0; --i) {
        if (table.GetRecord(i, record, false, nullptr))
            lastAccepted = i;
    }
    // A flag, not a marker value: a group may well be called "-9999".
    bool started = false;
    String current;
    int count = 0;
    const auto build = [&] {
        if (BuildGroupLines(current.GetText()))
            ++count;
    };
    for (int i = 0; i <= lastAccepted; ++i) {
        if (!table.GetRecord(i, record, false, nullptr))
            continue;
        const char* text = field >= 0 && field < record.GetCount() ? record.GetText(field) : nullptr;
        const char* value = text ? text : "";
        const bool last = i == lastAccepted;
        // The first record only opens a group, even as the last one.
        const bool opens = !started;
        if (opens) {
            started = true;
            current.Set(value);
        } else if (CompareText(current.GetText(), value, false) != 0) {
            build();
            points.Clear();
            current.Set(value);
        }
        for (const GeometryPart& part : record.geometry.parts) {
            if (part.GetCount() == 0)
                continue;
            // A point that is no number cannot be chained to anything.
            const Point& p = part[0];
            if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
                points.Add(p);
        }
        if (last && !opens)
            build();
    }
    if (count <= 0)
        return false;
    std::string text = std::to_string(count) + " " + Translation::Lookup("objects has been created!");
    LogMessage(LogInformation, text.c_str(), nullptr);
    return true;
}

bool Point2LinePanel::BuildGroupLines(const char* value)
{
    CallTrace trace("Point2LinePanel::BuildGroupLines");
    LayerVector* output = GetOutputLayer(false);
    if (!output)
        return false;
    Table& table = output->table;
    Record record;
    if (!table.Populate(record))
        return false;
    // A group without a point would add nothing and must not count.
    if (points.GetCount() == 0)
        return false;
    const int typeField = record.FindValue("Type");
    const double maxDist = PropMaxDist.GetReal();
    const int tolerance = PropParallelTolerance.GetInt();
    std::vector<std::vector<int>> lines;
    ChainPoints(points.GetCount(), points.begin(), maxDist, tolerance, lines);
    const CalculationUnits units = CurrentCalculationUnits();
    for (const std::vector<int>& line : lines) {
        Geometry geometry;
        geometry.Init(GeometryLine);
        for (int k : line) {
            // A point that is no number is never anybody's neighbour; alone
            // it would be stored as a made-up position.
            const Point& p = points[k];
            if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
                geometry.AddPoint(p);
        }
        if (geometry.GetPointCount() == 0)
            continue;
        // A line of one point is what a lone point makes here.
        if (!output->CreateGeometry(geometry, record, units, 1, true))
            continue;
        if (typeField >= 0)
            record.SetText(typeField, value ? value : "");
        table.AddRecord(record, 3);
    }
    output->RecalcBound();
    output->Save();
    return true;
}
