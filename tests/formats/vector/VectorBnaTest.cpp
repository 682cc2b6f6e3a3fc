#include "formats/vector/VectorBna.h"

#include "foundation/Value.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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
