// Enumeration lists through the input manager: opening, choosing, groups,
// the search keyboard, multiple choice and the switch to an expression.
#include <string>
#include <vector>

#include "PickerFixture.h"
#include "ui/input/EnumList.h"
#include "ui/widgets/SectionWidgets.h"

namespace {

using IM = InputManager;

struct Item {
    int value;
    const char* name;
    const char* label;
    const char* group;
};

void Fill(Property& p, int kind, const char* current, const std::vector<Item>& items)
{
    p.DefineText(ValueString, current, "Code", "Code label", "Code description", nullptr);
    for (const Item& i : items)
        p.AddEnumItem(i.value, i.name, i.label, 0, i.group);
    p.SetType(kind);
}

class EnumLists : public PickerTest {
protected:
    Panel* List() { return dynamic_cast<Panel*>(Find("EnumListPanel")); }

    // The keys of the list in order, groups descended.
    std::vector<IM::EnumKey*> Keys()
    {
        std::vector<IM::EnumKey*> out;
        Collect(List(), out);
        return out;
    }
    void Collect(Panel* panel, std::vector<IM::EnumKey*>& out)
    {
        for (Control* c = panel ? panel->firstChild : nullptr; c; c = c->next) {
            if (IM::EnumKey* key = dynamic_cast<IM::EnumKey*>(c))
                out.push_back(key);
            else if (Panel* sub = dynamic_cast<Panel*>(c))
                Collect(sub, out);
        }
    }
    std::string Names()
    {
        std::string all;
        for (IM::EnumKey* k : Keys())
            all += std::string(all.empty() ? "" : " ") + k->name.GetText();
        return all;
    }
    IM::EnumKey* Key(const char* keyName)
    {
        for (IM::EnumKey* k : Keys())
            if (k->name == keyName)
                return k;
        return nullptr;
    }
    // Opens the search keys with the header's square.
    Panel* OpenSearch()
    {
        IM::InputCloseButton* header = dynamic_cast<IM::InputCloseButton*>(manager().enumPanel->firstChild);
        EXPECT_NE(header, nullptr);
        if (!header)
            return nullptr;
        Tap(header, header->width - header->height / 2);
        return dynamic_cast<Panel*>(Find("EnumSearchPanel"));
    }
    void TapSearchKey(Panel* search, const char* keyName)
    {
        Tap(search ? search->FindByName(keyName) : nullptr);
    }
};

const std::vector<Item> kFlat = {
    { 1, "Oak", "Oak", "" },
    { 2, "Beech", "Fagus", "" },
    { 3, "Ash", "Fraxinus", "" },
    { 4, "Abies", "Fir", "" },
};

TEST_F(EnumLists, TapChoosesByValueOrByName)
{
    struct Case {
        int kind;
        const char* current;
        int selected;
        const char* tap;
        const char* stored;
    } cases[] = {
        { ValueEnumByValue, "2", 1, "Ash", "3" },
        { ValueEnumByName, "ash", 2, "Oak", "Oak" },
        { ValueEnumByName, "Unknown", -1, "Abies", "Abies" },
    };
    for (const Case& k : cases) {
        Property p;
        Fill(p, k.kind, k.current, kFlat);
        CountingInput* input = AddInput(p);
        ASSERT_TRUE(Open(input)) << k.tap;
        ASSERT_TRUE(EditorOpen());
        IM::InputPanel* panel = manager().openPanel;
        EXPECT_STREQ(panel->firstChild->name.GetText(), "EnumInput");
        EXPECT_EQ(panel->sizeSpec, (7 << 8) + 11);
        EXPECT_TRUE(panel->flags & ControlFlag::Exclusive);
        EXPECT_EQ(manager().selectedEnumIndex, k.selected);
        EXPECT_EQ(Names(), "Oak Beech Ash Abies");
        // A label equal to the name is not shown twice.
        EXPECT_STREQ(Key("Oak")->secondText.GetText(), "");
        EXPECT_STREQ(Key("Beech")->secondText.GetText(), "Fagus");
        Tap(Key(k.tap));
        EXPECT_FALSE(EditorOpen());
        EXPECT_STREQ(p.GetText(), k.stored);
        EXPECT_EQ(input->changes, 1);
        page->DeleteChildren();
    }
}

TEST_F(EnumLists, GroupsFollowTheExtraTextsAndOpenAtTheCurrentItem)
{
    Property p;
    std::vector<Item> items;
    const char* groups[] = { "Trees", "Trees", "", "Shrubs", "Shrubs", "Shrubs", "Herbs" };
    for (int i = 0; i < 7; ++i) {
        static std::string names[7];
        names[i] = "Item" + std::to_string(i);
        items.push_back({ i, names[i].c_str(), names[i].c_str(), groups[i] });
    }
    Fill(p, ValueEnumByValue, "4", items);
    ASSERT_TRUE(Open(AddInput(p)));
    Panel* list = List();
    ASSERT_NE(list, nullptr);
    std::vector<std::string> seen;
    for (Control* c = list->firstChild; c; c = c->next) {
        AccordionPanel* group = dynamic_cast<AccordionPanel*>(c);
        ASSERT_NE(group, nullptr);
        int count = 0;
        for (Control* k = group->subPanel->firstChild; k; k = k->next)
            ++count;
        seen.push_back(std::string(c->name.GetText()) + ":" + group->header->name.GetText() + ":"
            + std::to_string(count) + ":" + std::to_string(c->sizeSpec));
    }
    // An item without group text stays in the group before it; the current
    // item's group is open.
    EXPECT_EQ(seen,
        (std::vector<std::string> { "AccPanel0:Trees:3:1", "AccPanel1:Shrubs:3:4", "AccPanel2:Herbs:1:1" }));
    EXPECT_EQ(list->scrollToIndex, 1);

    // A search gives a flat list.
    Panel* search = OpenSearch();
    ASSERT_NE(search, nullptr);
    TapSearchKey(search, "I");
    for (Control* c = List()->firstChild; c; c = c->next)
        EXPECT_NE(dynamic_cast<IM::EnumKey*>(c), nullptr);
    EXPECT_EQ(Keys().size(), 7u);
}

TEST_F(EnumLists, SearchKeysFilterByNameLabelAndGroupText)
{
    Property p;
    Fill(p, ValueEnumByName, "",
        { { 1, "Cab", "x", "" }, { 2, "Tree", "Abies alba", "" }, { 3, "Stone", "Rock", "Cabin" },
            { 4, "None", "", "" } });
    CountingInput* input = AddInput(p);
    ASSERT_TRUE(Open(input));
    Panel* search = OpenSearch();
    ASSERT_NE(search, nullptr);
    EXPECT_NE(dynamic_cast<IM::SearchPhraseContent*>(search->firstChild), nullptr);
    TapSearchKey(search, "A");
    TapSearchKey(search, "B");
    EXPECT_STREQ(manager().searchPhrase.GetText(), "AB");
    EXPECT_EQ(Names(), "Cab Tree Stone");
    // Found in the group text: the label is followed by it.
    EXPECT_STREQ(Key("Stone")->secondText.GetText(), "Rock - Cabin");
    TapSearchKey(search, "I");
    TapSearchKey(search, "N");
    EXPECT_EQ(Names(), "Stone");
    TapSearchKey(search, "Back");
    TapSearchKey(search, "Back");
    EXPECT_EQ(Names(), "Cab Tree Stone");

    // Shift shows the digits and accents and does not filter.
    TapSearchKey(search, "Shift");
    EXPECT_NE(search->FindByName("1"), nullptr);
    EXPECT_NE(search->FindByName("Ű"), nullptr);
    EXPECT_EQ(Names(), "Cab Tree Stone");
    TapSearchKey(search, "Shift");
    EXPECT_NE(search->FindByName("Q"), nullptr);

    TapSearchKey(search, "Back");
    TapSearchKey(search, "Back");
    TapSearchKey(search, "Space");
    EXPECT_STREQ(manager().searchPhrase.GetText(), " ");
    EXPECT_EQ(Names(), "Tree");
    // The physical keyboard filters the same list.
    surface.Key(46, 1, 0);
    EXPECT_EQ(Names(), "Cab Tree Stone None");
    surface.Key('t', 0, 0);
    surface.Key('o', 0, 0);
    EXPECT_EQ(Names(), "Stone");
    Tap(Key("Stone"));
    EXPECT_STREQ(p.GetText(), "Stone");
    EXPECT_EQ(input->changes, 1);
}

// Emptying the phrase, by Delete or by Back, must give back the list of
// before the search: the same rows in the same order with the same texts,
// groups, ticks and places, drawn with the same pixels, also where the
// search showed a label with its group text; a tick given while filtered
// stays, and a window resized meanwhile gets rows laid out for it.
TEST_F(EnumLists, ClearingThePhraseGivesBackTheListOfBeforeTheSearch)
{
    const std::vector<Item> flat = { { 1, "Cab", "x", "" }, { 2, "Tree", "Abies alba", "" },
        { 3, "Stone", "Rock", "Cabin" }, { 4, "Oak", "oak", "" }, { 5, "None", "", "" } };
    struct Case {
        const char* what;
        std::vector<Item> items;
        bool multi;
        const char* current;
        const char* phrase;
        const char* found;
    } cases[] = {
        { "flat", flat, false, "Tree", "CABI", "Stone" },
        { "grouped",
            { { 1, "Oak", "Quercus", "Trees" }, { 2, "Birch", "Betula", "Trees" }, { 3, "Rose", "Rosa", "Shrubs" },
                { 4, "Hazel", "Corylus", "Shrubs" }, { 5, "Fern", "", "Herbs" } },
            false, "Hazel", "SHR", "Rose Hazel" },
        { "multiple choice", flat, true, "Stone,Oak", "CABI", "Stone" },
    };
    const Canvas& c = surface.canvas;
    auto frame = [&c] { return std::vector<uint8_t>(c.pixels, c.pixels + size_t(c.stride) * c.height); };
    auto rows = [this] {
        std::vector<std::string> out;
        for (IM::EnumKey* k : Keys()) {
            AccordionPanel* group = k->parent ? dynamic_cast<AccordionPanel*>(k->parent->parent) : nullptr;
            out.push_back(std::string(group ? group->header->name.GetText() : "-") + "|" + k->name.GetText() + "|"
                + k->secondText.GetText() + "|" + k->codeText.GetText() + "|" + std::to_string(k->value) + "|"
                + std::to_string(k->code) + "|" + std::to_string(k->flags) + "|" + std::to_string(k->ticked) + "|" + std::to_string(k->x) + ","
                + std::to_string(k->y) + "," + std::to_string(k->width) + "," + std::to_string(k->height));
        }
        return out;
    };
    for (const Case& k : cases) {
        Property p;
        Fill(p, ValueEnumByName, k.current, k.items);
        p.multiSelect = k.multi;
        ASSERT_TRUE(Open(AddInput(p))) << k.what;
        Panel* search = OpenSearch();
        ASSERT_NE(search, nullptr) << k.what;
        surface.Draw(nullptr);
        const std::vector<std::string> before = rows();
        const std::vector<uint8_t> pixels = frame();
        ASSERT_EQ(before.size(), k.items.size()) << k.what;

        for (int clearing = 0; clearing < 2; ++clearing) {
            for (const char* t = k.phrase; *t; ++t)
                surface.Key(static_cast<unsigned char>(*t), 0, 0);
            ASSERT_EQ(Names(), k.found) << k.what;
            EXPECT_NE(std::string(Keys()[0]->secondText.GetText()).find(" - "), std::string::npos) << k.what;
            if (clearing == 0) {
                surface.Key(46, 1, 0);
            } else {
                for (const char* t = k.phrase; *t; ++t)
                    TapSearchKey(search, "Back");
            }
            EXPECT_STREQ(manager().searchPhrase.GetText(), "") << k.what;
            EXPECT_EQ(rows(), before) << k.what << " " << clearing;
            surface.Draw(nullptr);
            EXPECT_TRUE(frame() == pixels) << k.what << " " << clearing;
        }
        // A window resized while filtered: the list comes back laid out
        // for the new size.
        for (const char* t = k.phrase; *t; ++t)
            surface.Key(static_cast<unsigned char>(*t), 0, 0);
        ASSERT_TRUE(surface.Resize(700, 560, nullptr, 0.25));
        surface.Layout();
        surface.Key(46, 1, 0);
        const std::vector<std::string> resized = rows();
        manager().openPanel->Layout();
        EXPECT_EQ(resized, rows()) << k.what;
        EXPECT_NE(resized, before) << k.what;
        ASSERT_TRUE(surface.Resize(900, 700, nullptr, 0.2));
        surface.Layout();
        if (k.multi) {
            for (const char* t = k.phrase; *t; ++t)
                surface.Key(static_cast<unsigned char>(*t), 0, 0);
            Tap(Keys()[0]);
            surface.Key(46, 1, 0);
            std::string ticks;
            for (IM::EnumKey* key : Keys())
                ticks += key->ticked ? '1' : '0';
            EXPECT_EQ(ticks, "00010");
        }
        surface.Key(27, 0, 0);
        page->DeleteChildren();
    }
}

TEST_F(EnumLists, MultipleChoiceStoresTicksInListOrder)
{
    Property p;
    Fill(p, ValueEnumByName, "A,C",
        { { 1, "A", "", "" }, { 2, "B", "", "" }, { 3, "C", "", "" }, { 4, "D", "", "" } });
    p.multiSelect = true;
    CountingInput* input = AddInput(p);
    ASSERT_TRUE(Open(input));
    std::string ticks;
    for (IM::EnumKey* k : Keys())
        ticks += k->ticked ? '1' : '0';
    EXPECT_EQ(ticks, "1010");
    Tap(Key("B"));
    EXPECT_TRUE(EditorOpen()) << "a tick keeps the list open";
    EXPECT_EQ(input->changes, 0);
    // A search hides D and C: their ticks stay.
    Panel* search = OpenSearch();
    TapSearchKey(search, "B");
    EXPECT_EQ(Names(), "B");
    Tap(Find("OK"));
    EXPECT_FALSE(EditorOpen());
    EXPECT_STREQ(p.GetText(), "A,B,C");
    EXPECT_EQ(input->changes, 1);

    // By value, with check boxes and OK, a tap still commits at once.
    Property byValue;
    Fill(byValue, ValueEnumByValue, "1", { { 1, "A", "", "" }, { 2, "B", "", "" } });
    byValue.multiSelect = true;
    CountingInput* second = AddInput(byValue);
    ASSERT_TRUE(Open(second));
    EXPECT_NE(Find("OK"), nullptr);
    Tap(Key("B"));
    EXPECT_FALSE(EditorOpen());
    EXPECT_EQ(byValue.GetInt(), 2);
}

TEST_F(EnumLists, ExpressionItemSwitchesToTheExpressionKeyboard)
{
    Property p;
    Fill(p, ValueEnumByName, "1+2", { { 1, "One", "", "" }, { 2, "Expression", "", "" } });
    CountingInput* input = AddInput(p);
    input->expressionAllowed = 1;
    ASSERT_TRUE(Open(input));
    EXPECT_EQ(manager().selectedEnumIndex, 1) << "no item matches: Expression is current";
    Tap(Key("Expression"));
    ASSERT_TRUE(EditorOpen());
    EXPECT_NE(Find("ExprQuertyKeysPanel"), nullptr);
    EXPECT_EQ(p.type, ValueExpression);
    ASSERT_NE(manager().EditLine(), nullptr);
    EXPECT_STREQ(manager().EditLine()->name.GetText(), "1+2");
    surface.Key(35, 1, 0);
    surface.Key(8, 0, 0);
    surface.Key('5', 0, 0);
    Tap(Find("Enter"));
    EXPECT_FALSE(EditorOpen());
    EXPECT_EQ(p.type, ValueEnumByName);
    EXPECT_STREQ(p.GetText(), "1+5");
    EXPECT_EQ(input->changes, 1);

    // By value: closing without a choice gives back the number.
    Property byValue;
    Fill(byValue, ValueEnumByValue, "7", { { 7, "Seven", "", "" }, { 8, "Expression", "", "" } });
    CountingInput* second = AddInput(byValue);
    second->expressionAllowed = 1;
    ASSERT_TRUE(Open(second));
    Tap(Key("Expression"));
    ASSERT_TRUE(EditorOpen());
    EXPECT_EQ(byValue.type, ValueExpression);
    surface.Key(27, 0, 0);
    EXPECT_EQ(byValue.type, ValueEnumByValue);
    EXPECT_EQ(byValue.GetInt(), 7);
}

TEST_F(EnumLists, BadCodeListsShowAndChooseWithoutHarm)
{
    std::string longName(5000, 'W');
    const std::vector<Item> bad = {
        { 1, "", "", "" },
        { 2, "Dup", "first", "" },
        { 2, "Dup", "second", "" },
        { 3, longName.c_str(), "", "" },
        { 4, "\xC3\x28\xFF\xE2\x82", "\xF0\x9F", "" },
        { 5, "Tail\xC3", "", "" },
    };
    Property p;
    Fill(p, ValueEnumByName, "Dup", bad);
    CountingInput* input = AddInput(p);
    ASSERT_TRUE(Open(input));
    EXPECT_EQ(Keys().size(), bad.size());
    EXPECT_EQ(manager().selectedEnumIndex, 1);
    for (IM::EnumKey* k : Keys())
        k->Draw(nullptr);
    Panel* search = OpenSearch();
    for (const char* k : { "W", "Shift", "Ő", "Back", "Back", "Back" })
        TapSearchKey(search, k);
    surface.Key(0xC3, 0, 0);
    surface.Draw(nullptr);
    surface.Key(46, 1, 0);
    ASSERT_EQ(Keys().size(), bad.size());
    Keys()[4]->Click(1, 1);
    EXPECT_STREQ(p.GetText(), "\xC3\x28\xFF\xE2\x82");

    // No items at all: an empty list, a search finds nothing.
    Property empty;
    Fill(empty, ValueEnumByValue, "3", {});
    ASSERT_TRUE(Open(AddInput(empty)));
    EXPECT_TRUE(Keys().empty());
    search = OpenSearch();
    TapSearchKey(search, "Q");
    EXPECT_TRUE(Keys().empty());
    surface.Draw(nullptr);
    surface.Key(27, 0, 0);
    EXPECT_FALSE(EditorOpen());
}

TEST_F(EnumLists, ReopeningRebuildsTheListAndFreesTheOldOne)
{
    Property p;
    Fill(p, ValueEnumByValue, "1", kFlat);
    CountingInput* input = AddInput(p);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(Open(input));
        surface.Key(27, 0, 0);
    }
    ASSERT_TRUE(Open(input));
    EXPECT_EQ(Keys().size(), kFlat.size());
    EXPECT_LE(manager().panels.GetCount(), 2);
    // Items translated by the input: no search square.
    Property translated;
    Fill(translated, ValueEnumByValue, "1", kFlat);
    ASSERT_TRUE(Open(AddInput(translated, true)));
    EXPECT_FALSE(dynamic_cast<IM::InputCloseButton*>(manager().enumPanel->firstChild)->searchHeader);
    EXPECT_TRUE(Keys()[0]->flags & ControlFlag::TranslateName);
}

// The list's own search of long lists must find what the Property's item
// match finds, accents, case and broken bytes included.
TEST_F(EnumLists, ListSearchAgreesWithTheItemMatch)
{
    const std::vector<Item> items = {
        { 1, "Árpád", "Étel", "Őrség" },
        { 2, "arpad", "", "" },
        { 3, "Tölgy", "quercus ROBUR", "fák" },
        { 4,
            "\xC3\x28"
            "broken",
            "\xE2\x82", "" },
        { 5, "", "Ab", "cd" },
        { 6, "xyz", "xyz", "xYz" },
    };
    Property p;
    Fill(p, ValueEnumByName, "", items);
    p.items[1].label.Clear();
    ASSERT_TRUE(Open(AddInput(p)));
    for (const char* phrase :
        { "A", "á", "RPÁ", "ŐR", "ÉT", "ö", "US R", "\xC3", "\x82", "Y", "CD", "B", "Z", "q" }) {
        ASSERT_TRUE(manager().BuildEnumListInner(phrase));
        std::string expected;
        for (int i = 0; i < p.GetEnumCount(); ++i)
            if (p.MatchEnumItem(phrase, i))
                expected += std::string(expected.empty() ? "" : " ") + p.items[i].name.GetText();
        EXPECT_EQ(Names(), expected) << phrase;
        for (IM::EnumKey* k : Keys()) {
            int found = p.MatchEnumItem(phrase, k->value);
            EXPECT_EQ(found == 3, std::string(k->secondText.GetText()).find(" - ") != std::string::npos)
                << phrase;
        }
    }
}

} // namespace
