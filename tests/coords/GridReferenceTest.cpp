// Real grids that Debian's proj-data ships, against what cs2cs answered for
// them (tests/data/coords/make-grid-reference.sh): NTv2 shifts, and the
// EGM96 geoid rewritten into every file form the grid reader knows.
#include "coords/TranGrid.h"
#include "foundation/AppGlobals.h"
#include "foundation/Point.h"
#include "GridFileWriters.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace gridfiles;

namespace {

const char* const ProjData = "/usr/share/proj/";

struct Reference {
    std::string grid;
    double lon, lat;
    double lon2 = 0, lat2 = 0; // shifted position
    double height = 0;         // geoid height
};

std::vector<Reference> LoadReference(const std::string& grid)
{
    std::ifstream in(std::string(RAVOLIN_TEST_DATA) + "/coords/grid-reference.txt");
    std::vector<Reference> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Reference r;
        fields >> r.grid >> r.lon >> r.lat;
        if (r.grid != grid)
            continue;
        if (grid.find(".gsb") != std::string::npos)
            fields >> r.lon2 >> r.lat2;
        else
            fields >> r.height;
        out.push_back(r);
    }
    return out;
}

bool HaveProjData(const char* file)
{
    return fs::exists(std::string(ProjData) + file);
}

#define REQUIRE_PROJ_DATA(file)                                                                         \
    if (!HaveProjData(file))                                                                            \
    GTEST_FAIL() << "proj-data is not installed (no " << ProjData << file                               \
                 << "); install the Debian package proj-data to check against real grids"

Synth ReadEgm96()
{
    return ReadGtx(std::string(ProjData) + "egm96_15.gtx");
}

class GridReferenceTest : public ProjectionFolderTest {
protected:
    GridReferenceTest() : ProjectionFolderTest("rv_gridref_") {}
};

} // namespace

TEST_F(GridReferenceTest, Ntv2ShiftsAgreeWithCs2cs)
{
    for (const char* file : { "BETA2007.gsb", "ntf_r93.gsb", "nzgd2kgrid0005.gsb" }) {
        SCOPED_TRACE(file);
        REQUIRE_PROJ_DATA(file);
        std::vector<Reference> refs = LoadReference(file);
        ASSERT_GE(refs.size(), 6u);
        TranGrid grid;
        ASSERT_TRUE(grid.Open((std::string(ProjData) + file).c_str(), 352, 4, 4, 999));
        EXPECT_TRUE(grid.negateShifts) << "all three end on GRS80";
        for (const Reference& r : refs) {
            SCOPED_TRACE(testing::Message() << r.lon << " " << r.lat);
            // Arc seconds, longitude positive west, asked as a plain grid.
            Point query { -r.lon * 3600, r.lat * 3600 }, shift;
            ASSERT_EQ(grid.Interpolate(301, query, shift), 1);
            double sign = grid.negateShifts ? -1 : 1;
            double lat = r.lat + sign * shift.x / 3600;
            double lon = r.lon - sign * shift.y / 3600;
            double metres = 111320.0;
            EXPECT_NEAR((lat - r.lat2) * metres, 0, 0.001);
            EXPECT_NEAR((lon - r.lon2) * metres * std::cos(r.lat * 0.017453292519943295), 0, 0.001);
        }
    }
}

// One test per file form, so that each stays short under the sanitizers.
class Egm96FormTest : public GridReferenceTest, public ::testing::WithParamInterface<int> { };

TEST_P(Egm96FormTest, AgreesWithCs2cs)
{
    REQUIRE_PROJ_DATA("egm96_15.gtx");
    std::vector<Reference> refs = LoadReference("egm96_15.gtx");
    ASSERT_GE(refs.size(), 10u);
    const Synth g = ReadEgm96();
    ASSERT_EQ(g.cols, 1441);
    ASSERT_EQ(g.rows, 721);

    struct Form {
        const char* file;
        int header;
        std::function<void(const std::string&)> write;
    };
    const Form forms[] = {
        { "egm.ggf", 0, [&](const std::string& p) { WriteGgf(p, g, 1); } },
        { "north.ggf", 0, [&](const std::string& p) { WriteGgf(p, g, 2); } },
        { "east.ggf", 0,
            [&](const std::string& p) {
                // The same grid over 0..360.
                Synth shifted = g;
                shifted.west = 0;
                for (int r = 0; r < g.rows; ++r)
                    for (int c = 0; c < g.cols; ++c)
                        shifted.v[size_t(r) * g.cols + c] = g.At((c + 720) % 1440, r);
                WriteGgf(p, shifted, 1);
            } },
        { "egm.bin", 0, [&](const std::string& p) { WriteBin(p, g); } },
        { "egm.geo", 0, [&](const std::string& p) { WriteGeo(p, g); } },
        { "egm24.grd", 24, [&](const std::string& p) { WriteHeader24(p, g); } },
        { "egm48.grd", 48, [&](const std::string& p) { WriteHeader48(p, g); } },
        { "egm.raw", 0, [&](const std::string& p) { WriteWithHdr(p, g, 0); } },
    };
    static_assert(std::size(forms) == 8);
    const Form& form = forms[GetParam()];
    SCOPED_TRACE(form.file);
    form.write(Path(form.file));
    TranGrid grid;
    ASSERT_TRUE(grid.Open(Path(form.file).c_str(), form.header, 4, 1, 999));
    for (const Reference& r : refs) {
        Point p { r.lon, r.lat }, shift;
        ASSERT_EQ(grid.Interpolate(0, p, shift), 1) << r.lon << " " << r.lat;
        EXPECT_NEAR(shift.z, r.height, 0.001) << r.lon << " " << r.lat;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, Egm96FormTest, ::testing::Range(0, 8));

TEST_F(GridReferenceTest, Egm96AsGrdDoublesKeepsNodeHeights)
{
    REQUIRE_PROJ_DATA("egm96_15.gtx");
    std::vector<Reference> refs = LoadReference("egm96_15.gtx");
    ASSERT_GE(refs.size(), 10u);
    const Synth g = ReadEgm96();

    // As doubles in a ".GRD" file: at the nodes the bicubic lookup gives the
    // node's own height, between them it stays near the bilinear heights.
    std::vector<double> nodes(g.v.begin(), g.v.end());
    WriteGrd(Path("EGM96.GRD"), g.west, g.East(), g.south, g.North(), g.dx, g.dy, nodes);
    TranGrid grid;
    for (const Reference& r : refs) {
        SCOPED_TRACE(testing::Message() << r.lon << " " << r.lat);
        double value = 0;
        bool inside = std::fabs(r.lon) < 179.75 && std::fabs(r.lat) < 89.75;
        ASSERT_EQ(grid.InterpolateGrd("EGM96.GRD", r.lon, r.lat, value), inside ? 1 : 2);
        if (!inside)
            continue;
        EXPECT_NEAR(value, r.height, 0.2);
        // A node near the point that is more than one spacing inside.
        int c = std::clamp(int(std::floor((r.lon + 180) / 0.25)), 2, g.cols - 3);
        int row = std::clamp(int(std::floor((r.lat + 90) / 0.25)), 2, g.rows - 3);
        ASSERT_EQ(grid.InterpolateGrd("EGM96.GRD", -180 + c * 0.25, -90 + row * 0.25, value), 1);
        EXPECT_NEAR(value, g.At(c, row), 1e-9);
    }
}
