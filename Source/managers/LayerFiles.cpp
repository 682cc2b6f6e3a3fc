// Adding layers from files: the multi-select file selector of the layer
// list's "File" tool.
#include "managers/LayerManager.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "layers/EditLayers.h"
#include "layers/LayerType.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"
#include "ui/files/FileSelector.h"

#include <memory>
#include <vector>

bool LayerManager::LayerFileSelector::OpenFile()
{
    // Runs on the selector's worker, which holds the busy flag: it only
    // takes the paths. Change adds them on the interface thread once the
    // flag is free again, so each add can save the project.
    if (selection.GetCount() == 0)
        return false;
    picked.clear();
    for (const FolderEntry& e : selection)
        picked.push_back(std::string(e.text3.GetText() ? e.text3.GetText() : "") + e.sortName.GetText());
    return true;
}

bool LayerManager::AddChosenFiles(const std::vector<std::string>& paths)
{
    CallTrace trace("LayerManager::AddChosenFiles");
    const bool inGroup = EditLayers().managerGroup != nullptr;
    for (const std::string& path : paths)
        AddLayer(path.c_str(), false);
    return BuildLayerList(inGroup, false);
}

bool LayerManager::LayerFileSelector::Change()
{
    if (!picked.empty())
        manager.AddChosenFiles(picked);
    picked.clear();
    String folder;
    if (source != 1)
        folder.AppendChar('/');
    for (const String& n : folderNames) {
        folder.Append(n.GetText());
        folder.AppendChar('/');
    }
    SettingsData::Get().app.lastDir.SetText(folder.GetText());
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    return Destroy(true, true);
}

bool LayerManager::OpenAddLayer(int tab)
{
    // The tool bar passes its tool code: 2 is "Online".
    if (tab == 2)
        return OpenAddOnlineLayer();
    CallTrace trace("LayerManager::OpenAddLayer.File");
    Panel* host = Host();
    if (!host || !map)
        return false;
    String start = SettingsData::CopyText(SettingsData::Get().app.lastDir);
    if (start.IsEmpty())
        map->GetProjectFolder(&start);
    auto* selector = new LayerFileSelector(host, *this);
    selector->asyncOpen = 1;
    const LayerTypeInfo* all = GetLayerTypeInfo(TypeLayerAll);
    if (!selector->SetUp("Add layer", "Select layers to add", 1, start.GetText(), start.GetText(), nullptr,
            all && all->extensions ? all->extensions : "", true, 0, false, true)) {
        delete selector;
        return false;
    }
    return host->Open(selector, 0, 0, 0, 0, 0);
}
