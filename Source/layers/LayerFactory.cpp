#include "layers/LayerFactory.h"

#include "foundation/String.h"
#include "layers/LayerGroup.h"
#include "layers/VectorLog.h"

#include <mutex>

namespace {

struct Entry {
    String keyword;
    LayerMaker make = nullptr;
    int typeCode = 0;
};

// Registration happens at start; the lock only keeps a late test
// registration from racing a reader.
std::mutex g_lock;
constexpr int kMaxEntries = 64;
Entry g_entries[kMaxEntries];
int g_count = 0;

Layer* MakeGroup(LayerGroup*)
{
    return new LayerGroup();
}

// The group classes are always there, whoever registers the rest.
struct BuiltIns {
    BuiltIns()
    {
        RegisterGroupClasses();
        VectorLog::Register();
    }
};

Entry* FindEntry(const char* keyword)
{
    for (int k = 0; k < g_count; ++k) {
        if (g_entries[k].keyword == keyword)
            return &g_entries[k];
    }
    return nullptr;
}

} // namespace

bool RegisterLayerClass(const char* keyword, LayerMaker make, int typeCode)
{
    if (!keyword || !*keyword || !make)
        return false;
    std::lock_guard<std::mutex> hold(g_lock);
    Entry* entry = FindEntry(keyword);
    if (!entry) {
        if (g_count == kMaxEntries)
            return false;
        entry = &g_entries[g_count++];
        entry->keyword.Set(keyword);
    }
    entry->make = make;
    entry->typeCode = typeCode;
    return true;
}

void UnregisterLayerClass(const char* keyword)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Entry* entry = FindEntry(keyword);
    if (!entry)
        return;
    int index = static_cast<int>(entry - g_entries);
    for (int k = index; k + 1 < g_count; ++k)
        g_entries[k] = g_entries[k + 1];
    --g_count;
    g_entries[g_count] = Entry();
}

Layer* CreateLayer(const char* keyword, LayerGroup* group)
{
    static BuiltIns builtIns;
    if (!keyword || !*keyword)
        return nullptr;
    LayerMaker make = nullptr;
    int typeCode = 0;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        Entry* entry = FindEntry(keyword);
        if (!entry)
            return nullptr;
        make = entry->make;
        typeCode = entry->typeCode;
    }
    Layer* layer = make(group);
    if (layer && typeCode != 0)
        layer->type = typeCode;
    return layer;
}

void RegisterGroupClasses()
{
    RegisterLayerClass("LayerGroup", MakeGroup, TypeLayerGroup);
    RegisterLayerClass("LayerGroupPrivate", MakeGroup, TypeLayerGroupPrivate);
}
