// The control record, its flags, the focus pointer, records and the two
// leaf controls.
#include <gtest/gtest.h>

#include "gfx/CanvasTestUtil.h"
#include "ControlHarness.h"
#include "ui/controls/Button.h"

namespace {

TEST(Control, ChangeFlagsModes)
{
    struct Case {
        uint32_t flags, mask;
        int mode;
        uint32_t expected;
    } cases[] = {
        {0x100, 0x300, 2, 0x000}, // any bit set: toggling clears the whole mask
        {0x000, 0x300, 2, 0x300},
        {0x301, 0x1, 0, 0x300},
        {0x300, 0x41, 1, 0x341},
        {0x300, 0xFF, 3, 0x300}, // unknown mode
        {0x80300, 0x300, 2, 0x80000}, // other bits stay
    };
    for (const Case& k : cases) {
        Control c;
        c.flags = k.flags;
        c.ChangeFlags(k.mask, k.mode);
        EXPECT_EQ(c.flags, k.expected) << std::hex << k.flags << " " << k.mask << " " << k.mode;
    }
}

TEST(Control, SetIdentitySetsOnlyWhatIsGiven)
{
    Control c;
    c.SetIdentity(5, "Name", 3);
    c.SetIdentity(0, nullptr, 0);
    EXPECT_EQ(c.id, 5);
    EXPECT_STREQ(c.name.GetText(), "Name");
    EXPECT_EQ(c.sizeSpec, 3);
    c.SetIdentity(0, "Other", 0);
    EXPECT_EQ(c.id, 5);
    EXPECT_STREQ(c.name.GetText(), "Other");
}

TEST(Control, WithoutParentForwardingAnswersNone)
{
    Control c;
    EXPECT_FALSE(c.RequestInput(&c));
    EXPECT_EQ(c.FindByName("x"), nullptr);
    EXPECT_FALSE(c.PostRecord("a", "b", 1, 2, 3, 4));
    EXPECT_EQ(c.GetCanvas(nullptr), nullptr);
    EXPECT_FALSE(c.Draw(nullptr));
    EXPECT_EQ(c.GetRoot(), &c);
}

TEST(Control, ForwardingReachesTheRoot)
{
    HarnessRoot root(200, 200, 64);
    Panel* panel = root.AddPanel(new Panel, 0, "Inner", 50, true, false, false);
    Control* leaf = panel->Add(new Control, 0, "Leaf", 1);
    EXPECT_TRUE(leaf->RequestInput(leaf));
    EXPECT_EQ(root.inputAsked, leaf);
    EXPECT_TRUE(leaf->PostRecord("P", "Q", 5, 1, 2, 3));
    EXPECT_EQ(root.recordsPosted, 1);
    // A control's search runs in its parent's subtree, the parent excluded.
    EXPECT_EQ(leaf->FindByName("LEAF"), leaf);
    EXPECT_EQ(leaf->FindByName("inner"), nullptr);
    EXPECT_EQ(root.FindByName("inner"), panel);
    EXPECT_EQ(leaf->GetRoot(), &root);
}

TEST(Control, DestroyingTheFocusControlClearsTheFocus)
{
    Control* c = new Control;
    FocusControl() = c;
    delete c;
    EXPECT_EQ(FocusControl(), nullptr);
    Control other;
    FocusControl() = &other;
    Control* third = new Control;
    delete third;
    EXPECT_EQ(FocusControl(), &other);
    FocusControl() = nullptr;
}

TEST(Control, TakeRecordEmptiesTheGivenRecord)
{
    PostedRecord r;
    r.InitToolBarMode();
    Control c;
    c.TakeRecord(r);
    EXPECT_TRUE(r.firstText.IsEmpty());
    EXPECT_TRUE(r.secondText.IsEmpty());
    EXPECT_EQ(c.record.kind, 5);
    EXPECT_STREQ(c.record.firstText.GetText(), "ToolBarPanel");
    EXPECT_STREQ(c.record.secondText.GetText(), "Mode");
    EXPECT_EQ(c.record.a, 50);
    EXPECT_EQ(c.record.b, 50);
    EXPECT_EQ(c.record.c, 0);
}

TEST(Control, GetCanvasChainsTheClipsOfTheAncestors)
{
    HarnessRoot root(300, 300, 64);
    Panel* outer = root.AddPanel(new Panel, 0, "Outer", 2, true, false, false);
    Control* leaf = outer->Add(new Control, 0, "Leaf", 1);
    root.Layout();
    outer->scrollOffset = 10;
    Canvas* c = leaf->GetCanvas(nullptr);
    ASSERT_EQ(c, &root.canvas);
    // The leaf sits at the top of the outer panel, which is scrolled by 10.
    EXPECT_EQ(c->originX, 0);
    EXPECT_EQ(c->originY, -10);
    EXPECT_EQ(c->clipYMin, 0);
    EXPECT_EQ(c->clipYMax, 53);
    EXPECT_TRUE(c->clipValid);
}

// The box colour at the middle of a 120 x 40 button, drawn flat.
uint32_t ButtonBoxColour(int targetValue, int selectedStyle)
{
    HarnessRoot root(200, 100, 64);
    root.canvas.boxStyle = BoxFlat;
    int target = targetValue;
    Button* b = root.AddButton(new Button, 0, "", 1, "", 7, &target, selectedStyle, 1);
    root.Frame();
    return PixelAt(root.canvas, b->width / 2, b->height / 2);
}

TEST(Button, LooksChosenWhenItsTargetHoldsItsValue)
{
    HarnessRoot probe(10, 10, 64);
    uint32_t plain = ButtonBoxColour(3, 0);
    uint32_t pressed = ButtonBoxColour(7, 0);
    uint32_t selected = ButtonBoxColour(7, 1);
    EXPECT_EQ(plain, probe.canvas.colorSlots[5]);
    EXPECT_EQ(pressed, probe.canvas.colorSlots[6]);
    EXPECT_NE(selected, pressed);
}

TEST(Button, ClickWritesItsValueIntoTheTarget)
{
    Button b;
    b.value = 12;
    EXPECT_TRUE(b.Click(0, 0)); // no target: handled all the same
    int target = 0;
    b.target = &target;
    EXPECT_TRUE(b.Click(0, 0));
    EXPECT_EQ(target, 12);
    EXPECT_TRUE(b.flags & ControlFlag::Pressable);
}

TEST(Button, BlankNameDrawsNoText)
{
    HarnessRoot root(200, 64, 64);
    root.canvas.boxStyle = BoxFlat;
    root.AddButton(new Button, 0, "   \t", 1, " ", 0, nullptr, 0, 1);
    root.Frame();
    // Inside the shade lines of the flat box only the box colour shows.
    uint32_t box = root.canvas.colorSlots[5];
    int other = 0;
    for (int y = 0; y < 63; ++y)
        for (int x = 0; x < 199; ++x)
            other += PixelAt(root.canvas, x, y) != box;
    EXPECT_EQ(other, 0);
}

// Pixels in the rectangle that differ from the colour.
int Ink(const Canvas& c, int x0, int y0, int x1, int y1, uint32_t background)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += PixelAt(c, x, y) != background;
    return n;
}

TEST(Button, WideLayoutNeedsMoreThanTwiceTheHeight)
{
    // Tall layout: the name sits under the icon, in the lower band; the wide
    // layout puts it beside the icon and leaves that band to the empty
    // second text.
    for (int w : {128, 129}) {
        HarnessRoot root(w, 64, 64);
        root.canvas.boxStyle = BoxFlat;
        root.AddButton(new Button, 38, "Name", 1, "", 0, nullptr, 0, 1);
        root.Frame();
        int lower = Ink(root.canvas, 0, 50, w - 1, 63, root.canvas.colorSlots[5]);
        if (w == 128)
            EXPECT_GT(lower, 0);
        else
            EXPECT_EQ(lower, 0);
    }
}

TEST(Content, SecondIconFromTwiceTheHeight)
{
    for (int w : {127, 128}) {
        HarnessRoot root(w, 64, 64);
        root.canvas.boxStyle = BoxFlat;
        Content* row = static_cast<Content*>(root.Add(new Content, 0, "", 1));
        row->secondIcon = 29;
        root.Frame();
        int right = Ink(root.canvas, w / 2, 0, w - 1, 63, root.canvas.colorSlots[1]);
        if (w == 128)
            EXPECT_GT(right, 0);
        else
            EXPECT_EQ(right, 0);
    }
}

} // namespace
