#include "formats/vector/XmlTag.h"

#include <gtest/gtest.h>

#include <string>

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
