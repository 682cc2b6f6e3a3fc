// Decodes arbitrary bytes as a record blob. The first bytes choose the
// precision and the cell types the blob is read with; the rest is the blob.
// LocateValue must agree with the decoder, and a blob that decodes must
// encode again into one that decodes to the same geometry shape, integers
// and texts.
#include "features/Record.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void Shape(Record& r, const uint8_t* control, int cells, int precision)
{
    static const int kTypes[] = {ValueNone, ValueBool, ValueInt, ValueColor, ValueReal, ValueDate,
        ValueTime, ValueString, ValueEnumByName, ValueEncoded};
    r.precision = precision;
    r.values.SetCount(cells);
    for (int i = 0; i < cells; ++i) {
        r.values[i] = Property();
        r.values[i].type = kTypes[control[i] % 10];
        r.values[i].decimals = control[i] / 10 % 15 - 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 10)
        return 0;
    const int precision = int(data[0] % 17) - 2;
    const int cells = data[1] % 8;
    const uint8_t* control = data + 2;
    // The blob lies in its own block of exactly its size, so the sanitizer
    // sees any read past its end.
    std::vector<uint8_t> blob(data + 10, data + size);
    const uint8_t* bytes = blob.empty() ? nullptr : blob.data();
    const int length = int(blob.size());

    Record r;
    Shape(r, control, cells, precision);
    const BoundingBox window{-1e3, -1e3, double(data[9]), 1e3};
    r.Decode(bytes, length, &window, data[9] % 8);
    // The walk that finds sort keys agrees with the decoder.
    int offset = -2;
    const bool located = r.LocateValue(bytes, length, data[9] % 8, offset);
    if (!r.Decode(bytes, length, nullptr, data[9] % 8)) {
        Check(!located);
        return 0;
    }
    Check(located && offset == r.valueOffset);
    Check(r.valueOffset >= -1 && r.valueOffset < length);

    if (!r.Encode())
        return 0;
    Record again;
    Shape(again, control, cells, precision);
    Check(again.Decode(r.blob.GetData(), r.blob.GetCount(), nullptr, -1));
    Check(again.geometry.type == r.geometry.type);
    Check(again.geometry.parts.GetCount() == r.geometry.parts.GetCount());
    Check(again.geometry.GetPointCount() == r.geometry.GetPointCount());
    for (int i = 0; i < cells; ++i) {
        const Property& a = r.values[i];
        const Property& b = again.values[i];
        if (a.type < ValueBool)
            continue;
        if (a.GetKind() == ValueKind::Integer)
            Check(a.integer == b.integer);
        else if (a.GetKind() == ValueKind::Text)
            Check(std::strcmp(a.text.GetText(), b.text.GetText()) == 0);
    }
    return 0;
}
