#include "formats/vector/VectorMapTab.h"
#include "formats/vector/VectorSave.h"
#include "formats/vector/VectorShpDbf.h"
#include "formats/vector/VectorText.h"

#include "foundation/DateTime.h"
#include "foundation/File.h"
#include "foundation/LogWriter.h"
#include "foundation/Value.h"
#include "layers/LayerFactory.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string TempFolder(const char* name) { return TestFiles::TempFolder("maptab", name); }

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string LastLogTitle()
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    Array<LogBaseEntry*>& entries = GetLogEntries();
    return entries.GetCount() ? entries[entries.GetCount() - 1]->title.GetText() : "";
}

// Fields of every kind the system stores, an area whose four points have
// whole-number coordinates, and a second record.
void FillSample(VectorMapTab& layer)
{
    layer.geomType = GeometryArea;
    Table& t = layer.table;
    t.AddField("Id", ValueInt, 8, 0, 0, nullptr, false);
    t.AddField("Name", ValueString, 20, 0, 0, nullptr, false);
    t.AddField("Real", ValueReal, 12, 5, 0, nullptr, false);
    t.AddField("Flag", ValueBool, 1, 0, 0, nullptr, false);
    t.AddField("Day", ValueDate, 10, 0, 0, nullptr, false);
    t.AddField("When", ValueTime, 19, 0, 0, nullptr, false);
    t.AddField("Doc", ValueDocument, 254, 0, 0, nullptr, false);
    Record r;
    t.Populate(r);
    const Point square[] = {{10, 20, 0}, {10, 30, 0}, {20, 30, 0}, {20, 20, 0}};
    for (int k = 0; k < 2; ++k) {
        r.Clear();
        r.geometry.Init(GeometryArea);
        for (const Point& p : square)
            r.geometry.AddPoint(Point{p.x + k * 100, p.y, p.z});
        r.values[0].SetInt(7 + k);
        r.values[1].SetText(k ? "Nyírfa ő" : "Oak");
        r.values[2].SetReal(1.23456 + k);
        r.values[3].SetInt(1 - k);
        r.values[4].SetReal(MakeTime(2024, 5, 6, 0, 0, 0));
        r.values[5].SetReal(MakeTime(2024, 5, 6, 7, 8, 9));
        r.values[6].SetText("photo.jpg");
        ASSERT_TRUE(t.AddRecord(r, WriteUser));
    }
}

std::string NameOf(VectorMapTab& layer, int row)
{
    Record r;
    layer.table.Populate(r);
    if (!layer.table.GetRecord(row, r, false, nullptr))
        return "<none>";
    return r.values[1].GetText();
}

} // namespace

TEST(VectorMapTab, RoundTripKeepsPointsValuesAndStoredPositions)
{
    std::string dir = TempFolder("round");
    const int codePages[] = {1209, 1250, 1200};
    for (int codePage : codePages) {
        SCOPED_TRACE(codePage);
        VectorMapTab out;
        out.Source.SetText((dir + "sample.map").c_str());
        out.CodePage.SetInt(codePage);
        out.SetGeomDec(3);
        FillSample(out);
        ASSERT_TRUE(out.Save());
        EXPECT_EQ(out.table.slots[0].sourceKey, 9u); // the first entry, after the header
        EXPECT_EQ(out.table.slots[0].flags & (RecordNew | RecordChanged), 0);

        VectorMapTab in;
        in.Source.SetText((dir + "sample.map").c_str());
        ASSERT_TRUE(in.Load(nullptr));
        EXPECT_EQ(in.CodePage.GetInt(), codePage == 1200 ? 1209 : codePage);
        EXPECT_EQ(in.geomType, GeometryArea);
        EXPECT_FALSE(in.table.fieldsChanged);
        ASSERT_EQ(in.table.GetRecordCount(), 2);
        ASSERT_EQ(in.table.GetFieldCount(), 7);
        EXPECT_EQ(in.table.fields[6]->Type, ValueDocument);
        EXPECT_EQ(in.table.fields[2]->Decimals, 5);
        EXPECT_EQ(in.table.slots[0].sourceKey, 9u);
        Record r;
        in.table.Populate(r);
        ASSERT_TRUE(in.table.GetRecord(1, r, false, nullptr));
        ASSERT_EQ(r.geometry.parts.GetCount(), 1);
        ASSERT_EQ(r.geometry.parts[0].GetCount(), 4);
        EXPECT_EQ(r.geometry.parts[0][1].x, 110);
        EXPECT_EQ(r.geometry.parts[0][1].y, 30);
        EXPECT_EQ(r.geometry.parts[0][1].z, 0);
        EXPECT_EQ(r.values[0].GetInt(), 8);
        EXPECT_STREQ(r.values[1].GetText(), "Nyírfa ő");
        EXPECT_NEAR(r.values[2].GetReal(), 2.23456, 1e-4);
        EXPECT_EQ(r.values[3].GetInt(), 0);
        EXPECT_EQ(r.values[5].GetReal(), MakeTime(2024, 5, 6, 7, 8, 9));
        EXPECT_STREQ(r.values[6].GetText(), "photo.jpg");
    }
}

TEST(VectorMapTab, UpdatesInPlaceVoidingAndAppendingInTableOrder)
{
    std::string dir = TempFolder("update");
    std::string map = dir + "u.map";
    {
        VectorMapTab out;
        out.Source.SetText(map.c_str());
        FillSample(out);
        Record r;
        out.table.Populate(r);
        for (const char* name : {"C", "D"}) {
            r.Clear();
            r.geometry.Init(GeometryArea);
            r.geometry.AddPoint(Point{0, 0, 0});
            r.values[1].SetText(name);
            ASSERT_TRUE(out.table.AddRecord(r, WriteUser));
        }
        ASSERT_TRUE(out.Save());
    }
    VectorMapTab layer;
    layer.Source.SetText(map.c_str());
    ASSERT_TRUE(layer.Load(nullptr));
    ASSERT_EQ(layer.table.GetRecordCount(), 4);
    uint64_t deletedKey = layer.table.slots[1].sourceKey;
    size_t before = ReadBytes(map).size();
    // Record 0 changed, record 1 deleted, one new record.
    Record r;
    layer.table.Populate(r);
    ASSERT_TRUE(layer.table.GetRecord(0, r, false, nullptr));
    r.values[1].SetText("Oak changed");
    ASSERT_TRUE(layer.table.UpdateRecord(0, r, WriteUser, false));
    ASSERT_TRUE(layer.table.DeleteRecord(1, WriteFlags));
    r.Clear();
    r.geometry.Init(GeometryArea);
    r.geometry.AddPoint(Point{5, 5, 0});
    r.values[1].SetText("New");
    ASSERT_TRUE(layer.table.AddRecord(r, WriteUser));
    ASSERT_TRUE(layer.Save());
    EXPECT_FALSE(fs::exists(map + ".bk1")); // updated, not rewritten
    std::vector<uint8_t> bytes = ReadBytes(map);
    EXPECT_GT(bytes.size(), before);
    EXPECT_EQ(bytes[deletedKey], 0);
    EXPECT_EQ(layer.table.slots[2].flags & (RecordNew | RecordChanged), 0);
    EXPECT_EQ(layer.table.slots[1].sourceKey, kNoStoredPosition);

    // A second update on top of the first.
    ASSERT_TRUE(layer.table.GetRecord(2, r, false, nullptr));
    r.values[1].SetText("C changed");
    ASSERT_TRUE(layer.table.UpdateRecord(2, r, WriteUser, false));
    ASSERT_TRUE(layer.Save());
    EXPECT_FALSE(fs::exists(map + ".bk1"));

    // Unchanged records keep their order, then the changed and new ones.
    VectorMapTab again;
    again.Source.SetText(map.c_str());
    ASSERT_TRUE(again.Load(nullptr));
    ASSERT_EQ(again.table.GetRecordCount(), 4);
    EXPECT_EQ(NameOf(again, 0), "D");
    EXPECT_EQ(NameOf(again, 1), "Oak changed");
    EXPECT_EQ(NameOf(again, 2), "New");
    EXPECT_EQ(NameOf(again, 3), "C changed");
}

TEST(VectorMapTab, RewritesWholeWhenFilesOrFieldsAreNotAsLeft)
{
    std::string dir = TempFolder("rewrite");
    std::string map = dir + "w.map";
    VectorMapTab layer;
    layer.Source.SetText(map.c_str());
    FillSample(layer);
    ASSERT_TRUE(layer.Save());
    EXPECT_FALSE(fs::exists(map + ".bk1"));

    // Someone else appended to the ".tab": the next save writes both anew.
    std::vector<uint8_t> tab = ReadBytes(dir + "w.tab");
    tab.push_back(0);
    WriteBytes(dir + "w.tab", tab);
    layer.table.slots[0].flags |= RecordChanged;
    ASSERT_TRUE(layer.Save());
    EXPECT_TRUE(fs::exists(map + ".bk1"));
    EXPECT_TRUE(fs::exists(dir + "w.tab.bk1"));

    // A new field changes the header: written anew again.
    layer.table.AddField("More", ValueInt, 4, 0, 0, nullptr, false);
    ASSERT_TRUE(layer.Save());
    EXPECT_TRUE(fs::exists(map + ".bk2"));

    VectorMapTab in;
    in.Source.SetText(map.c_str());
    ASSERT_TRUE(in.Load(nullptr));
    EXPECT_EQ(in.table.GetRecordCount(), 2);
    EXPECT_EQ(in.table.GetFieldCount(), 8);
}

TEST(VectorMapTab, ATornLastEntryIsIgnoredAndTheNextSaveRewrites)
{
    std::string dir = TempFolder("torn");
    std::string map = dir + "t.map";
    VectorMapTab out;
    out.Source.SetText(map.c_str());
    FillSample(out);
    ASSERT_TRUE(out.Save());
    std::vector<uint8_t> bytes = ReadBytes(map);
    bytes.resize(bytes.size() - 3);
    WriteBytes(map, bytes);

    VectorMapTab in;
    in.Source.SetText(map.c_str());
    ASSERT_TRUE(in.Load(nullptr));
    EXPECT_EQ(in.table.GetRecordCount(), 1);
    Record r;
    in.table.Populate(r);
    r.geometry.Init(GeometryArea);
    r.geometry.AddPoint(Point{1, 1, 0});
    ASSERT_TRUE(in.table.AddRecord(r, WriteUser));
    ASSERT_TRUE(in.Save());
    EXPECT_TRUE(fs::exists(map + ".bk1"));
    VectorMapTab again;
    again.Source.SetText(map.c_str());
    ASSERT_TRUE(again.Load(nullptr));
    EXPECT_EQ(again.table.GetRecordCount(), 2);
}

TEST(VectorMapTab, ATableAloneIsOneTabFile)
{
    std::string dir = TempFolder("table");
    std::unique_ptr<Layer> made(CreateLayer("TableTab", nullptr));
    if (!made) {
        VectorMapTab::Register();
        made.reset(CreateLayer("TableTab", nullptr));
    }
    auto* out = dynamic_cast<VectorMapTab*>(made.get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->type, TypeTableTab);
    out->Source.SetText((dir + "stock.tab").c_str());
    out->table.AddField("Volume", ValueReal, 12, 3, 0, nullptr, false);
    out->table.AddField("Kind", ValueString, 16, 0, 0, nullptr, false);
    Record r;
    out->table.Populate(r);
    for (int k = 0; k < 3; ++k) {
        r.Clear();
        r.values[0].SetReal(k + 0.5);
        r.values[1].SetText(k == 1 ? "pine" : "oak");
        ASSERT_TRUE(out->table.AddRecord(r, WriteUser));
    }
    ASSERT_TRUE(out->Save());
    EXPECT_FALSE(fs::exists(dir + "stock.map"));
    ASSERT_TRUE(out->table.DeleteRecord(0, WriteFlags));
    ASSERT_TRUE(out->Save());
    EXPECT_FALSE(fs::exists(dir + "stock.tab.bk1"));

    VectorMapTab in(TypeTableTab);
    in.Source.SetText((dir + "stock.tab").c_str());
    ASSERT_TRUE(in.Load(nullptr));
    ASSERT_EQ(in.table.GetRecordCount(), 2);
    Record back;
    in.table.Populate(back);
    ASSERT_TRUE(in.table.GetRecord(0, back, false, nullptr));
    EXPECT_EQ(back.values[0].GetReal(), 1.5);
    EXPECT_STREQ(back.values[1].GetText(), "pine");
    EXPECT_EQ(back.geometry.type, GeometryNone);

    // Another table goes whole and leaves this layer's marks alone; the
    // layer's next save then writes its own table whole again.
    Table other;
    other.AddField("X", ValueInt, 4, 0, 0, nullptr, false);
    in.table.slots[0].flags |= RecordChanged;
    ASSERT_TRUE(in.Save(&other));
    EXPECT_NE(in.table.slots[0].flags & RecordChanged, 0);
    ASSERT_TRUE(in.Save());
    EXPECT_TRUE(fs::exists(dir + "stock.tab.bk2"));
    VectorMapTab last(TypeTableTab);
    last.Source.SetText((dir + "stock.tab").c_str());
    ASSERT_TRUE(last.Load(nullptr));
    EXPECT_EQ(last.table.GetRecordCount(), 2);
    EXPECT_EQ(last.table.GetFieldCount(), 2);
}

TEST(VectorMapTab, BadFilesAreRefusedWithAClearMessage)
{
    std::string dir = TempFolder("bad");
    std::string map = dir + "b.map";
    VectorMapTab out;
    out.Source.SetText(map.c_str());
    FillSample(out);
    ASSERT_TRUE(out.Save());
    const std::vector<uint8_t> goodMap = ReadBytes(map), goodTab = ReadBytes(dir + "b.tab");

    struct Case {
        const char* name;
        bool onMap;
        size_t at;
        int value; // -1: cut the file at `at`
        const char* title;
    };
    const Case cases[] = {
        {"map magic", true, 0, 'X', "Unsupported file format!"},
        {"tab magic", false, 1, 'X', "Unsupported file format!"},
        {"map header cut", true, 4, -1, "Unsupported file format!"},
        {"tab fields cut", false, 12, -1, "File is damaged!"},
        {"bad tag", true, 9, 7, "File is damaged!"},
        {"row offset off", true, 14, 0xFF, "File is damaged!"},
        {"geometry type", true, 6, 9, "File is damaged!"},
        {"precision", true, 8, 40, "File is damaged!"},
        {"entry body", true, 22, 0xFF, "File is damaged!"},
        {"field type", false, 10, 99, "File is damaged!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.onMap ? goodMap : goodTab;
        if (c.value < 0)
            bytes.resize(c.at);
        else
            bytes[c.at] = uint8_t(c.value);
        WriteBytes(c.onMap ? map : dir + "b.tab", bytes);
        WriteBytes(c.onMap ? dir + "b.tab" : map, c.onMap ? goodTab : goodMap);
        VectorMapTab in;
        in.Source.SetText(map.c_str());
        EXPECT_FALSE(in.Load(nullptr));
        EXPECT_EQ(LastLogTitle(), c.title);
        EXPECT_EQ(in.table.GetRecordCount(), 0);
        EXPECT_EQ(in.table.GetFieldCount(), 0);
        EXPECT_FALSE(in.table.busy);
    }
    VectorMapTab missing;
    missing.Source.SetText((dir + "none.map").c_str());
    EXPECT_FALSE(missing.Load(nullptr));
    EXPECT_EQ(LastLogTitle(), "File cannot be opened!");
}

TEST(VectorMapTab, AFailedSaveLeavesTheOldFiles)
{
    std::string dir = TempFolder("fail");
    std::string map = dir + "f.map";
    VectorMapTab layer;
    layer.Source.SetText(map.c_str());
    FillSample(layer);
    ASSERT_TRUE(layer.Save());
    const std::vector<uint8_t> oldMap = ReadBytes(map), oldTab = ReadBytes(dir + "f.tab");
    layer.table.AddField("More", ValueInt, 4, 0, WriteUser, nullptr, false); // a whole rewrite
    const File::FaultStep steps[] = {File::FaultWrite, File::FaultFlush, File::FaultRename};
    for (File::FaultStep step : steps)
        for (int nth = 1; nth <= 2; ++nth) {
            File::FailNth(step, nth);
            EXPECT_FALSE(layer.Save()) << step << " " << nth;
            File::ClearFaults();
            EXPECT_EQ(ReadBytes(map), oldMap);
            EXPECT_EQ(ReadBytes(dir + "f.tab"), oldTab);
            EXPECT_TRUE(layer.table.fieldsChanged);
        }
    EXPECT_FALSE(fs::exists(map + ".tmp"));
}

TEST(MapTabLogStorage, ThePositionLogSavesAndLoadsThroughMapTab)
{
    std::string dir = TempFolder("log");
    MapTabLogStorage storage;
    SetVectorLogStorage(&storage);
    {
        VectorLog log;
        log.Source.SetText((dir + "day.map").c_str());
        log.CreateDefaultFields(false);
        Record r;
        log.table.Populate(r);
        r.geometry.Init(GeometryPoint);
        r.geometry.AddPoint(Point{100, 200, 5});
        r.values[0].SetInt(1);
        ASSERT_TRUE(log.table.AddRecord(r, WriteUser));
        ASSERT_TRUE(log.Save());
        r.values[0].SetInt(2);
        ASSERT_TRUE(log.table.AddRecord(r, WriteUser));
        ASSERT_TRUE(log.Save()); // appended
        EXPECT_FALSE(fs::exists(dir + "day.map.bk1"));
    }
    VectorLog back;
    back.Source.SetText((dir + "day.map").c_str());
    ASSERT_TRUE(back.Load(nullptr));
    EXPECT_EQ(back.table.GetRecordCount(), 2);
    EXPECT_EQ(back.geomType, GeometryPoint);
    SetVectorLogStorage(nullptr);
}

TEST(FormatSamples, TheSamplesBesideTheProgramLoadAlike)
{
    // 08.map/.tab are written by the sample script from the documented
    // layout, not by this writer: the reader must take them.
    const std::string dir = RAVOLIN_SOURCE_DIR "/samples/";
    VectorMapTab map;
    map.Source.SetText((dir + "08.map").c_str());
    ASSERT_TRUE(map.Load(nullptr));
    VectorShpDbf shp;
    shp.Source.SetText((dir + "08.shp").c_str());
    ASSERT_TRUE(shp.Load(nullptr));
    ASSERT_EQ(map.table.GetRecordCount(), 3);
    ASSERT_EQ(shp.table.GetRecordCount(), 3);
    Record a, b;
    map.table.Populate(a);
    shp.table.Populate(b);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(map.table.GetRecord(i, a, false, nullptr));
        ASSERT_TRUE(shp.table.GetRecord(i, b, false, nullptr));
        EXPECT_EQ(a.values[0].GetInt(), b.values[0].GetInt());
        EXPECT_STREQ(a.values[1].GetText(), b.values[1].GetText());
        EXPECT_NEAR(a.values[2].GetReal(), b.values[2].GetReal(), 1e-9);
        ASSERT_EQ(a.geometry.GetPointCount(), b.geometry.GetPointCount());
        for (int k = 0; k < a.geometry.GetPointCount(); ++k) {
            EXPECT_NEAR(a.geometry.GetPoint(k).x, b.geometry.GetPoint(k).x, 1e-6);
            EXPECT_NEAR(a.geometry.GetPoint(k).y, b.geometry.GetPoint(k).y, 1e-6);
        }
    }
    VectorText crd(TypeTableTxt);
    crd.Source.SetText((dir + "08.crd").c_str());
    ASSERT_TRUE(crd.Load(nullptr));
    EXPECT_EQ(crd.type, TypeTableCrd);
    EXPECT_EQ(crd.table.GetRecordCount(), 12);
}
