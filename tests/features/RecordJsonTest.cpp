#include "features/Field.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/JsonReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// RVID, Name, RVACTION, Height, Girth, rvuser, RVOWNER, Planted, RVCREATE, RVTERM.
class RecordJsonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        struct Def {
            const char* name;
            int type;
        };
        const Def defs[] = { { "RVID", ValueString }, { "Name", ValueString }, { "RVACTION", ValueInt },
            { "Height", ValueInt }, { "Girth", ValueReal }, { "rvuser", ValueString }, { "RVOWNER", ValueString },
            { "Planted", ValueDate }, { "RVCREATE", ValueDate }, { "RVTERM", ValueDate } };
        for (const Def& d : defs)
            ASSERT_NE(m_table.AddField(d.name, d.type, 0, 2, 0, nullptr, false), nullptr) << d.name;
        ASSERT_TRUE(m_table.Populate(m_record));
    }

    int Index(const char* name) const { return m_table.FindField(name); }

    std::vector<int> Map(const char* header) const
    {
        Array<int> map;
        EXPECT_TRUE(m_table.MapFieldNames(header, map));
        return std::vector<int>(map.begin(), map.end());
    }

    Table m_table;
    Record m_record;
};

} // namespace

TEST_F(RecordJsonTest, HeaderLeavesOutTheSystemFields)
{
    String header("old");
    EXPECT_TRUE(m_table.GetJsonHeader(header));
    EXPECT_STREQ(header.GetText(), "Name,Height,Girth,RVOWNER,Planted");

    Table empty;
    EXPECT_TRUE(empty.GetJsonHeader(header));
    EXPECT_STREQ(header.GetText(), "");
}

TEST_F(RecordJsonTest, ValuesAsJsonArray)
{
    struct Case {
        const char* name;
        const char* height;
        double girth;
        const char* owner;
        const char* json;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { "oak", nullptr, NoRealValue, "", R"(["oak",null,null,null,null])" },
        { "", "12", 2.5, "anna", R"([null,12,2.5,"anna",null])" },
        { "a\"b\\c\nd", "-3", 1.0 / 3, "é", R"(["a\"b\\c\nd",-3,0.333333333333,"é",null])" },
        { "x", "0", nan, "y", R"(["x",0,null,"y",null])" },
        { "x", "7", -inf, "y", R"(["x",7,null,"y",null])" },
        { "x", "1", 1e20, "y", R"(["x",1,1e+20,"y",null])" },
    };
    for (const Case& c : cases) {
        m_record.Clear();
        for (Property& cell : m_record.values)
            SetCellNull(cell);
        m_record.values[Index("RVID")].text.Set("id-1");
        m_record.values[Index("RVACTION")].integer = 2;
        m_record.values[Index("rvuser")].text.Set("someone");
        m_record.values[Index("Name")].text.Set(c.name);
        if (c.height)
            m_record.values[Index("Height")].Value::SetText(c.height);
        m_record.values[Index("Girth")].real = c.girth;
        m_record.values[Index("RVOWNER")].text.Set(c.owner);
        String values("stale"), geometry("stale");
        EXPECT_TRUE(m_record.ToJson(values, geometry));
        EXPECT_STREQ(values.GetText(), c.json) << c.name;
        EXPECT_STREQ(geometry.GetText(), "");
        // The table's flags leave out the same cells; flags of another
        // length are not trusted.
        Array<char> system, wrong;
        m_table.GetSystemCells(system);
        wrong.Add(1);
        for (const Array<char>* flags : { &system, &wrong }) {
            EXPECT_TRUE(m_record.ToJson(values, geometry, flags));
            EXPECT_STREQ(values.GetText(), c.json) << c.name;
        }
    }

    m_record.geometry.Init(GeometryPoint);
    m_record.geometry.AddPoint(Point { 19.5, 47.25, 0 });
    String values, geometry;
    EXPECT_TRUE(m_record.ToJson(values, geometry));
    EXPECT_STREQ(geometry.GetText(), "point:[19.5,47.25]");
}

TEST_F(RecordJsonTest, HeaderColumnsMapToFields)
{
    const int name = Index("Name"), height = Index("Height"), owner = Index("RVOWNER");
    EXPECT_EQ(Map("Height,Color,name"), (std::vector<int> { height, -1, name }));
    EXPECT_EQ(Map("Height,"), (std::vector<int> { height }));
    EXPECT_EQ(Map("Height,,RVOWNER"), (std::vector<int> { height, -1, owner }));
    EXPECT_EQ(Map(""), (std::vector<int> {}));
    EXPECT_EQ(Map(nullptr), (std::vector<int> {}));
    EXPECT_EQ(Map("rvid"), (std::vector<int> { Index("RVID") }));
    // JSON escapes of the header are undone, except unicode escapes.
    m_table.fields[name]->Name.Set("Tree \"A\"\t1");
    EXPECT_EQ(Map(R"(Tree \"A\"\t1,Heig\u0068t)"), (std::vector<int> { name, -1 }));
    // With two fields of one name the last one wins.
    m_table.fields[owner]->Name.Set("height");
    EXPECT_EQ(Map("HEIGHT"), (std::vector<int> { owner }));
}

TEST_F(RecordJsonTest, ValuesFromJson)
{
    const int name = Index("Name"), height = Index("Height"), girth = Index("Girth"), planted = Index("Planted");
    Array<int> map;
    ASSERT_TRUE(m_table.MapFieldNames("Height,Name,Color,Girth", map));

    ASSERT_TRUE(m_record.FromJson(map, R"([null,"12",true,"2.75"])", "point:[1,2]"));
    EXPECT_EQ(m_record.values[height].integer, NoIntValue);
    EXPECT_STREQ(m_record.values[name].text.GetText(), "12");
    EXPECT_EQ(m_record.values[girth].real, 2.75);
    EXPECT_EQ(m_record.geometry.type, GeometryPoint);

    // Text null in any case is null; numbers convert into text cells.
    ASSERT_TRUE(m_record.FromJson(map, R"(["NULL",4.5,1,"Null",99,99])", "line:[0,0 1,1]"));
    EXPECT_EQ(m_record.values[height].integer, NoIntValue);
    EXPECT_STREQ(m_record.values[name].text.GetText(), "4.5");
    EXPECT_EQ(m_record.values[girth].real, NoRealValue);
    EXPECT_EQ(m_record.geometry.type, GeometryLine);

    // A truncated array keeps what was read and leaves the geometry alone.
    m_record.values[planted].real = 5;
    EXPECT_FALSE(m_record.FromJson(map, R"([7,"oak",)", "point:[5,5]"));
    EXPECT_EQ(m_record.values[height].integer, 7);
    EXPECT_STREQ(m_record.values[name].text.GetText(), "oak");
    EXPECT_EQ(m_record.geometry.type, GeometryLine);
    EXPECT_EQ(m_record.values[planted].real, 5);
    EXPECT_FALSE(m_record.FromJson(map, R"([7,"oak"] x)", "point:[5,5]"));

    // No values text: only the geometry.
    EXPECT_TRUE(m_record.FromJson(map, nullptr, "point:[3,4]"));
    EXPECT_EQ(m_record.values[height].integer, 7);
    EXPECT_EQ(m_record.geometry.type, GeometryPoint);
    EXPECT_EQ(m_record.GetBox().minX, 3);
}

TEST_F(RecordJsonTest, RoundTripThroughTheJsonForm)
{
    const char* texts[] = { "plain", "quote \" backslash \\ slash /", "line\nfeed\ttab", "Tölgy 🌳", "\\u00e9" };
    String header;
    ASSERT_TRUE(m_table.GetJsonHeader(header));
    Array<int> map;
    ASSERT_TRUE(m_table.MapFieldNames(header.GetText(), map));
    for (const char* text : texts) {
        for (Property& cell : m_record.values)
            SetCellNull(cell);
        m_record.values[Index("Name")].text.Set(text);
        m_record.values[Index("Height")].integer = -42;
        m_record.values[Index("Girth")].real = 0.1 + 0.2;
        m_record.values[Index("Planted")].real = 63113731200.0 + 86400.5;
        m_record.values[Index("RVID")].text.Set("must not travel");
        String values, geometry;
        ASSERT_TRUE(m_record.ToJson(values, geometry));

        Record back;
        ASSERT_TRUE(m_table.Populate(back));
        ASSERT_TRUE(back.FromJson(map, values.GetText(), geometry.GetText())) << values.GetText();
        EXPECT_STREQ(back.values[Index("Name")].text.GetText(), text);
        EXPECT_EQ(back.values[Index("Height")].integer, -42);
        EXPECT_NEAR(back.values[Index("Girth")].real, 0.3, 1e-12);
        EXPECT_NEAR(back.values[Index("Planted")].real, 63113731200.0 + 86400.5, 1e-3);
        EXPECT_STREQ(back.values[Index("RVID")].text.GetText(), "");
    }
}

namespace {

// The values as the general JSON reader delivers them, element by element,
// stored as FromJson stores them: what every reading must agree with.
bool ReadByTokens(Record& record, const Array<int>& map, const char* text)
{
    JsonReader reader;
    reader.SetText(text);
    String name, token;
    for (int column = 0;;) {
        int kind = reader.Next(name, token);
        if (kind == JsonReader::kError)
            return false;
        if (kind == JsonReader::kEndOfInput)
            return true;
        if (kind != JsonReader::kValue)
            continue;
        int target = column < map.GetCount() ? map[column] : -1;
        ++column;
        if (target < 0 || target >= record.values.GetCount())
            continue;
        if (token == "null")
            SetCellNull(record.values[target]);
        else
            record.values[target].Value::SetText(token.GetText());
    }
}

} // namespace

TEST_F(RecordJsonTest, ValuesReadAsTheGeneralReaderReadsThem)
{
    // Height, Name, (none), Girth, Planted, RVOWNER.
    Array<int> map;
    ASSERT_TRUE(m_table.MapFieldNames("Height,Name,Color,Girth,Planted,RVOWNER", map));
    const char* texts[] = {
        R"([12,"oak",7,2.5,3e2,"x"])",
        " \t[ 12 ,\n\"oak\" , 7\r, 2.5 ] \n",
        R"([1,])",
        R"([1],)",
        R"([1] , )",
        R"([])",
        R"([ ])",
        R"([nUlL,"NULL","null",null,"",""])",
        R"(["",""])",
        R"(["-4x","12.5e1",true,".5","1e","1.5"])",
        R"([1,"a\"b\\c\/d\n\t\r\b\f",2])",
        R"([1,"a\u00e9b",2])",
        R"([1,"a\qb",2])",
        R"(["1\n2","x",3])",
        R"([1,"x","skip \" \\ \u12 \q",4])",
        R"([1,"x","\",4])",
        R"([1,[2,3],4])",
        R"([1,{"a":2},4])",
        R"([1,2}])",
        R"({"a":1})",
        R"([1 2])",
        R"([1,,2])",
        R"([,1])",
        R"([1,"oak"x])",
        R"([1,oak"x"])",
        R"([1,o\nak])",
        R"([1,"oak)",
        R"([1,"oak\)",
        R"([1,2)",
        R"([1,2]x)",
        R"([1,2][3])",
        R"([1,2],[3,4])",
        R"(["a":1])",
        "[1,\x01]",
        R"([1,"Tölgy 🌳",3])",
        "",
        "   ",
        "5",
    };
    for (const char* text : texts) {
        Record fast, general;
        ASSERT_TRUE(m_table.Populate(fast));
        ASSERT_TRUE(m_table.Populate(general));
        // Cells start from values of their own, so that untouched ones show.
        for (Record* r : { &fast, &general }) {
            for (Property& cell : r->values)
                cell.Value::SetText("77");
        }
        const bool read = fast.FromJson(map, text, "point:[1,2]");
        EXPECT_EQ(read, ReadByTokens(general, map, text)) << text;
        EXPECT_EQ(fast.geometry.type, read ? GeometryPoint : GeometryNone) << text;
        for (int i = 0; i < fast.values.GetCount(); ++i) {
            const Property& a = fast.values[i];
            const Property& b = general.values[i];
            EXPECT_EQ(a.integer, b.integer) << text << " cell " << i;
            EXPECT_EQ(a.real, b.real) << text << " cell " << i;
            EXPECT_STREQ(a.text.GetText(), b.text.GetText()) << text << " cell " << i;
        }
    }
}

TEST_F(RecordJsonTest, LongTextsAreWrittenWhole)
{
    // Longer than the first buffer, escapes and dropped control bytes
    // throughout.
    std::string text, escaped;
    for (int k = 0; k < 300; ++k) {
        text += "ab\"/\x01\\";
        escaped += "ab\\\"\\/\\\\";
    }
    for (Property& cell : m_record.values)
        SetCellNull(cell);
    m_record.values[Index("Name")].text.Set(text.c_str());
    String values, geometry;
    ASSERT_TRUE(m_record.ToJson(values, geometry));
    EXPECT_EQ(std::string(values.GetText()), "[\"" + escaped + "\",null,null,null,null]");
}
