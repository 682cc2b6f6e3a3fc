// The checks every vector format takes alike: a hundred records written and
// read back where the writer put them, an update (one record changed, one
// added, one deleted) and the files damaged after it. ogrinfo reads the
// result of the formats GDAL knows.
#include "formats/vector/VectorBna.h"
#include "formats/vector/VectorDxf.h"
#include "formats/vector/VectorGeoJson.h"
#include "formats/vector/VectorMapTab.h"
#include "formats/vector/VectorMifMid.h"
#include "formats/vector/VectorShpDbf.h"
#include "formats/vector/VectorText.h"

#include "foundation/Value.h"
#include "layers/LayerType.h"
#include "settings/SettingsData.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What sets one format apart. Fields are found by name; nullptr: the
// format has none to check. changedAt: where the changed record comes back
// (98 when an update puts it after the untouched ones, 37 when it keeps its
// place).
struct Bna {
    static LayerVector* Make() { return new VectorBna(); }
    static constexpr const char* kFile = "h.bna";
    static void AddFields(LayerVector& layer)
    {
        // The fields a BNA file always reads with.
        Table& t = layer.table;
        t.AddField("ID", ValueInt, 8, 0, WriteUser, nullptr, false);
        t.AddField("Label1", ValueString, 64, 0, WriteUser, nullptr, false);
        t.AddField("Label2", ValueString, 64, 0, WriteUser, nullptr, false);
        t.AddField("Length", ValueReal, 12, 2, WriteUser, nullptr, false);
        t.AddField("Area", ValueReal, 12, 2, WriteUser, nullptr, false);
    }
    static constexpr const char* kId = "Label1";
    static constexpr const char* kText = "Label2";
    static constexpr const char* kValue = nullptr;
    static constexpr const char* kArea = "Area"; // measured on load
    static constexpr int kGeometry = GeometryArea;
    static constexpr double kScale = 1;
    static constexpr double kValueTolerance = 0;
    static constexpr int kChangedAt = 98;
    static constexpr bool kPlaceIsPosition = false;
    static constexpr const char* kOgrinfo = nullptr; // GDAL reads no BNA
};

struct Crd {
    static LayerVector* Make() { return new VectorText(TypeTableCrd); }
    static constexpr const char* kFile = "h.crd";
    static void AddFields(LayerVector& layer)
    {
        layer.table.AddField("PONT_ID", ValueInt, 8, 0, WriteUser, nullptr, false);
        for (const char* name : {"PosX", "PosY", "PosZ"})
            layer.table.AddField(name, ValueReal, 12, 6, WriteUser, nullptr, false);
        layer.table.AddField("Text", ValueString, 8, 0, WriteUser, nullptr, false);
    }
    static constexpr const char* kId = nullptr; // the writer numbers the points
    static constexpr const char* kText = "Text";
    static constexpr const char* kValue = nullptr;
    static constexpr const char* kArea = nullptr;
    static constexpr int kGeometry = GeometryPoint;
    static constexpr double kScale = 1;
    static constexpr double kValueTolerance = 0;
    static constexpr int kChangedAt = 98;
    static constexpr bool kPlaceIsPosition = false;
    static constexpr const char* kOgrinfo = nullptr; // GDAL reads a voided row as data
};

struct Dxf {
    static LayerVector* Make() { return new VectorDxf(); }
    static constexpr const char* kFile = "h.dxf";
    static void AddFields(LayerVector& layer) { layer.CreateDefaultFields(false); }
    static constexpr const char* kId = "ID";
    static constexpr const char* kText = "Entity";
    static constexpr const char* kValue = "Height";
    static constexpr const char* kArea = nullptr;
    static constexpr int kGeometry = GeometryArea;
    static constexpr double kScale = 1;
    static constexpr double kValueTolerance = 0.005 + 1e-9; // two decimals
    static constexpr int kChangedAt = 98;
    static constexpr bool kPlaceIsPosition = false;
    static constexpr const char* kOgrinfo = ""; // our fields ride in extended data
};

// ID, Value and Text, the fields most formats are tried with; a format
// below changes only what sets it apart.
struct PlainFields {
    static void AddFields(LayerVector& layer)
    {
        layer.table.AddField("ID", ValueInt, 8, 0, WriteUser, nullptr, false);
        layer.table.AddField("Value", ValueReal, 12, 5, WriteUser, nullptr, false);
        layer.table.AddField("Text", ValueString, 8, 0, WriteUser, nullptr, false);
    }
    static constexpr const char* kId = "ID";
    static constexpr const char* kText = "Text";
    static constexpr const char* kValue = "Value";
    static constexpr const char* kArea = nullptr;
    static constexpr int kGeometry = GeometryArea;
    static constexpr double kScale = 1;
    static constexpr bool kPlaceIsPosition = false;
    static constexpr const char* kOgrinfo = "Text (String) = ";
};

struct GeoJson : PlainFields {
    static LayerVector* Make() { return new VectorGeoJson(); }
    static constexpr const char* kFile = "h.geojson";
    static constexpr double kScale = 0.01; // degrees
    static constexpr double kValueTolerance = 1e-9;
    static constexpr int kChangedAt = 37; // always written whole
    static constexpr bool kPlaceIsPosition = true; // a record's stored position is its place
};

struct MapTab : PlainFields {
    static LayerVector* Make() { return new VectorMapTab(); }
    static constexpr const char* kFile = "h.map";
    static constexpr double kValueTolerance = 1e-4;
    static constexpr int kChangedAt = 98;
    static constexpr const char* kOgrinfo = nullptr; // the system's own files
};

struct MifMid : PlainFields {
    static LayerVector* Make() { return new VectorMifMid(); }
    static constexpr const char* kFile = "h.mif";
    static constexpr double kValueTolerance = 1e-9;
    static constexpr int kChangedAt = 98;
};

struct ShpDbf : PlainFields {
    static LayerVector* Make() { return new VectorShpDbf(); }
    static constexpr const char* kFile = "h.shp";
    static constexpr double kValueTolerance = 1e-4;
    static constexpr int kChangedAt = 37; // a changed row keeps its slot, or all is rewritten
};

// The points of record id, from a seed: an axis-parallel box of whole
// numbers (times the format's scale), or its first corner as a point.
std::vector<Point> PointsOf(int seed, int geometry, double scale)
{
    const double x0 = seed * 37 % 10000, y0 = seed * 91 % 8000, x1 = x0 + seed % 97 + 1, y1 = y0 + seed % 89 + 1;
    std::vector<Point> points = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    if (geometry == GeometryPoint)
        points = {{x0, y0, double(seed % 1000)}};
    for (Point& p : points) {
        p.x *= scale;
        p.y *= scale;
    }
    return points;
}

template <typename F>
class VectorFormats : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(F::kFile) + "_" + test->name();
        dir = TestFiles::TempFolder("formats", name);
        path = dir + F::kFile;
    }

    std::unique_ptr<LayerVector> Layer() const
    {
        std::unique_ptr<LayerVector> layer(F::Make());
        layer->geomType = F::kGeometry;
        layer->Coordinates3d.SetInt(F::kGeometry == GeometryPoint ? 1 : 0);
        layer->Source.SetText(path.c_str());
        return layer;
    }

    void Fill(const LayerVector& layer, Record& r, int id, int seed) const
    {
        const Table& t = layer.table;
        r.Clear();
        r.values[t.FindField(F::kText)].SetText(("Str" + std::to_string(id)).c_str());
        if (F::kId)
            r.values[t.FindField(F::kId)].SetText(std::to_string(id).c_str());
        if (F::kValue)
            r.values[t.FindField(F::kValue)].SetReal(ValueOf(id));
        r.geometry.Init(F::kGeometry);
        for (const Point& p : PointsOf(seed, F::kGeometry, F::kScale))
            r.geometry.AddPoint(p);
    }

    static double ValueOf(int id) { return id * 3.14159; }

    // Record row holds what Fill put in for id and seed.
    void ExpectRecord(LayerVector& layer, int row, int id, int seed) const
    {
        SCOPED_TRACE("row " + std::to_string(row) + ", record " + std::to_string(id));
        Table& t = layer.table;
        Record r;
        t.Populate(r);
        ASSERT_TRUE(t.GetRecord(row, r, false, nullptr));
        EXPECT_STREQ(r.values[t.FindField(F::kText)].GetText(), ("Str" + std::to_string(id)).c_str());
        if (F::kId) {
            EXPECT_STREQ(r.values[t.FindField(F::kId)].GetText(), std::to_string(id).c_str());
        }
        if (F::kValue) {
            EXPECT_NEAR(r.values[t.FindField(F::kValue)].GetReal(), ValueOf(id), F::kValueTolerance);
        }
        const std::vector<Point> points = PointsOf(seed, F::kGeometry, F::kScale);
        ASSERT_EQ(r.geometry.GetPointCount(), int(points.size()));
        // A writer may turn a ring or start it at another corner.
        for (const Point& p : points) {
            bool found = false;
            for (int k = 0; k < r.geometry.GetPointCount(); ++k) {
                const Point& q = r.geometry.GetPoint(k);
                found = found
                    || (std::fabs(q.x - p.x) < 1e-9 && std::fabs(q.y - p.y) < 1e-9 && std::fabs(q.z - p.z) < 1e-9);
            }
            EXPECT_TRUE(found) << p.x << " " << p.y << " " << p.z;
        }
        if (F::kArea) {
            const double w = points[1].x - points[0].x, h = points[2].y - points[1].y;
            EXPECT_NEAR(r.values[t.FindField(F::kArea)].GetReal(), w * h, 1e-6);
        }
    }

    // A hundred records saved and loaded; then record 37 changed, one added
    // and record 73 deleted, saved and loaded again.
    void HundredThenUpdate(LayerVector& layer) const
    {
        F::AddFields(layer);
        Table& t = layer.table;
        Record r;
        t.Populate(r);
        for (int i = 0; i < 100; ++i) {
            Fill(layer, r, i, i);
            ASSERT_TRUE(t.AddRecord(r, WriteUser));
        }
        ASSERT_TRUE(layer.Save());
        ASSERT_TRUE(layer.Load(nullptr));
        ASSERT_EQ(t.GetRecordCount(), 100);
        for (int i = 0; i < 100; ++i)
            ExpectRecord(layer, i, i, i);

        t.Populate(r);
        Fill(layer, r, 100, 500);
        ASSERT_TRUE(t.AddRecord(r, WriteUser));
        ASSERT_TRUE(t.GetRecord(37, r, false, nullptr));
        const uint64_t key = r.sourceKey;
        Fill(layer, r, 101, 777);
        r.sourceKey = key;
        ASSERT_TRUE(t.UpdateRecord(37, r, WriteUser, true));
        t.DeleteRecord(73, WriteAction);
        ASSERT_TRUE(layer.Save());
        ASSERT_TRUE(layer.Load(nullptr));
        ASSERT_EQ(t.GetRecordCount(), 100);
    }

    std::string dir, path;
};

using Formats = ::testing::Types<Bna, Crd, Dxf, GeoJson, MapTab, MifMid, ShpDbf>;
TYPED_TEST_SUITE(VectorFormats, Formats);

// Full saves on (the default) and off: formats that update in place do so
// either way, the others write whole.
TYPED_TEST(VectorFormats, AHundredRecordsAndAnUpdateComeBackWhereTheWriterPutThem)
{
    using F = TypeParam;
    auto& fullSave = SettingsData::Get().map.ShpFullSave;
    const int saved = fullSave.GetInt();
    for (int full : {1, 0}) {
        SCOPED_TRACE(full ? "full saves" : "updates in place");
        fullSave.SetInt(full);
        fs::remove_all(this->dir);
        fs::create_directories(this->dir);
        std::unique_ptr<LayerVector> layer = this->Layer();
        this->HundredThenUpdate(*layer);
        if (this->HasFatalFailure())
            break;
        // Untouched records keep their order around the changed one.
        int row = 0;
        for (int i = 0; i < 100; ++i) {
            if (i == 37 || i == 73)
                continue;
            if (row == F::kChangedAt)
                ++row;
            this->ExpectRecord(*layer, row++, i, i);
        }
        this->ExpectRecord(*layer, F::kChangedAt, 101, 777);
        this->ExpectRecord(*layer, 99, 100, 500);
        if (F::kPlaceIsPosition) {
            for (int i = 0; i < 100; ++i)
                EXPECT_EQ(layer->table.slots[i].sourceKey, uint64_t(i));
        }

        if (F::kOgrinfo) {
            const std::string info = TestFiles::RunCommand("ogrinfo -al -q '" + this->path + "' 2>&1");
            EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;
            size_t features = 0;
            for (size_t at = info.find("OGRFeature"); at != std::string::npos; at = info.find("OGRFeature", at + 1))
                ++features;
            EXPECT_EQ(features, 100u) << info;
            if (*F::kOgrinfo) {
                const std::string prefix = F::kOgrinfo;
                for (const char* text : {"Str101\n", "Str100\n", "Str0\n", "Str99\n"})
                    EXPECT_NE(info.find(prefix + text), std::string::npos) << text << info;
                EXPECT_EQ(info.find(prefix + "Str73\n"), std::string::npos) << info;
                EXPECT_EQ(info.find(prefix + "Str37\n"), std::string::npos) << info;
            }
        }
    }
    fullSave.SetInt(saved);
}

// The main file damaged after an update: a load either refuses it with one
// message and nothing read, or reads what is whole; then the next save
// writes files that read back with every record. The file is never changed
// by the load.
TYPED_TEST(VectorFormats, DamagedFilesGiveOneMessageOrWhatIsWhole)
{
    using F = TypeParam;
    std::unique_ptr<LayerVector> layer = this->Layer();
    this->HundredThenUpdate(*layer);
    ASSERT_FALSE(this->HasFatalFailure());
    const std::string good = TestFiles::ReadAll(this->path);
    const struct {
        const char* name;
        size_t keep;
    } cases[] = {
        {"empty", 0},
        {"cut in half", good.size() / 2},
        {"torn last entry", good.size() - 3},
        {"last byte lost", good.size() - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string damaged = good.substr(0, c.keep);
        TestFiles::WriteAll(this->path, damaged);
        std::unique_ptr<LayerVector> in = this->Layer();
        const int before = LogCount();
        const bool loaded = in->Load(nullptr);
        EXPECT_EQ(TestFiles::ReadAll(this->path), damaged);
        if (!loaded) {
            EXPECT_EQ(LogCount() - before, 1) << NewestLog().first << ": " << NewestLog().second;
            EXPECT_EQ(in->table.GetRecordCount(), 0);
            continue;
        }
        const int count = in->table.GetRecordCount();
        EXPECT_LE(count, 100);
        if (in->table.FindField(F::kText) < 0) {
            // Nothing read: the default fields.
            EXPECT_EQ(count, 0);
            continue;
        }
        Record r;
        in->table.Populate(r);
        this->Fill(*in, r, 200, 200);
        ASSERT_TRUE(in->table.AddRecord(r, WriteUser));
        ASSERT_TRUE(in->Save());
        std::unique_ptr<LayerVector> again = this->Layer();
        ASSERT_TRUE(again->Load(nullptr)) << NewestLog().second;
        ASSERT_EQ(again->table.GetRecordCount(), count + 1);
        this->ExpectRecord(*again, count, 200, 200);
    }
}

} // namespace
