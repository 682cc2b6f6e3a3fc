// NADCON and HARN grid pairs: loading, lookup by area and state region,
// shifts both ways and damaged pairs.
#include "coords/NadCon.h"
#include "foundation/AppGlobals.h"
#include "foundation/Point.h"
#include "GridFileWriters.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace gridfiles;

namespace {

constexpr double Deg = 0.017453292519943295;

// A pair over cols x rows nodes from (x0, y0); lat and lon give the node
// values in arc seconds.
struct Pair {
    int cols = 24, rows = 5;
    double x0 = 0, y0 = 0, dx = 0.25, dy = 0.25;
    double (*lat)(int c, int r) = [](int c, int r) { return 1.0 + 0.5 * c + 0.25 * r; };
    double (*lon)(int c, int r) = [](int c, int r) { return -2.0 + 0.125 * c - 0.5 * r; };
};

void WriteHalf(const std::string& path, const Pair& p, bool latitudes, int cols)
{
    Bytes b;
    b.Text("NADCON EXTRACTED REGION", 56);
    b.Text("NADGRD", 8);
    b.Put<int32_t>(cols);
    b.Put<int32_t>(p.rows);
    b.Put<int32_t>(1);
    b.Put(float(p.x0));
    b.Put(float(p.dx));
    b.Put(float(p.y0));
    b.Put(float(p.dy));
    b.Put(0.0f);
    b.data.resize(size_t(cols + 1) * 4, 0);
    for (int r = 0; r < p.rows; ++r) {
        b.Put<int32_t>(0);
        for (int c = 0; c < cols; ++c)
            b.Put(float(latitudes ? p.lat(c, r) : p.lon(c, r)));
    }
    b.Save(path);
}

void WritePair(const std::string& lasPath, const Pair& p, int losCols = 0)
{
    fs::create_directories(fs::path(lasPath).parent_path());
    WriteHalf(lasPath, p, true, p.cols);
    std::string los = lasPath;
    los[los.size() - 2] = 'o';
    WriteHalf(los, p, false, losCols ? losCols : p.cols);
}

class NadConTest : public ProjectionFolderTest {
protected:
    NadConTest() : ProjectionFolderTest("rv_nadcon_") {}
};

Point Radians(double lon, double lat)
{
    return Point { lon * Deg, lat * Deg, 12.5 };
}

} // namespace

TEST_F(NadConTest, ShiftsBothWaysInsideTheLoadedGrid)
{
    Pair p;
    p.x0 = -100;
    p.y0 = 35;
    WritePair(Path("NADCON/conus.las"), p);
    NadCon nadcon;
    struct Case {
        double lon, lat;
        bool inside;
    };
    const Case cases[] = {
        { -99.1, 35.3, true },
        { -100, 35.5, true },  // west edge
        { -98, 35, true },     // south edge
        { -94.25, 35.5, false }, // east edge
        { -98, 36, false },    // north edge
        { -100.01, 35.5, false },
        { -98, 34.99, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lon << " " << c.lat);
        // Node values are linear in c and r, so the bilinear shift is exact.
        double gc = (c.lon + 100) / 0.25, gr = (c.lat - 35) / 0.25;
        double dLat = (1.0 + 0.5 * gc + 0.25 * gr) / 3600, dLon = (-2.0 + 0.125 * gc - 0.5 * gr) / 3600;
        for (bool reverse : { false, true }) {
            Point q = Radians(c.lon, c.lat);
            ASSERT_EQ(nadcon.Tran(q, reverse, false), c.inside);
            double sign = reverse ? -1 : 1;
            EXPECT_NEAR(q.x / Deg, c.inside ? c.lon - sign * dLon : c.lon, 1e-11);
            EXPECT_NEAR(q.y / Deg, c.inside ? c.lat + sign * dLat : c.lat, 1e-11);
            EXPECT_EQ(q.z, 12.5);
        }
    }
    EXPECT_EQ(nadcon.rowLength, 25);
    EXPECT_EQ(nadcon.rows, 5);
    EXPECT_DOUBLE_EQ(nadcon.xMax, -94.25);
    EXPECT_DOUBLE_EQ(nadcon.yMax, 36);
}

TEST_F(NadConTest, AreasAreSearchedInTableOrder)
{
    // stgeorge and stpaul overlap between 57 and 57.0002; stgeorge comes
    // first. Each pair carries its own constant shift to tell them apart.
    Pair george;
    george.x0 = -171;
    george.y0 = 56;
    george.rows = 8;
    george.lat = [](int, int) { return 1.0; };
    WritePair(Path("NADCON/stgeorge.las"), george);
    Pair paul = george;
    paul.y0 = 57;
    paul.lat = [](int, int) { return 2.0; };
    WritePair(Path("NADCON/stpaul.las"), paul);
    Pair alaska;
    alaska.x0 = -193;
    alaska.y0 = 60;
    alaska.lat = [](int, int) { return 3.0; };
    WritePair(Path("NADCON/alaska.las"), alaska);

    NadCon nadcon;
    Point q = Radians(-170, 57.0001);
    ASSERT_TRUE(nadcon.Tran(q, false, false));
    EXPECT_NEAR(q.y / Deg, 57.0001 + 1.0 / 3600, 1e-11);
    q = Radians(-170, 57.9); // beyond the loaded stgeorge pair
    ASSERT_TRUE(nadcon.Tran(q, false, false));
    EXPECT_NEAR(q.y / Deg, 57.9 + 2.0 / 3600, 1e-11);

    // West of the antimeridian only as a longitude below -180.
    q = Radians(-190, 60.5);
    ASSERT_TRUE(nadcon.Tran(q, false, false));
    EXPECT_NEAR(q.y / Deg, 60.5 + 3.0 / 3600, 1e-11);
    q = Radians(170, 60.5);
    EXPECT_FALSE(nadcon.Tran(q, false, false));
    EXPECT_EQ(q.x, 170 * Deg);
    EXPECT_DOUBLE_EQ(nadcon.xMin, -193) << "a point in no area keeps the loaded pair";
}

TEST_F(NadConTest, HarnSearchesEveryStateRegion)
{
    Pair al;
    al.x0 = -88;
    al.y0 = 32;
    WritePair(Path("HARN/ALhpgn.las"), al);
    Pair conus = al;
    conus.lat = [](int, int) { return 9.0; };
    WritePair(Path("NADCON/conus.las"), conus);

    NadCon nadcon;
    Point q = Radians(-87.5, 32.5);
    ASSERT_TRUE(nadcon.Tran(q, false, false));
    EXPECT_NEAR(q.y / Deg, 32.5 + 9.0 / 3600, 1e-11);
    // Switching to HARN drops the NADCON pair before looking again, even
    // for a point inside it.
    q = Radians(-87.5, 32.5);
    ASSERT_TRUE(nadcon.Tran(q, true, true));
    EXPECT_TRUE(nadcon.harn);
    EXPECT_NEAR(q.y / Deg, 32.5 - (1.0 + 0.5 * 2 + 0.25 * 2) / 3600, 1e-11);

    // Without the AL file the search goes on down the table to MS.
    fs::rename(Path("HARN/ALhpgn.las"), Path("HARN/MShpgn.las"));
    fs::rename(Path("HARN/ALhpgn.los"), Path("HARN/MShpgn.los"));
    NadCon other;
    q = Radians(-87.5, 32.5);
    EXPECT_TRUE(other.Tran(q, false, true));
}

TEST_F(NadConTest, DamagedPairsLeaveItEmpty)
{
    Pair p;
    p.x0 = -100;
    p.y0 = 35;
    NadCon nadcon;
    auto expectEmpty = [&](const char* what) {
        EXPECT_EQ(nadcon.rows, 0) << what;
        EXPECT_EQ(nadcon.rowLength, 0) << what;
        EXPECT_EQ(nadcon.latShift.GetCount(), 0) << what;
        EXPECT_EQ(nadcon.lonShift.GetCount(), 0) << what;
    };
    ASSERT_TRUE(nadcon.Load(Path("g/ok.las").c_str()) == false);

    WritePair(Path("g/cols.las"), p, 23);
    WritePair(Path("g/ok.las"), p);
    ASSERT_TRUE(nadcon.Load(Path("g/ok.las").c_str()));
    EXPECT_FALSE(nadcon.Load(Path("g/cols.las").c_str()));
    expectEmpty("columns differ");

    WritePair(Path("g/nolos.las"), p);
    fs::remove(Path("g/nolos.los"));
    EXPECT_FALSE(nadcon.Load(Path("g/nolos.las").c_str()));
    expectEmpty("missing .los");

    auto damaged = [&](const char* name, auto damage) {
        WritePair(Path(name), p);
        std::ifstream in(Path(name), std::ios::binary);
        std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
        in.close();
        damage(b);
        std::ofstream(Path(name), std::ios::binary).write(b.data(), b.size());
        EXPECT_FALSE(nadcon.Load(Path(name).c_str())) << name;
        expectEmpty(name);
    };
    damaged("g/text.las", [](std::vector<char>& b) { b[3] = 'X'; });
    damaged("g/kind.las", [](std::vector<char>& b) { b[58] = 'X'; });
    damaged("g/short.las", [](std::vector<char>& b) { b.resize(b.size() - 4); });
    damaged("g/header.las", [](std::vector<char>& b) { b.resize(90); });
    damaged("g/rows.las", [](std::vector<char>& b) { int32_t v = 1 << 30; std::memcpy(&b[68], &v, 4); });
    damaged("g/negative.las", [](std::vector<char>& b) { int32_t v = -3; std::memcpy(&b[64], &v, 4); });
    damaged("g/step.las", [](std::vector<char>& b) { float v = 0; std::memcpy(&b[80], &v, 4); });
    damaged("g/nan.las", [](std::vector<char>& b) { float v = std::nanf(""); std::memcpy(&b[76], &v, 4); });

    // A zero byte ends the header comparison and counts as a match, but
    // not after a difference.
    damaged("g/diff.las", [](std::vector<char>& b) { b[2] = 'X'; b[10] = 0; });
    WritePair(Path("g/zero.las"), p);
    for (const char* ext : { "las", "los" }) {
        std::fstream f(Path(std::string("g/zero.") + ext), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(7);
        f.put(0);
        f.put('Q');
    }
    EXPECT_TRUE(nadcon.Load(Path("g/zero.las").c_str()));

    // Tran on a failed load answers false and leaves the point alone.
    fs::create_directories(Path("NADCON"));
    std::ofstream(Path("NADCON/conus.las"), std::ios::binary) << "not a grid";
    NadCon fresh;
    Point q = Radians(-99, 35.5);
    Point before = q;
    EXPECT_FALSE(fresh.Tran(q, false, false));
    EXPECT_EQ(q.x, before.x);
    EXPECT_EQ(q.y, before.y);
}

TEST_F(NadConTest, LargePairsAreCheckedBeforeAnythingIsRead)
{
    // A .las promising about 600 MB of rows (sparse, so it costs no disk),
    // with its .los missing or promising another grid: the load must fail
    // without reading or holding the rows.
    Pair p;
    p.cols = 12000;
    p.rows = 12500;
    fs::create_directories(Path("big"));
    auto writeBig = [&](const std::string& path, int rows) {
        Pair q = p;
        q.rows = 1;
        WriteHalf(path, q, true, p.cols);
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(68);
        int32_t v = rows;
        f.write(reinterpret_cast<const char*>(&v), 4);
        f.close();
        fs::resize_file(path, uintmax_t(p.cols + 1) * 4 * uintmax_t(rows + 1));
    };
    writeBig(Path("big/a.las"), p.rows);
    writeBig(Path("big/b.las"), p.rows);
    writeBig(Path("big/b.los"), p.rows - 1);
    auto peakKb = [] {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return long(usage.ru_maxrss);
    };
    const long before = peakKb();
    NadCon nadcon;
    EXPECT_FALSE(nadcon.Load(Path("big/a.las").c_str())) << "no .los";
    EXPECT_FALSE(nadcon.Load(Path("big/b.las").c_str())) << "rows differ";
    EXPECT_EQ(nadcon.latShift.GetCount(), 0);
    EXPECT_LT(peakKb() - before, 100 * 1024) << "kB of peak memory grew while refusing the pairs";
}

TEST_F(NadConTest, FolderWithNonAsciiNameFindsTheLosFile)
{
    Pair p;
    p.x0 = -100;
    p.y0 = 35;
    WritePair(Path("Vetületek/ß.las"), p);
    NadCon nadcon;
    EXPECT_TRUE(nadcon.Load(Path("Vetületek/ß.las").c_str()));
}

TEST_F(NadConTest, NodesAgreeWithTheLosLasReaderOfGdal)
{
    // Node values that gdallocationinfo reported for the committed pair
    // (tests/data/coords/make-nadcon-fixture.py).
    std::string data = std::string(RAVOLIN_TEST_DATA) + "/coords/";
    NadCon nadcon;
    ASSERT_TRUE(nadcon.Load((data + "nadcon/small.las").c_str()));
    std::ifstream in(data + "nadcon-reference.txt");
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        double lon, lat, las, los;
        ASSERT_TRUE(fields >> lon >> lat >> las >> los) << line;
        Point q = Radians(lon, lat);
        bool inside = lon < nadcon.xMax && lat < nadcon.yMax;
        ASSERT_EQ(nadcon.Tran(q, false, false), inside) << line;
        if (!inside)
            continue;
        EXPECT_NEAR((q.y / Deg - lat) * 3600, las, 1e-6) << line;
        EXPECT_NEAR((lon - q.x / Deg) * 3600, los, 1e-6) << line;
        ++checked;
    }
    EXPECT_EQ(checked, 23 * 4);
}
