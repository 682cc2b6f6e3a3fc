#include "formats/vector/VectorDxf.h"

#include "foundation/Value.h"
#include "settings/SettingsData.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kData = std::string(RAVOLIN_TEST_DATA) + "/formats/vector/";

std::string TempFolder(const char* name) { return TestFiles::TempFolder("dxf", name); }
using TestFiles::ReadAll;
using TestFiles::WriteAll;
using TestFiles::RunCommand;

bool Load(VectorDxf& layer, const std::string& path)
{
    layer.Source.SetText(path.c_str());
    return layer.Load(nullptr);
}

} // namespace

TEST(VectorDxf, ReadsHatchesThreeDLinesAndPointsOgrWrites)
{
    VectorDxf layer;
    ASSERT_TRUE(Load(layer, kData + "ogr.dxf"));
    Table& t = layer.table;
    ASSERT_EQ(t.GetFieldCount(), 9); // no data of ours: the nine fields
    ASSERT_EQ(t.GetRecordCount(), 3);
    Record r;
    t.Populate(r);
    ASSERT_TRUE(t.GetRecord(0, r, false, nullptr));
    EXPECT_STREQ(r.values[1].GetText(), "HATCH");
    EXPECT_STREQ(r.values[2].GetText(), "Parcels");
    EXPECT_EQ(r.geometry.type, GeometryArea);
    EXPECT_EQ(r.geometry.parts.GetCount(), 2);
    EXPECT_NEAR(std::fabs(r.geometry.GetArea(false)), 100 * 100 - 60 * 60, 1e-6);
    ASSERT_TRUE(t.GetRecord(1, r, false, nullptr));
    EXPECT_STREQ(r.values[1].GetText(), "POLYLINE");
    EXPECT_EQ(r.geometry.type, GeometryLine);
    ASSERT_EQ(r.geometry.GetPointCount(), 3);
    EXPECT_DOUBLE_EQ(r.geometry.GetPoint(1).z, 20);
    ASSERT_TRUE(t.GetRecord(2, r, false, nullptr));
    EXPECT_EQ(r.geometry.type, GeometryPoint);
    EXPECT_DOUBLE_EQ(r.geometry.GetPoint(0).y, 6);
}

// hatch-curves.dxf is written by hand: hatches whose boundaries are made of
// arcs both ways round, a circle, a whole ellipse and splines (ogrinfo reads
// the same areas from it).
TEST(VectorDxf, HatchArcEllipseAndSplineEdgesBecomeVertices)
{
    VectorDxf layer;
    ASSERT_TRUE(Load(layer, kData + "hatch-curves.dxf"));
    Table& t = layer.table;
    ASSERT_EQ(t.GetRecordCount(), 3);
    Record r;
    t.Populate(r);
    auto ringArea = [&](int part) { return std::fabs(r.geometry.parts[part].GetSignedArea(false)); };
    // A 20 by 10 box with a half circle out on the right and one in on the
    // left (a clockwise edge), less a circle of radius 2.
    ASSERT_TRUE(t.GetRecord(0, r, false, nullptr));
    EXPECT_STREQ(r.values[2].GetText(), "Arcs");
    ASSERT_EQ(r.geometry.parts.GetCount(), 2);
    EXPECT_NEAR(ringArea(0), 200, 0.2);
    EXPECT_NEAR(ringArea(1), 4 * M_PI, 0.05);
    bool dentMiddle = false, bulgeMiddle = false;
    for (const Point& p : r.geometry.parts[0]) {
        // The table keeps coordinates to a thousandth.
        dentMiddle = dentMiddle || (std::fabs(p.x - 5) < 2e-3 && std::fabs(p.y - 5) < 2e-3);
        bulgeMiddle = bulgeMiddle || (std::fabs(p.x - 25) < 2e-3 && std::fabs(p.y - 5) < 2e-3);
    }
    EXPECT_TRUE(dentMiddle);
    EXPECT_TRUE(bulgeMiddle);
    // An ellipse of half axes 10 and 5.
    ASSERT_TRUE(t.GetRecord(1, r, false, nullptr));
    ASSERT_EQ(r.geometry.parts.GetCount(), 1);
    EXPECT_NEAR(ringArea(0), 50 * M_PI, 0.3);
    EXPECT_NEAR(r.geometry.box.maxX - r.geometry.box.minX, 20, 1e-9);
    // A quadratic spline between two lines (a 10 by 10 square less a
    // triangle of 50, plus two thirds of it under the curve), and a square
    // as a spline of degree 1.
    ASSERT_TRUE(t.GetRecord(2, r, false, nullptr));
    ASSERT_EQ(r.geometry.parts.GetCount(), 2);
    EXPECT_NEAR(ringArea(0), 50 + 100.0 / 3, 0.1);
    EXPECT_NEAR(ringArea(1), 100, 1e-9);
}

TEST(VectorDxf, WritesWhatOgrinfoReadsWithOurDataAndReadsItBack)
{
    std::string dir = TempFolder("write");
    VectorDxf layer;
    ASSERT_TRUE(Load(layer, kData + "ogr.dxf"));
    std::string target = dir + "out.dxf";
    layer.Source.SetText(target.c_str());
    layer.Coordinates3d.SetInt(1);
    layer.table.fieldsChanged = true;
    Record r;
    layer.table.Populate(r);
    ASSERT_TRUE(layer.table.GetRecord(2, r, false, nullptr));
    r.values[4].SetText(std::string(600, 'x').c_str()); // continued over three groups
    ASSERT_TRUE(layer.table.UpdateRecord(2, r, WriteUser, true));
    ASSERT_TRUE(layer.Save());
    EXPECT_FALSE(fs::exists(target + ".tmp"));
    std::string info = RunCommand("DXF_INCLUDE_RAW_CODE_VALUES=TRUE ogrinfo -al -q '" + target + "' 2>&1");
    for (const char* expected : {"Layer (String) = Parcels", "Layer (String) = Roads", "RAVOLIN",
             "LINESTRING Z (0 0 10,50 50 20,100 0 30)", "POINT Z (5 6 0)"})
        EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;
    EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;

    VectorDxf again;
    ASSERT_TRUE(Load(again, target));
    ASSERT_EQ(again.table.GetFieldCount(), 9);
    ASSERT_EQ(again.table.GetRecordCount(), 3); // the hatch's two rings come back as one record
    Record a, b;
    layer.table.Populate(a);
    again.table.Populate(b);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(layer.table.GetRecord(i, a, false, nullptr));
        ASSERT_TRUE(again.table.GetRecord(i, b, false, nullptr));
        EXPECT_EQ(a.geometry.parts.GetCount(), b.geometry.parts.GetCount());
        EXPECT_EQ(a.geometry.GetPointCount(), b.geometry.GetPointCount());
        for (int f = 0; f < 9; ++f) {
            const char* x = a.values[f].GetText();
            const char* y = b.values[f].GetText();
            EXPECT_EQ(std::string(x ? x : ""), std::string(y ? y : "")) << i << " " << f;
        }
    }
}

TEST(VectorDxf, BadInputIsRefusedWithAMessage)
{
    std::string dir = TempFolder("bad");
    const struct {
        const char* text;
        const char* detail;
    } cases[] = {
        {"  0\nSECTION\n  2\nENTITIES\n  0\nPOINT\n 10\n", "ends inside a group"},
        {"  0\nSECTION\n  2\nENTITIES\nabc\nPOINT\n", "odd group code"},
        {"  0\nSECTION\n  2\nENTITIES\n99999\nPOINT\n", "odd group code"},
        {"  0\nSECTION\n  2\nENTITIES\n  0\nPOINT\n 10\n1\n", "not closed"},
        {"  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n  0\nEOF\n", "no ENTITIES"},
        {"  0\nSECTION\n  2\nENTITIES\n 10\n1\n  0\nENDSEC\n", "outside an entity"},
    };
    for (const auto& c : cases) {
        WriteAll(dir + "bad.dxf", c.text);
        VectorDxf layer;
        const int before = LogCount();
        EXPECT_FALSE(Load(layer, dir + "bad.dxf")) << c.text;
        EXPECT_EQ(LogCount() - before, 1) << c.text;
        EXPECT_EQ(layer.table.GetRecordCount(), 0);
        EXPECT_NE(NewestLog().second.find(c.detail), std::string::npos) << c.text << " -> " << NewestLog().second;
        EXPECT_EQ(ReadAll(dir + "bad.dxf"), c.text);
    }
    // A huge hatch count reads what is there.
    WriteAll(dir + "huge.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nHATCH\n 91\n2000000000\n 92\n2\n 93\n2000000000\n"
                               " 10\n0\n 20\n0\n  0\nENDSEC\n  0\nEOF\n");
    VectorDxf huge;
    EXPECT_TRUE(Load(huge, dir + "huge.dxf"));
    // Curved edges with huge counts, a degree past its points, odd knots.
    WriteAll(dir + "curves.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nHATCH\n 91\n1\n 92\n1\n 93\n4\n"
                                 " 72\n4\n 94\n1000\n 95\n2000000000\n 96\n2000000000\n 40\nnan\n 10\n0\n 20\n0\n"
                                 " 72\n2\n 10\n5\n 20\n5\n 40\n1e300\n 50\n1e300\n 51\n0\n"
                                 " 72\n3\n 10\n0\n 20\n0\n 11\n0\n 21\n0\n 40\n0\n"
                                 " 72\n9\n  0\nENDSEC\n  0\nEOF\n");
    VectorDxf curves;
    EXPECT_TRUE(Load(curves, dir + "curves.dxf"));
}

// A drawing of a few megabytes is read in blocks: entities, a label and a
// polyline longer than a block, and pairs cut at every block end must all
// come through whole, each record keeping the position of its type line.
TEST(VectorDxf, DrawingsLargerThanABlockComeThroughWhole)
{
    std::string dir = TempFolder("large");
    std::string text;
    std::vector<uint64_t> typeLines;
    auto put = [&](int code, const std::string& value, bool crlf) {
        char head[16];
        std::snprintf(head, sizeof head, "%3d", code);
        const char* end = crlf ? "\r\n" : "\n";
        text += head;
        text += end;
        if (code == 0)
            typeLines.push_back(text.size());
        text += value;
        text += end;
    };
    put(0, "SECTION", true);
    put(2, "HEADER", true);
    put(9, "$DWGCODEPAGE", true);
    put(3, "ANSI_1252", true);
    put(0, "ENDSEC", true);
    put(0, "SECTION", true);
    put(2, "ENTITIES", true);
    typeLines.clear();
    const char* layers[] = {"Roads", "Caf\xe9s", "  Ditches "};
    const int kLines = 20000;
    const std::string label(600000, 'x');
    for (int i = 0; i < kLines; ++i) {
        bool crlf = i % 2 == 0;
        put(0, "LINE", crlf);
        if (i % 7 != 0)
            put(8, layers[i % 3], crlf);
        put(10, std::to_string(i) + ".25", crlf);
        put(20, std::to_string(-i), crlf);
        put(11, std::to_string(i + 1), crlf);
        put(21, "1e2", crlf);
        if (i == kLines / 2) {
            put(0, "TEXT", true);
            put(1, label, true);
            put(10, "5", true);
            put(0, "*INE", true); // voided
            put(10, "1", true);
            put(0, "LWPOLYLINE", true);
            for (int k = 0; k < 30000; ++k) {
                put(10, std::to_string(k), true);
                put(20, std::to_string(k % 10), true);
            }
            put(0, "POLYLINE", true);
            put(0, "VERTEX", true);
            put(10, "3", true);
            put(0, "VERTEX", true);
            put(10, "4", true);
            put(0, "SEQEND", true);
        }
    }
    put(0, "ENDSEC", false);
    put(0, "EOF", false);
    WriteAll(dir + "large.dxf", text);

    VectorDxf layer;
    ASSERT_TRUE(Load(layer, dir + "large.dxf"));
    Table& t = layer.table;
    ASSERT_EQ(t.GetRecordCount(), kLines + 3);
    Record r;
    t.Populate(r);
    int record = 0;
    for (int i = 0; i < kLines; ++i, ++record) {
        ASSERT_TRUE(t.GetRecord(record, r, false, nullptr));
        ASSERT_STREQ(r.values[1].GetText(), "LINE") << i;
        const char* layerName = i % 7 == 0 ? "0" : i % 3 == 0 ? "Roads" : i % 3 == 1 ? "Caf\xc3\xa9s" : "Ditches";
        ASSERT_STREQ(r.values[2].GetText(), layerName) << i;
        ASSERT_EQ(r.geometry.GetPointCount(), 2) << i;
        ASSERT_DOUBLE_EQ(r.geometry.GetPoint(0).x, i + 0.25) << i;
        ASSERT_DOUBLE_EQ(r.geometry.GetPoint(0).y, -i) << i;
        ASSERT_DOUBLE_EQ(r.geometry.GetPoint(1).x, i + 1) << i;
        ASSERT_DOUBLE_EQ(r.geometry.GetPoint(1).y, 100) << i;
        ASSERT_EQ(t.slots[record].sourceKey, typeLines[record + (i > kLines / 2 ? 4 : 0)]) << i;
        if (i == kLines / 2) {
            ASSERT_TRUE(t.GetRecord(++record, r, false, nullptr));
            EXPECT_STREQ(r.values[1].GetText(), "TEXT");
            EXPECT_EQ(std::string(r.values[4].GetText()), label);
            EXPECT_EQ(t.slots[record].sourceKey, typeLines[record]);
            ASSERT_TRUE(t.GetRecord(++record, r, false, nullptr));
            EXPECT_STREQ(r.values[1].GetText(), "LWPOLYLINE");
            ASSERT_EQ(r.geometry.GetPointCount(), 30000);
            EXPECT_DOUBLE_EQ(r.geometry.GetPoint(29999).x, 29999);
            EXPECT_DOUBLE_EQ(r.geometry.GetPoint(29999).y, 9);
            EXPECT_EQ(t.slots[record].sourceKey, typeLines[record + 1]);
            ASSERT_TRUE(t.GetRecord(++record, r, false, nullptr));
            EXPECT_STREQ(r.values[1].GetText(), "POLYLINE");
            ASSERT_EQ(r.geometry.GetPointCount(), 2);
            EXPECT_DOUBLE_EQ(r.geometry.GetPoint(1).x, 4);
            EXPECT_EQ(t.slots[record].sourceKey, typeLines[record + 1]);
        }
    }
    EXPECT_EQ(layer.CodePage.GetInt(), 1252);
}

TEST(VectorDxf, InsertsArePointsOrTheirBlocksExploded)
{
    std::string dir = TempFolder("blocks");
    WriteAll(dir + "b.dxf",
        "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nTREE\n 10\n1\n 20\n1\n"
        "  0\nLINE\n  8\n0\n 10\n1\n 20\n1\n 11\n3\n 21\n1\n"
        "  0\nCIRCLE\n  8\nRims\n 10\n1\n 20\n1\n 40\n1\n  0\nENDBLK\n  0\nENDSEC\n"
        "  0\nSECTION\n  2\nENTITIES\n  0\nINSERT\n  8\nTrees\n  2\nTREE\n 10\n100\n 20\n200\n 41\n2\n 42\n2\n 50\n90\n"
        "  0\nENDSEC\n  0\nEOF\n");
    auto& explode = SettingsData::Get().map.ExplodeDxfBlocks;
    explode.SetInt(0);
    VectorDxf plain;
    ASSERT_TRUE(Load(plain, dir + "b.dxf"));
    ASSERT_EQ(plain.table.GetRecordCount(), 1);
    Record r;
    plain.table.Populate(r);
    ASSERT_TRUE(plain.table.GetRecord(0, r, false, nullptr));
    EXPECT_EQ(r.geometry.type, GeometryPoint);
    EXPECT_STREQ(r.values[4].GetText(), "TREE");

    explode.SetInt(1);
    VectorDxf exploded;
    ASSERT_TRUE(Load(exploded, dir + "b.dxf"));
    explode.SetInt(0);
    ASSERT_EQ(exploded.table.GetRecordCount(), 2);
    exploded.table.Populate(r);
    ASSERT_TRUE(exploded.table.GetRecord(0, r, false, nullptr));
    EXPECT_STREQ(r.values[1].GetText(), "LINE");
    EXPECT_STREQ(r.values[2].GetText(), "Trees"); // layer "0" takes the insert's
    // (1,1)-(3,1) about base (1,1), scaled 2 and turned 90 degrees to (100,200).
    EXPECT_NEAR(r.geometry.GetPoint(0).x, 100, 1e-9);
    EXPECT_NEAR(r.geometry.GetPoint(0).y, 200, 1e-9);
    EXPECT_NEAR(r.geometry.GetPoint(1).x, 100, 1e-9);
    EXPECT_NEAR(r.geometry.GetPoint(1).y, 204, 1e-9);
    ASSERT_TRUE(exploded.table.GetRecord(1, r, false, nullptr));
    EXPECT_STREQ(r.values[2].GetText(), "Rims");
    EXPECT_NEAR(std::fabs(r.geometry.GetArea(false)), 3.14159 * 4, 0.1);
}

TEST(VectorDxf, TextEscapesAndHatchElevationReadAsOgrinfoShowsThem)
{
    auto labels = [](const std::string& path) {
        VectorDxf layer;
        std::vector<std::string> out;
        if (!Load(layer, path))
            return out;
        Record r;
        layer.table.Populate(r);
        for (int i = 0; i < layer.table.GetRecordCount(); ++i)
            if (layer.table.GetRecord(i, r, false, nullptr))
                out.push_back(r.values[4].GetText() ? r.values[4].GetText() : "");
        return out;
    };
    // MTEXT as ogr2ogr escapes it: \U+0150, ^I, "^ ", \~, \P and braces.
    const std::vector<std::string> mtext = {"Őr\ttab^x ~y", "Line1\nLine2 a 50%"};
    const std::string ogr = RunCommand("ogrinfo -al -q '" + kData + "escapes.dxf' 2>&1");
    for (const std::string& shown : mtext)
        ASSERT_NE(ogr.find("Text (String) = " + shown), std::string::npos) << shown << "\n" << ogr;
    EXPECT_EQ(labels(kData + "escapes.dxf"), mtext);
    // The same texts as TEXT: the caret and \U+ escapes read as in MTEXT (the
    // reference leaves \U+ as it stands), the MTEXT codes stay text.
    const std::string ogrText = RunCommand("ogrinfo -al -q '" + kData + "escapes-text.dxf' 2>&1");
    ASSERT_NE(ogrText.find("r\ttab^x\\~~y"), std::string::npos) << ogrText;
    ASSERT_NE(ogrText.find("Line1\\PLine2\\~{a}\\~50%"), std::string::npos) << ogrText;
    EXPECT_EQ(labels(kData + "escapes-text.dxf"),
        (std::vector<std::string>{"Őr\ttab^x\\~~y", "Line1\\PLine2\\~{a}\\~50%"}));

    // A HATCH lies at the elevation of its own point, not at 0.
    ASSERT_NE(RunCommand("ogrinfo -al -q '" + kData + "hatch-z.dxf' 2>&1").find("POLYGON Z ((0 0 12.5,10 0 12.5"),
        std::string::npos);
    VectorDxf hatch;
    ASSERT_TRUE(Load(hatch, kData + "hatch-z.dxf"));
    ASSERT_EQ(hatch.table.GetRecordCount(), 1);
    Record r;
    hatch.table.Populate(r);
    ASSERT_TRUE(hatch.table.GetRecord(0, r, false, nullptr));
    ASSERT_EQ(r.geometry.type, GeometryArea);
    ASSERT_EQ(r.geometry.GetPointCount(), 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(r.geometry.GetPoint(k).z, 12.5) << k;
    EXPECT_DOUBLE_EQ(r.values[6].GetReal(), 12.5);
}

namespace {

struct DxfRingVertex {
    double x, y;
    bool operator==(const DxfRingVertex& o) const { return x == o.x && y == o.y; }
};
using DxfRingVertices = std::vector<DxfRingVertex>;

std::ostream& operator<<(std::ostream& out, const DxfRingVertex& v)
{
    return out << v.x << " " << v.y;
}

enum class DxfRingEdit { None, Label, Move };

// One polyline of a ring fixture, on a layer of its own: as the file gives
// it, what is done to its record after the load, and the vertices the saved
// file must hold for it (empty: those of the file).
struct DxfRingCase {
    const char* layer;
    bool lightweight; // LWPOLYLINE, else POLYLINE and VERTEX entities
    bool closed;
    DxfRingVertices file;
    DxfRingEdit edit = DxfRingEdit::None;
    DxfRingVertices saved = {};
    DxfRingVertex from = {0, 0}, to = {0, 0}; // a moved vertex

    const DxfRingVertices& Saved() const { return saved.empty() ? file : saved; }
};

std::string DxfRingNumber(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A drawing of the cases as given, or as they must be saved.
std::string DxfRingDrawing(const std::vector<DxfRingCase>& cases, bool saved)
{
    std::string out = "  0\nSECTION\n  2\nENTITIES\n";
    auto put = [&](int code, const std::string& value) {
        char head[16];
        std::snprintf(head, sizeof head, "%3d\n", code);
        out += head + value + "\n";
    };
    for (const DxfRingCase& c : cases) {
        const DxfRingVertices& vertices = saved ? c.Saved() : c.file;
        put(0, c.lightweight ? "LWPOLYLINE" : "POLYLINE");
        put(8, c.layer);
        if (c.lightweight)
            put(90, std::to_string(vertices.size()));
        else
            put(66, "1");
        put(70, c.closed ? "1" : "0");
        for (const DxfRingVertex& v : vertices) {
            if (!c.lightweight) {
                put(0, "VERTEX");
                put(8, c.layer);
            }
            put(10, DxfRingNumber(v.x));
            put(20, DxfRingNumber(v.y));
        }
        if (!c.lightweight)
            put(0, "SEQEND");
    }
    put(0, "ENDSEC");
    put(0, "EOF");
    return out;
}

// The vertices of every polyline in a drawing by layer, as its groups give
// them (voided entities left out).
std::map<std::string, DxfRingVertices> DxfPolylineVertices(const std::string& path)
{
    std::map<std::string, DxfRingVertices> out;
    std::istringstream in(ReadAll(path));
    std::string code, value, layer, entity;
    bool heavy = false, vertex = false;
    auto trim = [](std::string s) {
        while (!s.empty() && (s.back() == '\r' || s.back() == ' '))
            s.pop_back();
        return s.substr(std::min(s.size(), s.find_first_not_of(' ')));
    };
    while (std::getline(in, code) && std::getline(in, value)) {
        const int c = std::atoi(code.c_str());
        value = trim(value);
        if (c == 0) {
            vertex = heavy && value == "VERTEX";
            if (vertex)
                continue;
            heavy = value == "POLYLINE";
            entity = value;
            layer.clear();
        } else if (c == 8 && layer.empty() && (entity == "LWPOLYLINE" || entity == "POLYLINE"))
            layer = value;
        else if (c == 10 && !layer.empty() && (entity == "LWPOLYLINE" || vertex))
            out[layer].push_back({std::atof(value.c_str()), 0});
        else if (c == 20 && !layer.empty() && !out[layer].empty())
            out[layer].back().y = std::atof(value.c_str());
    }
    return out;
}

// ogrinfo's geometry line of every feature by its layer.
std::map<std::string, std::string> OgrGeometryByLayer(const std::string& path)
{
    std::map<std::string, std::string> out;
    std::istringstream lines(RunCommand("ogrinfo -al -q '" + path + "' 2>/dev/null"));
    std::string line, layer;
    while (std::getline(lines, line)) {
        if (line.rfind("  Layer (String) = ", 0) == 0)
            layer = line.substr(19);
        else if (line.rfind("  LINESTRING", 0) == 0 || line.rfind("  POLYGON", 0) == 0)
            out[layer] = line.substr(2);
    }
    return out;
}

double DxfRingArea(const DxfRingVertices& v)
{
    double twice = 0;
    for (size_t i = 0; i < v.size(); ++i)
        twice += v[i].x * v[(i + 1) % v.size()].y - v[(i + 1) % v.size()].x * v[i].y;
    return std::fabs(twice) / 2;
}

std::string DxfCellText(Record& r, int field)
{
    String value;
    r.FormatValue(field, value, false);
    return value.GetText() ? value.GetText() : "";
}

int DxfRingRow(VectorDxf& layer, const char* name)
{
    Record r;
    layer.table.Populate(r);
    for (int i = 0; i < layer.table.GetRecordCount(); ++i)
        if (layer.table.GetRecord(i, r, false, nullptr) && r.values[2].GetText()
            && std::string(r.values[2].GetText()) == name)
            return i;
    return -1;
}

// Each saved file holds every polyline as its case wants it, by its groups
// and as ogrinfo reads it; what was not moved reads as the given file did.
void CheckDxfRingFiles(const std::vector<std::string>& files, const std::vector<DxfRingCase>& cases,
    const std::map<std::string, std::string>& wanted, const std::map<std::string, std::string>& given)
{
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const auto vertices = DxfPolylineVertices(file);
        const auto read = OgrGeometryByLayer(file);
        for (const DxfRingCase& c : cases) {
            ASSERT_TRUE(vertices.count(c.layer)) << c.layer;
            EXPECT_EQ(vertices.at(c.layer), c.Saved()) << c.layer;
            EXPECT_EQ(read.count(c.layer) ? read.at(c.layer) : "", wanted.at(c.layer)) << c.layer;
            if (c.edit != DxfRingEdit::Move) {
                EXPECT_EQ(wanted.at(c.layer), given.at(c.layer)) << c.layer;
            }
        }
    }
}

// Loads the fixture, edits the cases that say so and saves in every way a
// save goes: the file then holds each polyline as the case wants it, as its
// groups say and as ogrinfo reads it, and reads back to the same table.
void CheckDxfRingsSaved(const char* name, const std::vector<DxfRingCase>& cases)
{
    const std::string dir = TempFolder(name);
    WriteAll(dir + "given.dxf", DxfRingDrawing(cases, false));
    WriteAll(dir + "wanted.dxf", DxfRingDrawing(cases, true));
    const auto given = OgrGeometryByLayer(dir + "given.dxf");
    const auto wanted = OgrGeometryByLayer(dir + "wanted.dxf");
    ASSERT_EQ(given.size(), cases.size());
    ASSERT_EQ(wanted.size(), cases.size());
    const auto givenVertices = DxfPolylineVertices(dir + "given.dxf");
    for (const DxfRingCase& c : cases)
        ASSERT_EQ(givenVertices.at(c.layer), c.file) << c.layer;

    enum Mode { kUpdate, kWhole, kSaveAs };
    for (Mode mode : {kUpdate, kWhole, kSaveAs}) {
        SCOPED_TRACE(mode == kUpdate ? "update" : mode == kWhole ? "whole rewrite" : "save as");
        const std::string path = dir + "m" + std::to_string(int(mode)) + ".dxf";
        fs::copy_file(dir + "given.dxf", path, fs::copy_options::overwrite_existing);
        VectorDxf layer;
        ASSERT_TRUE(Load(layer, path));
        Record r;
        layer.table.Populate(r);
        for (const DxfRingCase& c : cases) {
            SCOPED_TRACE(c.layer);
            const int row = DxfRingRow(layer, c.layer);
            ASSERT_GE(row, 0);
            ASSERT_TRUE(layer.table.GetRecord(row, r, false, nullptr));
            ASSERT_EQ(r.geometry.type, c.closed ? GeometryArea : GeometryLine);
            if (c.closed) {
                // Measures and drawing see the ring closed and clockwise.
                ASSERT_EQ(r.geometry.parts.GetCount(), 1);
                EXPECT_GT(r.geometry.parts[0].GetSignedArea(false), 0);
                EXPECT_DOUBLE_EQ(r.geometry.GetArea(false), DxfRingArea(c.file));
            }
            if (c.edit == DxfRingEdit::Label)
                r.values[4].SetText("edited");
            if (c.edit == DxfRingEdit::Move)
                for (Point& p : r.geometry.parts[0])
                    if (p.x == c.from.x && p.y == c.from.y)
                        p = Point{c.to.x, c.to.y, 0};
            if (c.edit != DxfRingEdit::None) {
                ASSERT_TRUE(layer.table.UpdateRecord(row, r, WriteUser, true));
            }
        }
        const std::string saved = mode == kSaveAs ? dir + "as.dxf" : path;
        layer.Source.SetText(saved.c_str());
        layer.table.fieldsChanged = mode == kWhole;
        ASSERT_TRUE(layer.Save());
        if (mode == kWhole) {
            // Once more: the forms outlive a rewrite that moved every entity.
            layer.table.fieldsChanged = true;
            ASSERT_TRUE(layer.Save());
        }
        // Read back (after an update, the given entities and the edited ones
        // with our data after them), and written whole once more from it.
        VectorDxf again;
        ASSERT_TRUE(Load(again, saved));
        ASSERT_EQ(again.table.GetRecordCount(), int(cases.size()));
        again.Source.SetText((dir + "again.dxf").c_str());
        ASSERT_TRUE(again.Save());
        CheckDxfRingFiles({saved, dir + "again.dxf"}, cases, wanted, given);
        Record a, b;
        layer.table.Populate(a);
        again.table.Populate(b);
        for (const DxfRingCase& c : cases) {
            ASSERT_TRUE(layer.table.GetRecord(DxfRingRow(layer, c.layer), a, false, nullptr));
            ASSERT_TRUE(again.table.GetRecord(DxfRingRow(again, c.layer), b, false, nullptr));
            String ours, theirs;
            a.geometry.ToText(ours);
            b.geometry.ToText(theirs);
            EXPECT_STREQ(ours.GetText(), theirs.GetText()) << c.layer;
            for (int f = 1; f <= 4; ++f) // Entity, Layer, Colour, Label
                EXPECT_EQ(DxfCellText(b, f), DxfCellText(a, f)) << c.layer << " " << f;
        }
    }
}

} // namespace

// A closed polyline whose vertices also repeat the first one at the end
// keeps every vertex it was given; an edited one may lose the repeat.
TEST(VectorDxf, ClosedPolylinesKeepARepeatedFirstVertex)
{
    const DxfRingVertices square = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    const DxfRingVertices repeated = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    CheckDxfRingsSaved("closing", {
        {"Repeated", true, true, repeated},
        {"Unrepeated", true, true, square},
        {"RepeatedTwice", true, true, {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}, {0, 0}}},
        {"RepeatedHeavy", false, true, {{20, 0}, {20, 10}, {30, 10}, {30, 0}, {20, 0}}},
        {"OpenReturning", true, false, {{0, 0}, {5, 5}, {10, 0}, {0, 0}}},
        {"RepeatedRelabelled", true, true, repeated, DxfRingEdit::Label},
        {"RepeatedMoved", true, true, repeated, DxfRingEdit::Move, {{0, 0}, {0, 10}, {12, 12}, {10, 0}},
            {10, 10}, {12, 12}},
    });
}

// A closed polyline runs the way the file gave it, counter-clockwise too;
// the table's ring is clockwise, and an edited one may stay so.
TEST(VectorDxf, ClosedPolylinesKeepTheirWayRound)
{
    const DxfRingVertices clockwise = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    const DxfRingVertices anticlockwise = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    CheckDxfRingsSaved("orientation", {
        {"Clockwise", true, true, clockwise},
        {"Anticlockwise", true, true, anticlockwise},
        {"AnticlockwiseRepeated", true, true, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        {"AnticlockwiseHeavy", false, true, {{20, 0}, {30, 0}, {30, 10}, {20, 10}}},
        {"AnticlockwiseRelabelled", true, true, anticlockwise, DxfRingEdit::Label},
        {"AnticlockwiseMoved", true, true, anticlockwise, DxfRingEdit::Move, {{0, 0}, {0, 10}, {12, 12}, {10, 0}},
            {10, 10}, {12, 12}},
    });
}

// A drawing updated in place holds its given entities and, after them, the
// changed ones with our data: read again either way (streamed, or whole
// with blocks exploded), the given ones keep the default fields they had.
TEST(VectorDxf, GivenEntitiesBesideOursKeepTheirFields)
{
    const std::string dir = TempFolder("mixed");
    WriteAll(dir + "m.dxf", "  0\nSECTION\n  2\nENTITIES\n"
                            "  0\nLINE\n  8\nRoads\n 62\n3\n 10\n0\n 20\n0\n 11\n5\n 21\n5\n"
                            "  0\nTEXT\n  8\nNotes\n 62\n5\n  1\nHello\n 40\n2.5\n 50\n30\n 10\n1\n 20\n2\n"
                            "  0\nPOINT\n  8\nWells\n 10\n7\n 20\n8\n"
                            "  0\nENDSEC\n  0\nEOF\n");
    VectorDxf layer;
    ASSERT_TRUE(Load(layer, dir + "m.dxf"));
    ASSERT_EQ(layer.table.GetRecordCount(), 3);
    Record r;
    layer.table.Populate(r);
    ASSERT_TRUE(layer.table.GetRecord(2, r, false, nullptr));
    r.values[5].SetText("dug");
    ASSERT_TRUE(layer.table.UpdateRecord(2, r, WriteUser, true));
    ASSERT_TRUE(layer.Save());
    const std::string text = ReadAll(dir + "m.dxf");
    ASSERT_NE(text.find("*OINT"), std::string::npos) << text;
    ASSERT_NE(text.find(kDxfAppName), std::string::npos) << text;

    const std::vector<std::vector<std::string>> wanted = {
        {"1", "LINE", "Roads", "3", "", "", "0", "0", "0"},
        {"2", "TEXT", "Notes", "5", "Hello", "", "0", "2.5", "30"},
        {"3", "POINT", "Wells", "256", "", "dug", "0", "0", "0"},
    };
    auto& explode = SettingsData::Get().map.ExplodeDxfBlocks;
    for (int exploding = 0; exploding < 2; ++exploding) {
        SCOPED_TRACE(exploding ? "whole text" : "streamed");
        explode.SetInt(exploding);
        VectorDxf again;
        ASSERT_TRUE(Load(again, dir + "m.dxf"));
        explode.SetInt(0);
        ASSERT_EQ(again.table.GetFieldCount(), 9);
        ASSERT_EQ(again.table.GetRecordCount(), 3);
        Record b;
        again.table.Populate(b);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(again.table.GetRecord(i, b, false, nullptr));
            for (int f = 0; f < 9; ++f) {
                String value;
                b.FormatValue(f, value, false);
                EXPECT_EQ(std::string(value.GetText() ? value.GetText() : ""), wanted[size_t(i)][size_t(f)])
                    << i << " " << f;
            }
        }
    }
}
