#include "layers/ExtentReload.h"

#include "layers/Layer.h"

#include <atomic>

namespace {

std::atomic<int> g_live {0};

} // namespace

ExtentReload::ExtentReload()
{
    ++g_live;
}

ExtentReload::~ExtentReload()
{
    --g_live;
}

ExtentReload* AsExtentReload(Layer* layer)
{
    return dynamic_cast<ExtentReload*>(layer);
}

int ExtentReloadCount()
{
    return g_live.load();
}
