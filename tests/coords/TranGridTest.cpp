// The grid-file reader: every header form, interpolation at edges and
// outside, the text grid converters, and refusal of damaged files.
#include "coords/NadCon.h"
#include "coords/TranGrid.h"
#include "foundation/Point.h"
#include "GridFileWriters.h"
#include "TempFolder.h"
#include "support/NewestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace gridfiles;

namespace {

class TranGridTest : public TempFolderTest {
protected:
    TranGridTest() : TempFolderTest("rv_trangrid_") {}

    std::string WriteText(const std::string& name, const std::string& text) const
    {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }
};

// A plane with a twist: bilinear interpolation reproduces it exactly.
double Plane(int k, double x, double y)
{
    return 0.5 + k * 10 + 0.3 * (x - 10) - 0.7 * (y - 40) + 0.2 * (x - 10) * (y - 40);
}

Synth PlaneGrid(int dim)
{
    Synth g;
    g.cols = 7;
    g.rows = 5;
    g.dim = dim;
    g.west = 10;
    g.south = 40;
    g.dx = 0.5;
    g.dy = 0.25;
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.cols; ++c)
            for (int k = 0; k < dim; ++k)
                g.v.push_back(float(Plane(k, g.west + c * g.dx, g.south + r * g.dy)));
    return g;
}

uint32_t U32At(const std::string& path, int offset)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    unsigned char b[4] = {};
    in.read(reinterpret_cast<char*>(b), 4);
    return b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
}

double F64At(const std::string& path, int offset)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    double v = 0;
    in.read(reinterpret_cast<char*>(&v), 8);
    return v;
}

int ByteAt(const std::string& path, int offset)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    return in.get();
}

} // namespace

TEST_F(TranGridTest, EveryHeaderFormReadsTheSameGrid)
{
    const Synth g = PlaneGrid(3);
    struct Form {
        const char* file;
        int header;
        std::function<void(const std::string&)> write;
        int kind;
        double tolerance; // GEO stores whole millimetres
    };
    const Form forms[] = {
        { "a.ggf", 0, [&](const std::string& p) { WriteGgf(p, g, 1); }, GridFileGgf, 1e-5 },
        { "b.ggf", 0, [&](const std::string& p) { WriteGgf(p, g, 2); }, GridFileGgf, 1e-5 },
        { "c.bin", 0, [&](const std::string& p) { WriteBin(p, g); }, GridFileBin, 1e-5 },
        { "d.geo", 0, [&](const std::string& p) { WriteGeo(p, g); }, GridFileGeo, 6e-4 },
        { "e.grd", 24, [&](const std::string& p) { WriteHeader24(p, g); }, GridFileDescribed, 1e-5 },
        { "f.grd", 48, [&](const std::string& p) { WriteHeader48(p, g); }, GridFileDescribed, 1e-5 },
        { "g.raw", 0, [&](const std::string& p) { WriteWithHdr(p, g, 0); }, GridFileDescribed, 1e-5 },
        { "h.raw", 16, [&](const std::string& p) { WriteWithHdr(p, g, 16, "Dimension=1\n"); },
            GridFileDescribed, 1e-5 },
    };
    const Point points[] = { { 10.1, 40.05 }, { 11.37, 40.61 }, { 12.9, 40.99 }, { 10, 40 }, { 13, 41 } };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.file);
        form.write(Path(form.file));
        TranGrid grid;
        ASSERT_TRUE(grid.Open(Path(form.file).c_str(), form.header, 8, 3, 999));
        EXPECT_EQ(grid.columns, 7);
        EXPECT_EQ(grid.rows, 5);
        EXPECT_EQ(grid.kind, form.kind);
        EXPECT_EQ(grid.valueSize, 4);
        EXPECT_STREQ(grid.name.GetText(), Path(form.file).c_str());
        for (Point p : points) {
            Point shift;
            ASSERT_EQ(grid.Interpolate(0, p, shift), 1);
            EXPECT_NEAR(shift.x, Plane(0, p.x, p.y), form.tolerance) << p.x << " " << p.y;
            EXPECT_NEAR(shift.y, Plane(1, p.x, p.y), form.tolerance);
            EXPECT_NEAR(shift.z, Plane(2, p.x, p.y), form.tolerance);
        }
    }
}

TEST_F(TranGridTest, RowOrderFollowsTheHeaderSizeAndType503)
{
    // A 24-byte grid counts its rows from the north unless the caller is the
    // corrected EOV, which reads the same file from the south.
    Synth g = PlaneGrid(1);
    WriteHeader24(Path("n.grd"), g);
    TranGrid grid;
    ASSERT_TRUE(grid.Open(Path("n.grd").c_str(), 24, 4, 1, 999));
    Point p { 11.2, 40.3 }, shift;
    ASSERT_EQ(grid.Interpolate(0, p, shift), 1);
    EXPECT_NEAR(shift.z, Plane(0, 11.2, 40.3), 1e-5);
    ASSERT_EQ(grid.Interpolate(503, p, shift), 1);
    EXPECT_NEAR(shift.z, Plane(0, 11.2, 40 + 41 - 40.3), 1e-5);
}

TEST_F(TranGridTest, EdgesOutsideAndExtrapolation)
{
    const Synth g = PlaneGrid(1);
    WriteGgf(Path("p.ggf"), g, 1);
    TranGrid grid;
    Point shift;
    Point p { 11, 40.5 };
    EXPECT_EQ(grid.Interpolate(0, p, shift), 0) << "nothing open";
    ASSERT_TRUE(grid.Open(Path("p.ggf").c_str(), 0, 4, 1, 999));

    struct Case {
        double x, y;
        int answer;
        double expected;
    };
    const Case cases[] = {
        { 13, 40.5, 1, Plane(0, 13, 40.5) },          // east edge: the last column alone
        { 11.25, 41, 1, Plane(0, 11.25, 41) },        // north edge
        { 9.8, 40.5, 1, Plane(0, 9.8, 40.5) },        // less than a spacing west: extrapolated
        { 11, 39.9, 1, Plane(0, 11, 39.9) },          // likewise south
        { 9.5, 40.5, 2, 0 },                           // a whole spacing west
        { 13.5, 40.5, 2, 0 },
        { 11, 41.25, 2, 0 },
        { 11, 39.75, 2, 0 },
        { std::nan(""), 40.5, 2, 0 },
        { 1e300, 40.5, 2, 0 },
    };
    for (const Case& c : cases) {
        Point q { c.x, c.y };
        shift = { 5, 5, 5 };
        EXPECT_EQ(grid.Interpolate(0, q, shift), c.answer) << c.x << " " << c.y;
        EXPECT_NEAR(shift.z, c.expected, 1e-5) << c.x << " " << c.y;
        EXPECT_EQ(shift.x, 0);
        EXPECT_EQ(shift.y, 0);
    }
}

TEST_F(TranGridTest, LongitudesBelowZeroWrapOnGridsInZeroTo360)
{
    Synth g;
    g.cols = 5;
    g.rows = 3;
    g.west = 0;
    g.south = -10;
    g.dx = 90;
    g.dy = 10;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            g.v.push_back(float(c * 100 + r));
    WriteGgf(Path("w.ggf"), g, 1);
    TranGrid grid;
    ASSERT_TRUE(grid.Open(Path("w.ggf").c_str(), 0, 4, 1, 999));
    Point p { -10, 0 }, shift;
    ASSERT_EQ(grid.Interpolate(0, p, shift), 1);
    EXPECT_EQ(p.x, 350);
    EXPECT_NEAR(shift.z, 350.0 / 90 * 100 + 1, 1e-4);
}

TEST_F(TranGridTest, NodesHoldingTheNullValueGiveNoCorrection)
{
    Synth g = PlaneGrid(3);
    g.v[(1 * g.cols + 2) * 3 + 1] = 999; // second component of node (2, 1)
    WriteGgf(Path("n.ggf"), g, 1);
    TranGrid grid;
    ASSERT_TRUE(grid.Open(Path("n.ggf").c_str(), 0, 4, 3, 0));
    EXPECT_EQ(grid.nullValue, 999) << "the GGF header names its null value";
    Point shift;
    for (Point p : { Point { 11.1, 40.3 }, Point { 10.9, 40.2 }, Point { 11, 40.25 } }) {
        EXPECT_EQ(grid.Interpolate(0, p, shift), 2);
        EXPECT_EQ(shift.x, 0);
        EXPECT_EQ(shift.y, 0);
        EXPECT_EQ(shift.z, 0);
    }
    Point away { 12.6, 40.9 };
    EXPECT_EQ(grid.Interpolate(0, away, shift), 1);

    // With a null value of 0 a zero is an ordinary shift.
    Synth zeros = PlaneGrid(2);
    zeros.v.assign(zeros.v.size(), 0.0f);
    zeros.v[0] = 4;
    WriteHeader48(Path("z.grd"), zeros);
    ASSERT_TRUE(grid.Open(Path("z.grd").c_str(), 48, 4, 2, 0));
    Point corner { 10.25, 40 };
    EXPECT_EQ(grid.Interpolate(0, corner, shift), 1);
    EXPECT_NEAR(shift.x, 2, 1e-6);
}

TEST_F(TranGridTest, Ntv2HeaderAndShiftSigns)
{
    // Arc seconds, longitudes positive west; the grid straddles Greenwich so
    // its west bound is above 180 while eastern points query below 0.
    Synth g;
    g.cols = 4;
    g.rows = 3;
    g.dim = 4;
    g.west = -7200;
    g.south = 162000;
    g.dx = 3600;
    g.dy = 1800;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            g.v.push_back(float(1 + c + 10 * r));
            g.v.push_back(float(-2 - c));
            g.v.push_back(0.01f);
            g.v.push_back(0.02f);
        }
    struct Case {
        Ntv2Options options;
        bool opens;
        double sign;
    };
    const Case cases[] = {
        { {}, true, -1 },
        { { 6378388.0, "SECONDS ", 11 }, true, 1 },
        { { 6378137.0, "seconds ", 11 }, true, -1 },
        { { 6378137.0, "MINUTES ", 11 }, false, 0 },
        { { 6378137.0, "SECONDS ", 12 }, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.majorT);
        SCOPED_TRACE(c.options.type);
        WriteNtv2(Path("s.gsb"), g, c.options);
        TranGrid grid;
        ASSERT_EQ(grid.Open(Path("s.gsb").c_str(), 352, 4, 4, 999), c.opens);
        if (!c.opens) {
            EXPECT_EQ(grid.columns, 0);
            continue;
        }
        EXPECT_EQ(grid.kind, GridFileNone);
        EXPECT_EQ(grid.columns, 4);
        EXPECT_EQ(grid.rows, 3);
        Point p { -5400, 164700 }, shift; // c 0.5, r 1.5
        ASSERT_EQ(grid.Interpolate(0, p, shift), 1);
        EXPECT_EQ(p.x, -5400) << "arc seconds are never wrapped";
        EXPECT_NEAR(shift.x, c.sign * 16.5, 1e-5);
        EXPECT_NEAR(shift.y, c.sign * -2.5, 1e-5);
        EXPECT_EQ(shift.z, 0);
    }
}

TEST_F(TranGridTest, HeaderFileSettings)
{
    Synth g = PlaneGrid(1);
    WriteWithHdr(Path("h.raw"), g, 0, "Dimension=3\nDataSize=8\nNullValue=5\nno equals sign\n");
    TranGrid grid;
    ASSERT_TRUE(grid.Open(Path("h.raw").c_str(), 0, 4, 1, 999));
    EXPECT_EQ(grid.dimension, 1);
    EXPECT_EQ(grid.nullValue, 999);
    Point p { 12.2, 40.7 }, shift;
    ASSERT_EQ(grid.Interpolate(0, p, shift), 1);
    EXPECT_NEAR(shift.z, Plane(0, 12.2, 40.7), 1e-5);

    // A later key wins; a zero spacing refuses the grid.
    WriteWithHdr(Path("h.raw"), g, 0, "EastSize=0\n");
    EXPECT_FALSE(grid.Open(Path("h.raw").c_str(), 0, 4, 1, 999));
    EXPECT_EQ(grid.Interpolate(0, p, shift), 0);
    WriteWithHdr(Path("h.raw"), g, 0, "EASTSIZE=1\nEastSize=+5E-1\nEastSize =2\n");
    EXPECT_TRUE(grid.Open(Path("h.raw").c_str(), 0, 4, 1, 999));
    EXPECT_DOUBLE_EQ(grid.EastSize, 0.5);
}

TEST_F(TranGridTest, GsfConvertsToGgf)
{
    // 3 row intervals, 5 column intervals, rows from the south.
    std::string text = "  40\n370\n43\n375\n3\n5\n";
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c)
            text += (r == 2 && c == 4) ? "n\n" : std::to_string(c * 0.5 - r) + "\n";
    std::string gsf = WriteText("geoid.GSF", text);
    std::string ggf = Path("geoid.ggf");

    TranGrid grid;
    ASSERT_TRUE(grid.Open(gsf.c_str(), 0, 4, 1, 999)) << "the extension in capitals converts";
    EXPECT_STREQ(grid.name.GetText(), ggf.c_str());
    EXPECT_EQ(U32At(ggf, 96), 4u);
    EXPECT_EQ(U32At(ggf, 100), 6u);
    EXPECT_EQ(grid.rows, 4);
    EXPECT_EQ(grid.columns, 6);
    EXPECT_DOUBLE_EQ(grid.EastMin, 10);
    EXPECT_DOUBLE_EQ(grid.EastMax, 15);
    EXPECT_EQ(ByteAt(ggf, 142), 1);
    // Minimum and maximum behind the nodes leave the null out.
    int tail = 146 + 24 * 4;
    EXPECT_EQ(fs::file_size(ggf), size_t(tail + 16));
    EXPECT_DOUBLE_EQ(F64At(ggf, tail), -3);
    EXPECT_DOUBLE_EQ(F64At(ggf, tail + 8), 2.5);

    Point p { 11.5, 41.5 }, shift;
    ASSERT_EQ(grid.Interpolate(0, p, shift), 1);
    EXPECT_NEAR(shift.z, 1.5 * 0.5 - 1.5, 1e-6);
    Point nullNode { 14, 42 };
    EXPECT_EQ(grid.Interpolate(0, nullNode, shift), 2);

    // A missing value line, a zero count or a latitude out of range fails
    // without leaving a GGF behind.
    // Lines that are no numbers (empty, NUL bytes, words) fail too, in the
    // header or among the values, and so does a header promising more nodes
    // than the file can hold.
    std::string nulls = "40\n10\n43\n15\n1\n1\n1\n";
    nulls += std::string(20, '\0');
    for (const std::string& bad : { std::string("40\n10\n43\n15\n3\n5\n1\n2\n"), std::string("40\n10\n43\n15\n0\n5\n"),
             std::string("95\n10\n43\n15\n1\n1\n1\n2\n3\n4\n"), std::string("40\n10\n43\n15\n1\n1\n1\n\n3\n4\n"),
             nulls, std::string("40\n10\n43\n15\n1\n1\n1\nx\n3\n4\n"), std::string("40\n\n43\n15\n1\n1\n1\n2\n3\n4\n"),
             std::string("40\n10\n43\n15\n9000\n9000\n") + std::string(400, '\n') }) {
        std::string path = WriteText("bad.gsf", bad);
        EXPECT_FALSE(TranGrid::GSF2GGF(path.c_str())) << bad;
        EXPECT_FALSE(grid.Open(path.c_str(), 0, 4, 1, 999));
        EXPECT_FALSE(fs::exists(Path("bad.ggf")));
    }
}

TEST_F(TranGridTest, DinoDatConvertsToGgf)
{
    // Latitudes falling from line to line: order byte 2, rows from the north.
    std::string text;
    for (int r = 2; r >= 0; --r)
        for (int c = 0; c < 4; ++c)
            text += std::to_string(17 + c * 0.25) + " " + std::to_string(46 + r * 0.5) + " "
                + (c == 3 && r == 0 ? "-1500" : std::to_string(c + 10 * r)) + "\r\n";
    std::string dat = WriteText("tr.dat", "# comment line\r\n" + text);
    TranGrid grid;
    // The first line is not three numbers: the file is not a DinoDAT grid.
    EXPECT_FALSE(grid.Open(dat.c_str(), 0, 4, 1, 999));
    dat = WriteText("tr.dat", text + "trailing words\r\n");
    ASSERT_TRUE(grid.Open(dat.c_str(), 0, 4, 1, 999));
    std::string ggf = Path("tr.ggf");
    EXPECT_EQ(ByteAt(ggf, 142), 2);
    EXPECT_TRUE(grid.rowsFromNorth);
    EXPECT_EQ(grid.rows, 3);
    EXPECT_EQ(grid.columns, 4);
    EXPECT_DOUBLE_EQ(F64At(ggf, 146 + 48), 0);
    EXPECT_DOUBLE_EQ(F64At(ggf, 146 + 56), 23);
    Point p { 17.125, 46.75 }, shift;
    ASSERT_EQ(grid.Interpolate(0, p, shift), 1);
    EXPECT_NEAR(shift.z, 0.5 + 15, 1e-6);
    Point nullCorner { 17.75, 46 };
    EXPECT_EQ(grid.Interpolate(0, nullCorner, shift), 2);

    // One node missing: the counts no longer match the lines.
    std::string missing = text.substr(0, text.rfind("17.000000"));
    missing += text.substr(text.rfind("17.250000"));
    dat = WriteText("gap.dat", missing);
    EXPECT_FALSE(TranGrid::DinoDAT2GGF(dat.c_str()));
    EXPECT_FALSE(fs::exists(Path("gap.ggf")));
}

TEST_F(TranGridTest, TextGridsAreKnownByTheirExtensionOnly)
{
    fs::create_directories(m_dir / "data.gsf");
    Synth g = PlaneGrid(1);
    WriteGgf(Path("data.gsf/grid.ggf"), g, 1);
    WriteText("notes.dat.bin", "1 2 3\n");
    TranGrid grid;
    EXPECT_TRUE(grid.Open(Path("data.gsf/grid.ggf").c_str(), 0, 4, 1, 999));
    EXPECT_FALSE(grid.Open(Path("notes.dat.bin").c_str(), 0, 4, 1, 999));
    EXPECT_FALSE(fs::exists(Path("notes.dat.ggf")));
    EXPECT_FALSE(fs::exists(Path("notes.ggf")));
}

TEST_F(TranGridTest, DamagedFilesAreRefused)
{
    const Synth g = PlaneGrid(1);
    WriteGgf(Path("good.ggf"), g, 1);
    WriteBin(Path("good.bin"), g);
    WriteGeo(Path("good.geo"), g);
    WriteHeader48(Path("good.g48"), g);
    WriteHeader24(Path("good.g24"), g);
    Synth n = g;
    n.dim = 4;
    n.v.resize(n.v.size() * 4, 0.0f);
    WriteNtv2(Path("good.gsb"), n);
    auto bytes = [&](const std::string& name) {
        std::ifstream in(Path(name), std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    };
    auto put64 = [](std::vector<unsigned char>& b, size_t at, double v) { std::memcpy(&b[at], &v, 8); };
    auto put32 = [](std::vector<unsigned char>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case {
        const char* name;
        const char* source;
        int header;
        int dim;
        std::function<void(std::vector<unsigned char>&)> damage;
    };
    const Case cases[] = {
        { "empty.ggf", "good.ggf", 0, 1, [](auto& b) { b.clear(); } },
        { "short.ggf", "good.ggf", 0, 1, [](auto& b) { b.resize(100); } },
        { "nodes.ggf", "good.ggf", 0, 1, [](auto& b) { b.resize(146 + 4 * 20); } },
        { "rows1.ggf", "good.ggf", 0, 1, [&](auto& b) { put32(b, 96, 1); } },
        { "huge.ggf", "good.ggf", 0, 1, [&](auto& b) { put32(b, 100, 0xFFFFFFFFu); } },
        { "nan.ggf", "good.ggf", 0, 1, [&](auto& b) { put64(b, 64, nan); } },
        { "south.ggf", "good.ggf", 0, 1, [&](auto& b) { put64(b, 48, -95); } },
        { "flat.ggf", "good.ggf", 0, 1, [&](auto& b) { put64(b, 72, 10); } },
        { "dim5.ggf", "good.ggf", 0, 5, [](auto&) {} },
        { "dim0.ggf", "good.ggf", 0, 0, [](auto&) {} },
        { "zero.bin", "good.bin", 0, 1, [&](auto& b) { put32(b, 32, 0); } },
        { "huge.bin", "good.bin", 0, 1, [&](auto& b) { put32(b, 36, 0x7FFFFFFFu); put64(b, 16, 1e-7); } },
        { "negative.bin", "good.bin", 0, 1, [&](auto& b) { put64(b, 16, -0.5); } },
        { "short.bin", "good.bin", 0, 1, [](auto& b) { b.resize(40); } },
        { "rows1.geo", "good.geo", 0, 1, [](auto& b) { b[95] = 1; b[96] = 0; } },
        { "inf.geo", "good.geo", 0, 1, [&](auto& b) { put64(b, 105, inf); } },
        { "short.geo", "good.geo", 0, 1, [](auto& b) { b.resize(118); } },
        { "negative.g48", "good.g48", 48, 1, [&](auto& b) { put64(b, 32, -0.5); } },
        { "tiny.g48", "good.g48", 48, 1, [&](auto& b) { put64(b, 40, 1e-300); } },
        { "nan.g48", "good.g48", 48, 1, [&](auto& b) { put64(b, 24, nan); } },
        { "short.g24", "good.g24", 24, 1, [](auto& b) { b.resize(20); } },
        { "nodes.g24", "good.g24", 24, 1, [](auto& b) { b.erase(b.end() - 4, b.end()); } },
        { "short.gsb", "good.gsb", 352, 4, [](auto& b) { b.resize(300); } },
        { "nodes.gsb", "good.gsb", 352, 4, [](auto& b) { b.resize(400); } },
        { "nokey.gsb", "good.gsb", 352, 4, [](auto& b) { std::memcpy(&b[16 * 19], "XXXXXXXX", 8); } },
        { "unknown.xyz", "good.ggf", 0, 1, [](auto&) {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> b = bytes(c.source);
        c.damage(b);
        std::ofstream(Path(c.name), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
        TranGrid grid;
        EXPECT_FALSE(grid.Open(Path(c.name).c_str(), c.header, 4, c.dim, 999));
        EXPECT_EQ(grid.columns, 0);
        EXPECT_EQ(grid.rows, 0);
        Point p { 11, 40.5 }, shift;
        EXPECT_EQ(grid.Interpolate(0, p, shift), 0);
    }
    TranGrid grid;
    EXPECT_FALSE(grid.Open(Path("missing.ggf").c_str(), 0, 4, 1, 999));
    EXPECT_FALSE(grid.Open(nullptr, 0, 4, 1, 999));
}

TEST_F(TranGridTest, ACopyReadsOnItsOwn)
{
    WriteGgf(Path("c.ggf"), PlaneGrid(1), 1);
    auto original = std::make_unique<TranGrid>();
    ASSERT_TRUE(original->Open(Path("c.ggf").c_str(), 0, 4, 1, 999));
    TranGrid copy(*original);
    TranGrid assigned;
    assigned = *original;
    original.reset();
    for (TranGrid* grid : { &copy, &assigned }) {
        Point p { 11.7, 40.4 }, shift;
        ASSERT_EQ(grid->Interpolate(0, p, shift), 1);
        EXPECT_NEAR(shift.z, Plane(0, 11.7, 40.4), 1e-5);
    }
    TranGrid empty;
    TranGrid emptyCopy(empty);
    Point p { 11.7, 40.4 }, shift;
    EXPECT_EQ(emptyCopy.Interpolate(0, p, shift), 0);
}

TEST_F(TranGridTest, ReopeningReadsTheNewFile)
{
    // Scattered points over a grid larger than one read block, then the
    // file is replaced and opened again under the same name.
    Synth g;
    g.cols = 400;
    g.rows = 300;
    g.dx = g.dy = 0.01;
    for (int i = 0; i < g.cols * g.rows; ++i)
        g.v.push_back(float(i));
    WriteGgf(Path("big.ggf"), g, 1);
    TranGrid grid;
    ASSERT_TRUE(grid.Open(Path("big.ggf").c_str(), 0, 4, 1, 999));
    for (int k = 0; k < 50; ++k) {
        int c = (k * 97) % 399, r = (k * 61) % 299;
        Point p { c * 0.01 + 0.005, r * 0.01 }, shift;
        ASSERT_EQ(grid.Interpolate(0, p, shift), 1);
        EXPECT_NEAR(shift.z, r * 400 + c + 0.5, 1e-3);
    }
    for (float& v : g.v)
        v = -v;
    WriteGgf(Path("big.ggf"), g, 1);
    ASSERT_TRUE(grid.Open(Path("big.ggf").c_str(), 0, 4, 1, 999));
    Point p { 3.5, 2.9 }, shift;
    ASSERT_EQ(grid.Interpolate(0, p, shift), 1);
    EXPECT_NEAR(shift.z, -(290 * 400 + 350.0), 1e-3);
    grid.Close();
    EXPECT_EQ(grid.Interpolate(0, p, shift), 0) << "a closed file is not read from memory";
}

TEST_F(TranGridTest, ReadNodeTakesTheNodeAtTheFilePosition)
{
    const Synth g = PlaneGrid(3);
    WriteGeo(Path("n.geo"), g);
    TranGrid grid;
    ASSERT_TRUE(grid.Open(Path("n.geo").c_str(), 0, 4, 3, 999));
    float values[4][4] = {};
    // The first node of a GEO file is the north-west one, in millimetres.
    ASSERT_TRUE(grid.Seek(grid.headerSize, 0));
    ASSERT_TRUE(grid.ReadNode(2, values));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(values[k][2], g.At(0, g.rows - 1, k), 6e-4);
    ASSERT_TRUE(grid.Seek(-6, 2));
    EXPECT_FALSE(grid.ReadNode(0, values)) << "short read";
    EXPECT_FALSE(grid.ReadNode(4, values));
}

namespace {

// Refused grid files leave their reason in the message history.
TEST_F(TranGridTest, RefusedFilesAreLoggedWithTheirPath)
{
    using Log = std::pair<std::string, std::string>;
    TranGrid grid;
    const std::string missing = Path("none.ggf");
    EXPECT_FALSE(grid.Open(missing.c_str(), 0, 4, 1, 999.0));
    EXPECT_EQ(NewestLog(), Log("Grid file cannot be opened!", missing));

    const std::string damaged = WriteText("short.ggf", "not a grid");
    EXPECT_FALSE(grid.Open(damaged.c_str(), 0, 4, 1, 999.0));
    EXPECT_EQ(NewestLog(), Log("Grid file is damaged!", damaged));

    NadCon pair;
    const std::string las = WriteText("area.las", std::string(200, 'x'));
    EXPECT_FALSE(pair.Load(las.c_str()));
    EXPECT_EQ(NewestLog(), Log("Grid file is damaged!", las));
}

} // namespace
