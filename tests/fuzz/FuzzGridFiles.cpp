// Runs the grid-file readers over arbitrary bytes: every header form of the
// shift and geoid grids, the GSF and DinoDAT converters, the GRD lookup and a
// NADCON pair. Besides the sanitizers' findings it checks that a refused grid
// stays empty and that interpolation answers one of its three codes.
#include "coords/NadCon.h"
#include "coords/TranGrid.h"
#include "foundation/AppGlobals.h"
#include "foundation/Point.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

const std::string& Folder()
{
    static const std::string folder = [] {
        std::string f = "/tmp/rv_fuzz_grids_" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(f + "HARN");
        std::filesystem::create_directories(f + "NADCON");
        SetProjectionFolder(f.c_str());
        return f;
    }();
    return folder;
}

void Save(const std::string& path, const uint8_t* data, size_t size)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string& folder = Folder();
    const uint8_t control = data[0];
    ++data;
    --size;

    static const char* const exts[] = { "ggf", "bin", "geo", "grd", "gsf", "dat", "gsb", "raw" };
    static const int headers[] = { 0, 24, 48, 352 };
    std::string path = folder + "grid." + exts[control & 7];
    Save(path, data, size);
    std::string hdr = folder + "grid.hdr";
    if (control & 0x40)
        Save(hdr, data, size);
    else
        std::remove(hdr.c_str());

    TranGrid grid;
    int dimension = 1 + ((control >> 3) & 3);
    if (!grid.Open(path.c_str(), headers[(control >> 5) & 1 ? 3 : (control >> 3) & 3], 4, dimension, 999)) {
        Check(grid.columns == 0 && grid.rows == 0);
    }
    const double xs[] = { grid.EastMin, grid.EastMax, (grid.EastMin + grid.EastMax) / 2, -10, 1e300 };
    const double ys[] = { grid.NorthMin, grid.NorthMax, (grid.NorthMin + grid.NorthMax) / 2, 45 };
    for (double x : xs)
        for (double y : ys) {
            Point p { x, y }, shift;
            int answer = grid.Interpolate(0, p, shift);
            Check(answer >= 0 && answer <= 2);
        }

    // The same bytes as a GRD grid of one and of two values.
    Save(folder + "fuzz.GRD", data, size);
    double value = 0, second = 0;
    int answer = grid.InterpolateGrd("fuzz.GRD", 10, 45, value);
    Check(answer >= 0 && answer <= 2);
    answer = grid.InterpolateGrd("fuzz.GRD", 10, 45, value, &second);
    Check(answer >= 0 && answer <= 2);

    // As a NADCON pair: both halves from the bytes, split at control.
    size_t half = size * ((control & 3) + 1) / 5;
    Save(folder + "pair.las", data, size);
    Save(folder + "pair.los", data + half, size - half);
    NadCon nadcon;
    if (!nadcon.Load((folder + "pair.las").c_str()))
        Check(nadcon.rows == 0 && nadcon.latShift.GetCount() == 0);
    Point p { -1.7, 0.6 };
    nadcon.Tran(p, (control & 1) != 0, false);
    return 0;
}
