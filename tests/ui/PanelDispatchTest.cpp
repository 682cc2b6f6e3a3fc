// Panel drawing (culling, pop-ups) and the routing of pointer, wheel and key
// events through a control tree.
#include <gtest/gtest.h>

#include "gfx/CanvasTestUtil.h"
#include "ControlHarness.h"
#include "ui/controls/UiState.h"

namespace {

constexpr int B = 64;

// A leaf that counts what reaches it.
class Probe : public Control {
public:
    Canvas* GetCanvas(Canvas* canvas) override
    {
        ++visits;
        return Control::GetCanvas(canvas);
    }
    bool Draw(Canvas* canvas) override
    {
        ++draws;
        return Control::Draw(canvas);
    }
    bool Press(int px, int py) override
    {
        ++presses;
        lastX = px;
        lastY = py;
        return pressAnswer;
    }
    bool Click(int px, int py) override
    {
        ++clicks;
        lastX = px;
        lastY = py;
        return true;
    }
    bool Release(int, int) override
    {
        ++releases;
        return true;
    }
    int visits = 0, draws = 0, presses = 0, clicks = 0, releases = 0;
    int lastX = -1, lastY = -1;
    bool pressAnswer = true;
};

struct Dispatch : ::testing::Test {
    void TearDown() override
    {
        FocusControl() = nullptr;
        ReleaseBusyFlag();
        WindowVisible() = 1;
    }
    // A vertical list of n probes of one unit in a root of 400 x view.
    Probe* Fill(HarnessRoot& root, int n)
    {
        Probe* first = nullptr;
        for (int i = 0; i < n; ++i) {
            Probe* p = new Probe;
            root.Add(p, 0, nullptr, 1);
            if (!first)
                first = p;
        }
        root.Layout();
        return first;
    }
    static Probe* At(HarnessRoot& root, int index)
    {
        Control* c = root.firstChild;
        while (index-- > 0)
            c = c->next;
        return static_cast<Probe*>(c);
    }
};

TEST_F(Dispatch, ModalPopupTakesEveryPress)
{
    HarnessRoot root(400, 400, B);
    Probe* under = Fill(root, 4);
    Panel* popup = new Panel;
    root.Open(popup, ControlFlag::Popup, 2, 2, 0, 0);
    EXPECT_FALSE(root.Press(10, 10)); // outside the pop-up, over the first probe
    EXPECT_FALSE(root.Click(10, 10));
    EXPECT_EQ(under->presses, 0);
    EXPECT_EQ(under->clicks, 0);
    EXPECT_TRUE(root.Press(200, 200));
    EXPECT_EQ(root.pressedChild, popup);
}

TEST_F(Dispatch, NonModalPopupLetsOtherPointsThrough)
{
    HarnessRoot root(400, 400, B);
    Fill(root, 4);
    Panel* popup = new Panel;
    Probe* inside = new Probe;
    popup->Add(inside, 0, nullptr, 1);
    root.Open(popup, ControlFlag::Popup | ControlFlag::NonModal, 2, 2, 0, 0);
    Panel* second = new Panel;
    root.Open(second, ControlFlag::Popup | ControlFlag::NonModal | ControlFlag::TopCentred, 1, 1,
        0, 0);
    EXPECT_TRUE(root.Click(10, 3 * B + 10));
    EXPECT_EQ(At(root, 3)->clicks, 1);
    EXPECT_EQ(At(root, 3)->lastY, 10);
    // Through the top pop-up to the one before it, then into its child.
    const int corner = (400 - 2 * B) / 2;
    EXPECT_TRUE(root.Click(corner + 5, corner + 7));
    EXPECT_EQ(inside->clicks, 1);
    EXPECT_EQ(inside->lastX, 5);
    EXPECT_EQ(inside->lastY, 7);
}

TEST_F(Dispatch, PressMarksTheChildAndRedrawsItWhenUnhandled)
{
    HarnessRoot root(400, 400, B);
    Probe* p = Fill(root, 3);
    p->pressAnswer = false;
    EXPECT_TRUE(root.Press(30, 20));
    EXPECT_EQ(p->lastX, 30);
    EXPECT_EQ(p->lastY, 20);
    EXPECT_TRUE(p->flags & ControlFlag::Pressed);
    EXPECT_EQ(p->draws, 1);
    EXPECT_FALSE(root.Release(30, 20)); // so that the root goes on to the click
    EXPECT_FALSE(p->flags & ControlFlag::Pressed);
    EXPECT_EQ(p->releases, 1);
    EXPECT_EQ(root.pressedChild, nullptr);

    Probe* q = At(root, 1);
    EXPECT_TRUE(root.Press(30, B + 1));
    EXPECT_EQ(q->draws, 0);
    EXPECT_FALSE(root.Press(30, 3 * B + 5)); // below the content: no hit
    EXPECT_EQ(root.pressedChild, q); // the earlier press stays
}

TEST_F(Dispatch, HiddenChildrenAreNeverHit)
{
    HarnessRoot root(400, 400, B);
    Probe* p = Fill(root, 2);
    p->flags |= ControlFlag::Hidden;
    root.Layout();
    EXPECT_TRUE(root.Click(10, 10));
    EXPECT_EQ(p->clicks, 0);
    EXPECT_EQ(At(root, 1)->clicks, 1);
}

TEST_F(Dispatch, DragScrollsAndReleaseClamps)
{
    HarnessRoot root(400, 4 * B, B);
    Fill(root, 4); // exactly as long as the view
    ASSERT_TRUE(root.Press(200, 100));
    EXPECT_TRUE(root.Drag(200, 70, 0, -30));
    EXPECT_EQ(root.scrollOffset, 30);
    EXPECT_EQ(root.scrolling, 1);
    root.Release(200, 70);
    EXPECT_EQ(root.scrollOffset, 0);
    EXPECT_EQ(root.scrolling, 0);
    EXPECT_FALSE(root.Drag(200, 40, 0, -30)); // nothing pressed
}

TEST_F(Dispatch, DragDoesNotScrollShortOrFixedLists)
{
    HarnessRoot root(400, 4 * B, B);
    Fill(root, 3);
    root.Press(200, 10);
    EXPECT_FALSE(root.Drag(200, 0, 0, -10));
    root.Release(200, 0);
    HarnessRoot fixed(400, 4 * B, B);
    Fill(fixed, 8);
    fixed.noScrolling = 1;
    fixed.Press(200, 10);
    EXPECT_FALSE(fixed.Drag(200, 0, 0, -10));
    EXPECT_EQ(fixed.scrollOffset, 0);
}

TEST_F(Dispatch, StripDragMovesThroughTheWholeContent)
{
    HarnessRoot root(400, 4 * B, B);
    Fill(root, 16);
    ASSERT_TRUE(root.Press(10, 0)); // within one unit of the left edge
    EXPECT_EQ(root.stripPress, 1);
    EXPECT_TRUE(root.Drag(10, 4 * B, 0, 4 * B));
    EXPECT_EQ(root.scrollOffset, 16 * B);
    root.Release(10, 4 * B);
    EXPECT_EQ(root.scrollOffset, 12 * B);
    root.Press(200, 0);
    EXPECT_EQ(root.stripPress, 0);
}

TEST_F(Dispatch, WheelStepsBy64)
{
    HarnessRoot root(400, 4 * B, B);
    Fill(root, 10);
    EXPECT_TRUE(root.Zoom(100, 100, 0.8, 0));
    EXPECT_EQ(root.scrollOffset, 64);
    EXPECT_TRUE(root.Zoom(100, 100, 1.25, 0));
    EXPECT_EQ(root.scrollOffset, 0);
    EXPECT_TRUE(root.Zoom(100, 100, 1.25, 0));
    EXPECT_EQ(root.scrollOffset, 0); // clamped at the start

    HarnessRoot shortList(400, 4 * B, B);
    Fill(shortList, 2);
    EXPECT_FALSE(shortList.Zoom(100, 10, 0.8, 0));
    EXPECT_FALSE(shortList.Zoom(100, 3 * B, 0.8, 0)); // no child there
}

TEST_F(Dispatch, CullingVisitsOnlyTheVisibleRows)
{
    HarnessRoot root(400, 4 * B, B);
    Fill(root, 1000);
    root.scrollOffset = 3 * B;
    root.Draw(nullptr);
    // Row 2 ends exactly at the offset: visited, with an empty clip.
    EXPECT_EQ(At(root, 1)->visits, 0);
    EXPECT_EQ(At(root, 2)->visits, 1);
    EXPECT_EQ(At(root, 2)->draws, 0);
    for (int i = 3; i <= 6; ++i)
        EXPECT_EQ(At(root, i)->draws, 1) << i;
    // Row 7 starts exactly at the end of the view: visited, nothing drawn;
    // row 8 starts beyond it and stops the loop.
    EXPECT_EQ(At(root, 7)->visits, 1);
    EXPECT_EQ(At(root, 7)->draws, 0);
    EXPECT_EQ(At(root, 8)->visits, 0);
    EXPECT_EQ(At(root, 500)->visits, 0);
}

TEST_F(Dispatch, OpenPopupTurnsCullingOff)
{
    HarnessRoot root(400, 4 * B, B);
    Fill(root, 20);
    Panel* popup = new Panel;
    root.Open(popup, ControlFlag::Popup | ControlFlag::NonModal, 2, 2, 0, 0);
    At(root, 19)->visits = 0;
    root.Draw(nullptr);
    EXPECT_EQ(At(root, 19)->visits, 1);
}

TEST_F(Dispatch, BusyAndMinimisedDrawing)
{
    HarnessRoot root(400, 4 * B, B);
    Probe* main = new Probe;
    root.Add(main, 0, "Main", 1);
    Probe* other = new Probe;
    root.Add(other, 0, "Other", 1);
    root.Layout();
    TakeBusyFlag();
    EXPECT_TRUE(root.Draw(nullptr));
    EXPECT_EQ(main->draws, 0);
    EXPECT_EQ(other->draws, 1);
    ReleaseBusyFlag();
    WindowVisible() = 0;
    EXPECT_FALSE(root.Draw(nullptr));
    EXPECT_EQ(other->draws, 1);
}

TEST_F(Dispatch, EscapeDestroysAPanelOpenedOverAnother)
{
    HarnessRoot root(400, 400, B);
    Panel* host = root.AddPanel(new Panel, 0, "Host", 50, true, false, false);
    Panel* base = host->AddPanel(new Panel, 0, "Base", 50, true, false, false);
    EXPECT_FALSE(base->Key(27, 0, 0)); // the only panel of its host
    Panel* over = new Panel;
    host->Open(over, 0, 0, 0, 0, 0);
    EXPECT_FALSE(over->Key(13, 0, 0));
    EXPECT_TRUE(over->Key(27, 0, 0));
    EXPECT_EQ(host->firstChild, base);
    EXPECT_EQ(FocusControl(), base);
}

TEST_F(Dispatch, DimmingKeepsTheClipsOfThePanelsAround)
{
    HarnessRoot root(200, 200, B);
    root.canvas.boxStyle = BoxFlat;
    Panel* inner = root.AddPanel(new Panel, 0, "Inner", 50, true, false, false);
    inner->Add(new Control, 0, nullptr, 1);
    Panel* popup = new Panel;
    popup->Add(new Control, 0, nullptr, 1);
    root.Layout();
    inner->Open(popup, ControlFlag::Popup, 1, 1, 0, 0);
    FillAll(root.canvas, 0xFFFFFFFF);
    root.Draw(nullptr);
    EXPECT_EQ(root.canvas.clipStack.GetCount(), 1); // only the root's own clip is left
    // The root still filled its empty lower half after the pop-up dimmed everything.
    EXPECT_EQ(PixelAt(root.canvas, 100, 190), root.canvas.colorSlots[0]);
    // Outside the inner panel's content and the pop-up, the dimming shows.
    EXPECT_NE(PixelAt(root.canvas, 100, 90), 0xFFFFFFFFu);
}

} // namespace
