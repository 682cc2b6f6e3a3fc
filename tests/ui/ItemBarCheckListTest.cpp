// Item bars, check lists stroked down their check column, content buttons
// and step counters.
#include <string>
#include <vector>

#include "PickerFixture.h"
#include "ui/widgets/CheckList.h"
#include "ui/widgets/ContentRows.h"
#include "ui/widgets/ItemBar.h"

namespace {

class RecordingBar : public EnumButtonBarPanel {
public:
    void PrepareItems() override { ++prepared; }
    bool GetItemDetail(const char* itemName, String& detail) override
    {
        detail.Set(itemName);
        detail.Append(" m3");
        return true;
    }
    bool ItemChosen(int* target) override
    {
        chosen.push_back(target ? *target : -99);
        return true;
    }
    uint32_t GetItemColor(const char* itemName) override
    {
        return std::string(itemName) == "A" ? 0xFF00FF00u : 0;
    }
    int prepared = 0;
    std::vector<int> chosen;
    int current = -5;
};

class ItemRows : public PickerTest {
protected:
    RecordingBar* AddBar(Property& items)
    {
        RecordingBar* bar = new RecordingBar;
        bar->addIcon = 3;
        bar->selectionTarget = &bar->current;
        bar->itemProperty = &items;
        page->AddPanel(bar, 0, "Bar", 2, false, false, true);
        EXPECT_TRUE(bar->Build());
        surface.Layout();
        return bar;
    }
    std::string ItemNames(RecordingBar* bar)
    {
        std::string all;
        for (Control* c = bar->itemsPanel->firstChild; c; c = c->next)
            all += std::string("[") + c->name.GetText() + "]";
        return all;
    }
};

void DefineItems(Property& p, const char* text)
{
    p.DefineText(ValueString, text, "Items", "Items", "Items to show", nullptr);
    p.AddEnumItem(10, "A", "Alpha", 0, nullptr);
    p.AddEnumItem(20, "B", "Beta", 0, nullptr);
    p.AddEnumItem(30, "C", "Gamma", 0, nullptr);
    p.multiSelect = true;
    p.SetType(ValueEnumByName);
}

TEST_F(ItemRows, ItemBarShowsTheListedNamesFirstOneCurrent)
{
    struct Case {
        const char* text;
        const char* names;
        int current;
    } cases[] = {
        { "B,A", "[B][A]", 20 },
        { "", "", -5 },
        { "C,", "[C]", 30 },
        { "A,,B", "[A][][B]", 10 },
    };
    for (const Case& k : cases) {
        Property items;
        DefineItems(items, k.text);
        RecordingBar* bar = AddBar(items);
        EXPECT_EQ(bar->prepared, 1);
        EXPECT_EQ(ItemNames(bar), k.names) << k.text;
        EXPECT_EQ(bar->current, k.current) << k.text;
        EXPECT_EQ(bar->FindByName("ItemsPanel"), bar->itemsPanel);
        page->DeleteChildren();
    }
}

TEST_F(ItemRows, ItemBarAddButtonOpensTheListAndReselectsTheFirst)
{
    Property items;
    DefineItems(items, "B");
    RecordingBar* bar = AddBar(items);
    Tap(bar->firstChild);
    ASSERT_TRUE(EditorOpen()) << "the add button opens the list";
    EXPECT_NE(Find("EnumInput"), nullptr);
    Tap(Find("C"));
    Tap(Find("OK"));
    EXPECT_STREQ(items.GetText(), "B,C");
    EXPECT_EQ(ItemNames(bar), "[B][C]");
    EXPECT_EQ(bar->chosen, (std::vector<int> { 20 }));
    EXPECT_EQ(bar->prepared, 1) << "a change rebuilds without preparing";

    // The second item chosen by a tap; it draws its band and detail.
    surface.Draw(nullptr);
    Control* second = bar->itemsPanel->lastChild;
    Tap(second);
    EXPECT_EQ(bar->current, 30);
    EXPECT_EQ(bar->chosen.back(), 30);
    items.SetText("A");
    bar->BuildItemsPanel(false);
    surface.Layout();
    surface.Draw(nullptr);
    Control* a = bar->itemsPanel->firstChild;
    int x = a->width / 2, y = a->height - 1;
    for (Control* k = a; k->parent; k = k->parent) {
        x += k->x;
        y += k->y;
    }
    EXPECT_EQ(surface.canvas.RowPixels(y)[x], 0xFF00FF00u);
}

class CheckRow : public CheckContent { };

class CheckDrag : public PickerTest {
protected:
    void SetUp() override
    {
        PickerTest::SetUp();
        list = new CheckListPanel;
        page->AddPanel(list, 0, "Checks", 100, true, false, false);
        for (int i = 0; i < 20; ++i)
            list->Add(new CheckRow, 0, "Row", 1);
        surface.Layout();
    }
    CheckRow* Row(int i)
    {
        Control* c = list->firstChild;
        while (c && i-- > 0)
            c = c->next;
        return static_cast<CheckRow*>(c);
    }
    std::string States()
    {
        std::string s;
        for (int i = 0; i < 8; ++i)
            s += Row(i)->IsChecked() ? 'x' : '.';
        return s;
    }
    // Presses at (x, the middle of row first) and moves down to row last.
    void Stroke(int x, int first, int last)
    {
        int ax = list->x + x, top = page->y + list->y;
        int y0 = top + Row(first)->y + Row(first)->height / 2;
        int y1 = top + Row(last)->y + Row(last)->height / 2;
        surface.Press(ax, y0);
        for (int y = y0; y <= y1; y += 7)
            surface.Drag(ax, y, 0, 0);
        surface.Drag(ax, y1, 0, 0);
        surface.Release(ax, y1);
    }
    CheckListPanel* list = nullptr;
};

TEST_F(CheckDrag, StrokeDownTheCheckColumnSetsEveryRowItPasses)
{
    struct Case {
        const char* before;
        int first, last;
        bool inColumn;
        const char* after;
    } cases[] = {
        { "..x.x...", 0, 4, true, "xxxxx..." },
        { "x.x..x..", 0, 4, true, ".....x.." },
        { ".x......", 2, 6, true, ".xxxxxx." },
        { "..x.x...", 0, 4, false, "..x.x..." },
    };
    for (const Case& k : cases) {
        for (int i = 0; i < 8; ++i)
            Row(i)->SetChecked(k.before[i] == 'x');
        int x = k.inColumn ? list->width - Row(0)->height / 2 : 10;
        Stroke(x, k.first, k.last);
        EXPECT_EQ(States(), k.after) << k.before << " " << k.first << ".." << k.last;
        EXPECT_EQ(list->checkDrag, -1);
        list->scrollOffset = 0;
    }
    // A row that may not change keeps its state.
    for (int i = 0; i < 8; ++i)
        Row(i)->SetChecked(false);
    Row(2)->checkable = 0;
    Stroke(list->width - 5, 0, 3);
    EXPECT_EQ(States(), "xx.x....");
}

TEST_F(ItemRows, StepCounterStopsAtItsLowerBound)
{
    struct Case {
        int kind;
        const char* start;
        int icon;
        bool allowZero;
        bool result;
        const char* after;
    } cases[] = {
        { ValueInt, "1", 4, false, false, "1" },
        { ValueInt, "1", 4, true, true, "0" },
        { ValueInt, "0", 4, true, false, "0" },
        { ValueInt, "0", 4, false, false, "0" },
        { ValueInt, "41", 3, false, true, "42" },
        { ValueReal, "2.7", 4, false, true, "1" },
        { ValueString, "9", 3, false, true, "10" },
        { ValueString, "abc", 3, true, true, "1" },
    };
    for (const Case& k : cases) {
        Property p;
        p.DefineText(ValueString, k.start, "N", "N", "N", nullptr);
        p.SetType(k.kind);
        StepCountContent step;
        step.id = k.icon;
        step.allowZero = k.allowZero;
        step.property = &p;
        EXPECT_EQ(step.Click(1, 1), k.result) << k.start;
        EXPECT_STREQ(p.GetText(), k.after) << k.start;
    }
    StepCountContent unbound;
    EXPECT_FALSE(unbound.Click(1, 1));
}

TEST_F(ItemRows, ContentButtonTakesItsPanelsLookForGood)
{
    Panel* row = page->AddPanel(new Panel, 0, "Row", 2, false, false, true);
    row->flags |= ControlFlag::Selected;
    ContentButton* button = new ContentButton;
    row->AddButton(button, 86, "Name", 100, "Lower text", 0, nullptr, 0, 1);
    surface.Layout();
    EXPECT_TRUE(button->flags & ControlFlag::Pressable);
    EXPECT_TRUE(button->Draw(nullptr));
    row->flags &= ~ControlFlag::Selected;
    EXPECT_TRUE(button->flags & ControlFlag::Selected);
    EXPECT_FALSE(button->flags & ControlFlag::Pressable);
    button->contentLook = 0;
    EXPECT_TRUE(button->Draw(nullptr));
}

} // namespace
