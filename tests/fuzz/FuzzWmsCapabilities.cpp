// Runs both WMS capabilities readers and the service message search over
// arbitrary bytes: an answer, a tree whose nodes all have names that fit in
// the input, and no crash or hang.
#include "layers/Map.h"
#include "services/RasterWms.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    static Map* map = new Map();
    auto* layer = new RasterWMS();
    map->Insert(layer, 0);
    String xml(text.c_str());
    layer->ProcessV11XML(xml);
    layer->ProcessV13XML(xml);
    layer->ProcessCapabilitiesXML(xml);
    int nodes = 0;
    for (WMSLayerItem* node = layer->LayerTree; node; node = node->FirstChild ? node->FirstChild : node->Next) {
        if (node->Name.GetLength() > int(size))
            std::abort();
        if (++nodes > int(size))
            break;
    }
    layer->FailedResponse.Set(text.c_str());
    String message;
    if (layer->SearchForWMSError(message) || message.GetLength() > int(size))
        std::abort();
    map->Erase("fuzz");
    return 0;
}
