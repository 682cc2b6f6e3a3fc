// Every vector format ogrinfo reads, loaded from a file ogr2ogr wrote, one
// value of one record changed and saved: ogrinfo then shows every other
// value as before, positions to the layer's coordinate decimals.
#include "formats/vector/VectorDxf.h"
#include "formats/vector/VectorGeoJson.h"
#include "formats/vector/VectorMifMid.h"
#include "formats/vector/VectorShpDbf.h"
#include "formats/vector/VectorText.h"

#include "layers/LayerType.h"
#include "settings/SettingsData.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kData = std::string(RAVOLIN_TEST_DATA) + "/formats/vector/";

struct OgrFeature {
    std::map<std::string, std::string> values; // name -> text as ogrinfo shows it
    std::string geometryKind;
    std::vector<double> coordinates;
};

std::vector<OgrFeature> Ogrinfo(const std::string& path)
{
    std::vector<OgrFeature> out;
    std::istringstream lines(TestFiles::RunCommand("ogrinfo -al -q '" + path + "' 2>&1"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("OGRFeature", 0) == 0) {
            out.emplace_back();
            continue;
        }
        if (out.empty() || line.size() < 3 || line.rfind("  ", 0) != 0)
            continue;
        const std::string body = line.substr(2);
        const size_t typed = body.find(") = ");
        if (typed != std::string::npos && body.find(" (") < typed) {
            out.back().values[body.substr(0, body.find(" ("))] = body.substr(typed + 4);
            continue;
        }
        const size_t open = body.find('(');
        if (body.rfind("Style = ", 0) == 0 || open == std::string::npos)
            continue;
        out.back().geometryKind = body.substr(0, open);
        std::string numbers = body.substr(open);
        for (char& c : numbers)
            if (c == '(' || c == ')' || c == ',')
                c = ' ';
        std::istringstream in(numbers);
        double v;
        while (in >> v)
            out.back().coordinates.push_back(v);
    }
    return out;
}

bool SameValue(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA), y = std::strtod(b.c_str(), &endB);
    return !a.empty() && !b.empty() && *endA == 0 && *endB == 0
        && std::fabs(x - y) <= 1e-9 * std::max(1.0, std::fabs(x));
}

struct RoundTrip {
    const char* name;
    std::vector<std::string> files; // the first is the layer's source
    std::function<LayerVector*()> make;
    const char* field; // the field changed in record 1
    std::vector<std::string> compared; // ogrinfo fields compared; empty: all
};

} // namespace

TEST(FormatRoundTrips, OneChangedRecordLeavesEveryOtherValueAsOgrinfoShowedIt)
{
    const RoundTrip cases[] = {
        {"shp points", {"points.shp", "points.shx", "points.dbf", "points.cpg"}, [] { return new VectorShpDbf(); },
            "name", {}},
        {"shp 3d lines", {"lines.shp", "lines.shx", "lines.dbf", "lines.cpg"}, [] { return new VectorShpDbf(); },
            "kind", {}},
        {"shp null values", {"nulls.shp", "nulls.shx", "nulls.dbf", "nulls.cpg"}, [] { return new VectorShpDbf(); },
            "name", {}},
        {"mif cp1250", {"cp1250.mif", "cp1250.mid"}, [] { return new VectorMifMid(); }, "name", {}},
        {"mif floats", {"floats.mif", "floats.mid"}, [] { return new VectorMifMid(); }, "big", {}},
        {"geojson", {"kinds.geojson"}, [] { return new VectorGeoJson(); }, "name", {}},
        {"csv", {"table.csv"}, [] { return new VectorText(TypeTableCsv); }, "name", {}},
        // Our DXF writer keeps the fields in its own extended data; ogrinfo
        // sees the entity layer and the geometry.
        {"dxf", {"roundtrip.dxf"}, [] { return new VectorDxf(); }, "Layer", {"Layer"}},
    };
    // Both ways a save can go: an update of the stored rows, and a whole
    // rewrite (the full-save setting).
    auto& fullSave = SettingsData::Get().map.ShpFullSave;
    const int savedFullSave = fullSave.GetInt();
    for (int full = 0; full < 2; ++full)
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (full ? ", full save" : ", update"));
        fullSave.SetInt(full);
        const std::string dir = TestFiles::TempFolder("roundtrip", c.name + std::to_string(full));
        for (const std::string& file : c.files)
            fs::copy_file(kData + file, dir + file);
        const std::string path = dir + c.files[0];
        const std::vector<OgrFeature> before = Ogrinfo(path);
        ASSERT_GE(before.size(), 2u);

        std::unique_ptr<LayerVector> layer(c.make());
        layer->Source.SetText(path.c_str());
        ASSERT_TRUE(layer->Load(nullptr));
        Table& t = layer->table;
        ASSERT_EQ(size_t(t.GetRecordCount()), before.size());
        const int field = t.FindField(c.field);
        ASSERT_GE(field, 0);
        Record r;
        t.Populate(r);
        ASSERT_TRUE(t.GetRecord(1, r, false, nullptr));
        const bool number = KindOfType(t.fields[field]->Type) != ValueKind::Text;
        r.values[field].SetText(number ? "42" : "Changed");
        ASSERT_TRUE(t.UpdateRecord(1, r, WriteUser, true));
        ASSERT_TRUE(layer->Save(nullptr));
        // The table cuts positions to its decimals.
        const double tolerance = std::pow(10.0, -t.precision) + 1e-9;

        const std::vector<OgrFeature> after = Ogrinfo(path);
        ASSERT_EQ(after.size(), before.size());
        // An update may put the changed record last; the others keep their order.
        size_t changedAt = after.size();
        for (size_t k = 0; k < after.size(); ++k) {
            auto v = after[k].values.find(c.field);
            if (v != after[k].values.end() && (SameValue(v->second, "42") || v->second == "Changed"))
                changedAt = k;
        }
        ASSERT_LT(changedAt, after.size());
        std::vector<size_t> order;
        for (size_t k = 0; k < before.size(); ++k)
            if (k != 1)
                order.push_back(k);
        order.insert(order.begin() + std::min<size_t>(changedAt, order.size()), 1);
        for (size_t k = 0; k < after.size(); ++k) {
            SCOPED_TRACE("feature " + std::to_string(order[k]));
            const OgrFeature& was = before[order[k]];
            const OgrFeature& now = after[k];
            for (const auto& [name, value] : was.values) {
                if (!c.compared.empty() && std::find(c.compared.begin(), c.compared.end(), name) == c.compared.end())
                    continue;
                if (order[k] == 1 && name == c.field)
                    continue;
                auto found = now.values.find(name);
                ASSERT_NE(found, now.values.end()) << name;
                EXPECT_TRUE(SameValue(found->second, value)) << name << ": " << value << " -> " << found->second;
            }
            EXPECT_EQ(now.geometryKind, was.geometryKind);
            ASSERT_EQ(now.coordinates.size(), was.coordinates.size());
            for (size_t n = 0; n < now.coordinates.size(); ++n)
                EXPECT_NEAR(now.coordinates[n], was.coordinates[n], tolerance) << n;
        }
    }
    fullSave.SetInt(savedFullSave);
}
