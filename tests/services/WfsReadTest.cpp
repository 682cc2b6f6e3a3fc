// Reading the answers of a WFS server: schema types and fields, and the
// GeoJSON features into records.
#include "services/VectorWfs.h"

#include "features/Record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TypeCase {
    const char* name;
    int code;
    const char* after;
};

// Reads every row of the table with its geometry.
struct Rows {
    explicit Rows(Table& table)
    {
        for (int i = 0; i < table.GetRecordCount(); ++i) {
            auto record = std::make_unique<Record>();
            table.Populate(*record);
            if (table.GetRecord(i, *record, true, nullptr))
                records.push_back(std::move(record));
        }
    }
    std::vector<std::unique_ptr<Record>> records;
};

Table& SchemaTable(Table& table)
{
    table.precision = 8;
    table.AddField("id", ValueInt, 10, 0, 0, nullptr, false);
    table.AddField("name", ValueString, 100, 0, 0, nullptr, false);
    return table;
}

} // namespace

TEST(WfsRead, FieldTypesOfSchemaNames)
{
    const TypeCase cases[] = {
        { "XSD:Int", ValueInt, "Int" }, { "xsd:dateTime", ValueTime, "dateTime" }, { "boolean", ValueBool, "boolean" },
        { "long", ValueInt, "long" }, { "Double", ValueReal, "Double" }, { "date", ValueDate, "date" },
        { "string", ValueString, "string" }, { "xsd:decimal", 0, "decimal" }, { "xs:string", 0, "xs:string" },
        { "gml:MultiPolygonPropertyType", 0, "gml:MultiPolygonPropertyType" }, { "", 0, "" },
    };
    for (const TypeCase& c : cases) {
        String text(c.name);
        EXPECT_EQ(VectorWFS::GetFieldType(text), c.code) << c.name;
        EXPECT_STREQ(text.GetText(), c.after) << c.name;
    }
}

TEST(WfsRead, SchemaFieldsAndForms)
{
    String schema("<schema><complexType name=\"t\"><sequence>"
                  "<element name=\"geom\" type=\"gml:GeometryPropertyType\"/>"
                  "<element name=\"id\" type=\"int\"/><element name=opened type=xsd:dateTime/>"
                  "<element name=\"width\" type=\"xsd:double\"/><element name=\"label\" type=\"string\"/>"
                  "<element type=\"string\"/><element name=\"price\" type=\"decimal\"/>"
                  "</sequence></complexType></schema>");
    Table table;
    ASSERT_TRUE(VectorWFS::ReadSchema(schema, table));
    ASSERT_EQ(table.GetFieldCount(), 4);
    const struct {
        const char* name;
        int type;
        int width;
        int decimals;
    } want[] = { { "id", ValueInt, 10, 0 }, { "opened", ValueTime, 20, 0 }, { "width", ValueReal, 20, 2 },
        { "label", ValueString, 100, 0 } };
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(table.fields[i]->Name.GetText(), want[i].name);
        EXPECT_EQ(table.fields[i]->Type, want[i].type) << want[i].name;
        EXPECT_EQ(table.fields[i]->Width, want[i].width) << want[i].name;
        EXPECT_EQ(table.fields[i]->Decimals, want[i].decimals) << want[i].name;
    }

    Table prefixed;
    EXPECT_TRUE(VectorWFS::ReadSchema(String("<xsd:schema><xsd:complexType><xsd:element name=\"n\" "
                                             "type=\"xsd:string\"/></xsd:complexType></xsd:schema>"),
        prefixed));
    EXPECT_EQ(prefixed.GetFieldCount(), 1);
    Table other;
    EXPECT_FALSE(VectorWFS::ReadSchema(String("<xs:schema><xs:complexType><xs:element name=\"n\" "
                                              "type=\"xs:string\"/></xs:complexType></xs:schema>"),
        other));
    EXPECT_EQ(other.GetFieldCount(), 0);
}

TEST(WfsRead, GeometriesBecomePartsPerLineRingAndPoint)
{
    const char* json = R"({"type":"FeatureCollection","features":[
 {"type":"Feature","geometry":{"type":"LineString","coordinates":[[0,0],[1,0],[2,1],[3,1],[4,2]]},"properties":{"id":1}},
 {"type":"Feature","geometry":{"type":"MultiLineString","coordinates":[[[0,0],[1,1]],[[2,2],[3,3],[4,4]]]},"properties":{"id":2}},
 {"type":"Feature","geometry":{"type":"Polygon","coordinates":[[[0,0],[10,0],[10,10],[0,10],[0,0]],[[2,2],[4,2],[4,4],[2,2]]]},"properties":{"id":3}},
 {"type":"Feature","geometry":{"type":"MultiPolygon","coordinates":[[[[0,0],[5,0],[5,5],[0,0]],[[1,1],[2,1],[2,2],[1,1]]],[[[20,20],[25,20],[25,25],[20,20]]]]},"properties":{"id":4}},
 {"type":"Feature","geometry":{"type":"MultiPoint","coordinates":[[1,2],[3,4],[5,6]]},"properties":{"id":5}},
 {"type":"Feature","properties":{"id":6,"name":"after"},"geometry":{"type":"Point","coordinates":[7.5,8.25,100]}}
],"crs":{"type":"name","properties":{"name":"EPSG:4326"}}})";
    Table table;
    SchemaTable(table);
    int kind = 0;
    ASSERT_TRUE(VectorWFS::ReadFeatures(json, table, &kind));
    EXPECT_EQ(kind, GeometryPoint); // the last feature's
    Rows rows(table);
    ASSERT_EQ(rows.records.size(), 6u); // the crs properties add no record
    const struct {
        int type;
        std::vector<int> points; // per part
    } want[] = {
        { GeometryLine, { 5 } },
        { GeometryLine, { 2, 3 } },
        { GeometryArea, { 5, 4 } },
        { GeometryArea, { 4, 4, 4 } }, // each ring its own part, holes too
        { GeometryPoint, { 1, 1, 1 } },
        { GeometryPoint, { 1 } },
    };
    for (size_t i = 0; i < rows.records.size(); ++i) {
        Record& r = *rows.records[i];
        EXPECT_EQ(r.GetInt(0), int(i) + 1);
        EXPECT_EQ(r.geometry.type, want[i].type) << i;
        ASSERT_EQ(r.geometry.parts.GetCount(), int(want[i].points.size())) << i;
        for (size_t p = 0; p < want[i].points.size(); ++p)
            EXPECT_EQ(r.geometry.parts[int(p)].GetCount(), want[i].points[p]) << i << "/" << p;
    }
    // Properties before the geometry (as OGR writes them) keep the feature's own geometry.
    Record& last = *rows.records[5];
    EXPECT_DOUBLE_EQ(last.geometry.parts[0][0].x, 7.5);
    EXPECT_DOUBLE_EQ(last.geometry.parts[0][0].y, 8.25);
    EXPECT_STREQ(last.GetText(1), "after");
}

TEST(WfsRead, EachFeatureStartsEmpty)
{
    const char* json = R"({"type":"FeatureCollection","features":[
 {"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]},"properties":{"id":1,"name":"first"}},
 {"type":"Feature","geometry":null,"properties":{"ID":2}},
 {"type":"Feature","geometry":{"type":"Point","coordinates":[3,4]},"properties":{"Name":"third","other":"x"}}
]})";
    Table table;
    SchemaTable(table);
    ASSERT_TRUE(VectorWFS::ReadFeatures(json, table, nullptr));
    Rows rows(table);
    ASSERT_EQ(rows.records.size(), 3u);
    EXPECT_TRUE(rows.records[1]->geometry.IsEmpty()); // not the first one's point
    EXPECT_EQ(rows.records[1]->GetInt(0), 2); // key in other letter case
    EXPECT_STREQ(rows.records[1]->GetText(1), ""); // missing: null, not "first"
    EXPECT_EQ(rows.records[2]->GetInt(0), NoIntValue);
    EXPECT_STREQ(rows.records[2]->GetText(1), "third");
}

TEST(WfsRead, BrokenAnswersEndCleanly)
{
    std::string deep(100000, '[');
    std::string many = R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":{"type":"MultiPoint","coordinates":[)";
    for (int i = 0; i < 10000; ++i)
        many += (i ? ",[" : "[") + std::to_string(i) + ",1]";
    many += "]},\"properties\":{}}]}";
    const std::string cases[] = {
        "", "{", R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":{"type":"Point","coordinates":[1,)",
        R"({"features":[{"geometry":{"type":"Point","coordinates":[[[[1,2]]]]}}]})", deep,
        R"({"features":[{"geometry":{"type":"Point","coordinates":["nan","1e999"]},"properties":{"id":"abc"}}]})",
        "\xff\xfe\x00garbage",
    };
    for (const std::string& text : cases) {
        Table table;
        SchemaTable(table);
        VectorWFS::ReadFeatures(text.c_str(), table, nullptr); // false or records; never a crash
        Rows rows(table);
        for (auto& r : rows.records) {
            for (const GeometryPart& part : r->geometry.parts)
                for (const Point& p : part)
                    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        }
    }
    Table table;
    SchemaTable(table);
    ASSERT_TRUE(VectorWFS::ReadFeatures(many.c_str(), table, nullptr));
    Rows rows(table);
    ASSERT_EQ(rows.records.size(), 1u);
    EXPECT_EQ(rows.records[0]->geometry.parts.GetCount(), 10000);
}
