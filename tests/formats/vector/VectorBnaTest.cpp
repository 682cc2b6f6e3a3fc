#include "formats/vector/VectorBna.h"

#include "foundation/Value.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kData = std::string(RAVOLIN_TEST_DATA) + "/formats/vector/";

std::string TempFolder(const char* name) { return TestFiles::TempFolder("bna", name); }
using TestFiles::ReadAll;
using TestFiles::WriteAll;

bool Load(VectorBna& layer, const std::string& path)
{
    layer.Source.SetText(path.c_str());
    return layer.Load(nullptr);
}

std::string Text(VectorBna& layer, int row, int field)
{
    Record r;
    layer.table.Populate(r);
    if (!layer.table.GetRecord(row, r, false, nullptr))
        return "(none)";
    const char* t = r.values[field].GetText();
    return t ? t : "(null)";
}

} // namespace

TEST(VectorBna, ReadsEveryRecordKindOfThePublicDescription)
{
    VectorBna layer;
    ASSERT_TRUE(Load(layer, kData + "sample.bna"));
    Table& t = layer.table;
    ASSERT_EQ(t.GetFieldCount(), 5);
    const char* names[] = {"ID", "Label1", "Label2", "Length", "Area"};
    for (int f = 0; f < 5; ++f)
        EXPECT_STREQ(t.fields[f]->Name.GetText(), names[f]);
    EXPECT_EQ(layer.geomType, 4);
    ASSERT_EQ(t.GetRecordCount(), 4); // the voided record is skipped by its count
    Record r;
    t.Populate(r);
    const struct {
        const char* label1;
        const char* label2;
        int type, parts;
        double length, area;
    } rows[] = {{"Well", "North", GeometryPoint, 1, 0, 0}, {"Pond", "", GeometryArea, 1, -1, -1},
        {"Field", "A \"big\" one, fenced", GeometryArea, 2, 64, 64}, {"Road", "B", GeometryLine, 1, 11, 0}};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(t.GetRecord(i, r, false, nullptr));
        EXPECT_EQ(r.values[0].GetInt(), i + 1);
        EXPECT_STREQ(r.values[1].GetText(), rows[i].label1);
        EXPECT_STREQ(r.values[2].GetText(), rows[i].label2);
        EXPECT_EQ(r.geometry.type, rows[i].type) << i;
        EXPECT_EQ(r.geometry.parts.GetCount(), rows[i].parts) << i;
        if (rows[i].length >= 0) {
            EXPECT_NEAR(r.values[3].GetReal(), rows[i].length, 0.01) << i;
            EXPECT_NEAR(r.values[4].GetReal(), rows[i].area, 0.01) << i;
        }
    }
    // The ellipse: centre 100,200, radii 5 and 3, read as its outline.
    ASSERT_TRUE(t.GetRecord(1, r, false, nullptr));
    EXPECT_NEAR(r.values[4].GetReal(), 3.14159 * 15, 1.0);
    r.geometry.UpdateBox();
    EXPECT_NEAR(r.geometry.box.minX, 95, 1e-6);
    EXPECT_NEAR(r.geometry.box.maxY, 203, 1e-6);
}

TEST(VectorBna, WritesLabelsEscapedAndReadsThemBack)
{
    std::string dir = TempFolder("write");
    VectorBna layer;
    ASSERT_TRUE(Load(layer, kData + "sample.bna"));
    std::string target = dir + "out.bna";
    layer.Source.SetText(target.c_str());
    layer.table.fieldsChanged = true; // a whole rewrite
    ASSERT_TRUE(layer.Save());
    EXPECT_FALSE(fs::exists(target + ".tmp"));
    std::string text = ReadAll(target);
    EXPECT_NE(text.find("\"Field\",\"A \"\"big\"\" one, fenced\",11\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Road\",\"B\",-3\r\n0,0\r\n3,4\r\n3,10\r\n"), std::string::npos) << text;
    VectorBna again;
    ASSERT_TRUE(Load(again, target));
    ASSERT_EQ(again.table.GetRecordCount(), 4);
    for (int i = 0; i < 4; ++i)
        for (int f = 1; f < 5; ++f)
            EXPECT_EQ(Text(again, i, f), Text(layer, i, f)) << i << " " << f;
}

TEST(VectorBna, BadInputIsRefusedWithAMessage)
{
    std::string dir = TempFolder("bad");
    const struct {
        const char* text;
        const char* detail;
    } cases[] = {
        {"\"A\",\"B\",2000000\r\n1,2\r\n", "past the end"},
        {"\"A\",\"B\",99999999999999\r\n1,2\r\n", "no valid point count"},
        {"\"A\",\"B\",1\r\n1,x\r\n", "not a number"},
        {"\"A\",\"B,1\r\n1,2\r\n", "not closed"},
        {"A,B,1\r\n1,2\r\n", "quoted label"},
        {"\"A\",\"B\"\r\n", "no valid point count"},
        {"\"A\",\"B\",-3\r\n1,2\r\n", "past the end"},
    };
    for (const auto& c : cases) {
        WriteAll(dir + "bad.bna", c.text);
        VectorBna layer;
        const int before = LogCount();
        EXPECT_FALSE(Load(layer, dir + "bad.bna")) << c.text;
        EXPECT_EQ(LogCount() - before, 1) << c.text;
        EXPECT_EQ(layer.table.GetRecordCount(), 0);
        EXPECT_NE(NewestLog().second.find(c.detail), std::string::npos) << c.text << " -> " << NewestLog().second;
        EXPECT_EQ(ReadAll(dir + "bad.bna"), c.text);
    }
}

TEST(VectorBna, UpdateVoidsEveryRecordOfAChangedMultiPartLine)
{
    std::string dir = TempFolder("multi");
    VectorBna layer;
    layer.Source.SetText((dir + "m.bna").c_str());
    layer.CreateDefaultFields(false);
    Record r;
    layer.table.Populate(r);
    r.values[1].SetText("Two");
    r.geometry.Init(GeometryLine);
    r.geometry.AddPoint(Point{0, 0, 0});
    r.geometry.AddPoint(Point{1, 1, 0});
    r.geometry.parts.Add(GeometryPart());
    r.geometry.AddPoint(Point{5, 5, 0});
    r.geometry.AddPoint(Point{6, 5, 0});
    ASSERT_TRUE(layer.table.AddRecord(r, WriteUser));
    ASSERT_TRUE(layer.Save());
    // Changed before any reload: both BNA records of the line are voided.
    ASSERT_TRUE(layer.table.GetRecord(0, r, false, nullptr));
    r.values[1].SetText("Changed");
    ASSERT_TRUE(layer.table.UpdateRecord(0, r, WriteUser, true));
    ASSERT_TRUE(layer.Save());
    std::string text = ReadAll(dir + "m.bna");
    EXPECT_EQ(std::count(text.begin(), text.end(), '*'), 2) << text;
    ASSERT_TRUE(layer.Load(nullptr)) << text << NewestLog().second;
    ASSERT_EQ(layer.table.GetRecordCount(), 2); // a BNA polyline has one part
    EXPECT_EQ(Text(layer, 0, 1), "Changed");
    EXPECT_EQ(Text(layer, 1, 1), "Changed");
}

TEST(VectorBna, CodePage1200StoresUtf8AndSaysSo)
{
    std::string dir = TempFolder("utf");
    VectorBna layer;
    layer.Source.SetText((dir + "u.bna").c_str());
    layer.CodePage.SetInt(1200);
    layer.CreateDefaultFields(false);
    Record r;
    layer.table.Populate(r);
    r.values[1].SetText("Őrség");
    r.geometry.Init(GeometryPoint);
    r.geometry.AddPoint(Point{1, 2, 0});
    ASSERT_TRUE(layer.table.AddRecord(r, WriteUser));
    ASSERT_TRUE(layer.Save());
    EXPECT_NE(layer.CodePage.GetInt(), 1200);
    EXPECT_EQ(ReadAll(dir + "u.bna"), "\"Őrség\",\"\",1\r\n1,2\r\n");
}

namespace {

struct BnaRingPoint {
    double x, y;
    bool operator==(const BnaRingPoint& o) const { return x == o.x && y == o.y; }
};
using BnaRingPoints = std::vector<BnaRingPoint>;

std::ostream& operator<<(std::ostream& out, const BnaRingPoint& p)
{
    return out << p.x << "," << p.y;
}

enum class BnaRingEdit { None, Label, Move };

// One polygon of a ring fixture, named by its first label: its points as
// the file gives them, what is done to its record after the load, the
// points the saved file must hold for it (empty: those of the file) and
// the area the table measures.
struct BnaRingCase {
    const char* name;
    BnaRingPoints file;
    double area;
    BnaRingEdit edit = BnaRingEdit::None;
    BnaRingPoints saved = {};
    BnaRingPoint from = {0, 0}, to = {0, 0}; // a moved point

    const BnaRingPoints& Saved() const { return saved.empty() ? file : saved; }
};

std::string BnaRingFile(const std::vector<BnaRingCase>& cases)
{
    std::string out;
    for (const BnaRingCase& c : cases) {
        out += "\"" + std::string(c.name) + "\",\"given\"," + std::to_string(c.file.size()) + "\r\n";
        for (const BnaRingPoint& p : c.file) {
            std::ostringstream line;
            line << p << "\r\n";
            out += line.str();
        }
    }
    return out;
}

// The points of every record not voided, by its first label.
std::map<std::string, BnaRingPoints> BnaRecordPoints(const std::string& path)
{
    std::map<std::string, BnaRingPoints> out;
    std::istringstream in(ReadAll(path));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || (line[0] != '"' && line[0] != '*'))
            continue;
        const bool voided = line[0] == '*';
        const std::string name = line.substr(1, line.find('"', 1) - 1);
        const int count = std::abs(std::atoi(line.c_str() + line.rfind(',') + 1));
        BnaRingPoints points;
        for (int k = 0; k < count && std::getline(in, line); ++k)
            points.push_back({std::atof(line.c_str()), std::atof(line.c_str() + line.find(',') + 1)});
        if (!voided)
            out[name] = points;
    }
    return out;
}

int BnaRingRow(VectorBna& layer, const std::string& name)
{
    for (int i = 0; i < layer.table.GetRecordCount(); ++i)
        if (Text(layer, i, 1) == name)
            return i;
    return -1;
}

} // namespace

// A polygon goes back as the file gave it: with or without the point that
// closes each ring, either way round, with or without the return to the
// first point after a hole. The table's rings are closed off and outer
// ones clockwise for the measures; an edited polygon may be written so.
TEST(VectorBna, PolygonsKeepTheirClosingPointsAndWayRound)
{
    const BnaRingPoints anticlockwise = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const std::vector<BnaRingCase> cases = {
        {"Clockwise", {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, 100},
        {"Anticlockwise", anticlockwise, 100},
        {"ClockwiseOpen", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 100},
        {"AnticlockwiseOpen", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 100},
        {"Holed", {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}, {5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}, {0, 0}},
            300},
        {"HoledNoReturn", {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}, {5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}},
            300},
        {"AnticlockwiseRelabelled", anticlockwise, 100, BnaRingEdit::Label},
        {"AnticlockwiseMoved", anticlockwise, 100, BnaRingEdit::Move, {{0, 0}, {0, 10}, {12, 12}, {10, 0}, {0, 0}},
            {10, 10}, {12, 12}},
    };
    const std::string dir = TempFolder("rings");
    WriteAll(dir + "given.bna", BnaRingFile(cases));
    for (const BnaRingCase& c : cases)
        ASSERT_EQ(BnaRecordPoints(dir + "given.bna").at(c.name), c.file) << c.name;

    enum Mode { kUpdate, kWhole, kSaveAs };
    for (Mode mode : {kUpdate, kWhole, kSaveAs}) {
        SCOPED_TRACE(mode == kUpdate ? "update" : mode == kWhole ? "whole rewrite" : "save as");
        const std::string path = dir + "m" + std::to_string(int(mode)) + ".bna";
        fs::copy_file(dir + "given.bna", path, fs::copy_options::overwrite_existing);
        VectorBna layer;
        ASSERT_TRUE(Load(layer, path));
        ASSERT_EQ(layer.table.GetRecordCount(), int(cases.size()));
        Record r;
        layer.table.Populate(r);
        for (const BnaRingCase& c : cases) {
            SCOPED_TRACE(c.name);
            const int row = BnaRingRow(layer, c.name);
            ASSERT_TRUE(layer.table.GetRecord(row, r, false, nullptr));
            ASSERT_EQ(r.geometry.type, GeometryArea);
            EXPECT_GT(r.geometry.parts[0].GetSignedArea(false), 0);
            EXPECT_NEAR(r.values[4].GetReal(), c.area, 1e-9);
            if (c.edit == BnaRingEdit::Label)
                r.values[2].SetText("edited");
            if (c.edit == BnaRingEdit::Move)
                for (Point& p : r.geometry.parts[0])
                    if (p.x == c.from.x && p.y == c.from.y)
                        p = Point{c.to.x, c.to.y, 0};
            if (c.edit != BnaRingEdit::None) {
                ASSERT_TRUE(layer.table.UpdateRecord(row, r, WriteUser, true));
            }
        }
        const std::string saved = mode == kSaveAs ? dir + "as.bna" : path;
        layer.Source.SetText(saved.c_str());
        layer.table.fieldsChanged = mode == kWhole;
        ASSERT_TRUE(layer.Save());
        if (mode == kWhole) {
            // Once more: the forms outlive a rewrite that moved every record.
            layer.table.fieldsChanged = true;
            ASSERT_TRUE(layer.Save());
        }
        // Read back, and written whole once more from what was read.
        VectorBna again;
        ASSERT_TRUE(Load(again, saved));
        ASSERT_EQ(again.table.GetRecordCount(), int(cases.size()));
        again.Source.SetText((dir + "again.bna").c_str());
        ASSERT_TRUE(again.Save());
        for (const std::string& file : {saved, dir + "again.bna"}) {
            const auto points = BnaRecordPoints(file);
            for (const BnaRingCase& c : cases) {
                ASSERT_TRUE(points.count(c.name)) << file << " " << c.name;
                EXPECT_EQ(points.at(c.name), c.Saved()) << file << " " << c.name;
            }
        }
        Record a, b;
        layer.table.Populate(a);
        again.table.Populate(b);
        for (const BnaRingCase& c : cases) {
            ASSERT_TRUE(layer.table.GetRecord(BnaRingRow(layer, c.name), a, false, nullptr));
            ASSERT_TRUE(again.table.GetRecord(BnaRingRow(again, c.name), b, false, nullptr));
            String ours, theirs;
            a.geometry.ToText(ours);
            b.geometry.ToText(theirs);
            EXPECT_STREQ(ours.GetText(), theirs.GetText()) << c.name;
            if (c.edit != BnaRingEdit::Move) {
                EXPECT_NEAR(b.values[4].GetReal(), c.area, 1e-9) << c.name;
            }
        }
    }
}
