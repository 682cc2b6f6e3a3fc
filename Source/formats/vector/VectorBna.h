#pragma once

#include "formats/vector/VectorSave.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The BNA file as the layer last read or wrote it; later records of a
// multi-part line (written as several BNA records) by their first one.
struct BnaState {
    bool known = false;
    std::string path;
    int64_t length = 0;
    std::map<uint64_t, std::vector<uint64_t>> moreRecords;
    // Polygons whose rings the file gave otherwise than the writer would.
    FileRingForms rings;
};

// An Atlas BNA file as a vector layer: records "Label1","Label2",n then n
// coordinate pairs; n 1 a point, 2 an ellipse (centre and radii, read as its
// outline), more a polygon whose rings are each closed and return to the
// first point between them, negative a polyline. The layer's fields are
// always ID, Label1, Label2, Length and Area (the measures filled on load).
// A record's stored position is the byte offset of its first line; "*"
// over its opening quote voids it. Texts are in the layer's code page (1200
// stores UTF-8).
class VectorBna : public LayerVector {
public:
    VectorBna();

    bool Open() override;
    bool Load(const double* extent) override;
    // Whole rewrite when the file is missing, the fields changed or another
    // table is given; otherwise "*" over the changed and deleted records and
    // the new and changed ones appended. Labels from Label1/Label2, else the
    // first two fields as text.
    bool Save(Table* other = nullptr) override;
    bool CreateDefaultFields(bool geographic) override;

    // Registers "VectorBna" (9) in the layer factory.
    static void Register();

    BnaState state;
};

// Parses BNA text into the layer's table (the path names the file in
// messages). Exposed for the fuzz target.
bool LoadBnaText(VectorBna& layer, const std::string& text, const std::string& path);
