// Reads arbitrary bytes as a fact record file. Reading must end without a
// fault; what it read must write again, and the written bytes must read
// back to the same records.
#include "forestry/FactRec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// NaN stays NaN through the file: compared by its bits.
bool FactSameReal(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<FactRec> recs;
    DecodeFactRecs(data, size, "P", recs);
    std::string bytes;
    if (!EncodeFactRecs(recs, bytes))
        std::abort();
    std::vector<FactRec> again;
    if (!DecodeFactRecs(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "P", again)
        || again.size() != recs.size())
        std::abort();
    for (size_t i = 0; i < recs.size(); ++i) {
        const FactRec& a = recs[i];
        const FactRec& b = again[i];
        if (!(a.contractor == b.contractor) || !(a.staff == b.staff) || !(a.costType == b.costType)
            || !(a.operation == b.operation) || !FactSameReal(a.amount, b.amount) || !FactSameReal(a.price, b.price)
            || !FactSameReal(a.paymentDate, b.paymentDate) || !(a.parcelId == b.parcelId))
            std::abort();
    }
    return 0;
}
