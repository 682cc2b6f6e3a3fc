#include "foundation/JsonReader.h"
#include "foundation/CsvRows.h"
#include "foundation/ReaderTests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One line per token: the kind, then "name=value" for values and whatever
// else a token leaves in its outputs.
std::string Describe(int kind, const String& name, const String& value)
{
    std::string line = std::to_string(kind);
    if (kind == JsonReader::kValue)
        return line + " " + Quote(name.GetText()) + "=" + Quote(value.GetText());
    if (!name.IsEmpty())
        line += " " + Quote(name.GetText());
    if (!value.IsEmpty())
        line += "=" + Quote(value.GetText());
    return line;
}

std::vector<std::string> Drain(JsonReader& reader, int* lastKind = nullptr)
{
    String name, value;
    return DrainTokens(
        [&](std::string& line) {
            int kind = reader.Next(name, value);
            line = Describe(kind, name, value);
            return kind;
        },
        JsonReader::kError, JsonReader::kEndOfInput, lastKind);
}

// The same through NextText, its tokens copied out as they come.
std::vector<std::string> DrainTexts(JsonReader& reader, int* lastKind = nullptr)
{
    JsonText name, value;
    String nameText, valueText;
    return DrainTokens(
        [&](std::string& line) {
            int kind = reader.NextText(name, value);
            name.CopyTo(nameText);
            value.CopyTo(valueText);
            line = Describe(kind, nameText, valueText);
            return kind;
        },
        JsonReader::kError, JsonReader::kEndOfInput, lastKind);
}

// The tokens of Next, checked to be those of NextText.
std::vector<std::string> TokensOf(const std::string& text)
{
    JsonReader reader;
    reader.SetText(text.c_str());
    int lastKind = -1, lastTextKind = -2;
    std::vector<std::string> tokens = Drain(reader, &lastKind);
    reader.SetText(text.c_str());
    EXPECT_EQ(DrainTexts(reader, &lastTextKind), tokens) << text;
    EXPECT_EQ(lastTextKind, lastKind) << text;
    return tokens;
}

std::string Join(const std::vector<std::string>& lines)
{
    return JoinTokens(lines, " | ");
}

class JsonFileTest : public DocumentFileTest {
protected:
    JsonFileTest() : DocumentFileTest("rv_json_", "doc.json") {}

    static std::vector<std::string> FileTokens(const std::string& path)
    {
        JsonReader reader;
        EXPECT_TRUE(reader.GetFile().Open(path.c_str(), File::kRead | File::kText, 1209));
        reader.StartFile();
        std::vector<std::string> tokens = Drain(reader);
        JsonReader texts;
        EXPECT_TRUE(texts.GetFile().Open(path.c_str(), File::kRead | File::kText, 1209));
        texts.StartFile();
        EXPECT_EQ(DrainTexts(texts), tokens) << path;
        return tokens;
    }
};

} // namespace

TEST(JsonReader, TokenStreams)
{
    struct Case {
        const char* text;
        const char* tokens;
    };
    const Case cases[] = {
        { R"({"a":1,"b":[true,"x"],"c":{}})", "1 | 2 a=1 | 3 b | 2 =true | 2 =x | 4 | 3 c | 4 | 4 | 5" },
        { "", "5" },
        { " \t\r\n ", "5" },
        { "[1,,2]", "1 | 2 =1 | 0" },
        { R"({"a":"x" "b":1})", "1 | 0 a" },
        { "{a:1}", "1 | 2 a=1 | 4 | 5" },
        { R"({"a":""})", "1 | 2 a= | 4 | 5" },
        { R"(["12.5",12.5,null])", "1 | 2 =12.5 | 2 =12.5 | 2 =null | 4 | 5" },
        { R"({"k":"v","k":"w"})", "1 | 2 k=v | 2 k=w | 4 | 5" },
        { R"({"a":"unterminated)", "1 | 0 a" },
        { R"({"a":1)", "1 | 0 a" },
        { R"([[1],2])", "1 | 1 | 2 =1 | 4 | 2 =2 | 4 | 5" },
        { "[1]  ,  [2]", "1 | 2 =1 | 4 | 1 | 2 =2 | 4 | 5" },
        { R"({"a":{})", "1 | 3 a | 4 | 0" },
        { "[]]", "1 | 4 | 4 | 0" },
        { "\v[1]", "0" },
        { "{\"a\":\f1}", "1 | 0 a" },
        { R"({"a":,"b":1})", "1 | 0 a" },
        { R"({"a":1:2})", "1 | 0 a" },
        { "{\"a\" 1}", "1 | 0" },
        { R"([tru"e"])", "1 | 0" },
        { ":", "0" },
        { "7", "0" },
        // Escapes: the two-character ones, and a backslash that escapes nothing.
        { R"(["l\nf","a\\","q\"\/","\x"])", "1 | 2 =l\\nf | 2 =a\\\\ | 2 =q\"/ | 2 =\\\\x | 4 | 5" },
        { R"(["\b\f\r\t","\"\\\/",{"k\"":"\n"}])",
            "1 | 2 =\\x08\\x0c\\x0d\\x09 | 2 =\"\\\\/ | 1 | 2 k\"=\\n | 4 | 4 | 5" },
        // Unicode escapes become UTF-8; pairs make one character.
        { R"(["\u00e9\u0151","\ud83c\udf33","\u20AC"])", "1 | 2 =éő | 2 =🌳 | 2 =€ | 4 | 5" },
        // Escapes that name no character stay as written.
        { R"(["\u0000","\u12","\u12xy","\ud800x","\udc00"])",
            "1 | 2 =\\\\u0000 | 2 =\\\\u12 | 2 =\\\\u12xy | 2 =\\\\ud800x | 2 =\\\\udc00 | 4 | 5" },
        { R"(["\ud83c\u0041","\ud83c\n","\ud83c\ud83c\udf33"])",
            "1 | 2 =\\\\ud83cA | 2 =\\\\ud83c\\n | 2 =\\\\ud83c🌳 | 4 | 5" },
        { R"({"na\u00efve":1})", "1 | 2 naïve=1 | 4 | 5" },
        // The input ends inside an escape.
        { R"(["\)", "1 | 0" },
        { R"(["\ud83c\u)", "1 | 0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Join(TokensOf(c.text)), c.tokens) << c.text;
}

// Bare elements of every length around the sixteen bytes read at once, and
// the bytes next to the stops (one bit apart from a bracket or a comma):
// the same tokens with room after them and right at the end of the text.
TEST(JsonReader, BareElementsAroundTheVectorWidth)
{
    struct Case {
        std::string text;
        std::string tokens;
    };
    std::vector<Case> cases = {
        { "[z|~;<=>?@^_`{,1]", "1 | 0" },
        { "[z|~;<=>?@^_`,1]", "1 | 2 =z|~;<=>?@^_` | 2 =1 | 4 | 5" },
        { "[\xc3\xa9\xc5\x91\xe2\x82\xac,~]", "1 | 2 =\xc3\xa9\xc5\x91\xe2\x82\xac | 2 =~ | 4 | 5" },
        { "[a\\nb,2]", "1 | 2 =a\\nb | 2 =2 | 4 | 5" },
        { "[1 ,2]", "1 | 2 =1 | 2 =2 | 4 | 5" },
        { "[1\n]", "1 | 2 =1 | 4 | 5" },
        { "{\"a\":[-1.5e+3}]}", "1 | 3 a | 2 =-1.5e+3 | 4 | 4 | 4 | 0" },
        { "[ab\"c\"]", "1 | 0" },
        { "[ab:1]", "1 | 2 ab=1 | 4 | 5" },
        { "{ab:1}", "1 | 2 ab=1 | 4 | 5" },
    };
    for (int length = 1; length <= 33; ++length) {
        std::string digits;
        for (int k = 0; k < length; ++k)
            digits += char(k % 3 == 2 ? '|' : '0' + k % 10);
        for (const char* close : { "]", "}" })
            cases.push_back({ "[" + digits + "," + digits + close, "1 | 2 =" + digits + " | 2 =" + digits + " | 4 | 5" });
    }
    for (const Case& c : cases) {
        EXPECT_EQ(Join(TokensOf(c.text)), c.tokens) << c.text;
        EXPECT_EQ(Join(TokensOf(c.text + std::string(40, ' '))), c.tokens) << c.text;
    }
}

// Escapes that outgrow the token's first buffer, ending right at a quote.
TEST(JsonReader, ManyEscapesGrowTheToken)
{
    std::string doc = "[\"";
    for (int k = 0; k < 3000; ++k)
        doc += k % 2 ? "\\t" : "\\\"";
    doc += "\",\"after\"]";
    std::string expected;
    for (int k = 0; k < 3000; ++k)
        expected += k % 2 ? '\t' : '"';
    JsonReader reader;
    reader.SetText(doc.c_str());
    String name, value;
    ASSERT_EQ(reader.Next(name, value), JsonReader::kStart);
    ASSERT_EQ(reader.Next(name, value), JsonReader::kValue);
    EXPECT_EQ(std::string(value.GetText()), expected);
    ASSERT_EQ(reader.Next(name, value), JsonReader::kValue);
    EXPECT_STREQ(value.GetText(), "after");
}

// A token without escapes is handed out in place; a name keeps its decoded
// text while the member's value is read, and every word compares without
// case as CompareText does.
TEST(JsonReader, TextsPointIntoTheInput)
{
    const char* doc = R"({"na\u00efve":"plain","Records":[]})";
    JsonReader reader;
    reader.SetText(doc);
    JsonText name, value;
    ASSERT_EQ(reader.NextText(name, value), JsonReader::kStart);
    ASSERT_EQ(reader.NextText(name, value), JsonReader::kValue);
    EXPECT_EQ(std::string(name.data, size_t(name.length)), "na\xc3\xafve");
    EXPECT_EQ(value.data, doc + 15);
    EXPECT_EQ(value.length, 5);
    EXPECT_TRUE(value.Is("PLAIN"));
    EXPECT_FALSE(value.Is("plai"));
    ASSERT_EQ(reader.NextText(name, value), JsonReader::kNamedStart);
    EXPECT_TRUE(name.Is("records"));
    EXPECT_TRUE(value.IsEmpty());
}

TEST(JsonReader, DepthFollowsContainers)
{
    JsonReader reader;
    EXPECT_EQ(reader.GetDepth(), -1);
    reader.SetText(R"({"a":1,"b":[true,"x"],"c":{}})");
    String name, value;
    std::vector<int> depths;
    int kind;
    while ((kind = reader.Next(name, value)) != JsonReader::kEndOfInput && kind != JsonReader::kError)
        depths.push_back(reader.GetDepth());
    EXPECT_EQ(kind, JsonReader::kEndOfInput);
    EXPECT_EQ(depths, (std::vector<int> { 0, 0, 1, 1, 1, 0, 1, 0, -1 }));

    // SetText starts over.
    reader.SetText("[[");
    reader.Next(name, value);
    reader.Next(name, value);
    EXPECT_EQ(reader.GetDepth(), 1);
    reader.SetText("5 ");
    EXPECT_EQ(reader.GetDepth(), -1);
    reader.SetText(nullptr);
    EXPECT_EQ(reader.Next(name, value), JsonReader::kEndOfInput);
}

TEST(JsonReader, EmptyValueHasLengthZero)
{
    JsonReader reader;
    reader.SetText(R"({"a":"","b":"xyz"})");
    String name("old"), value("old");
    value.SetCursor(2);
    EXPECT_EQ(reader.Next(name, value), JsonReader::kStart);
    EXPECT_EQ(name.GetLength(), 0);
    EXPECT_EQ(value.GetLength(), 0);
    EXPECT_EQ(reader.Next(name, value), JsonReader::kValue);
    EXPECT_EQ(value.GetLength(), 0);
    EXPECT_EQ(value.GetCursor(), 0);
    EXPECT_EQ(reader.Next(name, value), JsonReader::kValue);
    EXPECT_EQ(value.GetLength(), 3);
    EXPECT_STREQ(value.GetText(), "xyz");
}

// The .tokens files were written by tests/data/foundation/json/make-oracle.py
// from Python's json module, checked against jq.
TEST_F(JsonFileTest, MatchesTheOracleFromMemoryAndFromFile)
{
    EXPECT_GE(CheckAgainstOracle("json", ".json", "0", TokensOf, FileTokens), 12);
}

TEST_F(JsonFileTest, TokensAcrossBlockBoundaries)
{
    // Padding moves every byte of the document across the file reader's
    // 64 KB block edge, escapes and pairs included.
    const std::string doc = R"({"k\u00e9":"a\\\"\ud83c\udf33b\n","n":12345,"t":true})";
    const std::vector<std::string> expected = TokensOf(doc);
    ASSERT_EQ(expected.back(), "5");
    ExpectSameAcrossBlockEdge(doc, expected, FileTokens);
    // A string longer than the block.
    std::string big(200000, 'x');
    big[150000] = '\\';
    big[150001] = 'n';
    std::vector<std::string> tokens = FileTokens(Write("[\"" + big + "\"]"));
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[1].size(), 200000u + 3); // "2 =" and \n quoted as two bytes
}

TEST(JsonReader, TruncatedDocumentsEndWithAnError)
{
    // Cut anywhere, also right after a whole token.
    const std::string doc = ReadBytes(DataPath("json/feature.json"));
    ASSERT_FALSE(doc.empty());
    for (size_t n = 0; n < doc.size(); ++n) {
        std::string prefix = doc.substr(0, n);
        JsonReader reader;
        reader.SetText(prefix.c_str());
        int last = -1, lastText = -1;
        Drain(reader, &last);
        EXPECT_EQ(last, n == 0 ? JsonReader::kEndOfInput : JsonReader::kError) << prefix;
        reader.SetText(prefix.c_str());
        DrainTexts(reader, &lastText);
        EXPECT_EQ(lastText, last) << prefix;
    }
}

TEST_F(JsonFileTest, ReadsGeoJsonFromOgr2ogr)
{
    // trees.geojson was made from trees.csv by ogr2ogr (make-fixtures.sh).
    JsonReader reader;
    ASSERT_TRUE(reader.GetFile().Open(DataPath("ogr/trees.geojson").c_str(), File::kRead | File::kText, 1209));
    reader.StartFile();
    std::vector<std::string> rows;
    std::string row;
    String name, value;
    int kind;
    while ((kind = reader.Next(name, value)) == JsonReader::kStart || kind == JsonReader::kValue
        || kind == JsonReader::kNamedStart || kind == JsonReader::kEnd) {
        if (kind == JsonReader::kValue && reader.GetDepth() == 3 && name != "type")
            row += std::string(value.GetText()) + ";";
        if (kind == JsonReader::kValue && reader.GetDepth() == 4)
            row += std::string(value.GetText()) + ";";
        if (kind == JsonReader::kEnd && reader.GetDepth() == 1) {
            rows.push_back(row);
            row.clear();
        }
    }
    EXPECT_EQ(kind, JsonReader::kEndOfInput);

    EXPECT_EQ(rows, CsvRows(DataPath("ogr/trees.csv")));
}
