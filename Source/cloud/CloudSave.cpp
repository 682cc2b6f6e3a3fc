#include "cloud/Cloud.h"

#include "features/CodeList.h"
#include "features/Table.h"
#include "foundation/Core.h"
#include "foundation/DateTime.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/MainThread.h"
#include "foundation/Paths.h"
#include "layers/LayerPaths.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The time as the service takes it: year-month-day hh:mm:ss; unset: empty.
void TimeText(double t, String& out)
{
    out.Set("");
    if (t > 0)
        FormatDateTime(t, out, 3, 0, '-');
}

// The service's timestamp as a refresh time; false (the old one stays) for
// an empty text, which would otherwise read as "now" and skip changes.
bool StoreTimestamp(Property& target, const String& timestamp)
{
    if (timestamp.IsEmpty())
        return false;
    double t = 0;
    ParseDateTime(t, timestamp.GetText(), 0);
    if (t <= 0)
        return false;
    if (target.GetKind() == ValueKind::Text) {
        String number;
        number.AppendNumber(t);
        target.Value::SetText(number.GetText());
    } else {
        target.SetReal(t);
    }
    return true;
}

// The project save of the layer save and the refresh, with its messages.
bool SaveProjectFile(LayerGroup* group)
{
    Map* map = dynamic_cast<Map*>(group);
    String path(CurrentProjectPath().GetText());
    if (path.IsEmpty()) {
        LogMessage(LogError, "Project's saving failed!", "There is no loaded project, please load one!");
        return false;
    }
    if (FileExists(path.GetText()) != 1) {
        LogMessage(LogError, "Project's saving failed!", "Project's folder is missing, please reopen your project!");
        return false;
    }
    if (GetCoreHost().IsProjectFailed(path.GetText())) {
        // The map is not what the file holds: never write it over.
        LogMessage(LogError, "Project's saving failed!", "The project could not be loaded, so it is not saved over!");
        return false;
    }
    return map && map->SaveProject(path.GetText(), 0);
}

// Carriage returns are dropped, lines end as text files do here.
bool WriteTextFile(const char* path, const String& text)
{
    return WriteLinesReplacing(path, text.GetText() ? text.GetText() : "", File::kText, ".cloud.tmp", false);
}

// A received project names its files inside its own folder: a Source or
// CdtFile outside it is taken as that file name in the folder, so that
// nothing the service sends makes a later save write elsewhere.
void KeepPathsInFolder(const char* projectPath, String& text)
{
    String folder;
    GetFolderOfPath(projectPath, folder);
    std::string out;
    const char* p = text.GetText();
    while (*p) {
        const char* end = std::strchr(p, '\n');
        std::string line(p, end ? size_t(end - p) : std::strlen(p));
        p += line.size() + (end ? 1 : 0);
        size_t start = line.find_first_not_of(" \t");
        for (const char* key : { "Source=", "CdtFile=" }) {
            size_t n = std::strlen(key);
            if (start == std::string::npos || line.compare(start, n, key) != 0)
                continue;
            std::string value = line.substr(start + n);
            while (!value.empty() && value.back() == '\r')
                value.pop_back();
            if (value.empty())
                break;
            for (char& c : value)
                c = c == '\\' ? '/' : c;
            String resolved;
            ResolveRelativePath(resolved, projectPath, value.c_str());
            if (!IsPathInsideFolder(resolved.GetText(), folder.GetText())) {
                size_t slash = value.find_last_of('/');
                line = line.substr(0, start + n) + (slash == std::string::npos ? value : value.substr(slash + 1));
            }
            break;
        }
        out += line;
        out += '\n';
    }
    text.Set(out.c_str());
}

} // namespace

namespace Cloud {

EditSave SaveVectorLayer(SyncFieldIndex& index, LayerVector* layer, LayerGroup* map)
{
    if (!layer)
        return EditSave::LayerFailed;
    // The cloud log traces exchanges with the service: a local layer has none.
    const bool traced = layer->LastRefreshTime.GetReal() > 0;
    if (traced)
        LogBegin("SaveVectorLayer");
    if (IsMainThread() && BusyFlagHeld() && !(GetCore().WaitWhileBusy() && !BusyFlagHeld())) {
        // A synchronisation holds the layers: the edit stays in the table,
        // marked, and goes with the next save.
        LogMessage(LogWarning, "Layer's saving postponed!", "A synchronisation is running, please save again later!");
        return EditSave::Busy;
    }
    const double t = layer->LastRefreshTime.GetReal();
    // Local first: the file holds every confirmed edit, marked for the
    // service, before the first request; a death during the exchange then
    // loses nothing and the marks send it with the next sync.
    layer->table.recordsChanged = true;
    const bool saved = layer->Save();
    bool synced = false;
    if (saved && t > 0) {
        String projectId(layer->GetMapId());
        String lastRefresh;
        TimeText(t, lastRefresh);
        String layerId(layer->ID.GetText());
        String timestamp;
        const RecordsDownload r = DownloadRecords(
            index, projectId.GetText(), layerId.GetText(), lastRefresh.GetText(), layer, timestamp, false);
        if (r == RecordsDownload::Done
            && UploadRecords(projectId.GetText(), layerId.GetText(), layer->table, false)) {
            StoreTimestamp(layer->LastRefreshTime, timestamp);
            synced = true;
        }
        // What came down and the accepted marks; the edits are safe already.
        layer->table.recordsChanged = true;
        if (!layer->Save())
            synced = false;
    }
    if (saved && t > 0 && !synced) {
        // The why goes in the detail: it names the request and the place in
        // its answer, which a card's one-line title would cut.
        std::string detail = LastFailure();
        detail += (detail.empty() ? "" : " ");
        detail += "Your changes are saved on this device and will be sent at the next sync.";
        LogMessage(LogWarning, "The changes could not be sent to the cloud service!", detail.c_str());
    }
    if (synced) {
        if (map)
            SaveProjectFile(map);
        int shown = 0;
        for (const RecordSlot& slot : layer->table.slots) {
            if (!(slot.flags & (RecordDeleted | RecordFiltered)))
                ++shown;
        }
        layer->table.shownCount = shown;
    }
    if (traced)
        LogEnd("SaveVectorLayer");
    if (saved && t > 0 && map)
        map->CountCloudChanges();
    return saved ? EditSave::Saved : EditSave::LayerFailed;
}

bool RefreshLayers(SyncFieldIndex& index, LayerGroup* map)
{
    if (!map)
        return false;
    Array<Layer*> layers;
    map->EnumLayers(&layers);
    for (Layer* layer : layers) {
        LayerVector* vector = dynamic_cast<LayerVector*>(layer);
        if (!vector || vector->LastRefreshTime.GetReal() <= 0)
            continue;
        if (SaveVectorLayer(index, vector, nullptr) != EditSave::Saved)
            return false;
    }
    map->CountCloudChanges();
    return SaveProjectFile(map);
}

bool RefreshProject(const char* projectPath, Map* map)
{
    if (!map)
        return false;
    struct Kept {
        std::string id;
        double time;
    };
    std::vector<Kept> kept;
    Array<Layer*> layers;
    map->EnumLayers(&layers);
    for (Layer* layer : layers)
        kept.push_back({ layer->ID.GetText(), layer->LastRefreshTime.GetReal() });
    const double m = map->LastRefreshTime.GetReal();
    if (m <= 0)
        return true;
    String lastRefresh, text, dictionary, timestamp;
    TimeText(m, lastRefresh);
    String projectId(map->ID.GetText());
    if (!DownloadProject(projectId.GetText(), lastRefresh.GetText(), text, dictionary, timestamp, false))
        return false;
    const char* path = projectPath ? projectPath : "";
    if (!text.IsEmpty()) {
        KeepPathsInFolder(path, text);
        if (!*path || !WriteTextFile(path, text)) {
            LogMessage(LogNote, "RefreshProject", "The project file could not be written");
            return false;
        }
        String name(map->Name.GetText());
        map->Erase(name.GetText());
        if (!map->LoadProject(path, nullptr, nullptr, 0)) {
            // The emptied map must not be saved over the file.
            GetCoreHost().MarkProjectFailed(path);
            return false;
        }
        layers.Clear();
        map->EnumLayers(&layers);
        for (Layer* layer : layers) {
            for (const Kept& k : kept) {
                if (CompareText(layer->ID.GetText(), k.id.c_str(), false) == 0) {
                    layer->LastRefreshTime.SetReal(k.time);
                    break;
                }
            }
        }
    }
    if (!dictionary.IsEmpty()) {
        String cdt(map->CdtFile.GetText());
        String folder;
        GetFolderOfPath(path, folder);
        if (!cdt.IsEmpty() && IsPathInsideFolder(cdt.GetText(), folder.GetText())
            && WriteTextFile(cdt.GetText(), dictionary))
            GetGlobalEnums().Load(cdt.GetText());
    }
    StoreTimestamp(map->LastRefreshTime, timestamp);
    if (!BusyFlagHeld())
        GetCore().ScheduleRedraw();
    return true;
}

} // namespace Cloud
