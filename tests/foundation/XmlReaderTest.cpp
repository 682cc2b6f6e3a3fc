#include "foundation/XmlReader.h"
#include "foundation/CsvRows.h"
#include "foundation/ReaderTests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "kind|element|attribute|value" per token, until an error or the end.
std::vector<std::string> Drain(XmlReader& reader)
{
    String element, attribute, value;
    return DrainTokens(
        [&](std::string& line) {
            int kind = reader.Next(element, attribute, value);
            line = std::to_string(kind) + "|" + Quote(element.GetText()) + "|" + Quote(attribute.GetText()) + "|"
                + Quote(value.GetText());
            return kind;
        },
        XmlReader::kError, XmlReader::kEndOfInput);
}

std::vector<std::string> TokensOf(const std::string& text)
{
    XmlReader reader;
    reader.SetText(text.c_str());
    return Drain(reader);
}

std::string Join(const std::vector<std::string>& lines)
{
    return JoinTokens(lines, " ; ");
}

class XmlFileTest : public DocumentFileTest {
protected:
    XmlFileTest() : DocumentFileTest("rv_xml_", "doc.xml") {}

    static std::vector<std::string> FileTokens(const std::string& path, int codePage = 1209)
    {
        XmlReader reader;
        EXPECT_TRUE(reader.GetFile().Open(path.c_str(), File::kRead | File::kText, codePage));
        reader.StartFile();
        return Drain(reader);
    }
};

} // namespace

TEST(XmlReader, TokenStreams)
{
    struct Case {
        const char* text;
        const char* tokens;
    };
    const Case cases[] = {
        { R"(<?xml version="1.0" encoding="UTF-8"?><kml><Document>x</Document></kml>)",
            "1|?xml|| ; 3|?xml|version|1.0 ; 3|?xml|encoding|UTF-8 ; 2|?xml|| ; 1|kml|| ; 1|Document|| ; "
            "4|Document||x ; 2|Document|| ; 2|kml|| ; 5|||" },
        { "<a b='1'/>", "1|a|| ; 3|a|b|1 ; 2|a|| ; 5|||" },
        // Blanks around "=" and a name without a value.
        { "<a b =\"1\" c= '2' d/>", "1|a|| ; 3|a|b|1 ; 3|a|c|2 ; 3|a|d| ; 2|a|| ; 5|||" },
        // A quoted value ends at its own quote; a backslash is a plain byte.
        { R"(<a p="C:\dir\" q='it"s'/>)", "1|a|| ; 3|a|p|C:\\\\dir\\\\ ; 3|a|q|it\"s ; 2|a|| ; 5|||" },
        // Leading blanks of a text go, trailing ones stay.
        { "<a>\n  x y  </a>", "1|a|| ; 4|a||x y   ; 2|a|| ; 5|||" },
        // CDATA is taken as it stands.
        { "<a><![CDATA[a<b]]></a>", "1|a|| ; 4|a||a<b ; 2|a|| ; 5|||" },
        { "<a><![CDATA[]]></a>", "1|a|| ; 4|a|| ; 2|a|| ; 5|||" },
        { "<a><![CDATA[x]]]]]></a>", "1|a|| ; 4|a||x]]] ; 2|a|| ; 5|||" },
        { "<a><![cdata[&amp;]]></a>", "1|a|| ; 4|a||&amp; ; 2|a|| ; 5|||" },
        // End tags: a blank before ">", and a name that differs from the open one.
        { "<a></a >", "1|a|| ; 2|a|| ; 5|||" },
        { "<a></b>", "1|a|| ; 2|a|| ; 5|||" },
        // Comments, processing instructions and declarations are passed over.
        { "<!-- c --><a>x<!-- y -->z</a>", "1|a|| ; 4|a||x ; 4|a||z ; 2|a|| ; 5|||" },
        { "<?xml-stylesheet href='s'?><!DOCTYPE a [<!ENTITY e \"]>\">]><a/>", "1|a|| ; 2|a|| ; 5|||" },
        // References.
        { "<a v='&lt;&amp;&gt;'>&quot;&apos;&#65;&#x42;&#x1F333;</a>",
            "1|a|| ; 3|a|v|<&> ; 4|a||\"'AB🌳 ; 2|a|| ; 5|||" },
        { "<a>&nbsp; & x &amp &#0; &#xD800; &#x110000; &#; &#xG; &aaaaaaaaaaaaaaaaaaaa;</a>",
            "1|a|| ; 4|a||&nbsp; & x &amp &#0; &#xD800; &#x110000; &#; &#xG; &aaaaaaaaaaaaaaaaaaaa; ; 2|a|| ; 5|||" },
        // Errors.
        { "<a !x='1'/>", "1|a|| ; 0|a|| " },
        { "<a \"x\"/>", "1|a|| ; 0|a|| " },
        { "<a x=1/>", "1|a|| ; 0|a|x|" },
        { "<a></a>tail", "1|a|| ; 2|a|| ; 0|||" },
        { "<a>", "1|a|| ; 0|a||" },
        { "<a x='1'", "1|a|| ; 3|a|x|1 ; 0|a||" },
        { "<a x='1", "1|a|| ; 0|a|x|" },
        { "<a/", "1|a|| ; 0|a||" },
        { "<>", "0|||" },
        { "</>", "0|||" },
        { "<a></ a>", "1|a|| ; 0|a||" },
        { "<a><!-- open", "1|a|| ; 0|a||" },
        { "<a><![CDATA[x]]", "1|a|| ; 0|a||" },
        { "<a><![CDAT", "1|a|| ; 0|a||" },
        { "<a><!-x--></a>", "1|a|| ; 0|a||" },
        { "<?pi never closed", "0|||" },
        { "", "5|||" },
        { " \r\n\t", "5|||" },
    };
    for (const Case& c : cases) {
        std::string want = c.tokens;
        // A trailing blank in the table only keeps the raw string readable.
        while (!want.empty() && want.back() == ' ')
            want.pop_back();
        EXPECT_EQ(Join(TokensOf(c.text)), want) << c.text;
    }
}

// The .tokens files were written by tests/data/foundation/xml/make-oracle.py
// from Python's xml.sax.
TEST_F(XmlFileTest, MatchesTheOracleFromMemoryAndFromFile)
{
    EXPECT_GE(CheckAgainstOracle("xml", ".xml", "0|", TokensOf, [](const std::string& path) { return FileTokens(path); }),
        10);
}

TEST_F(XmlFileTest, TokensAcrossBlockBoundaries)
{
    const std::string doc = "<a k='v&amp;w'>x&#x151;y<!-- c --><![CDATA[d]]]]></a>";
    const std::vector<std::string> expected = TokensOf(doc);
    ASSERT_EQ(expected.back(), "5|||");
    ExpectSameAcrossBlockEdge(doc, expected, [](const std::string& path) { return FileTokens(path); });
}

// Texts and quoted values of every length up to three wide steps, each
// ended (or broken by a reference) at every place within a step, from memory
// and with the document across a block's end.
TEST_F(XmlFileTest, LongTextsEndAtTheirFirstStopByte)
{
    for (int n = 0; n <= 48; ++n) {
        const std::string plain(size_t(n), 'x'), tail(size_t(n % 5), 'y');
        const std::string doc = "<a v=\"" + plain + "&lt;" + tail + "'\" w='" + plain + "\"" + tail + "&amp;'>" + plain
            + "&#65;" + tail + ">" + plain + "</a>";
        const std::vector<std::string> expected = { "1|a||", "3|a|v|" + Quote(plain + "<" + tail + "'"),
            "3|a|w|" + Quote(plain + "\"" + tail + "&"), "4|a||" + Quote(plain + "A" + tail + ">" + plain), "2|a||",
            "5|||" };
        EXPECT_EQ(TokensOf(doc), expected) << n;
        if (n % 16 == 15)
            ExpectSameAcrossBlockEdge(doc, expected, [](const std::string& path) { return FileTokens(path); });
    }
}

TEST_F(XmlFileTest, ReferencesFollowTheFilesCodePage)
{
    // In a code page 1250 file a referenced character is written as that
    // page's byte; one the page lacks keeps its reference.
    std::string path = Write("<a t=\"&#337;&#x4E00;&amp;\">&#x151;\xF5</a>");
    std::vector<std::string> tokens = FileTokens(path, 1250);
    ASSERT_GE(tokens.size(), 3u);
    EXPECT_EQ(tokens[1], "3|a|t|\xF5&#x4E00;&");
    EXPECT_EQ(tokens[2], "4|a||\xF5\xF5");
    // The same file read as UTF-8 gets UTF-8 for the references.
    tokens = FileTokens(path, 1209);
    ASSERT_GE(tokens.size(), 3u);
    EXPECT_EQ(tokens[1], "3|a|t|ő一&");
}

TEST(XmlReader, SetTextStartsOver)
{
    XmlReader reader;
    reader.SetText("<a><b>");
    String e, a, v;
    EXPECT_EQ(reader.Next(e, a, v), XmlReader::kStartTag);
    EXPECT_EQ(reader.Next(e, a, v), XmlReader::kStartTag);
    reader.SetText("text<c/>");
    EXPECT_EQ(reader.Next(e, a, v), XmlReader::kText);
    EXPECT_STREQ(e.GetText(), "");
    EXPECT_STREQ(v.GetText(), "text");
}

TEST(XmlReader, ReadsKmlFromOgr2ogr)
{
    // trees.kml was made from trees.csv by ogr2ogr (make-fixtures.sh).
    XmlReader reader;
    ASSERT_TRUE(reader.GetFile().Open(DataPath("ogr/trees.kml").c_str(), File::kRead | File::kText, 1250));
    reader.StartFile();
    std::vector<std::string> rows;
    std::string row, text;
    bool inPlacemark = false;
    String element, attribute, value;
    int kind;
    while ((kind = reader.Next(element, attribute, value)) != XmlReader::kError && kind != XmlReader::kEndOfInput) {
        if (kind == XmlReader::kAttribute && element == "?xml" && attribute == "encoding" && value == "utf-8")
            reader.GetFile().SetCodePage(1209);
        if (kind == XmlReader::kStartTag) {
            text.clear();
            if (element == "Placemark") {
                inPlacemark = true;
                row.clear();
            }
        }
        if (kind == XmlReader::kText)
            text = value.GetText();
        if (kind != XmlReader::kEndElement || !inPlacemark)
            continue;
        if (element == "name" || element == "SimpleData")
            row += text + ";";
        if (element == "coordinates") {
            for (char& c : text)
                c = c == ',' ? ';' : c;
            row += text + ";";
        }
        if (element == "Placemark") {
            rows.push_back(row);
            inPlacemark = false;
        }
    }
    EXPECT_EQ(kind, XmlReader::kEndOfInput);
    ASSERT_GE(rows.size(), 1u);
    EXPECT_EQ(rows, CsvRows(DataPath("ogr/trees.csv")));
}

TEST(XmlReader, TruncatedDocumentsEndWithAnError)
{
    const std::string doc = ReadBytes(DataPath("xml/basic.xml"));
    ASSERT_FALSE(doc.empty());
    // Cut anywhere from inside the declaration on, except right after it
    // (a lone declaration reads as a whole).
    const size_t afterDeclaration = doc.find("?>") + 2;
    for (size_t n = 1; n + 1 < doc.size(); ++n) {
        if (n >= afterDeclaration && n <= afterDeclaration + 1)
            continue;
        std::vector<std::string> tokens = TokensOf(doc.substr(0, n));
        EXPECT_EQ(tokens.back().substr(0, 2), "0|") << n;
    }
}

// The element finder of the capability and schema readers.
namespace {

std::string Inner(const XmlTag& tag)
{
    if (tag.end < tag.innerStart)
        return {};
    return std::string(tag.text.GetText() + tag.innerStart, size_t(tag.end - tag.innerStart + 1));
}

struct FindCase {
    const char* xml;
    const char* name;
    int from;
    int to;
    bool found;
    const char* inner;
};

} // namespace

TEST(XmlTag, FindCases)
{
    const FindCase cases[] = {
        {"<Name>roads</Name>", "Name", 0, 0, true, "roads"},
        {"<NAME>roads</name>", "name", 0, 0, true, "roads"}, // case ignored both ways
        {"<Layer queryable=\"1\"><Name>a</Name></Layer>", "Layer", 0, 0, true,
            "queryable=\"1\"><Name>a</Name>"},
        {"<SRS x=\"1\"/>", "SRS", 0, 0, true, "x=\"1\""}, // self-closing
        {"<a/>", "a", 0, 0, true, ""},
        {"<LayerLimit>5</LayerLimit>", "Layer", 0, 0, false, ""}, // prefix hit, no </Layer>
        {"<Name>open", "Name", 0, 0, false, ""}, // never closed
        {"<Name", "Name", 0, 0, false, ""}, // no '>'
        {"", "Name", 0, 0, false, ""},
        {"<b>1</b><b>2</b>", "b", 5, 0, true, "2"}, // from skips the first
        {"<b>1</b><b>2</b>", "b", 0, 3, false, ""}, // closing tag past to
        {"<x><b>1</b></x>", "b", 0, 11, true, "1"},
        {"<x><b/></x>", "b", 0, 5, false, ""}, // '>' of a self-closing tag past to
        {"<b>1</b>", "b", 100, 0, false, ""},
        {"<b>1</b>", "b", -5, 0, true, "1"},
    };
    for (const FindCase& c : cases) {
        XmlTag tag;
        tag.text.Set(c.xml);
        bool found = tag.Find(c.name, c.from, c.to);
        EXPECT_EQ(found, c.found) << c.xml << " / " << c.name;
        if (found && c.found) {
            EXPECT_EQ(Inner(tag), c.inner) << c.xml;
            EXPECT_EQ(tag.contentStart, tag.innerStart);
        }
    }
}

TEST(XmlTag, NestedSearchesBoundedByTheParent)
{
    XmlTag tag;
    tag.text.Set("<Layer><Name>one</Name><Title>t</Title></Layer><Layer><Name>two</Name></Layer>");
    std::string names;
    int from = 0;
    while (tag.Find("Layer", from, 0)) {
        XmlTag child;
        child.text.Set(tag.text.GetText());
        if (child.Find("Name", tag.innerStart, tag.end))
            names += Inner(child) + ";";
        if (child.Find("Title", tag.innerStart, tag.end))
            names += "title:" + Inner(child) + ";";
        from = tag.end + 1;
    }
    EXPECT_EQ(names, "one;title:t;two;"); // the second layer has no title of its own
}

TEST(XmlTag, HostileTextsEndQuickly)
{
    XmlTag tag;
    std::string deep;
    for (int i = 0; i < 10000; ++i)
        deep += "<Layer>";
    tag.text.Set(deep.c_str());
    EXPECT_FALSE(tag.Find("Layer", 0, 0)); // unclosed: no closing tag anywhere
    EXPECT_FALSE(tag.Find("", 0, 0));
    EXPECT_FALSE(tag.Find(nullptr, 0, 0));
    EXPECT_FALSE(tag.Find("Layer", 0, -1));
}
