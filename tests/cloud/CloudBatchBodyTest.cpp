// The upload's batch bodies: awkward cells keep their bytes, and every body
// reads back in an outside JSON parser to the cells the records hold.
#include "CloudFixture.h"

#include "cloud/CloudRows.h"
#include "features/Record.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <sstream>

namespace CloudTest {

namespace {

// Name, Kind (texts), Number (integer), Height (real), then the system fields.
struct EntryTable {
    Table table;
    EntryTable()
    {
        table.AddField("Name", ValueString, 254, 0, 0, nullptr, false);
        table.AddField("Kind", ValueString, 20, 0, 0, nullptr, false);
        table.AddField("Number", ValueInt, 11, 0, 0, nullptr, false);
        table.AddField("Height", ValueReal, 24, 15, 0, nullptr, false);
        table.AddField("RVID", ValueString, 40, 0, 0, nullptr, false);
        table.AddField("RVACTION", ValueString, 1, 0, 0, nullptr, false);
    }
};

} // namespace

// The entries below are what the writer gave before its rewrite for speed;
// python3's json.loads of "{" + entry + "}" and then of the values text
// gives the cells as set (control bytes without a two-letter escape are left
// out), checked by hand when they were taken.
TEST(CloudBatchBody, EntriesOfAwkwardCellsKeepTheirBytes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        const char* kind;
        int number;
        double height;
        Point at;
        const char* entry;
    };
    const Case cases[] = {
        { "tree \"7\" by the path", "oak", 7, 12.5, { 547000, 5264000, 0 },
            R"x("{ID-1}":["[\"tree \\\"7\\\" by the path\",\"oak\",7,12.5]","point:[547000,5264000]"])x" },
        { "a\\b/c\b\f\n\r\t end", "", INT_MAX, -0.0, { -1.7976931348623157e308, 4.9406564584124654e-324, 0 },
            R"x("{ID-1}":["[\"a\\\\b\\\/c\\b\\f\\n\\r\\t end\",null,2147483647,-0]","point:[-1.79769313486e+308,4.94065645841e-324]"])x" },
        { "bell\x07 unit\x1f del\x7f", "é", INT_MIN, DBL_MAX, { 0.1, -0.2, 3.0000000000005 },
            R"x("{ID-1}":["[\"bell unit del)x" "\x7f" R"x(\",\"é\",-2147483648,1.79769313486e+308]","point:[0.1,-0.2,3]"])x" },
        { "Ünterförster ÁRVÍZTŰRŐ 日本 🌲", "x", NoIntValue, nan, { 123456789.123456, -0.0, 1e15 },
            R"x("{ID-1}":["[\"Ünterförster ÁRVÍZTŰRŐ 日本 🌲\",\"x\",null,null]","point:[123456789.123,-0,1e+15]"])x" },
        { "", "", 0, NoRealValue, { 1e-5, 99999999999.99, -1e-300 },
            R"x("{ID-1}":["[null,null,0,null]","point:[1e-05,100000000000,-1e-300]"])x" },
        { "\"\"\\\\//", "\"", -1, 1.0 / 3, { 2147483648.0, -2147483649.5, 0 },
            R"x("{ID-1}":["[\"\\\"\\\"\\\\\\\\\\\/\\\/\",\"\\\"\",-1,0.333333333333]","point:[2147483648,-2147483649.5]"])x" },
    };
    EntryTable t;
    Array<char> system;
    t.table.GetSystemCells(system);
    for (const Case& c : cases) {
        Record r;
        ASSERT_TRUE(t.table.Populate(r));
        r.values[0].SetText(c.name);
        r.values[1].SetText(c.kind);
        r.values[2].SetInt(c.number);
        r.values[3].real = c.height;
        r.values[4].SetText("{ID-1}");
        r.values[5].SetText("I");
        r.geometry.Init(GeometryPoint);
        r.geometry.AddPoint(c.at);
        String values("stale"), geometry("stale"), group("\"insert\":{");
        const Array<char>* const flagSets[] = { nullptr, &system };
        for (const Array<char>* flags : flagSets) {
            ASSERT_TRUE(r.ToJson(values, geometry, flags));
            group.Set("\"insert\":{");
            CloudRows::AppendEntry(group, "{ID-1}", values, geometry);
            EXPECT_STREQ(group.GetText() + 10, c.entry) << c.name;
        }
    }
}

// Long awkward texts over several batches, read back by python3's json from
// the bodies the service received: each body within the batch limit of
// 131072 bytes, every record once with the cells it holds (control bytes
// without a two-letter escape left out).
TEST_F(CloudFixture, UploadBodiesReadBackToTheCellsInAnOutsideParser)
{
    auto* layer = new VectorShpDbf();
    map->Append(layer);
    layer->geomType = GeometryPoint;
    layer->Coordinates3d.SetInt(0);
    layer->table.AddField("Name", ValueString, 254, 0, 0, nullptr, false);
    layer->table.AddField("Number", ValueInt, 11, 0, 0, nullptr, false);
    layer->table.AddField("Height", ValueReal, 24, 3, 0, nullptr, false);
    layer->Source.SetText((folder.Slash() + "awkward.shp").c_str());
    layer->Name.SetText("awkward.shp");
    layer->ID.SetText("L1");
    ASSERT_TRUE(layer->PrepareForCloud());
    layer->LastRefreshTime.SetReal(1.0);
    Table& t = layer->table;

    const char* const pieces[] = { "\"quoted\" ", "back\\slash ", "a/b ", "tab\tline\nfeed\r ", "bell\x07\x1f ",
        "Ünterförster ", "ÁRVÍZTŰRŐ ", "日本の森 ", "🌲🌳 ", "del\x7f " };
    const int count = 900;
    std::map<std::string, std::string> expected;
    for (int k = 0; k < count; ++k) {
        std::string name, kept;
        for (int p = k % 10; name.size() < 200; p = (p + 3) % 10)
            name += pieces[p];
        for (char c : name)
            if (c != '\x07' && c != '\x1f')
                kept += c;
        const int number = k % 3 == 0 ? INT_MAX - k : k % 3 == 1 ? INT_MIN + k : k - 450;
        Record record;
        t.Populate(record);
        record.geometry.Init(GeometryPoint);
        record.geometry.AddPoint(Point { k + 0.125, -2.5, 0 });
        record.values[t.FindField("Name")].SetText(name.c_str());
        record.values[t.FindField("Number")].SetInt(number);
        Property& height = record.values[t.FindField("Height")];
        const std::string id = "ID" + std::to_string(k);
        record.values[t.FindField("RVID")].SetText(id.c_str());
        std::string shown;
        if (k % 7 == 0) {
            height.real = std::numeric_limits<double>::quiet_NaN();
            shown = "None";
        } else if (k % 7 == 1) {
            height.real = NoRealValue;
            shown = "None";
        } else {
            height.real = k * 0.5;
            shown = std::to_string(k / 2) + (k % 2 ? ".5" : "");
        }
        ASSERT_TRUE(t.AddRecord(record, WriteUser));
        std::string hex;
        for (unsigned char c : kept) {
            static const char kDigits[] = "0123456789abcdef";
            hex += kDigits[c >> 4];
            hex += kDigits[c & 15];
        }
        expected[id] = hex + " " + std::to_string(number) + " " + shown + " point:[" + std::to_string(k)
            + ".125,-2.5]";
    }
    ASSERT_TRUE(Cloud::UploadRecords("P1", "L1", t, false));

    const std::string dump = folder.Slash() + "bodies.json";
    const std::string script = folder.Slash() + "read.py";
    WriteAll(dump, Control("/control/bodies"));
    WriteAll(script, "import json, sys\n"
                     "bodies = [b['body'] for b in json.load(open(sys.argv[1])) if b['path'] == 'cloud/commit_data']\n"
                     "print('BODIES', len(bodies), max(len(b.encode()) for b in bodies) <= 131072)\n"
                     "for b in bodies:\n"
                     "    for group in json.loads(b)['data'].values():\n"
                     "        for rid, (values, geometry) in group.items():\n"
                     "            name, number, height = json.loads(values)[:3]\n"
                     "            print(rid, name.encode().hex(), number, height, geometry)\n");
    const std::string out = RunOutput("python3 '" + script + "' '" + dump + "' 2>&1");
    std::istringstream lines(out);
    std::string line, first;
    std::getline(lines, first);
    EXPECT_TRUE(first.rfind("BODIES ", 0) == 0 && first != "BODIES 1 True" && first.substr(first.size() - 4) == "True")
        << first;
    std::map<std::string, std::string> seen;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        const std::string id = line.substr(0, space);
        EXPECT_EQ(seen.count(id), 0u) << "twice: " << id;
        seen[id] = line.substr(space + 1);
    }
    EXPECT_EQ(seen.size(), expected.size());
    for (const auto& [id, cells] : expected)
        EXPECT_EQ(seen[id], cells) << id;
}

} // namespace CloudTest
