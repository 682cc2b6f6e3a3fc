#pragma once

#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/VectorLog.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class SaveFiles;

// The MAP/TAB files as a layer last read or wrote them: an update in place
// is done only while both files still end where they ended then.
struct MapTabState {
    bool known = false;
    std::string path;
    uint64_t mapEnd = 0;
    uint64_t tabEnd = 0;
};

// The system's own layer files (docs/formats/map-tab.md): a ".map" of
// geometries with the ".tab" of their values beside it, or a ".tab" alone
// for a table. Both work on any vector layer, so the position log saves
// through them too.
bool LoadMapTab(LayerVector& layer, MapTabState& state);
bool SaveMapTab(LayerVector& layer, Table* other, MapTabState& state);
// Writes other whole into the set files beside the set's other members: the
// files change only when the caller commits the set, so tables that must
// agree are replaced together or not at all.
bool SaveMapTabInto(LayerVector& layer, Table& other, MapTabState& state, SaveFiles& files);

// A layer in MAP/TAB files. Source names the ".map"; a Source that does not
// end in ".map" names a ".tab" table file (type 24).
class VectorMapTab : public LayerVector {
public:
    explicit VectorMapTab(int typeCode = TypeVectorMap);

    // Records are read whole; there is no windowed reading.
    bool Open() override;
    // Reads the files whole, voided entries skipped; false with a logged
    // file error (the table is then empty).
    bool Load(const double* extent) override;
    // Updates the files in place when they are as this layer left them and
    // its fields did not change, else writes them whole (the old ones kept
    // as backups). Another table is always written whole.
    bool Save(Table* other = nullptr) override;
    // Another table written whole into files, a set the caller commits.
    bool SaveInto(Table& other, SaveFiles& files);

    // Registers "VectorMap" (4) and "TableTab" (24) in the layer factory.
    static void Register();

    MapTabState state;
};

// The position log's storage: its MAP/TAB files.
class MapTabLogStorage final : public VectorLogStorage {
public:
    bool Save(VectorLog& layer, Table* other) override;
    bool Load(VectorLog& layer, const double* extent) override;

private:
    std::mutex m_lock;
    std::map<const VectorLog*, MapTabState> m_states;
};
