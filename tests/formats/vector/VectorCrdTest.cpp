#include "formats/vector/VectorText.h"

#include "foundation/Value.h"
#include "layers/LayerFactory.h"
#include "settings/SettingsData.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string TempFolder(const char* name) { return TestFiles::TempFolder("crd", name); }

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Settings {
    Settings(int fullSave, int header)
        : fullSave(SettingsData::Get().map.ShpFullSave.GetInt())
        , header(SettingsData::Get().map.CsvHasHeader.GetInt())
    {
        SettingsData::Get().map.ShpFullSave.SetInt(fullSave);
        SettingsData::Get().map.CsvHasHeader.SetInt(header);
    }
    ~Settings()
    {
        SettingsData::Get().map.ShpFullSave.SetInt(fullSave);
        SettingsData::Get().map.CsvHasHeader.SetInt(header);
    }
    int fullSave, header;
};

void AddPoint(Table& table, double x, double y, double z, const char* name)
{
    Record r;
    table.Populate(r);
    r.geometry.Init(GeometryPoint);
    r.geometry.AddPoint(Point{x, y, z});
    r.values[table.FindField("Name")].SetText(name);
    ASSERT_TRUE(table.AddRecord(r, WriteUser));
}

std::string CellText(VectorText& layer, int row, const char* field)
{
    Record r;
    layer.table.Populate(r);
    int f = layer.table.FindField(field);
    if (f < 0 || !layer.table.GetRecord(row, r, false, nullptr))
        return "<none>";
    String out;
    r.FormatValue(f, out, false);
    return out.GetText();
}

} // namespace

TEST(VectorCrd, WritesNumberedPointsReadsThemBackAndAppendsAfterTheHighest)
{
    Settings settings(0, 1);
    std::string dir = TempFolder("crd");
    std::string path = dir + "pts.crd";
    VectorText out(TypeTableCrd);
    out.geomType = GeometryPoint;
    out.Source.SetText(path.c_str());
    out.table.AddField("Name", ValueString, 10, 0, 0, nullptr, false);
    AddPoint(out.table, 650000.125, 240000.5, 101.25, "A");
    AddPoint(out.table, 1e7 + 0.001, -5, 0, "B");
    ASSERT_TRUE(out.Save());
    EXPECT_EQ(ReadText(path), "PONT_ID\tPosX\tPosY\tPosZ\tName\r\n1\t650000.125\t240000.5\t101.25\tA\r\n"
                              "2\t10000000.001\t-5\t0\tB\r\n");

    // The delimited-text reader of ogrinfo takes it as it stands.
    std::string info;
    if (FILE* p = ::popen(("ogrinfo -al -q 'CSV:" + path + "' 2>&1").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            info.append(buffer, n);
        ::pclose(p);
    }
    EXPECT_NE(info.find("PosX (String) = 10000000.001"), std::string::npos) << info;
    EXPECT_NE(info.find("Name (String) = B"), std::string::npos) << info;

    VectorText in(TypeTableTxt);
    in.Source.SetText(path.c_str());
    ASSERT_TRUE(in.Load(nullptr));
    EXPECT_EQ(in.type, TypeTableCrd);
    EXPECT_EQ(in.geomType, GeometryPoint);
    ASSERT_EQ(in.table.GetFieldCount(), 5);
    EXPECT_EQ(in.table.fields[0]->Type, ValueInt);
    EXPECT_EQ(in.table.fields[1]->Type, ValueReal);
    EXPECT_EQ(in.table.xField, 1);
    EXPECT_EQ(in.table.zField, 3);
    Record r;
    in.table.Populate(r);
    ASSERT_TRUE(in.table.GetRecord(0, r, false, nullptr));
    EXPECT_DOUBLE_EQ(r.geometry.GetPoint(0).x, 650000.125);
    EXPECT_DOUBLE_EQ(r.geometry.GetPoint(0).z, 101.25);
    EXPECT_EQ(CellText(in, 1, "Name"), "B");

    // An update: the new point continues the numbering, a deleted one is
    // voided in place; the file is not written anew.
    AddPoint(in.table, 1, 2, 3, "C");
    ASSERT_TRUE(in.table.DeleteRecord(0, WriteFlags));
    ASSERT_TRUE(in.Save());
    EXPECT_FALSE(fs::exists(path + ".bk1"));
    std::string text = ReadText(path);
    EXPECT_NE(text.find("\r\n*\t650000.125"), std::string::npos) << text;
    EXPECT_NE(text.find("3\t1\t2\t3\tC\r\n"), std::string::npos) << text;
    VectorText again(TypeTableCrd);
    again.Source.SetText(path.c_str());
    ASSERT_TRUE(again.Load(nullptr));
    ASSERT_EQ(again.table.GetRecordCount(), 2);
    EXPECT_EQ(CellText(again, 1, "PONT_ID"), "3");
}

TEST(VectorText, UpdatesVoidChangedRowsAndAppendInTableOrder)
{
    Settings settings(0, 1);
    std::string dir = TempFolder("update");
    std::string path = dir + "t.csv";
    VectorText layer(TypeTableCsv);
    layer.Source.SetText(path.c_str());
    layer.table.AddField("Name", ValueString, 10, 0, 0, nullptr, false);
    for (const char* name : {"a", "b;x", "c"})
        AddPoint(layer.table, 0, 0, 0, name);
    ASSERT_TRUE(layer.Save());
    VectorText in(TypeTableCsv);
    in.Source.SetText(path.c_str());
    ASSERT_TRUE(in.Load(nullptr));
    Record r;
    in.table.Populate(r);
    ASSERT_TRUE(in.table.GetRecord(0, r, false, nullptr));
    r.values[0].SetText("a2");
    ASSERT_TRUE(in.table.UpdateRecord(0, r, WriteUser, false));
    AddPoint(in.table, 0, 0, 0, "d");
    ASSERT_TRUE(in.Save());
    EXPECT_FALSE(fs::exists(path + ".bk1"));
    VectorText back(TypeTableCsv);
    back.Source.SetText(path.c_str());
    ASSERT_TRUE(back.Load(nullptr));
    ASSERT_EQ(back.table.GetRecordCount(), 4);
    EXPECT_EQ(CellText(back, 0, "Name"), "b;x");
    EXPECT_EQ(CellText(back, 1, "Name"), "c");
    EXPECT_EQ(CellText(back, 2, "Name"), "a2");
    EXPECT_EQ(CellText(back, 3, "Name"), "d");
}

TEST(VectorText, ExportUsesAliasesAndDecimalCommasAndCodePagesHold)
{
    Settings settings(1, 1);
    std::string dir = TempFolder("export");
    auto& map = SettingsData::Get().map;
    int alias = map.CsvExportWithAlias.GetInt(), comma = map.CsvExportDecimalsWithComma.GetInt();
    map.CsvExportWithAlias.SetInt(1);
    map.CsvExportDecimalsWithComma.SetInt(1);
    ExportText out(TypeTableTxt);
    out.CodePage.SetInt(1209);
    out.Source.SetText((dir + "e.txt").c_str());
    out.table.AddField("Name", ValueString, 10, 0, 0, nullptr, false);
    Field* real = out.table.AddField("V", ValueReal, 10, 2, 0, nullptr, false);
    real->Alias.Set("Volume m3");
    Record r;
    out.table.Populate(r);
    r.values[0].SetText("Tölgy");
    r.values[1].SetReal(1.5);
    ASSERT_TRUE(out.table.AddRecord(r, WriteUser));
    ASSERT_TRUE(out.Save());
    EXPECT_EQ(ReadText(dir + "e.txt"), "Name\tVolume m3\r\nTölgy\t1,5\r\n");
    EXPECT_NE(out.table.slots[0].flags & RecordNew, 0); // an export leaves the marks
    map.CsvExportWithAlias.SetInt(alias);
    map.CsvExportDecimalsWithComma.SetInt(comma);

    // The layer's own save: "." decimals, texts in the code page.
    const int pages[] = {1250, 1200};
    for (int page : pages) {
        SCOPED_TRACE(page);
        VectorText own(TypeTableTxt);
        std::string path = dir + "cp" + std::to_string(page) + ".txt";
        own.Source.SetText(path.c_str());
        own.CodePage.SetInt(page);
        own.table.AddField("Name", ValueString, 10, 0, 0, nullptr, false);
        own.table.AddField("V", ValueReal, 10, 2, 0, nullptr, false);
        ASSERT_TRUE(own.table.AddRecord(r, WriteUser));
        ASSERT_TRUE(own.Save());
        std::string bytes = ReadText(path);
        if (page == 1250)
            EXPECT_EQ(bytes, "Name\tV\r\nT\xF6lgy\t1.5\r\n");
        else
            EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFEN\0", 4));
        VectorText back(TypeTableTxt);
        back.Source.SetText(path.c_str());
        back.CodePage.SetInt(page);
        ASSERT_TRUE(back.Load(nullptr));
        EXPECT_EQ(CellText(back, 0, "Name"), "Tölgy");
        EXPECT_EQ(CellText(back, 0, "V"), "1.5");
    }
}

// The save-and-load round trips of 100 records: the changed record 37 and
// the new one come back where the writers' update rules put them.
TEST(VectorCrd, HundredRecordRoundTripsKeepTheirPositions)
{
    Settings settings(1, 1); // full saves on, as by default
    std::string dir = TempFolder("hundred");
    for (int crd = 0; crd <= 1; ++crd) {
        SCOPED_TRACE(crd ? "crd" : "txt");
        std::string path = dir + (crd ? "t.crd" : "t.txt");
        VectorText layer(crd ? TypeTableCrd : TypeTableTxt);
        layer.Source.SetText(path.c_str());
        Table& t = layer.table;
        if (crd) {
            layer.geomType = GeometryPoint;
            t.AddField("PONT_ID", ValueInt, 8, 0, WriteUser, nullptr, false);
            for (const char* name : {"PosX", "PosY", "PosZ"})
                t.AddField(name, ValueReal, 12, 6, WriteUser, nullptr, false);
        } else {
            t.AddField("ID", ValueInt, 8, 0, WriteUser, nullptr, false);
            t.AddField("Value", ValueReal, 12, 5, WriteUser, nullptr, false);
        }
        t.AddField("Text", ValueString, 8, 0, WriteUser, nullptr, false);
        Record r;
        t.Populate(r);
        for (int i = 0; i < 100; ++i) {
            r.Clear();
            if (crd) {
                r.geometry.Init(GeometryPoint);
                r.geometry.AddPoint(Point{double(i * 7 % 10000), double(i * 13 % 10000), double(i % 1000)});
            } else {
                r.values[0].SetInt(i);
                r.values[1].SetReal(i * 3.14159);
            }
            r.values[t.FindField("Text")].SetText(("Str" + std::to_string(i)).c_str());
            ASSERT_TRUE(t.AddRecord(r, WriteUser));
        }
        ASSERT_TRUE(layer.Save());
        ASSERT_TRUE(layer.Load(nullptr));
        if (!crd) {
            layer.table.ModifyField(0, "ID", ValueInt, 8, 0);
            layer.table.ModifyField(1, "Value", ValueReal, 12, 5);
            layer.table.fieldsChanged = false;
        }
        ASSERT_EQ(layer.table.GetRecordCount(), 100);
        EXPECT_EQ(CellText(layer, 37, crd ? "PONT_ID" : "ID"), crd ? "38" : "37");

        Record w;
        layer.table.Populate(w);
        w.Clear();
        if (crd) {
            w.geometry.Init(GeometryPoint);
            w.geometry.AddPoint(Point{1, 2, 3});
        } else {
            w.values[0].SetInt(100);
            w.values[1].SetReal(314.159);
        }
        w.values[layer.table.FindField("Text")].SetText("Str100");
        ASSERT_TRUE(layer.table.AddRecord(w, WriteUser));
        ASSERT_TRUE(layer.table.GetRecord(37, w, false, nullptr));
        if (crd) {
            w.geometry.Init(GeometryPoint);
            w.geometry.AddPoint(Point{4444, 5555, 66});
        } else {
            w.values[0].SetInt(137);
            w.values[1].SetReal(430.39783);
        }
        w.values[layer.table.FindField("Text")].SetText(crd ? "Str101" : "Str137");
        ASSERT_TRUE(layer.table.UpdateRecord(37, w, WriteUser, true));
        layer.table.DeleteRecord(73, WriteAction);
        ASSERT_TRUE(layer.Save());
        ASSERT_TRUE(layer.Load(nullptr));
        ASSERT_EQ(layer.table.GetRecordCount(), 100);
        if (crd) {
            // Updated in place: the changed point and the new one are appended
            // and numbered after the highest number read.
            EXPECT_EQ(CellText(layer, 98, "PONT_ID"), "101");
            EXPECT_EQ(CellText(layer, 98, "PosX"), "4444");
            EXPECT_EQ(CellText(layer, 98, "Text"), "Str101");
            EXPECT_EQ(CellText(layer, 99, "PONT_ID"), "102");
            EXPECT_EQ(CellText(layer, 99, "Text"), "Str100");
        } else {
            // Written whole in table order without record 73.
            EXPECT_EQ(CellText(layer, 37, "Text"), "Str137");
            EXPECT_EQ(CellText(layer, 98, "Text"), "Str99");
            EXPECT_EQ(CellText(layer, 99, "Text"), "Str100");
        }
    }
}
