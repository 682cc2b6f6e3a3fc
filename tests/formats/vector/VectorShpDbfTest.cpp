#include "formats/vector/VectorShpDbf.h"

#include "foundation/DateTime.h"
#include "foundation/Value.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kData = std::string(RAVOLIN_TEST_DATA) + "/formats/vector/";

std::string TempFolder(const char* name) { return TestFiles::TempFolder("shp", name); }

std::vector<char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void CopySet(const std::string& from, const std::string& to)
{
    for (const char* ext : { ".shp", ".shx", ".dbf", ".cpg" })
        fs::copy_file(from + ext, to + ext, fs::copy_options::overwrite_existing);
}

bool Load(VectorShpDbf& layer, const std::string& path)
{
    layer.Source.SetText(path.c_str());
    return layer.Load(nullptr);
}

std::string Text(VectorShpDbf& layer, int row, int field)
{
    Record record;
    layer.table.Populate(record);
    if (!layer.table.GetRecord(row, record, false, nullptr))
        return "<none>";
    const char* t = record.values[field].GetText();
    return t ? t : "";
}

Geometry GeometryOf(VectorShpDbf& layer, int row)
{
    Record record;
    layer.table.Populate(record);
    Geometry out;
    if (layer.table.GetRecord(row, record, false, nullptr))
        out.CopyFrom(record.geometry);
    return out;
}

using TestFiles::RunCommand;

} // namespace

TEST(VectorShpDbf, ReadsFieldsValuesAndShapesWrittenByOgr)
{
    VectorShpDbf points;
    ASSERT_TRUE(Load(points, kData + "points.shp"));
    EXPECT_EQ(points.geomType, GeometryPoint);
    ASSERT_EQ(points.table.GetRecordCount(), 3);
    ASSERT_EQ(points.table.GetFieldCount(), 3);
    EXPECT_EQ(points.table.fields[0]->Type, ValueString);
    EXPECT_EQ(points.table.fields[1]->Type, ValueInt);
    EXPECT_EQ(points.table.fields[2]->Type, ValueReal);
    EXPECT_EQ(Text(points, 1, 0), "Birch");
    EXPECT_EQ(Text(points, 1, 1), "-3");
    Record record;
    points.table.Populate(record);
    ASSERT_TRUE(points.table.GetRecord(2, record, false, nullptr));
    EXPECT_DOUBLE_EQ(record.values[2].GetReal(), 1e6);
    Geometry birch = GeometryOf(points, 1);
    EXPECT_DOUBLE_EQ(birch.GetPoint(0).x, 30.5);
    EXPECT_DOUBLE_EQ(birch.GetPoint(0).y, -40.25);

    // A hole is a second ring; the closing points are dropped.
    VectorShpDbf areas;
    ASSERT_TRUE(Load(areas, kData + "areas.shp"));
    EXPECT_EQ(areas.geomType, GeometryArea);
    Geometry holed = GeometryOf(areas, 0);
    ASSERT_EQ(holed.parts.GetCount(), 2);
    EXPECT_EQ(holed.parts[0].GetCount(), 4);
    EXPECT_EQ(holed.parts[1].GetCount(), 4);
    EXPECT_EQ(GeometryOf(areas, 1).parts.GetCount(), 2);

    // Z coordinates of a 3D line set come through, and set 3dCoordinates.
    VectorShpDbf lines;
    ASSERT_TRUE(Load(lines, kData + "lines.shp"));
    EXPECT_EQ(lines.geomType, GeometryLine);
    EXPECT_EQ(lines.Coordinates3d.GetInt(), 1);
    Geometry path = GeometryOf(lines, 1);
    ASSERT_EQ(path.parts.GetCount(), 2);
    EXPECT_DOUBLE_EQ(path.parts[1][1].z, 7);
}

TEST(VectorShpDbf, RoundTripsAndOgrinfoReadsWhatItWrites)
{
    std::string dir = TempFolder("roundtrip");
    for (const char* name : { "points", "areas", "lines" }) {
        SCOPED_TRACE(name);
        VectorShpDbf original;
        ASSERT_TRUE(Load(original, kData + name + ".shp"));
        std::string target = dir + name + ".shp";
        original.Source.SetText(target.c_str());
        ASSERT_TRUE(original.Save());

        VectorShpDbf again;
        ASSERT_TRUE(Load(again, target));
        ASSERT_EQ(again.table.GetRecordCount(), original.table.GetRecordCount());
        ASSERT_EQ(again.table.GetFieldCount(), original.table.GetFieldCount());
        EXPECT_EQ(again.Coordinates3d.GetInt(), original.Coordinates3d.GetInt());
        for (int i = 0; i < original.table.GetRecordCount(); ++i) {
            for (int f = 0; f < original.table.GetFieldCount(); ++f)
                EXPECT_EQ(Text(again, i, f), Text(original, i, f)) << i << "/" << f;
            Geometry a = GeometryOf(original, i), b = GeometryOf(again, i);
            String ta, tb;
            a.ToText(ta);
            b.ToText(tb);
            ASSERT_EQ(a.GetPointCount(), b.GetPointCount()) << ta.GetText() << " | " << tb.GetText();
            for (int k = 0; k < a.GetPointCount(); ++k) {
                EXPECT_DOUBLE_EQ(a.GetPoint(k).x, b.GetPoint(k).x);
                EXPECT_DOUBLE_EQ(a.GetPoint(k).z, b.GetPoint(k).z);
            }
        }
        // ogrinfo reads our set exactly as it reads the one ogr2ogr wrote.
        // Reals are compared by value: the table keeps at most 12 decimals.
        auto features = [](const std::string& path) {
            std::string text = RunCommand("ogrinfo -al -q '" + path + "' 2>&1");
            text = text.substr(std::min(text.find("OGRFeature"), text.size()));
            std::string out;
            const std::string real = "(Real) = ";
            for (size_t at = 0; at < text.size();) {
                size_t found = text.find(real, at);
                if (found == std::string::npos) {
                    out += text.substr(at);
                    break;
                }
                size_t start = found + real.size();
                size_t end = text.find('\n', start);
                char buffer[64];
                std::snprintf(buffer, sizeof buffer, "%.9g", std::strtod(text.c_str() + start, nullptr));
                out += text.substr(at, start - at) + buffer;
                at = end == std::string::npos ? text.size() : end;
            }
            return out;
        };
        std::string theirs = features(kData + name + ".shp");
        ASSERT_NE(theirs, "");
        EXPECT_EQ(features(target), theirs);
    }
    fs::remove_all(dir);
}

TEST(VectorShpDbf, WritesNewLayerWithWideNumbersAndUniqueNames)
{
    std::string dir = TempFolder("new");
    VectorShpDbf layer;
    layer.geomType = GeometryPoint;
    layer.Coordinates3d.SetInt(0);
    layer.table.AddField("LongFieldNameA", ValueInt, 3, 0, 0, nullptr, false);
    layer.table.AddField("LongFieldNameB", ValueString, 5, 0, 0, nullptr, false);
    layer.table.AddField("Flag", ValueBool, 1, 0, 0, nullptr, false);
    layer.table.AddField("Day", ValueDate, 8, 0, 0, nullptr, false);
    Record record;
    layer.table.Populate(record);
    ASSERT_TRUE(record.geometry.FromText("point:[1,2]"));
    record.values[0].SetText("1234567");
    record.values[1].SetText("abcdefghij");
    record.values[2].SetInt(1);
    record.values[3].SetReal(MakeTime(2024, 2, 29, 0, 0, 0));
    ASSERT_TRUE(layer.table.AddRecord(record, WriteUser));
    // A null flag (an emptied cell) is no true.
    SetCellNull(record.values[2]);
    ASSERT_TRUE(layer.table.AddRecord(record, WriteUser));
    std::string target = dir + "new.shp";
    layer.Source.SetText(target.c_str());
    ASSERT_TRUE(layer.Save());
    EXPECT_FALSE(fs::exists(target + ".tmp"));

    std::string info = RunCommand("ogrinfo -al -q '" + target + "' 2>&1");
    // Names keep the 11 bytes the field-name check allows, so a reloaded
    // field keeps the name it was given.
    EXPECT_NE(info.find("LongFieldNa (Integer) = 1234567"), std::string::npos) << info;
    EXPECT_NE(info.find("LongFieldN2 (String) = abcdefghij"), std::string::npos) << info;
    EXPECT_NE(info.find("POINT (1 2)"), std::string::npos) << info;
    EXPECT_NE(info.find("Day (Date) = 2024/02/29"), std::string::npos) << info;
    EXPECT_NE(info.find("Flag (String) = T"), std::string::npos) << info;
    EXPECT_NE(info.find("Flag (String) = ?"), std::string::npos) << info;
    VectorShpDbf again;
    ASSERT_TRUE(Load(again, target));
    Record back;
    again.table.Populate(back);
    ASSERT_TRUE(again.table.GetRecord(0, back, false, nullptr));
    EXPECT_EQ(back.values[3].GetReal(), MakeTime(2024, 2, 29, 0, 0, 0));
    EXPECT_EQ(back.values[2].GetInt(), 1);
    ASSERT_TRUE(again.table.GetRecord(1, back, false, nullptr));
    EXPECT_EQ(back.values[2].GetInt(), NoIntValue);
    EXPECT_EQ(layer.table.slots[0].flags & RecordNew, 0);
    // Written anew, the unknown stays unknown, never a false.
    again.table.fieldsChanged = true;
    ASSERT_TRUE(again.Save());
    info = RunCommand("ogrinfo -al -q '" + target + "' 2>&1");
    EXPECT_NE(info.find("Flag (String) = ?"), std::string::npos) << info;
    EXPECT_EQ(info.find("Flag (String) = F"), std::string::npos) << info;
    layer.ValidateFieldNames();
    EXPECT_STREQ(again.table.fields[0]->Name.GetText(), layer.table.fields[0]->Name.GetText());
    fs::remove_all(dir);
}

TEST(VectorShpDbf, BadInputIsRefusedWithoutCrashOrWrites)
{
    std::string dir = TempFolder("bad");
    struct Case {
        const char* what;
        const char* ext;
        size_t at; // -1: truncate to `value` bytes
        int value;
    };
    const Case cases[] = {
        { "wrong magic", ".shp", 0, 0x55 },
        { "shp truncated in a record", ".shp", size_t(-1), 120 },
        { "shx points past the end", ".shx", 100, 0x7F },
        { "dbf count disagrees", ".dbf", 4, 9 },
        { "dbf header length lies", ".dbf", 9, 0x7F },
        { "dbf truncated", ".dbf", size_t(-1), 40 },
        { "point record count huge", ".shp", 112 + 36, 0x7F },
        { "dbf column of width 0", ".dbf", 32 + 16, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string stem = dir + "set";
        CopySet(kData + (c.at == 112 + 36 ? "areas" : "points"), stem);
        std::vector<char> bytes = ReadBytes(stem + c.ext);
        if (c.at == size_t(-1))
            bytes.resize(size_t(c.value));
        else
            bytes[c.at] = char(c.value);
        WriteBytes(stem + c.ext, bytes);
        VectorShpDbf layer;
        const int before = LogCount();
        EXPECT_FALSE(Load(layer, stem + ".shp"));
        EXPECT_EQ(LogCount() - before, 1);
        EXPECT_EQ(layer.table.GetRecordCount(), 0);
    }
    // A row flagged "*" in the DBF is a deleted record.
    CopySet(kData + "points", dir + "deleted");
    std::vector<char> dbf = ReadBytes(dir + "deleted.dbf");
    size_t headerLength = uint8_t(dbf[8]) | size_t(uint8_t(dbf[9])) << 8;
    size_t recordLength = uint8_t(dbf[10]) | size_t(uint8_t(dbf[11])) << 8;
    dbf[headerLength + recordLength] = '*';
    WriteBytes(dir + "deleted.dbf", dbf);
    VectorShpDbf deleted;
    ASSERT_TRUE(Load(deleted, dir + "deleted.shp"));
    ASSERT_EQ(deleted.table.GetRecordCount(), 2);
    EXPECT_EQ(Text(deleted, 1, 0), "");

    // Without a .shx the records are read one after another.
    CopySet(kData + "points", dir + "noshx");
    fs::remove(dir + "noshx.shx");
    VectorShpDbf sequential;
    EXPECT_TRUE(Load(sequential, dir + "noshx.shp"));
    EXPECT_EQ(sequential.table.GetRecordCount(), 3);
    fs::remove_all(dir);
}

TEST(VectorShpDbf, FailedSaveLeavesTheOldFiles)
{
    std::string dir = TempFolder("fail");
    CopySet(kData + "points", dir + "p");
    VectorShpDbf layer;
    ASSERT_TRUE(Load(layer, dir + "p.shp"));
    std::vector<char> before = ReadBytes(dir + "p.dbf");
    // A renamed field rewrites the whole set (an unchanged layer writes
    // nothing); a folder in the way of the temporary .dbf makes that fail.
    ASSERT_TRUE(layer.table.ModifyField(0, "label", ValueString, 80, 0));
    fs::create_directories(dir + "p.dbf.tmp");
    EXPECT_FALSE(layer.Save());
    EXPECT_EQ(ReadBytes(dir + "p.dbf"), before);
    EXPECT_FALSE(fs::exists(dir + "p.shp.tmp"));
    fs::remove_all(dir);
}

TEST(VectorShpDbf, RegisteredInTheFactory)
{
    VectorShpDbf::Register();
    std::unique_ptr<Layer> layer(CreateLayer("VectorShp", nullptr));
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(dynamic_cast<VectorShpDbf*>(layer.get()), nullptr);
    EXPECT_EQ(layer->type, TypeVectorShp);
    UnregisterLayerClass("VectorShp");
}

// Sets larger than the reader's block: records cross block ends, one record
// is larger than a block, and an index out of file order reads the same.
TEST(VectorShpDbf, LargeSetsReadAsWrittenInAnyIndexOrder)
{
    std::string dir = TempFolder("large");
    std::string path = dir + "large.shp";
    const int count = 2500, big = 1234;
    VectorShpDbf written;
    written.geomType = GeometryArea;
    written.Coordinates3d.SetInt(0);
    written.table.AddField("Id", ValueInt, 9, 0, 0, nullptr, false);
    Record r;
    written.table.Populate(r);
    for (int i = 0; i < count; ++i) {
        r.Clear();
        r.geometry.Init(GeometryArea);
        const int vertices = i == big ? 40000 : 30;
        for (int k = 0; k < vertices; ++k) {
            double a = -6.283185307179586 * k / vertices;
            r.geometry.AddPoint(Point { (i % 60) * 40.0 + 15 * std::cos(a), (i / 60) * 40.0 + 15 * std::sin(a), 0 });
        }
        r.values[0].SetInt(i);
        ASSERT_TRUE(written.table.AddRecord(r, WriteLoad));
    }
    written.Source.SetText(path.c_str());
    ASSERT_TRUE(written.Save());
    ASSERT_GT(fs::file_size(path), size_t(3) << 19); // three blocks and more

    auto same = [&](VectorShpDbf& layer, int row, int source) {
        Geometry expected = GeometryOf(written, source);
        Geometry read = GeometryOf(layer, row);
        ASSERT_EQ(read.GetPointCount(), expected.GetPointCount()) << row;
        for (int k = 0; k < expected.GetPointCount(); ++k) {
            ASSERT_EQ(read.GetPoint(k).x, expected.GetPoint(k).x) << row << "/" << k;
            ASSERT_EQ(read.GetPoint(k).y, expected.GetPoint(k).y) << row << "/" << k;
        }
        EXPECT_EQ(Text(layer, row, 0), Text(written, source, 0));
    };
    VectorShpDbf inOrder;
    ASSERT_TRUE(Load(inOrder, path));
    ASSERT_EQ(inOrder.table.GetRecordCount(), count);
    for (int i = 0; i < count; ++i)
        same(inOrder, i, i);
    // The extent after the load is that of every row's box.
    BoundingBox all;
    Record row;
    inOrder.table.Populate(row);
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(inOrder.table.GetRecord(i, row, false, nullptr));
        all.Merge(row.GetBox(), i > 0);
    }
    EXPECT_EQ(inOrder.bound[0], all.minX);
    EXPECT_EQ(inOrder.bound[1], all.minY);
    EXPECT_EQ(inOrder.bound[2], all.maxX);
    EXPECT_EQ(inOrder.bound[3], all.maxY);

    // The first two index entries swapped: row 0 takes the second shape
    // (and keeps the first row's cells).
    std::string shx = dir + "large.shx";
    std::vector<char> index = ReadBytes(shx);
    std::swap_ranges(index.begin() + 100, index.begin() + 108, index.begin() + 108);
    WriteBytes(shx, index);
    VectorShpDbf swapped;
    ASSERT_TRUE(Load(swapped, path));
    ASSERT_EQ(swapped.table.GetRecordCount(), count);
    EXPECT_EQ(GeometryOf(swapped, 0).GetPoint(0).x, GeometryOf(written, 1).GetPoint(0).x);
    EXPECT_EQ(GeometryOf(swapped, 1).GetPoint(0).x, GeometryOf(written, 0).GetPoint(0).x);
    same(swapped, big, big);
    same(swapped, count - 1, count - 1);
    fs::remove_all(dir);
}

// A large set is read on two threads; the table must be the one a single
// thread makes, byte for byte, and so must a refusal.
TEST(VectorShpDbf, TwoThreadLoadsMakeTheOneThreadTable)
{
    struct Split {
        size_t from, run;
        ~Split() { VectorShpDbf::twoThreadRows = from, VectorShpDbf::loadRunRows = run; }
    } keep {VectorShpDbf::twoThreadRows, VectorShpDbf::loadRunRows};
    std::string dir = TempFolder("twothreads");
    const int count = 300;
    // origin: one area lies all at 0,0, whose box only its points give.
    auto write = [&](const std::string& stem, bool origin) {
        VectorShpDbf written;
        written.geomType = GeometryArea;
        written.Coordinates3d.SetInt(0);
        written.table.AddField("Id", ValueInt, 9, 0, 0, nullptr, false);
        written.table.AddField("Name", ValueString, 20, 0, 0, nullptr, false);
        written.table.AddField("Size", ValueReal, 12, 3, 0, nullptr, false);
        Record r;
        written.table.Populate(r);
        for (int i = 0; i < count; ++i) {
            r.Clear();
            r.geometry.Init(GeometryArea);
            const int vertices = 3 + (i * 7) % 40;
            const double scale = origin && i == 123 ? 0 : 1;
            for (int k = 0; k < vertices; ++k) {
                double a = -6.283185307179586 * k / vertices;
                r.geometry.AddPoint(Point {scale * (-500 + (i % 20) * 40.0 + 15 * std::cos(a)),
                    scale * (300 + (i / 20) * 40.0 + 15 * std::sin(a)), 0});
            }
            if (i == 27) // the last row of a run reaches furthest
                r.geometry.AddPoint(Point {9000, 9000, 0});
            r.values[0].SetInt(i * 37 % 1000);
            r.values[1].SetText(("Tölgy " + std::to_string(i)).c_str());
            r.values[2].SetReal(i * 1.125);
            ASSERT_TRUE(written.table.AddRecord(r, WriteLoad));
        }
        written.Source.SetText((stem + ".shp").c_str());
        ASSERT_TRUE(written.Save());
        // Rows deleted in the file, one at a run's edge.
        std::vector<char> dbf = ReadBytes(stem + ".dbf");
        size_t headerLength = uint8_t(dbf[8]) | size_t(uint8_t(dbf[9])) << 8;
        size_t recordLength = uint8_t(dbf[10]) | size_t(uint8_t(dbf[11])) << 8;
        for (int row : {5, 6, 7, 150})
            dbf[headerLength + size_t(row) * recordLength] = '*';
        WriteBytes(stem + ".dbf", dbf);
    };
    auto load = [&](VectorShpDbf& layer, const std::string& path, bool twoThreads) {
        VectorShpDbf::twoThreadRows = twoThreads ? 0 : SIZE_MAX;
        VectorShpDbf::loadRunRows = 7;
        return Load(layer, path);
    };
    struct Case {
        const char* what;
        bool origin;
        bool shx; // read in blocks by the index, else the whole file in turn
    };
    for (const Case& c : {Case {"in blocks", false, true}, Case {"whole file", false, false},
             Case {"a box from its points", true, true}}) {
        SCOPED_TRACE(c.what);
        std::string stem = dir + (c.origin ? "origin" : "set");
        if (!fs::exists(stem + ".shp"))
            write(stem, c.origin);
        if (!c.shx) {
            CopySet(stem, dir + "noshx");
            fs::remove(dir + "noshx.shx");
            stem = dir + "noshx";
        }
        VectorShpDbf one, two;
        ASSERT_TRUE(load(one, stem + ".shp", false));
        ASSERT_TRUE(load(two, stem + ".shp", true));
        ASSERT_EQ(one.table.GetRecordCount(), count - 4);
        ASSERT_EQ(two.table.slots.GetCount(), one.table.slots.GetCount());
        for (int i = 0; i < one.table.slots.GetCount(); ++i) {
            const RecordSlot& a = one.table.slots[i];
            const RecordSlot& b = two.table.slots[i];
            ASSERT_EQ(b.sourceKey, a.sourceKey) << i;
            ASSERT_EQ(b.flags, a.flags) << i;
            ASSERT_EQ(b.cellsAt, a.cellsAt) << i;
            ASSERT_EQ(std::vector<uint8_t>(b.blob, b.blob + b.blobLength),
                std::vector<uint8_t>(a.blob, a.blob + a.blobLength))
                << i;
        }
        EXPECT_EQ(Text(two, 295, 1), "Tölgy 299");
        EXPECT_EQ(two.table.GetField("Id")->largestValue, one.table.GetField("Id")->largestValue);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(two.bound[k], one.bound[k]) << k;
        // The extent worked out while reading is what every row's box gives.
        const double read[4] = {two.bound[0], two.bound[1], two.bound[2], two.bound[3]};
        two.RecalcBound();
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(read[k], two.bound[k]) << k;
        if (c.origin) {
            EXPECT_EQ(two.bound[1], 0); // the origin row's box reaches it
        }
    }

    // A shape that runs past its record, in a late run: both refuse with
    // the same message and keep no rows.
    std::vector<char> shp = ReadBytes(dir + "set.shp");
    std::vector<char> shx = ReadBytes(dir + "set.shx");
    const size_t entry = 100 + 8 * 200;
    const size_t content = 8
        + 2 * (size_t(uint8_t(shx[entry])) << 24 | size_t(uint8_t(shx[entry + 1])) << 16
            | size_t(uint8_t(shx[entry + 2])) << 8 | uint8_t(shx[entry + 3]));
    for (int k = 0; k < 4; ++k)
        shp[content + 40 + size_t(k)] = char(0x7F);
    WriteBytes(dir + "set.shp", shp);
    std::pair<std::string, std::string> said[2];
    for (bool twoThreads : {false, true}) {
        VectorShpDbf layer;
        const int before = LogCount();
        EXPECT_FALSE(load(layer, dir + "set.shp", twoThreads));
        EXPECT_EQ(LogCount() - before, 1);
        EXPECT_EQ(layer.table.GetRecordCount(), 0);
        said[twoThreads] = NewestLog();
    }
    EXPECT_EQ(said[1], said[0]);
    EXPECT_NE(said[0].second.find("set.shp"), std::string::npos) << said[0].second;
    fs::remove_all(dir);
}

TEST(VectorShpDbf, NullMarkersOgrWritesReadAsEmptyAsOgrinfoShowsThem)
{
    // ogr2ogr fills a null number with "*" and a null date with "00000000".
    const std::string path = kData + "nulls.shp";
    const std::string ogr = RunCommand("ogrinfo -al -q '" + path + "' 2>&1");
    ASSERT_NE(ogr.find("count (Integer) = (null)"), std::string::npos) << ogr;
    ASSERT_NE(ogr.find("height (Real) = (null)"), std::string::npos) << ogr;
    ASSERT_NE(ogr.find("day (Date) = (null)"), std::string::npos) << ogr;
    VectorShpDbf layer;
    ASSERT_TRUE(Load(layer, path));
    ASSERT_EQ(layer.table.GetRecordCount(), 2);
    Record r;
    layer.table.Populate(r);
    ASSERT_TRUE(layer.table.GetRecord(0, r, false, nullptr));
    EXPECT_EQ(r.values[1].GetInt(), 5);
    EXPECT_DOUBLE_EQ(r.values[2].GetReal(), 1.5);
    EXPECT_DOUBLE_EQ(r.values[3].GetReal(), MakeTime(2024, 3, 1, 0, 0, 0));
    ASSERT_TRUE(layer.table.GetRecord(1, r, false, nullptr));
    for (int f = 1; f < 4; ++f)
        EXPECT_EQ(r.values[f].GetText(), nullptr) << layer.table.fields[f]->Name.GetText();
}

TEST(VectorShpDbf, UnknownShapeTypesAreRefusedWithAMessage)
{
    // A MultiPatch (type 31) once read as points at the box corner.
    const std::string path = kData + "multipatch.shp";
    ASSERT_NE(RunCommand("ogrinfo -al -q '" + path + "' 2>&1").find("TIN Z"), std::string::npos);
    VectorShpDbf layer;
    EXPECT_FALSE(Load(layer, path));
    EXPECT_EQ(layer.table.GetRecordCount(), 0);
    EXPECT_NE(NewestLog().second.find("shape type 31 (MultiPatch)"), std::string::npos) << NewestLog().second;

    // A record of an unknown type inside a point file is refused too.
    const std::string dir = TempFolder("shape31");
    CopySet(kData + "points", dir + "p");
    std::vector<char> shp = ReadBytes(dir + "p.shp");
    shp[100 + 8] = 31; // the first record's own shape type
    WriteBytes(dir + "p.shp", shp);
    VectorShpDbf mixed;
    EXPECT_FALSE(Load(mixed, dir + "p.shp"));
    EXPECT_EQ(mixed.table.GetRecordCount(), 0);
}

// A full save of a real set gives back every vertex GDAL reads from the
// original, repeated ones too (NY8 has a ring whose closing vertex comes
// twice).
TEST(VectorShpDbf, AFullSaveKeepsEveryVertexOfARealSet)
{
    const std::string shapes = "/usr/lib/R/site-library/spData/shapes/NY8_utm18";
    std::string dir = TempFolder("ny8");
    // Each feature's shape as ogrinfo prints it.
    auto shapesOf = [](const std::string& path) {
        std::string text = RunCommand("ogrinfo -al -q '" + path + "' 2>&1");
        std::vector<std::string> out;
        for (size_t at = text.find("POLYGON"); at != std::string::npos; at = text.find("POLYGON", at + 1)) {
            const size_t end = text.find('\n', at);
            out.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end;
        }
        return out;
    };
    auto vertices = [](const std::string& wkt) { return std::count(wkt.begin(), wkt.end(), ',') + 1; };
    const std::vector<std::string> before = shapesOf(shapes + ".shp");
    ASSERT_EQ(before.size(), 281u);
    ASSERT_EQ(vertices(before[27]), 84);
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
        fs::copy_file(shapes + ext, dir + "ny8" + ext, fs::copy_options::overwrite_existing);
    VectorShpDbf layer;
    ASSERT_TRUE(Load(layer, dir + "ny8.shp"));
    // One record's name changed: the set is written anew.
    Record record;
    layer.table.Populate(record);
    const int name = record.FindValue("AREANAME");
    ASSERT_GE(name, 0);
    ASSERT_TRUE(layer.table.GetRecord(0, record, false, nullptr));
    record.values[name].SetText("edited");
    ASSERT_TRUE(layer.table.UpdateRecord(0, record, WriteUser, false));
    ASSERT_TRUE(layer.Save());
    EXPECT_NE(ReadBytes(dir + "ny8.dbf"), ReadBytes(shapes + ".dbf"));
    const std::vector<std::string> after = shapesOf(dir + "ny8.shp");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(vertices(after[i]), vertices(before[i])) << "feature " << i;
        EXPECT_EQ(after[i], before[i]) << "feature " << i;
    }
    fs::remove_all(dir);
}

// A column whose values at its decimals pass what the table stores scaled
// (N(24,12) with eight whole digits) still reads and saves every value as
// GDAL reads it.
TEST(VectorShpDbf, WideValuesAtManyDecimalsKeepTheirDoubles)
{
    std::string dir = TempFolder("widedecimals");
    std::ofstream(dir + "w.csv") << "id,v\n1,0.25\n2,12345678.5\n3,-98765432.123456789012\n";
    std::ofstream(dir + "w.csvt") << "\"Integer\",\"Real(24.12)\"\n";
    RunCommand("ogr2ogr -f 'ESRI Shapefile' '" + dir + "w.dbf' '" + dir + "w.csv' 2>&1");
    // The values as GDAL reads them, with seventeen figures.
    auto values = [](const std::string& path) {
        std::string json = RunCommand(
            "ogr2ogr -f GeoJSON /vsistdout/ '" + path + "' -lco SIGNIFICANT_FIGURES=17 2>&1");
        std::vector<std::string> out;
        for (size_t at = json.find("\"v\": "); at != std::string::npos; at = json.find("\"v\": ", at + 1))
            out.push_back(json.substr(at, json.find_first_of(", }", at + 5) - at));
        return out;
    };
    const std::vector<std::string> before = values(dir + "w.dbf");
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(before[1], "\"v\": 12345678.5");
    VectorShpDbf layer;
    ASSERT_TRUE(Load(layer, dir + "w.dbf"));
    EXPECT_EQ(Text(layer, 1, 1).substr(0, 10), "12345678.5");
    // The first row changed: the table is written anew.
    Record record;
    layer.table.Populate(record);
    ASSERT_TRUE(layer.table.GetRecord(0, record, false, nullptr));
    record.values[0].SetInt(7);
    ASSERT_TRUE(layer.table.UpdateRecord(0, record, WriteUser, false));
    ASSERT_TRUE(layer.Save());
    std::vector<std::string> after = values(dir + "w.dbf");
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after, before);
    fs::remove_all(dir);
}
