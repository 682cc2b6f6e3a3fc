// Reads arbitrary bytes as a tree volume estimation file. Reading must end
// without a fault; what it read must write again, and the written bytes
// must read back to the same estimations.
#include "forestry/TreeVol.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<TreeVol> vols;
    DecodeTreeVols(data, size, "P", vols);
    std::string bytes;
    if (!EncodeTreeVols(vols, bytes))
        std::abort();
    std::vector<TreeVol> again;
    if (!DecodeTreeVols(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "P", again)
        || again.size() != vols.size())
        std::abort();
    for (size_t i = 0; i < vols.size(); ++i) {
        if (again[i].year != int16_t(vols[i].year) || again[i].serial != vols[i].serial
            || again[i].rows.size() != vols[i].rows.size())
            std::abort();
        for (size_t r = 0; r < vols[i].rows.size(); ++r) {
            const TreeVolRow& a = vols[i].rows[r];
            const TreeVolRow& b = again[i].rows[r];
            if (!(a.species == b.species) || a.diameter != b.diameter || a.count != b.count || a.height != b.height)
                std::abort();
        }
    }
    return 0;
}
