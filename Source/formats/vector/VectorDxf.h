#pragma once

#include "formats/vector/VectorSave.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The DXF file as the layer last read or wrote it; the later entities of a
// multi-part record by the position of its first one.
struct DxfState {
    bool known = false;
    std::string path;
    int64_t length = 0;
    std::map<uint64_t, std::vector<uint64_t>> moreEntities;
    // Closed polylines the file gave otherwise than the writer would (the
    // first vertex repeated at the end, counter-clockwise), by record.
    FileRingForms rings;
};

// An ASCII DXF drawing as a vector layer (conventions in docs/formats/dxf.md).
// Written: HEADER, TABLES (LAYER, APPID), ENTITIES last, EOF; points as
// POINT, lines as LWPOLYLINE (3D POLYLINE with Coordinates3d), areas as
// closed ones, one entity per part, every field as text in the extended
// data of the program's application name. Read: POINT, LINE, LWPOLYLINE,
// POLYLINE, TEXT, MTEXT, INSERT (a point, or its block exploded with
// ExplodeDxfBlocks), CIRCLE, ARC, 3DFACE, SOLID and HATCH;
// entities without our data fill the nine default fields. A record's stored
// position is the byte offset of its entity's type line.
class VectorDxf : public LayerVector {
public:
    VectorDxf();

    bool Open() override;
    bool Load(const double* extent) override;
    bool Save(Table* other = nullptr) override;
    // ID, Entity, Layer, Colour, Label, Attribute, Height, Size, Rotate.
    bool CreateDefaultFields(bool geographic) override;

    // 0 on success, else a file-error code (already shown).
    int SaveDxf(Table* other);
    int LoadDxf();

    // Registers "VectorDxf" (7) in the layer factory.
    static void Register();

    DxfState state;
};

// The application name of our extended data.
inline constexpr const char* kDxfAppName = "RAVOLIN";

// Parses DXF text into the layer's table (path names the file in messages).
// Exposed for the fuzz target.
bool LoadDxfText(VectorDxf& layer, std::string_view text, const std::string& path);
