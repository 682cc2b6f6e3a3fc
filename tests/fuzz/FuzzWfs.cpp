// The WFS answers over arbitrary bytes: capabilities, schema and GeoJSON
// features, with no crash, hang or coordinate that is not finite.
#include "features/Record.h"
#include "services/VectorWfs.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    String answer(text.c_str());
    VectorWFS layer;
    layer.ReadCapabilities(answer);
    Table schema;
    VectorWFS::ReadSchema(answer, schema);
    Table features;
    features.AddField("id", ValueInt, 10, 0, 0, nullptr, false);
    features.AddField("name", ValueString, 100, 0, 0, nullptr, false);
    VectorWFS::ReadFeatures(text.c_str(), features, nullptr);
    Record record;
    features.Populate(record);
    for (int i = 0; i < features.GetRecordCount(); ++i) {
        if (!features.GetRecord(i, record, true, nullptr))
            continue;
        for (const GeometryPart& part : record.geometry.parts)
            for (const Point& p : part)
                if (!std::isfinite(p.x) || !std::isfinite(p.y))
                    std::abort();
    }
    return 0;
}
