#include "formats/vector/VectorStrata.h"

#include "foundation/LogWriter.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string LastTitle()
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    Array<LogBaseEntry*>& list = GetLogEntries();
    return list.GetCount() ? list[list.GetCount() - 1]->title.GetText() : "";
}

class VectorStrataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("rv_strata_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }
    fs::path dir;
};

TEST_F(VectorStrataTest, SavesAndLoadsEveryFieldType)
{
    VectorStrata layer;
    layer.Source.SetText(Path("a.strata").c_str());
    Table& t = layer.table;
    ASSERT_TRUE(t.AddField("Flag", ValueBool, 1, 0, 0, nullptr, false));
    ASSERT_TRUE(t.AddField("Count", ValueInt, 6, 0, 0, nullptr, false));
    ASSERT_TRUE(t.AddField("Day", ValueDate, 10, 0, 0, nullptr, false));
    ASSERT_TRUE(t.AddField("Height", ValueReal, 10, 3, 0, nullptr, false));
    ASSERT_TRUE(t.AddField("When", ValueTime, 16, 0, 0, nullptr, false));
    ASSERT_TRUE(t.AddField("Name", ValueString, 20, 0, 0, nullptr, false));
    ASSERT_TRUE(t.AddField("Photo", ValueDocument, 40, 0, 0, nullptr, false));
    const char* rows[][8] = {
        {"point:[10.25,20.5]", "1", "-5", "45000", "12.345", "45000.5", "Oak", "a.jpg"},
        {"line:[0,0 1,1],[2,2 3,3]", "0", "7", "45001", "-0.125", "45001.25", "", ""},
        {"area:[0,0 0,10 10,10 10,0]", "1", "7", "45001", "-0.125", "45001.25", "Pine", "b.jpg"},
    };
    for (const auto& row : rows) {
        Record r;
        ASSERT_TRUE(t.Populate(r));
        ASSERT_TRUE(r.geometry.FromText(row[0]));
        for (int k = 0; k < 7; ++k)
            r.values[k].SetText(row[k + 1]);
        ASSERT_TRUE(t.AddRecord(r, WriteLoad));
    }
    ASSERT_TRUE(layer.Save());

    VectorStrata back;
    back.Source.SetText(Path("a.strata").c_str());
    ASSERT_TRUE(back.Load(nullptr));
    ASSERT_EQ(back.table.GetFieldCount(), 7);
    for (int k = 0; k < 7; ++k) {
        EXPECT_STREQ(back.table.fields[k]->Name.GetText(), t.fields[k]->Name.GetText());
        EXPECT_EQ(back.table.fields[k]->Type, t.fields[k]->Type) << k;
    }
    EXPECT_EQ(back.table.fields[3]->Decimals, 3);
    ASSERT_EQ(back.table.GetRecordCount(), 3);
    Record a, b;
    ASSERT_TRUE(t.Populate(a));
    ASSERT_TRUE(back.table.Populate(b));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(t.GetRecord(i, a, false, nullptr));
        ASSERT_TRUE(back.table.GetRecord(i, b, false, nullptr));
        String ga, gb;
        a.geometry.ToText(ga);
        b.geometry.ToText(gb);
        EXPECT_STREQ(gb.GetText(), ga.GetText()) << i;
        for (int k = 0; k < 7; ++k) {
            const char* x = a.values[k].GetText();
            const char* y = b.values[k].GetText();
            EXPECT_STREQ(y ? y : "", x ? x : "") << i << " " << k;
        }
    }
    EXPECT_EQ(back.geomType, GeometryPoint);
}

TEST_F(VectorStrataTest, SavedHeightsLoadBackRecordByRecord)
{
    // Surveyed and digitised records mixed in one layer: each keeps exactly
    // the heights it had, none borrows its neighbour's.
    const char* geometries[] = {"point:[10,10,101.5]", "point:[11,10]", "line:[0,0 5,5,3]",
        "area:[0,0,2 0,10 10,10]", "line:[1,1 2,2]", "point:[12,10,99]"};
    VectorStrata layer;
    layer.Source.SetText(Path("z.strata").c_str());
    ASSERT_TRUE(layer.table.AddField("Id", ValueInt, 6, 0, 0, nullptr, false));
    for (int i = 0; i < 6; ++i) {
        Record r;
        ASSERT_TRUE(layer.table.Populate(r));
        ASSERT_TRUE(r.geometry.FromText(geometries[i]));
        r.values[0].SetInt(i);
        ASSERT_TRUE(layer.table.AddRecord(r, WriteLoad));
    }
    ASSERT_TRUE(layer.Save());

    VectorStrata back;
    back.Source.SetText(Path("z.strata").c_str());
    ASSERT_TRUE(back.Load(nullptr));
    ASSERT_EQ(back.table.GetRecordCount(), 6);
    Record r;
    ASSERT_TRUE(back.table.Populate(r));
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(back.table.GetRecord(i, r, false, nullptr));
        String text;
        r.geometry.ToText(text);
        EXPECT_STREQ(text.GetText(), geometries[i]) << i;
    }
}

TEST_F(VectorStrataTest, BadFilesAreReportedAndLoadNothing)
{
    VectorStrata layer;
    layer.Source.SetText(Path("missing.strata").c_str());
    EXPECT_FALSE(layer.Load(nullptr));
    EXPECT_EQ(LastTitle(), "File cannot be opened!");

    // A good file cut inside its records.
    VectorStrata good;
    good.Source.SetText(Path("good.strata").c_str());
    ASSERT_TRUE(good.table.AddField("Name", ValueString, 20, 0, 0, nullptr, false));
    for (int i = 0; i < 10; ++i) {
        Record r;
        ASSERT_TRUE(good.table.Populate(r));
        ASSERT_TRUE(r.geometry.FromText(("point:[" + std::to_string(i * 3) + ",1]").c_str()));
        r.values[0].SetText(("n" + std::to_string(i)).c_str());
        ASSERT_TRUE(good.table.AddRecord(r, WriteLoad));
    }
    ASSERT_TRUE(good.Save());
    fs::resize_file(Path("good.strata"), fs::file_size(Path("good.strata")) - 4);
    layer.Source.SetText(Path("good.strata").c_str());
    EXPECT_FALSE(layer.Load(nullptr));
    EXPECT_EQ(LastTitle(), "File is damaged!");
    EXPECT_EQ(layer.table.GetRecordCount(), 0);
}

TEST(VectorStrataTypes, MapBothWays)
{
    const int pairs[][2] = {{ValueBool, 1}, {ValueInt, 2}, {ValueDate, 3}, {ValueReal, 4}, {ValueTime, 5},
        {ValueString, 6}, {ValueDocument, 7}};
    for (const auto& p : pairs) {
        EXPECT_EQ(StrataTypeOfField(p[0]), p[1]);
        EXPECT_EQ(FieldTypeOfStrata(p[1]), p[0]);
    }
    EXPECT_EQ(StrataTypeOfField(ValueColor), 2);
    EXPECT_EQ(FieldTypeOfStrata(0), ValueInt);
    EXPECT_EQ(FieldTypeOfStrata(9), ValueString);
    VectorStrata::Register();
    Layer* made = CreateLayer("VectorStrata", nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->type, TypeVectorStrata);
    delete made;
}

} // namespace
