// The geometry steps of the tree register: zones around the trees and the
// utilities, their conflicts and the plantable areas, each written to a
// MAP/TAB area layer of the group "Elemzés".
#include "tools/TreeRegister.h"

#include "features/BufferBuilder.h"
#include "features/Expression.h"
#include "features/Field.h"
#include "features/GridUnion.h"
#include "features/OverlayGraph.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/FileOps.h"
#include "foundation/Value.h"
#include "foundation/LogWriter.h"
#include "layers/LayerClass.h"
#include "layers/LayerFactory.h"
#include "layers/LayerGroup.h"
#include "layers/LayerRecords.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"

#include <chrono>
#include <cmath>
#include <string>

namespace {

const char kResultGroup[] = "Elemzés";
// The second set of a two-layer overlay.
constexpr int32_t kSecondSet = OverlaySecondOperand;

void Say(std::vector<TreeMessage>& messages, int kind, const char* title, const char* detail)
{
    messages.push_back(TreeMessage {kind, String(title), String(detail ? detail : "")});
}

void SetNumber(Property& p, double v)
{
    switch (p.GetKind()) {
    case ValueKind::Integer:
        p.SetInt(TruncateToInt(v)); // NaN and out-of-range values held, not undefined
        break;
    case ValueKind::Real:
        p.SetReal(v);
        break;
    case ValueKind::Text: {
        String text;
        text.AppendReal(v, 12, false);
        p.SetText(text.GetText());
        break;
    }
    }
}

// 0xAARRGGBB as the classes store it, red and blue exchanged.
uint32_t SwapRedBlue(uint32_t argb)
{
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

LayerVector* FindVector(Map* map, const char* name)
{
    return map ? dynamic_cast<LayerVector*>(map->FindLayer(name)) : nullptr;
}

// A distance from an expression's value: finite and above zero, else none.
bool DistanceOf(const Value& v, double& out)
{
    if (v.type == ValueReal)
        out = v.real;
    else if (v.type == ValueInt)
        out = double(v.integer);
    else
        return false;
    return std::isfinite(out) && out > 0;
}

// Every record of layer read (through window when given) with the distance
// expression; each that gives a distance goes to take.
template <class Take>
bool ForEachDistance(LayerVector* layer, const char* text, const BoundingBox* window, Take take)
{
    Record record;
    if (!layer || !layer->table.Populate(record))
        return false;
    Expression expression;
    if (!text || !*text || !expression.Compile(text, record.values))
        return true; // nothing gives a distance
    for (int i = 0; i < layer->table.GetRecordCount(); ++i) {
        if (!layer->table.GetRecord(i, record, false, window))
            continue;
        expression.geometry = &record.geometry;
        double distance;
        if (!expression.Run(record.values) || !DistanceOf(expression.GetResult(), distance))
            continue;
        if (!take(record.geometry, distance))
            return false;
    }
    return true;
}

// The records of result go: one per area, "id" from the first number.
bool StoreArea(LayerVector* result, Record& record, int id, const Geometry& area)
{
    record.Clear();
    record.values[0].SetInt(id);
    record.geometry.CopyFrom(area);
    record.geometry.UpdateBox();
    return result->table.AddRecord(record, WriteUser);
}

bool PrepareRecord(LayerVector* result, Record& record)
{
    return result && result->table.Populate(record) && record.GetCount() > 0;
}

// The faces the graph kept, from first on, as records numbered from 1 (or by
// face when byFace).
bool StoreFaces(OverlayGraph& graph, LayerVector* result, int first, bool byFace)
{
    Record record;
    if (!PrepareRecord(result, record))
        return false;
    int number = 0;
    Geometry area;
    for (int k = first; k < graph.GetAreaNum(); ++k) {
        if (graph.GetFace(k).points.GetCount() == 0)
            continue;
        int32_t source = -1;
        if (!graph.GetArea(k, source, area, false))
            continue;
        if (!StoreArea(result, record, byFace ? k : ++number, area))
            return false;
    }
    return true;
}

// The areas of layer into the graph as one set of sources.
bool AddLayerTopo(OverlayGraph& graph, LayerVector* layer, bool second)
{
    Record record;
    if (!layer || !layer->table.Populate(record))
        return false;
    for (int i = 0; i < layer->table.GetRecordCount(); ++i) {
        if (!layer->table.GetRecord(i, record, false, nullptr) || record.geometry.type != GeometryArea)
            continue;
        if (!graph.AddArea(second ? (i | kSecondSet) : i, record.geometry))
            return false;
        graph.GetSource(graph.GetSourceCount() - 1).value = 1;
    }
    return true;
}

void CollectUtilityLayers(LayerGroup* group, std::vector<LayerVector*>& out)
{
    for (int i = 0; i < group->GetCount(); ++i) {
        Layer* child = group->GetAt(i);
        if (!child || child->Visible.GetInt() == 0)
            continue;
        if (auto* sub = dynamic_cast<LayerGroup*>(child)) {
            CollectUtilityLayers(sub, out);
        } else if (auto* vector = dynamic_cast<LayerVector*>(child)) {
            const char* text = TreeSavedExpression(vector, "vedotav");
            if (text && *text)
                out.push_back(vector);
        }
    }
}

// Steps 3 and 4: the first layer against the second, kept by mode.
void OverlayStep(LayerVector* result, LayerVector* first, LayerVector* second, int mode,
    std::vector<TreeMessage>& messages)
{
    OverlayGraph graph;
    bool ok = AddLayerTopo(graph, first, false) && AddLayerTopo(graph, second, true);
    if (!ok && graph.RefusedInvalidArea())
        Say(messages, LogWarning, "Invalid geometry!", first ? first->Name.GetText() : "");
    if (!ok)
        return;
    // A failed overlay leaves the layer as it was.
    if (graph.GetVertexCount() > 0 && !graph.Build(mode)) {
        Say(messages, LogWarning, "Invalid geometry!", result->Name.GetText());
        return;
    }
    result->table.FreeRecords();
    if (StoreFaces(graph, result, 0, false))
        result->Save();
}

} // namespace

const char* TreeSavedExpression(const LayerVector* layer, const char* name)
{
    for (int i = 0; i < layer->savedExpressions.GetCount(); ++i)
        if (CompareText(layer->savedExpressions[i].Name.GetText(), name, false) == 0)
            return layer->savedExpressions[i].Expr.GetText();
    return nullptr;
}

LayerVector* TreePrepareDest(Map* map, const char* name, uint32_t colour, int transparency, bool first,
    std::vector<TreeMessage>& messages)
{
    CallTrace trace("TreeRegister::PrepareDest");
    if (!map)
        return nullptr;
    if (LayerVector* found = FindVector(map, name))
        return found;
    auto* group = dynamic_cast<LayerGroup*>(map->FindLayer(kResultGroup));
    if (!group) {
        group = dynamic_cast<LayerGroup*>(CreateLayer("LayerGroup", map));
        if (!group)
            return nullptr;
        group->Name.SetText(kResultGroup);
        // First place, drawn last: the zones show over the opaque fills of
        // the parcels and public areas they were made from.
        if (!map->Insert(group, 0)) {
            delete group;
            return nullptr;
        }
    }
    auto* layer = dynamic_cast<LayerVector*>(CreateLayer("VectorMap", group));
    if (!layer)
        return nullptr;
    String folder;
    map->GetProjectFolder(&folder);
    String source(folder);
    source.Append(name);
    source.Append(".map");
    layer->geomType = GeometryArea;
    layer->Name.SetText(name);
    layer->Source.SetText(source.GetText());
    SetNumber(layer->VertexScale, 20);
    SetNumber(layer->Transparency, transparency);
    bool made = layer->table.AddField("id", ValueInt, 8, 0, WriteUser, nullptr, false) != nullptr;
    layer->DeleteClasses();
    SetNumber(layer->ClassNum, 1);
    LayerClass* c = made ? layer->AddClass() : nullptr;
    if (c) {
        SetNumber(c->Value, 0);
        c->Label.SetText("0");
        SetNumber(c->LineSize, 1);
        SetNumber(c->Fill, 3001);
        c->LineColor.SetInt(int32_t(SwapRedBlue(colour)));
        c->FillColor.SetInt(int32_t(SwapRedBlue(colour)));
    }
    if (!c || !(first ? group->Insert(layer, 0) : group->Append(layer))) {
        delete layer;
        return nullptr;
    }
    const String& project = CurrentProjectPath();
    if (project.GetLength() > 1 && FileExists(project.GetText()) == 1)
        Say(messages, 0, "", ""); // the project save, on the interface thread
    else if (project.GetLength() > 1)
        Say(messages, LogError, "Project's saving failed!", "Project's folder is missing, please reopen your project!");
    else
        Say(messages, LogError, "Project's saving failed!", "There is no loaded project, please load one!");
    layer->Save();
    return layer;
}

bool RunGeometryStep(const TreeRunInput& in, int step, std::vector<TreeMessage>& messages)
{
    String scope("TreeRegister::Commit - ");
    scope.AppendInt(step);
    CallTrace trace(scope.GetText());
    Map* map = in.map;
    if (!map)
        return false;
    switch (step) {
    case 0: {
        LayerVector* trees = in.tree ? in.tree : FindVector(map, "egyesfa");
        if (!trees)
            return false;
        const bool named = in.diamField >= 0 && in.diamField < trees->table.GetFieldCount();
        String base("[");
        base.Append(named ? trees->table.fields[in.diamField]->Name.GetText() : "torzsatm_2");
        base.Append("]/2/100*");
        const struct {
            const char* name;
            double factor;
            uint32_t colour;
        } zones[3] = {{"statzona", in.staticZone, in.colours[0]}, {"gyokerzona", in.rootZone, in.colours[1]},
            {"csurgozona", in.leakZone, in.colours[2]}};
        for (const auto& zone : zones) {
            LayerVector* result = TreePrepareDest(map, zone.name, zone.colour, 60, false, messages);
            String text(base);
            text.AppendReal(zone.factor, 12, false);
            BufferBuilder builder;
            if (!ForEachDistance(trees, text.GetText(), nullptr, [&](const Geometry& g, double d) {
                    builder.AddShapes(g, d, false, false);
                    return true;
                }))
                return false;
            if (!result)
                continue;
            result->table.FreeRecords();
            if (builder.GetGraph().GetVertexCount() == 0)
                continue;
            if (!builder.UniteAdded()) {
                Say(messages, LogWarning, "Invalid geometry!", zone.name);
                return false;
            }
            if (StoreFaces(builder.GetGraph(), result, 1, true))
                result->Save();
        }
        return true;
    }
    case 2: {
        const auto start = std::chrono::steady_clock::now();
        std::vector<LayerVector*> utilities;
        CollectUtilityLayers(map, utilities);
        if (utilities.empty())
            return false;
        LayerVector* result = TreePrepareDest(map, "kozmuvedo", in.colours[3], 40, false, messages);
        if (!result)
            return false;
        double box[4] = {in.visibleExtent[0], in.visibleExtent[1], in.visibleExtent[2], in.visibleExtent[3]};
        if (!in.visibleArea) {
            map->CalcBound(0);
            const double* bound = map->GetBound();
            for (int i = 0; i < 4; ++i)
                box[i] = bound[i];
        }
        GridUnion grid;
        if (!grid.Init(box[0], box[1], box[2], box[3]))
            return false;
        const BoundingBox clip {box[0], box[1], box[2], box[3]};
        for (LayerVector* layer : utilities) {
            if (layer->table.GetRecordCount() == 0)
                continue;
            if (!ForEachDistance(layer, TreeSavedExpression(layer, "vedotav"), in.visibleArea ? &clip : nullptr,
                    [&](const Geometry& g, double d) { return grid.AddBuffered(g, d); }))
                return false;
        }
        Array<Geometry> areas;
        Record record;
        if (!PrepareRecord(result, record) || !grid.Merge(areas) || areas.GetCount() == 0)
            return false;
        result->table.FreeRecords();
        for (int i = 0; i < areas.GetCount(); ++i)
            if (!StoreArea(result, record, i, areas[i]))
                return false;
        if (!result->Save())
            return false;
        const auto ms
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        String text("Futasido: ");
        text.AppendInt(int(ms / 1000));
        text.Append(" sec");
        Say(messages, LogInformation, text.GetText(), "");
        return true;
    }
    case 3: {
        LayerVector* result = TreePrepareDest(map, "kozmukonf", in.colours[4], 60, true, messages);
        if (!result)
            return false;
        LayerVector* utility = FindVector(map, "kozmuvedo");
        if (!utility) {
            Say(messages, LogWarning, "Közmű védőzóna nem található!", "Hozza létre a zónát a - Közmű - menüpont alatt!");
            return false;
        }
        LayerVector* roots = FindVector(map, "gyokerzona");
        if (!roots) {
            Say(messages, LogWarning, "Gyökérzóna nem található!", "Hozza létre a zónát az - Egyes fa - menüpont alatt!");
            return false;
        }
        OverlayStep(result, utility, roots, OverlayIntersection, messages);
        return true;
    }
    case 4: {
        LayerVector* result = TreePrepareDest(map, "beultetheto", in.colours[5], 25, false, messages);
        if (!result || result->classes.GetCount() == 0)
            return false;
        LayerClass* c = result->classes[0];
        SetNumber(c->LineSize, 2);
        c->LineColor.SetInt(int32_t(0xFF000080u));
        SetNumber(c->Fill, 3003);
        LayerVector* space = in.publicSpace ? in.publicSpace : FindVector(map, "Közterület");
        if (!space) {
            Say(messages, LogWarning, "Közterület réteg nem található!", "Adjon hozzá a projekthez Közterület réteget!");
            return false;
        }
        LayerVector* utility = FindVector(map, "kozmuvedo");
        if (!utility) {
            Say(messages, LogWarning, "Közmű védőzóna nem található!", "Hozza létre a zónát a - Közmű - menüpont alatt!");
            return false;
        }
        OverlayStep(result, space, utility, OverlayDifference, messages);
        return true;
    }
    default:
        return false;
    }
}
