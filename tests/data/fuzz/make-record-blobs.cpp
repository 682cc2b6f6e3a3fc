// Writes the seed inputs of the record_blob fuzz target: ten control bytes
// (precision + 2, cell count, one byte per cell: type index + 10 * (decimals
// + 1), the last also the window's edge) and then a blob that Record::Encode
// made. Built by hand against a build of rv_features:
//   g++ -std=c++20 -fsanitize=address,undefined -ISource tests/data/fuzz/make-record-blobs.cpp \
//     build/Source/features/librv_features.a build/Source/foundation/librv_foundation.a \
//     build/Source/platform/librv_platform.a -o /tmp/make-record-blobs && /tmp/make-record-blobs
#include "features/Record.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The fuzz target's type order.
const int kTypes[] = {ValueNone, ValueBool, ValueInt, ValueColor, ValueReal, ValueDate, ValueTime, ValueString,
    ValueEnumByName, ValueEncoded};

struct Seed {
    const char* file;
    int precision;
    const char* geometry;
    std::vector<int> cells; // control bytes
};

bool Write(const Seed& seed)
{
    Record r;
    r.precision = seed.precision;
    r.values.SetCount(int(seed.cells.size()));
    for (size_t i = 0; i < seed.cells.size(); ++i) {
        Property& p = r.values[int(i)];
        p.type = kTypes[seed.cells[i] % 10];
        p.decimals = seed.cells[i] / 10 % 15 - 1;
        p.integer = 40 + int(i);
        p.real = 12.75 * double(i + 1);
        p.text.Set("Quercus robur");
    }
    if (!r.geometry.FromText(seed.geometry) || !r.Encode())
        return false;
    std::vector<uint8_t> bytes(10, 0);
    bytes[0] = uint8_t(seed.precision + 2);
    bytes[1] = uint8_t(seed.cells.size());
    for (size_t i = 0; i < seed.cells.size() && i < 8; ++i)
        bytes[2 + i] = uint8_t(seed.cells[i]);
    bytes[9] = 250; // the window reaches past the geometry
    bytes.insert(bytes.end(), r.blob.GetData(), r.blob.GetData() + r.blob.GetCount());
    FILE* f = std::fopen((std::string("tests/data/fuzz/record_blob/") + seed.file).c_str(), "wb");
    if (!f)
        return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    return std::fclose(f) == 0;
}

} // namespace

int main()
{
    const Seed seeds[] = {
        {"point-three-cells.bin", 2, "point:[12.5,40.25]", {2, 34, 7}},
        {"area-with-hole.bin", 3, "area:[0,0 0,10 10,10 10,0],[2,2 4,2 4,4]", {1, 5, 6}},
        {"lines-no-cells.bin", 6, "line:[0,0 1.5,2.25 3,0],[5,5 6,7]", {}},
    };
    for (const Seed& s : seeds) {
        if (!Write(s)) {
            std::fprintf(stderr, "cannot write %s\n", s.file);
            return 1;
        }
    }
    return 0;
}
