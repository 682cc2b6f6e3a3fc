// Reads arbitrary bytes as KML text: an error or a document whose
// geometries all hold points, never a crash.
#include "formats/interchange/KmlDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    KmlDocument doc;
    std::string error;
    if (!doc.Parse(text.c_str(), error))
        return 0;
    for (const KmlPlacemark& p : doc.placemarks) {
        for (const KmlGeometry& g : p.geometries) {
            if (g.rings.empty() || g.rings[0].empty())
                std::abort();
        }
        doc.FindStyle(p.styleUrl);
    }
    return 0;
}
