// The "Cloud layer" row of the vector layer panel and the conversion of a
// local layer of a cloud project into a cloud layer.
#include "managers/CloudLayer.h"

#include "cloud/Cloud.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"
#include "foundation/LogWriter.h"
#include "layers/LayerPaths.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"

#include <ctime>

namespace {

constexpr int kCloudLayerPopup = 0x80;

bool CloudLayerIsOwner(const Map* map)
{
    const String user = GetCore().GetCloudUser();
    const char* owner = map->OwnerUser.GetText();
    return CompareText(owner ? owner : "", user.GetText() ? user.GetText() : "", false) == 0;
}

Panel* CloudLayerRoot(Control* c)
{
    Control* top = c;
    while (top->parent)
        top = top->parent;
    return dynamic_cast<Panel*>(top);
}

} // namespace

double CloudUtcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    return MakeTime(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

bool LayerManager::CloudLayerContent::Draw(Canvas* canvas)
{
    const bool cloud = layer && layer->LastRefreshTime.GetReal() > 0;
    detailText.Set(cloud ? "It's a Cloud layer" : "It's not a Cloud layer");
    secondIcon = cloud ? 9 : 1;
    return Content::Draw(canvas);
}

bool LayerManager::CloudLayerContent::Click(int, int)
{
    Map* map = manager.GetMap();
    if (!map || !layer || map->LastRefreshTime.GetReal() <= 0)
        return false;
    if (layer->LastRefreshTime.GetReal() > 0)
        return false;
    if (!CloudLayerIsOwner(map))
        return true;
    // A whole-path prefix test: "/x/proj2/a.shp" is not inside "/x/proj/".
    String folder;
    const char* source = layer->Source.GetText();
    if (!map->GetProjectFolder(&folder) || folder.IsEmpty() || !source
        || !IsPathInsideFolder(source, folder.GetText())) {
        LogMessage(LogWarning, "Layer file is not in the project folder!", "Please move the layer to the project's folder!");
        return false;
    }
    Panel* root = CloudLayerRoot(this);
    if (!root)
        return false;
    auto* confirm = new CloudLayerConfirmPanel(manager, layer);
    const int rows = confirm->Build("Upload as cloud layer", layer->Name.GetText(), 0, 9, 18);
    if (rows <= 0 || !root->Open(confirm, kCloudLayerPopup, 5, 2, 0, 0)) {
        delete confirm;
        return false;
    }
    root->Draw(nullptr);
    return true;
}

bool LayerManager::CloudLayerConfirmPanel::PressOk()
{
    Map* map = manager.GetMap();
    if (!map || !layer)
        return false;
    const char* name = map->Name.GetText();
    // The records went up and the project was saved before a commit that
    // failed: sending them again would only double them.
    if (layer->LastRefreshTime.GetReal() > 0)
        return Cloud::UploadProject(map, name ? name : "", false);
    if (!layer->PrepareForCloud())
        return false;
    // The moment before the upload: edits made during it are newer.
    const double started = CloudUtcNow();
    const char* mapId = map->ID.GetText();
    const char* layerId = layer->ID.GetText();
    if (!Cloud::UploadRecords(mapId ? mapId : "", layerId ? layerId : "", layer->table, true))
        return false;
    layer->LastRefreshTime.SetReal(started);
    SaveCurrentProject();
    return Cloud::UploadProject(map, name ? name : "", false);
}
