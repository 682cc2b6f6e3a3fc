#include "layers/LayerHost.h"

#include "foundation/Core.h"
#include "settings/SettingsData.h"

#include <atomic>
#include <thread>

namespace {

// Dynamic initialisation runs on the thread that starts the program.
std::thread::id g_mainThread = std::this_thread::get_id();
LayerHost g_plainHost;
std::atomic<LayerHost*> g_host{nullptr};

} // namespace

bool LayerHost::IsMainThread()
{
    return std::this_thread::get_id() == g_mainThread;
}

void LayerHost::ScheduleRedraw()
{
    GetCore().ScheduleRedraw();
}

String LayerHost::GetCloudUser()
{
    const char* user = SettingsData::Get().CloudUser.GetText();
    return String(user ? user : "");
}

LayerHost& GetLayerHost()
{
    LayerHost* host = g_host.load();
    return host ? *host : g_plainHost;
}

void SetLayerHost(LayerHost* host)
{
    g_host.store(host);
}

void RecordLayerMainThread()
{
    g_mainThread = std::this_thread::get_id();
}
