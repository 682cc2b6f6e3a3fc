// Adding layer files to the project: the class a file gets from its
// extension, loading or creating it, and its place in the tree.
#include "managers/LayerManager.h"

#include "foundation/CallTrace.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerFactory.h"
#include "layers/LayerGroup.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "raster/LayerRaster.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The extension of path from its last '.' on (dot included), lower case;
// empty when the last component has no dot.
std::string ExtensionOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(slash ? slash : path, '.');
    if (!dot)
        return {};
    std::string ext(dot);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".geojson")
        ext = ".json";
    return ext;
}

// The last component of path without the text from its last '.'.
String TitleOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const char* dot = std::strrchr(name, '.');
    const std::string part(name, dot ? size_t(dot - name) : std::strlen(name));
    String out;
    out.Set(part.c_str());
    return out;
}

bool IsRaster(const Layer* layer)
{
    return dynamic_cast<const LayerRaster*>(layer) != nullptr;
}

} // namespace

int LayerTypeOfPath(const char* path)
{
    if (!path)
        return 0;
    const std::string ext = ExtensionOf(path);
    if (ext.empty())
        return 0;
    for (int code = 1; code < kLayerTypeCount; ++code) {
        // The GNSS log shares ".map" with the MAP layers and is never opened
        // as a file of its own.
        if (code == TypeVectorLog)
            continue;
        const LayerTypeInfo& row = kLayerTypeInfo[code];
        if (LayerTypeInfo::GetCategory(code) == 29 || LayerTypeInfo::GetCategory(code) == 41 || !row.extensions)
            continue;
        // Only rows of a single extension match.
        if (std::count(row.extensions, row.extensions + std::strlen(row.extensions), '.') != 1)
            continue;
        std::string rowExt(row.extensions);
        for (char& c : rowExt)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (rowExt == ext)
            return code;
    }
    return 0;
}

Layer* LayerManager::CreateLayerObject(int typeCode)
{
    if (typeCode <= 0 || typeCode >= kLayerTypeCount || typeCode == TypeVectorLog)
        return nullptr;
    const int category = LayerTypeInfo::GetCategory(typeCode);
    if (category != 3 && category != 12 && category != 23)
        return nullptr;
    const LayerTypeInfo& row = kLayerTypeInfo[typeCode];
    if (!row.keyword)
        return nullptr;
    // The map passed along gives the MIF and GeoJSON layers its grid.
    return CreateLayer(row.keyword, map);
}

Layer* LayerManager::AddLayer(const char* path, bool create)
{
    CallTrace trace("LayerManager::AddLayer");
    if (!path || !*path)
        return nullptr;
    std::unique_ptr<Layer> layer(CreateLayerObject(LayerTypeOfPath(path)));
    if (layer && CommitAdd(layer.get(), path, create)) {
        Layer* added = layer.release();
        SaveCurrentProject();
        if (mapView)
            mapView->Render(false);
        return added;
    }
    LogMessage(LogNote, Translation::Lookup("Layer cannot be loaded!"), path);
    return nullptr;
}

bool LayerManager::CommitAdd(Layer* layer, const char* path, bool create)
{
    CallTrace trace("LayerManager::CommitAdd");
    if (!layer || !path || !map)
        return false;
    const String title = TitleOf(path);
    LayerGroup* target = EditLayers().managerGroup ? EditLayers().managerGroup : map;
    // The reader and the writer both take the map's grid through the parent:
    // a layer read before it had one would be written in another system.
    layer->parent = target;
    struct Unparent {
        Layer* layer;
        bool keep = false;
        ~Unparent()
        {
            if (!keep)
                layer->parent = nullptr;
        }
    } unparent{layer};
    if (auto* vector = dynamic_cast<LayerVector*>(layer)) {
        vector->Source.SetText(path);
        vector->SetGeomDec(map->GeomDec.GetInt());
        if (create) {
            if (vector->type != TypeTableTab && vector->type != TypeTableDbf)
                vector->geomType = newLayer.GeomType().GetInt();
            vector->CreateDefaultFields(map->projection.grid.projectionType == 100);
            vector->Edit.SetInt(1);
            vector->Coordinates3d.SetInt(newLayer.Coordinates3d().GetInt());
            vector->CodePage.SetInt(vector->type == TypeVectorGeoJson ? 1209 : newLayer.CodePage().GetInt());
            // Saved under the group it joins, so the new files declare the
            // map's system.
            vector->parent = target;
            const bool saved = vector->Save(nullptr);
            vector->parent = nullptr;
            if (!saved)
                return false;
            LogMessage(LogInformation, Translation::Lookup("Successfully created!"), title.GetText());
        } else if (!vector->Load(nullptr)) {
            return false;
        }
        vector->Name.SetText(title.GetText());
        // The tree owns the layer from here on; the caller lets go of it.
        if (!target->Insert(vector, 0))
            return false;
        unparent.keep = true;
        vector->CreateDefaultClass();
        return true;
    }
    if (auto* raster = dynamic_cast<LayerRaster*>(layer)) {
        raster->Source.SetText(path);
        if (!raster->Open()) {
            const std::string text = Translation::Lookup("Please check the content of the file %s!");
            const size_t at = text.find("%s");
            std::string formatted = at == std::string::npos ? text : text.substr(0, at) + path + text.substr(at + 2);
            LogMessage(LogError, Translation::Lookup("Layer cannot be loaded!"), formatted.c_str());
            return false;
        }
        raster->Name.SetText(title.GetText());
        unparent.keep = AppendLayer(raster, target);
        return unparent.keep;
    }
    return false;
}

bool LayerManager::AppendLayer(Layer* layer, LayerGroup* group)
{
    if (!layer || !group)
        return false;
    if (layer->type >= TypeVectorMap && layer->type <= TypeVectorLog)
        return group->Insert(layer, 0);
    int position = group->layers.GetCount();
    for (int i = 0; i < group->layers.GetCount(); ++i) {
        if (IsRaster(group->layers[i])) {
            position = i;
            break;
        }
    }
    return group->Insert(layer, position);
}

bool LayerManager::AddLayerDirect(const Array<String>& paths)
{
    CallTrace trace("LayerManager::AddLayerDirect");
    double box[4] = {0, 0, 0, 0};
    int added = 0;
    for (int i = 0; i < paths.GetCount(); ++i) {
        Layer* layer = AddLayer(paths[i].GetText(), false);
        if (!layer)
            continue;
        const double* b = layer->GetBound();
        if (!b)
            b = layer->bound;
        if (added++ == 0) {
            std::copy(b, b + 4, box);
        } else {
            box[0] = std::min(box[0], b[0]);
            box[1] = std::min(box[1], b[1]);
            box[2] = std::max(box[2], b[2]);
            box[3] = std::max(box[3], b[3]);
        }
    }
    if (added == 0)
        LogMessage(LogWarning, Translation::Lookup("Layer is not loaded!"), Translation::Lookup("File cannot be opened!"));
    const bool inGroup = EditLayers().managerGroup != nullptr;
    if (Panel* host = Host(); host && !(host->flags & ControlFlag::Hidden)) {
        BuildLayerList(inGroup, false);
        RedrawHost();
    }
    if (added > 0 && mapView)
        mapView->ZoomToWindow(box, true);
    return inGroup;
}
