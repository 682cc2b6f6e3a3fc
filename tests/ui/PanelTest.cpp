// Panel building, layout by size code, opening and closing, searches and
// the scroll offset.
#include <gtest/gtest.h>

#include "ControlHarness.h"
#include "gfx/FontTestUtil.h"
#include "ui/controls/Button.h"

namespace {

constexpr int B = 64;

struct PanelFixture : ::testing::Test {
    void TearDown() override { FocusControl() = nullptr; }
};

TEST_F(PanelFixture, VerticalHeightsFromUnitsAndPercent)
{
    HarnessRoot root(300, 10 * B, B);
    Control* a = root.Add(new Control, 0, "a", 1);
    Control* b = root.Add(new Control, 0, "b", 50);
    Control* c = root.Add(new Control, 0, "c", 50);
    ASSERT_TRUE(root.Layout());
    const int percent = (50 * 9 * B + 50) / 100;
    EXPECT_EQ(a->height, B);
    EXPECT_EQ(b->height, percent);
    EXPECT_EQ(c->height, percent);
    EXPECT_EQ(b->y, B);
    EXPECT_EQ(c->y, B + percent);
    EXPECT_EQ(root.contentLength, B + 2 * percent);
    EXPECT_EQ(c->width, 300);
    EXPECT_TRUE(c->flags & ControlFlag::Vertical);
}

TEST_F(PanelFixture, HorizontalWidthsAndTheirFloor)
{
    struct Case {
        int panelWidth, unitsBefore, sizeCode, base, expected;
    } cases[] = {
        // 37 pixels free: (10 * 37 + 50) / 100 = 4, but at least B * 10 / 100.
        {37 + 64, 1, 10, 64, 6},
        {37 + 20, 1, 10, 20, 4},
        {400, 0, 50, 64, 200},
        {400, 2, 25, 64, (25 * (400 - 128) + 50) / 100},
    };
    for (const Case& k : cases) {
        HarnessRoot root(k.panelWidth, 100, k.base);
        root.vertical = 0;
        for (int i = 0; i < k.unitsBefore; ++i)
            root.Add(new Control, 0, nullptr, 1);
        Control* child = root.Add(new Control, 0, nullptr, k.sizeCode);
        child->flags |= ControlFlag::Vertical;
        ASSERT_TRUE(root.Layout());
        EXPECT_EQ(child->width, k.expected) << k.panelWidth << " " << k.sizeCode;
        EXPECT_EQ(child->x, k.unitsBefore * k.base);
        EXPECT_EQ(child->height, 100);
        EXPECT_FALSE(child->flags & ControlFlag::Vertical);
    }
}

TEST_F(PanelFixture, HiddenChildTakesNoRoom)
{
    HarnessRoot root(200, 400, B);
    root.Add(new Control, 0, nullptr, 1);
    Control* hidden = root.Add(new Control, 0, nullptr, 2);
    hidden->flags |= ControlFlag::Hidden;
    Control* after = root.Add(new Control, 0, nullptr, 50);
    ASSERT_TRUE(root.Layout());
    EXPECT_EQ(hidden->height, 0);
    EXPECT_EQ(hidden->y, after->y);
    // The percent shares the room after the visible unit children only.
    EXPECT_EQ(after->height, (50 * (400 - B) + 50) / 100);
}

TEST_F(PanelFixture, ClampedToThePanelUnlessAllowed)
{
    HarnessRoot root(200, 3 * B, B);
    Control* tall = root.Add(new Control, 0, nullptr, 5);
    root.Layout();
    EXPECT_EQ(tall->height, 3 * B);
    root.clampChildren = 0;
    root.Layout();
    EXPECT_EQ(tall->height, 5 * B);
}

TEST_F(PanelFixture, SeparatorLineNarrowsTheChildren)
{
    HarnessRoot root(200, 300, B);
    root.flags |= ControlFlag::SeparatorLine;
    Control* c = root.Add(new Control, 0, nullptr, 1);
    root.Layout();
    EXPECT_EQ(c->width, 199);
}

TEST_F(PanelFixture, AutoOrientationFollowsTheShape)
{
    struct Case {
        int w, h;
        uint8_t vertical;
    } cases[] = {{400, 300, 0}, {400, 400, 1}, {300, 400, 1}, {1000, 6 * B, 1}};
    for (const Case& k : cases) {
        HarnessRoot root(k.w, k.h, B);
        root.autoOrientation = 1;
        root.vertical = 1 - k.vertical;
        root.Layout();
        EXPECT_EQ(root.vertical, k.vertical) << k.w << "x" << k.h;
    }
}

TEST_F(PanelFixture, PopupPlacement)
{
    HarnessRoot root(5 * B, 8 * B, B);
    root.Add(new Control, 0, "Row", 1);
    Panel* top = new Panel;
    root.Open(top, ControlFlag::Popup | ControlFlag::TopCentred, 8, 1, 0, 0);
    EXPECT_EQ(top->width, 5 * B); // clamped to the host
    EXPECT_EQ(top->x, 0);
    EXPECT_EQ(top->y, B);
    EXPECT_EQ(root.contentLength, B); // pop-ups take no room
    EXPECT_EQ(root.lastChild, top);
    top->Close(false, false);
    delete top;

    Panel* placed = new Panel;
    root.Open(placed, ControlFlag::Popup | ControlFlag::AtStoredPosition, 2, 2, 4 * B, 10);
    EXPECT_EQ(placed->x, 3 * B); // pulled back inside the right edge
    EXPECT_EQ(placed->y, 10);
    EXPECT_EQ(root.storedX, 4 * B);
    placed->Destroy(false, false);

    Panel* centred = new Panel;
    centred->SetIdentity(7, "Card", 0);
    root.Open(centred, ControlFlag::Popup, 3, 2, 0, 0);
    EXPECT_STREQ(centred->name.GetText(), "Card");
    EXPECT_EQ(centred->id, 7);
    EXPECT_EQ(centred->x, B);
    EXPECT_EQ(centred->y, 3 * B);
    EXPECT_EQ(centred->sizeSpec, 3 * 256 + 2);
}

TEST_F(PanelFixture, PopupGivesTheFocusBackByName)
{
    HarnessRoot root(400, 400, B);
    Panel* list = root.AddPanel(new Panel, 0, "List", 50, true, false, false);
    list->Add(new Control, 0, "Field", 1);
    FocusControl() = list->firstChild;
    Panel* popup = new Panel;
    root.Open(popup, ControlFlag::Popup, 3, 3, 0, 0);
    EXPECT_EQ(FocusControl(), popup);
    EXPECT_STREQ(popup->focusName.GetText(), "Field");
    // The list is rebuilt while the pop-up is open.
    list->DeleteChildren();
    Control* rebuilt = list->Add(new Control, 0, "Field", 1);
    EXPECT_TRUE(popup->Close(true, true));
    EXPECT_EQ(FocusControl(), rebuilt);
    EXPECT_TRUE(popup->focusName.IsEmpty());
    EXPECT_EQ(popup->parent, nullptr);
    EXPECT_EQ(root.lastChild, list);
    delete popup;
}

TEST_F(PanelFixture, PopupFocusRules)
{
    HarnessRoot root(400, 400, B);
    Control* field = root.Add(new Control, 0, "Field", 1);
    FocusControl() = field;
    Panel* keep = new Panel;
    root.Open(keep, ControlFlag::Popup | ControlFlag::KeepFocus | ControlFlag::NonModal, 2, 2, 0,
        0);
    EXPECT_EQ(FocusControl(), field);
    EXPECT_TRUE(keep->focusName.IsEmpty()); // non-modal pop-ups remember nothing
    keep->Destroy(false, false);
    EXPECT_EQ(FocusControl(), field);

    Panel* plain = new Panel;
    root.Open(plain, ControlFlag::Popup | ControlFlag::NonModal, 2, 2, 0, 0);
    EXPECT_EQ(FocusControl(), plain);
    plain->Destroy(false, false);
    EXPECT_EQ(FocusControl(), &root); // no remembered name: the host
}

TEST_F(PanelFixture, InPlaceOpenShowsAHiddenHostAndCloseHidesIt)
{
    HarnessRoot root(400, 400, B);
    Panel* host = root.AddPanel(new Panel, 0, "Host", 50, true, false, false);
    Control* below = host->Add(new Control, 0, "Below", 1);
    host->flags |= ControlFlag::Hidden;
    root.Layout();
    EXPECT_EQ(host->height, 0);

    Panel* page = new Panel;
    host->Open(page, 0, 0, 0, 0, 0);
    EXPECT_EQ(host->firstChild, page);
    EXPECT_EQ(page->next, below);
    EXPECT_FALSE(host->flags & ControlFlag::Hidden);
    EXPECT_EQ(FocusControl(), page);
    root.Layout();
    EXPECT_GT(host->height, 0);

    EXPECT_TRUE(page->Close(true, true));
    EXPECT_EQ(FocusControl(), below); // the next sibling takes the focus
    EXPECT_TRUE(host->flags & ControlFlag::Hidden);
    EXPECT_EQ(host->height, 0); // the host's parent was laid out again
    EXPECT_EQ(host->firstChild, below);
    delete page;
}

TEST_F(PanelFixture, CloseWithoutParentChangesNothing)
{
    Panel loose;
    Control other;
    FocusControl() = &other;
    EXPECT_FALSE(loose.Close(true, true));
    EXPECT_EQ(FocusControl(), &other);
}

TEST_F(PanelFixture, SearchesInPreOrder)
{
    HarnessRoot root(400, 400, B);
    Panel* first = root.AddPanel(new Panel, 0, "First", 1, true, false, false);
    Control* deep = first->Add(new Control, 0, "Šárka", 1);
    deep->value = 9;
    Control* second = root.Add(new Control, 0, "šÁRKA", 1);
    second->value = 9;
    second->flags |= 0x10000;
    EXPECT_EQ(root.FindByName("ŠÁRKA"), deep); // the child panel's subtree comes first
    EXPECT_EQ(root.FindByValue(9), deep);
    EXPECT_EQ(root.FindFlagged(), second);
    EXPECT_EQ(root.FindByName("none"), nullptr);
    EXPECT_EQ(root.FindByName("First"), first);
    Control* unnamed = root.Add(new Control, 0, nullptr, 1);
    EXPECT_EQ(root.FindByName(nullptr), unnamed); // two missing texts are equal
}

TEST_F(PanelFixture, ScrollOffsetClampAndScrollToChild)
{
    HarnessRoot root(200, 3 * B, B);
    for (int i = 0; i < 10; ++i)
        root.Add(new Control, 0, nullptr, 1);
    root.Layout();
    root.ScrollToChild(4);
    EXPECT_EQ(root.scrollOffset, 4 * B);
    root.ScrollToChild(50); // past the end: the last child, clamped
    EXPECT_EQ(root.scrollOffset, 7 * B);
    // The index sticks: a drag scroll lasts only until the next layout.
    root.ScrollToChild(2);
    root.scrollOffset = 5;
    root.Layout();
    EXPECT_EQ(root.scrollOffset, 2 * B);
    root.ScrollToChild(0);
    root.scrollOffset = 5;
    root.Layout();
    EXPECT_EQ(root.scrollOffset, 5);
    root.scrollOffset = -30;
    root.ClampScroll();
    EXPECT_EQ(root.scrollOffset, 0);
    root.ScrollToChild(3);
    root.DeleteChildren();
    EXPECT_EQ(root.scrollToIndex, 0);
    EXPECT_EQ(root.scrollOffset, 0);
}

TEST_F(PanelFixture, ShortContentAlwaysClampsToZero)
{
    HarnessRoot root(200, 5 * B, B);
    root.Add(new Control, 0, nullptr, 2);
    root.Layout();
    root.scrollOffset = 40;
    root.ClampScroll();
    EXPECT_EQ(root.scrollOffset, 0);
}

TEST_F(PanelFixture, LayoutWithoutCanvasOrBaseSize)
{
    Panel loose;
    EXPECT_FALSE(loose.Layout());
    HarnessRoot root(100, 100, 0);
    EXPECT_FALSE(root.Layout());
}

TEST_F(PanelFixture, AddHelpersRefuseMissingControls)
{
    HarnessRoot root(100, 100, B);
    EXPECT_EQ(root.Add(nullptr, 1, "x", 1), nullptr);
    EXPECT_EQ(root.AddPanel(nullptr, 1, "x", 1, true, false, false), nullptr);
    EXPECT_EQ(root.AddButton(nullptr, 1, "x", 1, "", 0, nullptr, 0, 1), nullptr);
    EXPECT_EQ(root.firstChild, nullptr);
}

// Pixels of the canvas in the panel's accent colour: the scroll hints' fill.
int AccentPixels(const Canvas& c)
{
    const uint32_t accent = c.colorSlots[SlotAccent] & 0x00FFFFFFu;
    int n = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const uint8_t* p = c.pixels + size_t(y) * size_t(c.stride) + size_t(x) * 4;
            n += ((uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) == accent);
        }
    return n;
}

// A list longer than its view hints at the rest; a stack of whole pages,
// one shown at a time, draws no hint over the shown page.
TEST_F(PanelFixture, ScrollHintsOnlyForListsLongerThanTheView)
{
    const struct {
        const char* what;
        int children, sizeCode;
        bool hint;
    } cases[] = {
        {"rows past the view", 5, 1, true},
        {"rows within the view", 2, 1, false},
        {"a stack of whole pages", 3, 100, false},
    };
    for (const auto& k : cases) {
        HarnessRoot root(3 * B, 3 * B, B);
        for (int i = 0; i < k.children; ++i)
            root.Add(new Control, 0, nullptr, k.sizeCode);
        root.Frame();
        EXPECT_EQ(AccentPixels(root.canvas) > 0, k.hint) << k.what;
    }
}

// A row that draws a text of its own, not its name: its tip would show
// what the row does not.
class OwnTextRow : public Content {
public:
    bool Draw(Canvas* canvas) override
    {
        canvas = DrawingCanvas(canvas);
        if (!canvas)
            return false;
        canvas->DrawTextInBox(0, 0, width, height, "A text of its own far too long for the row",
            {SlotContentText, AlignMiddleLeft, 38, TextKeepStart});
        return true;
    }
};

// A label the draw cut shows whole in a tip while held, once however often
// the long press repeats; a label that fits opens none. A list row (a
// layer's or a class's) does the same with its name, and a row that draws
// other texts than its name and detail opens none.
TEST_F(PanelFixture, HeldCutLabelShowsWholeInOneTip)
{
    enum Kind { AButton, ARow, OwnText };
    const struct {
        const char* name;
        bool cut;
        Kind kind;
        bool tip;
    } cases[] = {
        {"A name far too long for its button", true, AButton, true},
        {"Ok", false, AButton, false},
        {"Tree-survey-2026-north-slope-plots-of-the-old-oaks", true, ARow, true},
        {"Trees", false, ARow, false},
        {"Trees", true, OwnText, false},
    };
    UseShippedFonts();
    for (const auto& k : cases) {
        HarnessRoot root(4 * B, 4 * B, B);
        Panel* bar = root.AddPanel(new Panel, 0, "bar", 1, false, false, true);
        root.Add(new Control, 0, "rest", 100);
        Control* b;
        if (k.kind == AButton) {
            b = bar->AddButton(new Button, 1, k.name, 1, "", 0, nullptr, 0, 1);
        } else {
            auto* row = k.kind == ARow ? new Content : new OwnTextRow;
            b = bar->Add(row, 1, k.name, 100);
            row->detailText.Set("Points: 3");
        }
        b->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
        root.Frame();
        EXPECT_EQ(b->textCut, k.cut) << k.name;
        EXPECT_EQ(b->LongClick(B / 2, B / 2), k.tip) << k.name;
        b->LongClick(B / 2, B / 2);
        int tips = 0;
        for (Control* c = root.firstChild; c; c = c->next)
            tips += (c->flags & ControlFlag::Popup) != 0;
        EXPECT_EQ(tips, k.tip ? 1 : 0) << k.name;
        if (k.tip) {
            // Under the button, clear of the pressed point, with the whole name.
            Control* tip = root.lastChild;
            EXPECT_GE(tip->y, b->height);
            auto* tipPanel = dynamic_cast<Panel*>(tip);
            ASSERT_NE(tipPanel, nullptr);
            ASSERT_NE(tipPanel->firstChild, nullptr);
        }
    }
}

} // namespace
