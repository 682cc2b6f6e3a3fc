#include "layers/LayerGroup.h"

#include "coords/Grid.h"
#include "features/Geometry.h"
#include "features/SnapEngine.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/MainThread.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "gfx/canvas/Canvas.h"

#include <mutex>
#include <shared_mutex>

namespace {

EditLayerSet g_editLayers;

} // namespace

const EditLayerSet& EditLayers()
{
    return g_editLayers;
}

void SetDrawLayer(LayerVector* layer) { g_editLayers.drawLayer = layer; }
void SetSurveyLayer(LayerVector* layer) { g_editLayers.surveyLayer = layer; }
void SetCogoLayer(LayerVector* layer) { g_editLayers.cogoLayer = layer; }
void SetGisLayer(LayerVector* layer) { g_editLayers.gisLayer = layer; }
void SetInfoLayer(Layer* layer) { g_editLayers.infoLayer = layer; }
void SetRasterLayer(Layer* layer) { g_editLayers.rasterLayer = layer; }
void SetSelectByLayer(Layer* layer) { g_editLayers.selectByLayer = layer; }
void SetChangeTargetLayer(LayerVector* layer) { g_editLayers.ChangeTargetLayer = layer; }
void SetManagerGroup(LayerGroup* group) { g_editLayers.managerGroup = group; }
void SetParcelLayer(LayerVector* layer) { g_editLayers.parcelLayer = layer; }

void ForgetEditLayer(const Layer* layer)
{
    g_editLayers.Forget(layer);
}

void ClearEditLayers()
{
    g_editLayers.Clear();
}

void EditLayerSet::Forget(const Layer* layer)
{
    if (!layer)
        return;
    auto clear = [layer](auto*& pointer) {
        if (pointer && static_cast<const Layer*>(pointer) == layer)
            pointer = nullptr;
    };
    clear(drawLayer);
    clear(surveyLayer);
    clear(cogoLayer);
    clear(gisLayer);
    clear(infoLayer);
    clear(rasterLayer);
    clear(selectByLayer);
    clear(ChangeTargetLayer);
    clear(managerGroup);
    clear(parcelLayer);
}

namespace {

std::shared_mutex g_treeLock;
// Nesting counts per thread: a reader inside a reader, and the group
// destructors that Delete runs, must not take the lock again.
thread_local int t_readers = 0;
thread_local int t_writers = 0;

// Held while the list of a group changes: a layer linked, moved, or
// unlinked and freed.
class TreeWriter {
public:
    TreeWriter()
    {
        if (t_writers++ == 0 && t_readers == 0)
            g_treeLock.lock();
    }
    ~TreeWriter()
    {
        if (--t_writers == 0 && t_readers == 0)
            g_treeLock.unlock();
    }
};

bool IsVectorType(int type)
{
    return (type >= TypeVectorMap && type <= TypeVectorLog) || type == TypeVectorWFS;
}

bool HasCoordinateFields(Layer* layer)
{
    auto* vector = dynamic_cast<LayerVector*>(layer);
    return vector && vector->HasCoordinateFields();
}

bool InClass(Layer* layer, int typeClass, int geomType)
{
    int type = layer->type;
    switch (typeClass) {
    case TypeLayerAll:
        return true;
    case TypeLayerVector: {
        bool coordinates = HasCoordinateFields(layer);
        if (!IsVectorType(type) && !coordinates)
            return false;
        if (geomType == 0)
            return true;
        return layer->geomType == geomType || layer->geomType == kLayerGeomMulti
            || (layer->geomType == 1 && coordinates);
    }
    case TypeLayerRaster:
        return type >= TypeRasterTif && type <= TypeRasterENVI;
    case TypeLayerTable:
        return type >= TypeTableTab && type <= TypeTableCrd && !HasCoordinateFields(layer);
    case TypeRasterTMS:
        return type >= TypeRasterTMS && type <= TypeVectorWFS;
    default:
        return type == typeClass;
    }
}

bool TextEquals(const Property& p, const char* text)
{
    const char* own = p.GetText();
    return String(own ? own : "") == text;
}

const char* SourceText(Layer* layer)
{
    for (Property* p = layer->GetProperties(); p; p = p->next) {
        if (p->name == "Source")
            return p->GetText();
    }
    return nullptr;
}

} // namespace

LayerTreeReader::LayerTreeReader()
{
    if (t_readers++ == 0 && t_writers == 0)
        g_treeLock.lock_shared();
}

LayerTreeReader::~LayerTreeReader()
{
    if (--t_readers == 0 && t_writers == 0)
        g_treeLock.unlock_shared();
}

LayerGroup::LayerGroup()
{
    type = TypeLayerGroup;
    SnapSwitch.SetInt(1);
}

LayerGroup::~LayerGroup()
{
    Erase();
}

int LayerGroup::Draw(Canvas* canvas)
{
    if (!IsMainThread()) {
        GetCore().ScheduleRedraw();
        return 0;
    }
    if (!available)
        return 1;
    drawScale = canvas && canvas->GetView() ? canvas->GetView()->scale : 0;
    int sum = 0;
    for (int i = layers.GetCount() - 1; i >= 0; --i) {
        if (layers[i]->IsVisibleAtScale(drawScale))
            sum += layers[i]->Draw(canvas);
    }
    return sum;
}

int LayerGroup::DrawLegend(Canvas* canvas, int x, int* y, int yLimit, int lineHeight, int width)
{
    drawScale = canvas && canvas->GetView() ? canvas->GetView()->scale : 0;
    int sum = 0;
    for (int i = 0; i < layers.GetCount() && y && *y < yLimit; ++i) {
        Layer* child = layers[i];
        if (!child->IsVisibleAtScale(drawScale))
            continue;
        bool raster = child->type >= TypeRasterTif && child->type <= TypeRasterENVI;
        if (child->Info.GetInt() != 0 || child->type == TypeLayerGroup || raster)
            sum += child->DrawLegend(canvas, x, y, yLimit, lineHeight, width);
    }
    return sum;
}

bool LayerGroup::CalcBound(double scale)
{
    bool first = true;
    for (Layer* child : layers) {
        if (scale != 0 && !child->IsVisibleAtScale(scale))
            continue;
        const double* b = child->GetBound();
        if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0)
            continue;
        if (first) {
            for (int k = 0; k < 4; ++k)
                bound[k] = b[k];
            first = false;
        } else {
            bound[0] = std::min(bound[0], b[0]);
            bound[1] = std::min(bound[1], b[1]);
            bound[2] = std::max(bound[2], b[2]);
            bound[3] = std::max(bound[3], b[3]);
        }
    }
    if (parent || bound[0] != 0 || bound[1] != 0 || bound[2] != 0 || bound[3] != 0)
        return true;
    Grid* grid = GetGrid();
    if (!grid)
        return true;
    if (grid->projectionType == 100) {
        bound[0] = -180;
        bound[1] = -90;
        bound[2] = 180;
        bound[3] = 90;
    } else if (grid->westBound == 0 && grid->southBound == 0 && grid->eastBound == 0 && grid->northBound == 0) {
        bound[0] = -100000;
        bound[1] = -50000;
        bound[2] = 100000;
        bound[3] = 50000;
    } else {
        Grid wgs84;
        Point low{grid->westBound, grid->southBound, 0};
        Point high{grid->eastBound, grid->northBound, 0};
        Grid::Tran(wgs84, *grid, low, false);
        Grid::Tran(wgs84, *grid, high, false);
        bound[0] = low.x;
        bound[1] = low.y;
        bound[2] = high.x;
        bound[3] = high.y;
    }
    return true;
}

bool LayerGroup::GetInfo(Geometry* query, Array<InfoHit>* hits, double scale, int maxHits, bool geographic)
{
    for (Layer* child : layers) {
        if (child->IsVisibleAtScale(drawScale) && child->Info.GetInt() != 0)
            child->GetInfo(query, hits, scale, maxHits, geographic);
    }
    return true;
}

void LayerGroup::AskInfo(Geometry* query, std::vector<InfoAsk>* asks)
{
    for (Layer* child : layers) {
        if (child->IsVisibleAtScale(drawScale) && child->Info.GetInt() != 0)
            child->AskInfo(query, asks);
    }
}

bool LayerGroup::Find(const char* text, Array<InfoHit>* hits, int maxHits)
{
    for (Layer* child : layers) {
        if (child->IsVisibleAtScale(drawScale) && child->Info.GetInt() != 0)
            child->Find(text, hits, maxHits);
    }
    return true;
}

bool LayerGroup::Select(int mode)
{
    for (Layer* child : layers) {
        if (child->IsVisibleAtScale(drawScale) && child->Info.GetInt() != 0)
            child->Select(mode);
    }
    return true;
}

int LayerGroup::Snap(SnapEngine* engine)
{
    for (int i = layers.GetCount() - 1; i >= 0; --i) {
        Layer* child = layers[i];
        if (child->IsVisibleAtScale(drawScale) && child->SnapSwitch.GetInt() != 0)
            child->Snap(engine);
    }
    return engine ? engine->hitKind : 0;
}

bool LayerGroup::Reload()
{
    for (Layer* child : layers)
        child->Reload();
    return true;
}

Layer* LayerGroup::FindLayer(const char* name)
{
    if (!name)
        return nullptr;
    for (Layer* child : layers) {
        if (TextEquals(child->Name, name))
            return child;
        if (child->type == TypeLayerGroup) {
            if (Layer* found = child->FindLayer(name))
                return found;
        }
    }
    return nullptr;
}

Layer* LayerGroup::FindLayerExact(const char* name)
{
    if (!name)
        return nullptr;
    for (Layer* child : layers) {
        const char* own = child->Name.GetText();
        if (CompareText(own ? own : "", name, true) == 0)
            return child;
        if (child->type == TypeLayerGroup) {
            if (Layer* found = static_cast<LayerGroup*>(child)->FindLayerExact(name))
                return found;
        }
    }
    return nullptr;
}

Layer* LayerGroup::FindLayerByGuid(const char* id)
{
    if (!id)
        return nullptr;
    for (Layer* child : layers) {
        if (TextEquals(child->ID, id))
            return child;
        if (child->type == TypeLayerGroup) {
            if (Layer* found = child->FindLayerByGuid(id))
                return found;
        }
    }
    return nullptr;
}

Layer* LayerGroup::FindLayerSource(const char* path)
{
    if (!path)
        return nullptr;
    for (Layer* child : layers) {
        const char* source = SourceText(child);
        if (source && String(source) == path)
            return child;
        if (child->type == TypeLayerGroup) {
            if (Layer* found = static_cast<LayerGroup*>(child)->FindLayerSource(path))
                return found;
        }
    }
    return nullptr;
}

Layer* LayerGroup::FindLayer(bool visibleOnly)
{
    for (Layer* child : layers) {
        if (child->type == TypeLayerGroup) {
            if (Layer* found = static_cast<LayerGroup*>(child)->FindLayer(false))
                return found;
            continue;
        }
        if (child->type >= TypeRasterTMS && child->type <= TypeTmsXYZ
            && (!visibleOnly || child->Visible.GetInt() != 0))
            return child;
    }
    return nullptr;
}

int LayerGroup::FindLayer(const Layer* layer)
{
    for (int i = 0; i < layers.GetCount(); ++i) {
        if (layers[i] == layer)
            return i;
        if (layers[i]->type == TypeLayerGroup && static_cast<LayerGroup*>(layers[i])->FindLayer(layer) >= 0)
            return i;
    }
    return -1;
}

bool LayerGroup::Insert(Layer* layer, int position)
{
    if (!layer)
        return false;
    // Growing the list may move it under a reader's walk.
    TreeWriter writer;
    layer->parent = this;
    if (!layers.Add(layer))
        return false;
    return layers.Move(layers.GetCount() - 1, position);
}

bool LayerGroup::Append(Layer* layer)
{
    if (!layer)
        return false;
    TreeWriter writer;
    layer->parent = this;
    return layers.Add(layer);
}

bool LayerGroup::Detach(Layer* layer)
{
    const int index = layers.IndexOf(layer);
    if (index < 0)
        return false;
    TreeWriter writer;
    layers.Remove(index, 1);
    layer->parent = nullptr;
    return true;
}

bool LayerGroup::Delete(int index)
{
    if (index < 0 || index >= layers.GetCount())
        return false;
    TreeWriter writer;
    Layer* child = layers[index];
    ForgetEditLayer(child);
    layers.Remove(index, 1);
    delete child;
    return true;
}

bool LayerGroup::Delete(Layer* layer)
{
    int index = layers.IndexOf(layer);
    return index >= 0 && Delete(index);
}

void LayerGroup::Erase()
{
    TreeWriter writer;
    for (Layer* child : layers) {
        ForgetEditLayer(child);
        delete child;
    }
    layers.Clear();
}

void LayerGroup::MoveLayer(Layer* layer, int delta)
{
    TreeWriter writer;
    int i = FindLayer(layer);
    if (i < 0)
        return;
    int to = i + delta;
    if (to >= 0 && to < layers.GetCount())
        layers.Move(i, to);
}

int LayerGroup::EnumLayers(Array<Layer*>* out, int typeClass, int geomType, bool visibleOnly)
{
    if (!out)
        return 0;
    for (Layer* child : layers) {
        if (visibleOnly && !child->IsVisibleAtScale(drawScale))
            continue;
        if (IsGroupType(child->type)) {
            if (typeClass == child->type)
                out->Add(child);
            static_cast<LayerGroup*>(child)->EnumLayers(out, typeClass, geomType, visibleOnly);
            continue;
        }
        if (InClass(child, typeClass, geomType))
            out->Add(child);
    }
    return out->GetCount();
}

int LayerGroup::EnumLayers(Array<Layer*>* out)
{
    if (!out)
        return 0;
    for (Layer* child : layers) {
        if (child->type == TypeLayerGroup) {
            if (static_cast<LayerGroup*>(child)->EnumLayers(out) == 0 && out->GetCount() > 0)
                return 0;
            continue;
        }
        bool data = (child->type >= TypeVectorMap && child->type <= TypeVectorLog)
            || (child->type >= TypeTableTab && child->type <= TypeTableCrd);
        if (data && child->LastRefreshTime.GetReal() > 0 && !out->Add(child))
            return 0;
    }
    return out->GetCount();
}

void LayerGroup::GetPointInfoLayers(Array<Layer*>* out)
{
    if (!out)
        return;
    for (Layer* child : layers) {
        if (child->type == TypeLayerGroup) {
            child->GetPointInfoLayers(out);
            continue;
        }
        auto* vector = dynamic_cast<LayerVector*>(child);
        if (vector && !vector->refused && vector->geomType == 1 && vector->MeasureMode.GetInt() == 4)
            out->Add(child);
    }
}

void LayerGroup::SelectLayers()
{
    for (Layer* child : layers) {
        child->marked = false;
        if (auto* group = dynamic_cast<LayerGroup*>(child))
            group->SelectLayers();
    }
}

void LayerGroup::LayerSelection()
{
    for (Layer* child : layers) {
        if (child->type == TypeLayerGroup)
            static_cast<LayerGroup*>(child)->LayerSelection();
        else
            child->marked = false;
    }
}

bool LayerGroup::SelectVerticesInArea(const Geometry* area, GeometryPart* out, double scale)
{
    CallTrace trace("LayerGroup::SelectVerticesInArea");
    if (!area || area->type != GeometryArea || area->GetPointCount() <= 2)
        return false;
    for (Layer* child : layers) {
        if (!child->IsVisibleAtScale(scale))
            continue;
        if (child->type == TypeLayerGroup) {
            if (!static_cast<LayerGroup*>(child)->SelectVerticesInArea(area, out, scale))
                return false;
        } else if (auto* vector = dynamic_cast<LayerVector*>(child)) {
            if (!vector->GetVerticesInArea(area, out))
                return false;
        }
    }
    return true;
}

bool LayerGroup::SaveVectorLayers()
{
    CallTrace trace("LayerGroup::SaveVectorLayers");
    bool ok = true;
    for (Layer* child : layers) {
        if (auto* vector = dynamic_cast<LayerVector*>(child)) {
            if (vector->refused)
                continue;
            vector->table.fieldsChanged = true;
            if (!vector->Save(nullptr))
                ok = false;
        } else if (child->type == TypeLayerGroup) {
            static_cast<LayerGroup*>(child)->SaveVectorLayers();
        }
    }
    return ok;
}

bool LayerGroup::PrepareForCloud()
{
    CallTrace trace("LayerGroup::PrepareForCloud");
    String guid;
    NewGuid(guid);
    ID.SetText(guid.GetText());
    LastRefreshTime.SetReal(0);
    Array<Layer*> list;
    for (Layer* child : layers) {
        if (IsGroupType(child->type))
            static_cast<LayerGroup*>(child)->EnumLayers(&list, TypeLayerAll, 0, false);
        else
            list.Add(child);
    }
    for (Layer* layer : list) {
        NewGuid(guid);
        layer->ID.SetText(guid.GetText());
        layer->LastRefreshTime.SetReal(0);
        auto* vector = dynamic_cast<LayerVector*>(layer);
        if (vector && vector->type != TypeVectorWFS && !vector->PrepareForCloud())
            return false;
    }
    return true;
}

void LayerGroup::GetCopyRight(String* out)
{
    if (!out)
        return;
    for (Layer* child : layers) {
        if (!child->IsVisibleAtScale(drawScale))
            continue;
        if (auto* group = dynamic_cast<LayerGroup*>(child)) {
            group->GetCopyRight(out);
            continue;
        }
        const char* text = child->CopyRight.GetText();
        if (!text || !*text)
            continue;
        out->Append(out->IsEmpty() ? Translation::Lookup("CopyRight: ") : " - ");
        out->Append(text);
    }
}

bool InTree(LayerGroup* group, const Layer* layer)
{
    for (Layer* child : group->layers) {
        if (child == layer)
            return true;
        if (IsGroupType(child->type) && InTree(static_cast<LayerGroup*>(child), layer))
            return true;
    }
    return false;
}
