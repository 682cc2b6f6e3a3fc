// Reads arbitrary bytes as a lumber record file. Reading must end without a
// fault; what it read must write again, and the written bytes must read
// back to the same records.
#include "forestry/Lumber.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// NaN stays NaN through the file: compared by its bits.
bool SameReal(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameItem(const LumberItem& a, const LumberItem& b)
{
    if (!(a.id == b.id) || !(a.species == b.species) || !(a.product == b.product) || a.pileNumber != b.pileNumber
        || a.recordingType != b.recordingType || a.diameterPlace != b.diameterPlace || a.diameter != b.diameter
        || !SameReal(a.length, b.length) || !SameReal(a.pileLength, b.pileLength)
        || !SameReal(a.pileHeight, b.pileHeight) || !SameReal(a.volume, b.volume)
        || a.diameterEntries.size() != b.diameterEntries.size())
        return false;
    for (size_t i = 0; i < a.diameterEntries.size(); ++i)
        if (a.diameterEntries[i].diameter != b.diameterEntries[i].diameter
            || a.diameterEntries[i].count != b.diameterEntries[i].count)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<LumberRec> recs;
    DecodeLumberRecs(data, size, "P", recs);
    std::string bytes;
    if (!EncodeLumberRecs(recs, bytes))
        std::abort();
    std::vector<LumberRec> again;
    if (!DecodeLumberRecs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "P", again)
        || again.size() != recs.size())
        std::abort();
    for (size_t i = 0; i < recs.size(); ++i) {
        const LumberRec& a = recs[i];
        const LumberRec& b = again[i];
        if (!(a.name == b.name) || !(a.loggingCompany == b.loggingCompany)
            || !(a.harvestPermission == b.harvestPermission) || a.harvestMode != b.harvestMode
            || !SameReal(a.date, b.date) || a.items.size() != b.items.size())
            std::abort();
        for (size_t k = 0; k < a.items.size(); ++k)
            if (!SameItem(a.items[k], b.items[k]))
                std::abort();
    }
    return 0;
}
