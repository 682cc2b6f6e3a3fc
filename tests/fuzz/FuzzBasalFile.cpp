// Reads arbitrary bytes as a basal area file. Reading must end without a
// fault; what it read must write again, and the written bytes must read
// back to the same measurements.
#include "forestry/BasalFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// NaN stays NaN through the file: compared by its bits.
bool BasalFuzzSameReal(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<BasalMeasure> measures;
    DecodeBasalMeasures(data, size, "P", measures);
    std::string bytes;
    if (!EncodeBasalMeasures(measures, bytes))
        std::abort();
    std::vector<BasalMeasure> again;
    if (!DecodeBasalMeasures(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "P", again)
        || again.size() != measures.size())
        std::abort();
    for (size_t i = 0; i < measures.size(); ++i) {
        const BasalMeasure& a = measures[i];
        const BasalMeasure& b = again[i];
        if (a.year != b.year || a.serial != b.serial || a.photos.size() != b.photos.size())
            std::abort();
        for (size_t k = 0; k < a.photos.size(); ++k) {
            const BasalPhoto& p = a.photos[k];
            const BasalPhoto& q = b.photos[k];
            if (std::strcmp(p.path.GetText(), q.path.GetText()) != 0 || p.standPoint != q.standPoint
                || p.bands.size() != q.bands.size())
                std::abort();
            for (size_t n = 0; n < p.bands.size(); ++n) {
                const BasalBand& u = p.bands[n];
                const BasalBand& v = q.bands[n];
                if (std::strcmp(u.species.GetText(), v.species.GetText()) != 0 || !BasalFuzzSameReal(u.x1, v.x1)
                    || !BasalFuzzSameReal(u.y1, v.y1) || !BasalFuzzSameReal(u.x2, v.x2)
                    || !BasalFuzzSameReal(u.y2, v.y2))
                    std::abort();
            }
        }
    }
    return 0;
}
