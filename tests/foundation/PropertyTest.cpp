#include "foundation/Property.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Item {
    int value;
    std::string name;
    std::string label;
    std::string extraText;
};

std::vector<Item> ItemsOf(const Property& p)
{
    std::vector<Item> out;
    for (int i = 0; i < p.GetEnumCount(); ++i) {
        EnumItem e;
        EXPECT_TRUE(p.GetEnumItem(i, e));
        EXPECT_EQ(e.extra, 0);
        out.push_back({e.value, e.name.GetText(), e.label.GetText(), e.extraText.GetText()});
    }
    return out;
}

bool operator==(const Item& a, const Item& b)
{
    return a.value == b.value && a.name == b.name && a.label == b.label && a.extraText == b.extraText;
}

std::ostream& operator<<(std::ostream& os, const Item& i)
{
    return os << "{" << i.value << ", '" << i.name << "', '" << i.label << "', '" << i.extraText << "'}";
}

} // namespace

TEST(Property, FillEnumListGrammar)
{
    struct Case {
        const char* list;
        std::vector<Item> items;
    } cases[] = {
        {"Red;Green;Blue", {{1, "Red", "1 Red", ""}, {2, "Green", "2 Green", ""}, {3, "Blue", "3 Blue", ""}}},
        {"0=None;1=Point;2=Line", {{0, "None", "0 None", ""}, {1, "Point", "1 Point", ""}, {2, "Line", "2 Line", ""}}},
        {"5=Five;Six", {{5, "Five", "5 Five", ""}, {6, "Six", "6 Six", ""}}},
        // Empty items consume numbers; an empty tail adds nothing.
        {";;Third", {{3, "Third", "3 Third", ""}}},
        {"A;B;", {{1, "A", "1 A", ""}, {2, "B", "2 B", ""}}},
        {"[A] Apple;[B] Banana", {{1, "Apple", "1 Apple [A]", "A"}, {2, "Banana", "2 Banana [B]", "B"}}},
        // The extra text of a nameless item passes to the next one.
        {"[X];Y", {{2, "Y", "2 Y [X]", "X"}}},
        {"=Name", {{1, "Name", "1 Name", ""}}},
        {"x=Name", {{0, "Name", "0 Name", ""}}},
        {"0x10=Hex;Next", {{16, "Hex", "16 Hex", ""}, {17, "Next", "17 Next", ""}}},
        {" -2=Minus", {{-2, "Minus", "-2 Minus", ""}}},
        // Blanks after "=" and inside or after a name belong to it.
        {"3= Three", {{3, " Three", "3  Three", ""}}},
        {"  Two words ;x", {{1, "Two words ", "1 Two words ", ""}, {2, "x", "2 x", ""}}},
        // Missing separators and brackets.
        {"[open", {}},
        {"[open;Next", {{2, "Next", "2 Next [open]", "open"}}},
        {"a=b=c", {{0, "b=c", "0 b=c", ""}}},
        {"[A]", {}},
        {" ; ; ", {}},
        {"[]Empty", {{1, "Empty", "1 Empty", ""}}},
    };
    for (const Case& c : cases) {
        Property p;
        EXPECT_TRUE(p.FillEnum(c.list)) << c.list;
        EXPECT_EQ(ItemsOf(p), c.items) << c.list;
    }
}

TEST(Property, FillEnumRefillsInPlaceAndRefusesAnEmptyList)
{
    Property p;
    ASSERT_TRUE(p.FillEnum("[a] One;[b] Two;[c] Three"));
    EXPECT_FALSE(p.FillEnum(nullptr));
    EXPECT_FALSE(p.FillEnum(""));
    EXPECT_EQ(p.GetEnumCount(), 3);

    int capacity = p.items.GetCapacity();
    ASSERT_TRUE(p.FillEnum("Uno;Due"));
    EXPECT_EQ(p.items.GetCapacity(), capacity);
    std::vector<Item> expected = {{1, "Uno", "1 Uno", ""}, {2, "Due", "2 Due", ""}};
    EXPECT_EQ(ItemsOf(p), expected);
}

TEST(Property, EnumerationQueries)
{
    Property p;
    ASSERT_TRUE(p.AddEnumItem(10, "Red", "Red colour", 7, "r"));
    ASSERT_TRUE(p.AddEnumItem(20, "Green", "Green colour", 8, nullptr));
    ASSERT_TRUE(p.AddEnumItem(20, "Twin", "Same value", 9, nullptr));
    ASSERT_TRUE(p.AddEnumItem(30, nullptr, "No name", 0, nullptr));

    EXPECT_EQ(p.GetEnumCount(), 4);
    EnumItem e;
    EXPECT_FALSE(p.GetEnumItem(-1, e));
    EXPECT_FALSE(p.GetEnumItem(4, e));
    int value = 0;
    String name;
    EXPECT_TRUE(p.GetEnumByIndex(0, &value, &name, nullptr, nullptr, nullptr));
    EXPECT_EQ(value, 10);
    EXPECT_STREQ(name.GetText(), "Red");

    EXPECT_EQ(p.FindEnumName("GREEN"), 1);
    EXPECT_EQ(p.FindEnumName("blue"), -1);
    EXPECT_EQ(p.FindEnumName(nullptr), 3); // an absent name finds the nameless item
    EXPECT_EQ(p.GetEnumValueByName("twin"), 20);
    EXPECT_EQ(p.GetEnumValueByName("blue"), -1);

    EXPECT_EQ(p.FindEnumValue(20), 1); // the first match wins
    EXPECT_EQ(p.FindEnumValue(99), -1);
    EXPECT_EQ(p.GetEnumIntByValue(20), 8);
    EXPECT_EQ(p.GetEnumIntByValue(99), 0);

    String out("stale");
    EXPECT_STREQ(p.GetEnumNameByValue(10, out).GetText(), "Red");
    EXPECT_STREQ(p.GetEnumNameByValue(99, out).GetText(), "");
    EXPECT_STREQ(p.GetEnumLabelByValue(20, out).GetText(), "Green colour");
}

TEST(Property, MatchEnumItemLooksInNameLabelAndExtraText)
{
    Property p;
    p.AddEnumItem(1, "Apple", "Apple tree", 0, "orchard");
    p.AddEnumItem(2, "Pear", "Fruit", 0, nullptr);
    p.AddEnumItem(3, nullptr, nullptr, 0, nullptr);
    struct Case {
        const char* text;
        int index;
        int expected;
    } cases[] = {
        {"pPL", 0, 1}, // name and label: the name wins
        {"TREE", 0, 2},
        {"chard", 0, 3},
        {"", 0, 1},
        {"fruit", 1, 2},
        {"plum", 1, 0},
        {"", 2, 1}, // absent texts were stored as empty ones
        {"a", 3, 0},
        {"a", -1, 0},
        {nullptr, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.MatchEnumItem(c.text, c.index), c.expected) << (c.text ? c.text : "null") << " " << c.index;
}

TEST(Property, CheckTextLengthCountsCharacters)
{
    Property p;
    p.type = ValueString;
    p.textLimit = 3;
    EXPECT_EQ(p.CheckTextLength("ab"), 0);
    EXPECT_EQ(p.CheckTextLength("abc"), 1);
    EXPECT_EQ(p.CheckTextLength("abcd"), 2);
    EXPECT_EQ(p.CheckTextLength("\xC3\xA1\xC3\xA9\xC5\x91"), 1); // three two-byte letters
    EXPECT_EQ(p.CheckTextLength(nullptr), 0);
    p.type = ValueInt;
    EXPECT_EQ(p.CheckTextLength("abcd"), 0);
    p.type = ValueEnumByName;
    EXPECT_EQ(p.CheckTextLength("abcd"), 2);
    p.textLimit = 0;
    EXPECT_EQ(p.CheckTextLength("abcd"), 0);
}

TEST(Property, DefineStoresByKindAndAssignCopiesEverything)
{
    Property next;
    Property p;
    p.DefineInt(ValueString, 42, "Width", nullptr, "Field width", &next);
    EXPECT_STREQ(p.GetText(), "42");
    EXPECT_STREQ(p.name.GetText(), "Width");
    EXPECT_STREQ(p.label.GetText(), "");
    EXPECT_FALSE(p.label.IsAbsent());
    EXPECT_EQ(p.next, &next);
    p.DefineInt(ValueReal, 42, "R", "R", "R", nullptr);
    EXPECT_EQ(p.real, 42.0);
    p.DefineReal(ValueInt, 2.5, "Mixed", "L", "D", nullptr);
    EXPECT_EQ(p.real, 2.5); // the real store whatever the kind
    p.DefineText(ValueReal, "7.5", "T", "L", "D", &next);
    EXPECT_STREQ(p.text.GetText(), "7.5");

    p.textLimit = 5;
    p.decimals = 2;
    p.minimum = 50;
    p.maximum = 200;
    p.step = 5;
    p.multiSelect = true;
    p.hidden = true;
    p.message.Set("Too long");
    p.FillEnum("[x] A;B");

    Property copy(p);
    Property assigned;
    assigned = p;
    for (const Property* q : {&copy, &assigned}) {
        EXPECT_EQ(q->type, ValueReal);
        EXPECT_STREQ(q->text.GetText(), "7.5");
        EXPECT_STREQ(q->name.GetText(), "T");
        EXPECT_STREQ(q->message.GetText(), "Too long");
        EXPECT_EQ(q->textLimit, 5);
        EXPECT_EQ(q->decimals, 2);
        EXPECT_EQ(q->minimum, 50);
        EXPECT_EQ(q->maximum, 200);
        EXPECT_EQ(q->step, 5);
        EXPECT_TRUE(q->multiSelect);
        EXPECT_TRUE(q->hidden);
        EXPECT_EQ(q->next, &next);
        EXPECT_EQ(q->GetEnumCount(), 2);
    }
    // Copies own their texts and items.
    copy.items[0].name.Set("Changed");
    copy.name.Set("Other");
    EXPECT_STREQ(p.items[0].name.GetText(), "A");
    EXPECT_STREQ(p.name.GetText(), "T");
}
