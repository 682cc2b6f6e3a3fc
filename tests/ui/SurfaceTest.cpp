// The root panel: input routing, message pop-ups, the request queue and the
// exit box; the window tests run under SDL's offscreen driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <cstring>
#include <thread>
#include <vector>

#include "gfx/FontTestUtil.h"
#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "foundation/LogWriter.h"
#include "platform/WindowHost.h"
#include "support/RecordingCore.h"
#include "ui/controls/UiState.h"
#include "ui/surface/LogContents.h"
#include "ui/surface/Surface.h"
#include "ui/surface/SurfaceWindow.h"

namespace {

// Counts what reaches it.
class Probe : public Control {
public:
    bool Press(int, int) override { return ++presses, true; }
    bool Drag(int, int, int, int) override { return ++drags, true; }
    bool Click(int, int) override { return ++clicks, true; }
    bool LongClick(int, int) override { return ++longClicks, true; }
    bool Key(int code, int, int) override { return keys.push_back(code), true; }
    int presses = 0;
    int drags = 0;
    int clicks = 0;
    int longClicks = 0;
    std::vector<int> keys;
};

class TestSurface : public Surface {
public:
    bool ProcessSingleRequest(const AppRequest& request) override
    {
        seen.push_back(request.kind);
        return request.kind != failingKind;
    }
    bool LongClick(int x, int y) override { return ++longClicks, Surface::LongClick(x, y); }
    std::vector<int> seen;
    int longClicks = 0;
    int failingKind = -1;
};

int CountLogLines(const char* title)
{
    std::lock_guard<std::mutex> guard(GetLogLock());
    int n = 0;
    Array<LogBaseEntry*>& list = GetLogEntries();
    for (int i = 0; i < list.GetCount(); ++i)
        n += std::strcmp(list[i]->title.GetText(), title) == 0;
    return n;
}

LogBaseEntry* NewestEntry()
{
    std::lock_guard<std::mutex> guard(GetLogLock());
    Array<LogBaseEntry*>& list = GetLogEntries();
    return list.GetCount() ? list[list.GetCount() - 1] : nullptr;
}

class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseShippedFonts();
        WindowVisible() = 1;
        ReleaseBusyFlag();
        FocusControl() = nullptr;
        ASSERT_TRUE(surface.Resize(400, 300, nullptr, 0.2));
        probe = new Probe;
        surface.Add(probe, 0, "Probe", 100);
        surface.Layout();
    }
    void TearDown() override
    {
        ReleaseBusyFlag();
        FocusControl() = nullptr;
    }

    // A plain modal pop-up: 2 x 1 units at the top left.
    Panel* OpenModal(uint32_t extraFlags = 0)
    {
        Panel* box = new Panel;
        box->name.Set("Box");
        Probe* inside = new Probe;
        box->Add(inside, 0, "Inside", 1);
        surface.Open(box, ControlFlag::Popup | extraFlags, 2, 1, 0, 0);
        return box;
    }

    // Shows the newest log entry the way the window message does.
    Panel* ShowMessage()
    {
        surface.Message();
        return dynamic_cast<Panel*>(surface.FindByName("LogMessagePanel"));
    }

    RecordingCore core;
    TestSurface surface;
    Probe* probe = nullptr;
};

TEST_F(SurfaceTest, DragThresholdIsThreeMillimetresOfManhattanTravel)
{
    // With 0.2 mm pixels the threshold is 15 pixels.
    struct Case {
        int dx, dy;
        bool drags;
    } cases[] = {{14, 0, false}, {7, 7, false}, {15, 0, true}, {8, -7, true}, {0, 20, true}};
    for (const Case& c : cases) {
        probe->drags = probe->clicks = probe->presses = 0;
        surface.Press(100, 100);
        surface.Drag(100 + c.dx, 100 + c.dy, 0, 0);
        surface.Release(100 + c.dx, 100 + c.dy);
        EXPECT_EQ(probe->drags, c.drags ? 1 : 0) << c.dx << "," << c.dy;
        EXPECT_EQ(probe->clicks, c.drags ? 0 : 1) << c.dx << "," << c.dy;
        EXPECT_EQ(surface.dragStarted, 0);
    }
}

TEST_F(SurfaceTest, RequestsRunNewestFirstAndFailuresStayQueued)
{
    surface.failingKind = 2;
    for (int kind : {1, 2, 3})
        surface.PostRequest(kind, Value());
    int before = CountLogLines("ProcessSingleRequest");
    surface.ProcessRequests();
    EXPECT_EQ(surface.seen, (std::vector<int> {3, 2, 1}));
    ASSERT_EQ(surface.PendingRequests(), 1); // kind 2, as the next drain shows
    EXPECT_EQ(CountLogLines("ProcessSingleRequest"), before + 1);

    surface.seen.clear();
    surface.ProcessRequests();
    EXPECT_EQ(surface.seen, (std::vector<int> {2}));
    surface.failingKind = -1;
    surface.ProcessRequests();
    EXPECT_EQ(surface.PendingRequests(), 0);
}

TEST_F(SurfaceTest, AFailingRequestIsDroppedAfterTenDrainsUnlessItWaits)
{
    class Waiting : public TestSurface {
    public:
        bool ProcessSingleRequest(const AppRequest& request) override
        {
            seen.push_back(request.kind);
            return false;
        }
        bool RequestWaits(const AppRequest& request) override { return request.kind == 4; }
    } waiting;
    for (int kind : {3, 4})
        waiting.PostRequest(kind, Value());
    int before = CountLogLines("ProcessSingleRequest");
    for (int drain = 0; drain < 12; ++drain)
        waiting.ProcessRequests();
    EXPECT_EQ(std::count(waiting.seen.begin(), waiting.seen.end(), 3), 10);
    EXPECT_EQ(std::count(waiting.seen.begin(), waiting.seen.end(), 4), 12);
    ASSERT_EQ(waiting.PendingRequests(), 1); // the waiting one
    EXPECT_EQ(CountLogLines("ProcessSingleRequest"), before + 2);
}

TEST_F(SurfaceTest, UnknownRequestKindIsLoggedOnceAndDropped)
{
    Value argument;
    argument.SetInt(7, true);
    surface.PostRequest(99, argument);
    int before = CountLogLines("ProcessSingleRequest");
    surface.ProcessRequests();
    surface.ProcessRequests();
    EXPECT_EQ(surface.PendingRequests(), 0);
    EXPECT_TRUE(surface.seen.empty());
    EXPECT_EQ(CountLogLines("ProcessSingleRequest"), before + 1);
    EXPECT_STREQ(NewestEntry()->detail.GetText(), "Error - requestCode:99 param:7");
}

TEST_F(SurfaceTest, RequestHandlersMayPostMoreRequestsForTheNextRepaint)
{
    class Reposting : public TestSurface {
    public:
        bool ProcessSingleRequest(const AppRequest& request) override
        {
            seen.push_back(request.kind);
            if (request.kind == 1)
                PostRequest(5, Value());
            return true;
        }
    } reposting;
    reposting.PostRequest(1, Value());
    reposting.ProcessRequests();
    EXPECT_EQ(reposting.seen, (std::vector<int> {1}));
    reposting.ProcessRequests();
    EXPECT_EQ(reposting.seen, (std::vector<int> {1, 5}));
}

TEST_F(SurfaceTest, EscOpensOneExitBoxWithoutFocusAndGoesToTheFocusControl)
{
    FocusControl() = probe;
    EXPECT_TRUE(surface.Key('a', 0, 0));
    EXPECT_TRUE(surface.Key(27, 0, 0));
    EXPECT_EQ(probe->keys, (std::vector<int> {'a', 27}));
    EXPECT_EQ(surface.FindByName("AppExitPanel"), nullptr);

    FocusControl() = nullptr;
    EXPECT_TRUE(surface.Key(27, 0, 0));
    Control* box = surface.FindByName("AppExitPanel");
    ASSERT_NE(box, nullptr);
    FocusControl() = nullptr;
    EXPECT_TRUE(surface.Key(27, 0, 0));
    int boxes = 0;
    for (Control* c = surface.firstChild; c; c = c->next)
        boxes += std::strcmp(c->name.GetText(), "AppExitPanel") == 0;
    EXPECT_EQ(boxes, 1);
}

TEST_F(SurfaceTest, ExitBoxHeightAndWarningFollowTheSurvey)
{
    core.surveyState = 1;
    ASSERT_TRUE(surface.OpenExitPanel());
    Panel* box = dynamic_cast<Panel*>(surface.FindByName("AppExitPanel"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->sizeSpec, (5 << 8) + 3);
    EXPECT_NE(surface.FindByName("GNSS survey in progress!"), nullptr);
    EXPECT_TRUE(box->flags & ControlFlag::Exclusive);

    // Exclusive: a press outside does not close it.
    surface.Press(box->x + box->width + 5, box->y + box->height + 5);
    surface.Release(box->x + box->width + 5, box->y + box->height + 5);
    ASSERT_NE(surface.FindByName("AppExitPanel"), nullptr);

    Control* cancel = surface.FindByName("Cancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->Click(0, 0));
    EXPECT_EQ(surface.FindByName("AppExitPanel"), nullptr);

    core.surveyState = 0;
    ASSERT_TRUE(surface.OpenExitPanel());
    box = dynamic_cast<Panel*>(surface.FindByName("AppExitPanel"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->sizeSpec & 0xFF, 2);
}

TEST_F(SurfaceTest, PressOutsideAModalBoxClosesItAndInsideIsDelivered)
{
    Panel* box = OpenModal();
    Probe* inside = dynamic_cast<Probe*>(box->firstChild);
    surface.Press(box->x + 2, box->y + 2);
    surface.Release(box->x + 2, box->y + 2);
    EXPECT_EQ(inside->presses, 1);
    EXPECT_EQ(inside->clicks, 1);
    ASSERT_NE(surface.FindByName("Box"), nullptr);

    surface.Press(box->x + box->width + 10, box->y + box->height + 10);
    EXPECT_EQ(surface.FindByName("Box"), nullptr);
    EXPECT_EQ(probe->presses, 0);
}

TEST_F(SurfaceTest, ReleaseInsideAStoredPositionMenuClicksThenClosesTheSharedPopup)
{
    // The menu's items are deleted with it; they count into here.
    struct Item : Control {
        bool Click(int, int) override { return ++*clicks, true; }
        int* clicks = nullptr;
    };
    for (bool inside : {true, false}) {
        Panel* menu = SharedPopupPanel() ? SharedPopupPanel() : new Panel;
        SharedPopupPanel() = menu;
        int itemClicks = 0;
        Item* item = new Item;
        item->clicks = &itemClicks;
        menu->Add(item, 0, "Item", 1);
        surface.Open(menu, ControlFlag::Popup | ControlFlag::AtStoredPosition | ControlFlag::NonModal, 2, 1, 40, 40);
        int px = inside ? menu->x + 3 : menu->x + menu->width + 30;
        int py = inside ? menu->y + 3 : menu->y + menu->height + 30;
        surface.Release(px, py);
        EXPECT_EQ(itemClicks, inside ? 1 : 0) << inside;
        EXPECT_EQ(probe->clicks, 0) << inside;
        EXPECT_EQ(SharedPopupPanel()->parent, nullptr) << inside;
        EXPECT_EQ(SharedPopupPanel()->firstChild, nullptr) << inside;
    }
}

TEST_F(SurfaceTest, WhileBusyPointerInputIsIgnoredUnlessTheExitBoxIsOpen)
{
    TakeBusyFlag();
    EXPECT_FALSE(surface.Press(100, 100));
    EXPECT_FALSE(surface.Drag(150, 150, 0, 0));
    EXPECT_FALSE(surface.Release(150, 150));
    EXPECT_FALSE(surface.Zoom(100, 100, 1.25, 0));
    EXPECT_EQ(probe->presses + probe->clicks + probe->drags, 0);

    ReleaseBusyFlag();
    surface.OpenExitPanel();
    TakeBusyFlag();
    Control* cancel = surface.FindByName("Cancel");
    ASSERT_NE(cancel, nullptr);
    // Window position of the Cancel button: walk up the parents.
    int cx = cancel->width / 2, cy = cancel->height / 2;
    for (Control* c = cancel; c != &surface; c = c->parent) {
        cx += c->x;
        cy += c->y;
    }
    EXPECT_TRUE(surface.Press(cx, cy));
    EXPECT_TRUE(surface.Release(cx, cy));
    EXPECT_EQ(surface.FindByName("AppExitPanel"), nullptr);
}

TEST_F(SurfaceTest, APressDroppedWhileBusyNeverBecomesAClick)
{
    // When the flag clears between the press and the release: no click, no
    // drag, and the next ordinary press clicks as usual.
    struct Case {
        bool busyAtPress, busyAtDrag, busyAtRelease;
        int clicks, drags;
    } cases[] = {
        {true, false, false, 0, 0},
        {true, true, false, 0, 0},
        {true, false, true, 0, 0},
        {false, false, false, 1, 0},
    };
    for (const Case& c : cases) {
        probe->drags = probe->clicks = probe->presses = 0;
        c.busyAtPress ? void(TakeBusyFlag()) : ReleaseBusyFlag();
        surface.Press(100, 100);
        c.busyAtDrag ? void(TakeBusyFlag()) : ReleaseBusyFlag();
        surface.Drag(101, 101, 0, 0);
        c.busyAtRelease ? void(TakeBusyFlag()) : ReleaseBusyFlag();
        surface.Release(101, 101);
        ReleaseBusyFlag();
        EXPECT_EQ(probe->clicks, c.clicks) << c.busyAtPress << c.busyAtDrag << c.busyAtRelease;
        EXPECT_EQ(probe->drags, c.drags);
        probe->clicks = 0;
        surface.Press(100, 100);
        surface.Release(100, 100);
        EXPECT_EQ(probe->clicks, 1) << "the press after it";
    }
}

TEST_F(SurfaceTest, InformationPopupGoesAfterThreeSecondsButErrorsStay)
{
    struct Case {
        int kind;
        int icon;
        double ageSeconds;
        bool closes;
    } cases[] = {
        {LogInformation, 12, 4, true},
        {LogInformation, 12, 1, false},
        {LogInformation, 12, 0.0005, false},
        {LogError, 85, 10, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(LogMessage(c.kind, "Surface test", "detail"));
        Panel* popup = ShowMessage();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->firstChild->id, c.icon);
        LogBaseEntry* newest = NewestEntry();
        {
            std::lock_guard<std::mutex> guard(GetLogLock());
            newest->time = GetNowTime() - c.ageSeconds; // the clock counts seconds
        }
        // A press on the map below the non-modal pop-up.
        surface.Press(200, 250);
        surface.Release(200, 250);
        EXPECT_EQ(surface.FindByName("LogMessagePanel") == nullptr, c.closes) << c.kind << " " << c.ageSeconds;
        EXPECT_EQ(newest->unread, !c.closes);
        // Clear for the next case.
        if (Panel* left = dynamic_cast<Panel*>(surface.FindByName("LogMessagePanel")))
            left->firstChild->Click(0, 0);
        EXPECT_FALSE(newest->unread);
    }
}

TEST_F(SurfaceTest, APressThatClosesAPopupNeverReachesTheMapBelow)
{
    // The probe stands for the map under the pop-ups. A press outside a
    // modal box, or on an information card old enough to go by itself,
    // closes it and ends there: no click and no long press below. A press
    // beside the old card is the map's.
    enum Where { OutsideModal, OnOldCard, BesideOldCard };
    struct Case {
        Where where;
        int clicks;
    } cases[] = {{OutsideModal, 0}, {OnOldCard, 0}, {BesideOldCard, 1}};
    for (const Case& c : cases) {
        probe->presses = probe->clicks = probe->longClicks = probe->drags = 0;
        Panel* popup = nullptr;
        if (c.where == OutsideModal) {
            popup = OpenModal();
        } else {
            ASSERT_TRUE(LogMessage(LogInformation, "Surface test", "detail"));
            popup = ShowMessage();
            ASSERT_NE(popup, nullptr);
            LogBaseEntry* newest = NewestEntry();
            std::lock_guard<std::mutex> guard(GetLogLock());
            newest->time = GetNowTime() - 4; // the clock counts seconds
        }
        const int px = popup->x + popup->width / 2;
        const int py = c.where == OnOldCard ? popup->y + popup->height / 2 : popup->y + popup->height + 20;
        ASSERT_LT(py, surface.height);
        surface.Press(px, py);
        EXPECT_EQ(surface.FindByName(c.where == OutsideModal ? "Box" : "LogMessagePanel"), nullptr) << c.where;
        surface.LongClick(px, py);
        surface.Release(px, py);
        EXPECT_EQ(probe->clicks, c.clicks) << c.where;
        EXPECT_EQ(probe->longClicks, c.clicks) << c.where;
        // The next press is delivered as usual.
        probe->clicks = 0;
        surface.Press(px, py);
        surface.Release(px, py);
        EXPECT_EQ(probe->clicks, 1) << c.where;
    }
}

TEST_F(SurfaceTest, NextWarningReplacesTheFirstPopup)
{
    ASSERT_TRUE(LogMessage(LogWarning, "First warning", ""));
    ASSERT_NE(ShowMessage(), nullptr);
    ASSERT_TRUE(LogMessage(LogWarning, "Second warning", ""));
    Panel* popup = ShowMessage();
    ASSERT_NE(popup, nullptr);
    int popups = 0;
    for (Control* c = surface.firstChild; c; c = c->next)
        popups += std::strcmp(c->name.GetText(), "LogMessagePanel") == 0;
    EXPECT_EQ(popups, 1);
    EXPECT_STREQ(popup->firstChild->name.GetText(), "Second warning");
    EXPECT_EQ(popup->firstChild->id, 86);
    popup->firstChild->Click(0, 0);
    EXPECT_EQ(surface.FindByName("LogMessagePanel"), nullptr);
}

TEST_F(SurfaceTest, WorkerLogReachesThePopupThroughTheWindow)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const char* error = nullptr;
    ASSERT_TRUE(SurfaceWindow::Open(surface, "test", 400, 300, false, &error)) << error;
    std::thread worker([] { LogMessage(LogWarning, "From a worker", "posted, not sent"); });
    worker.join();
    for (int i = 0; i < 200 && !surface.FindByName("LogMessagePanel"); ++i)
        Platform::PumpMessages(10);
    Control* popup = surface.FindByName("LogMessagePanel");
    ASSERT_NE(popup, nullptr);
    EXPECT_STREQ(dynamic_cast<Panel*>(popup)->firstChild->name.GetText(), "From a worker");
    dynamic_cast<Panel*>(popup)->firstChild->Click(0, 0);
    Platform::DestroyMainWindow();
}

TEST_F(SurfaceTest, ExitSavesThenClosesTheWindow)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The settings file is written into a data root of its own.
    char pattern[] = "/tmp/rv-exit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = std::string(pattern) + "/";
    const std::string savedRoot = DataRoot().GetText();
    SetDataRoot(root.c_str());
    ASSERT_TRUE(SurfaceWindow::Open(surface, "test", 400, 300, false));
    ASSERT_TRUE(SurfaceWindow::Proc({Platform::WmClose, 0, 0, 0}, &surface));
    Control* exitButton = surface.FindByName("Exit");
    ASSERT_NE(exitButton, nullptr);
    EXPECT_TRUE(Platform::MainWindowExists());
    EXPECT_TRUE(exitButton->Click(0, 0));
    EXPECT_EQ(core.FirstArguments("Invoke"), (std::vector<int> {5}));
    EXPECT_FALSE(Platform::MainWindowExists());
    std::ifstream settings(root + "Ravolin.settings", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(settings)), {});
    EXPECT_NE(text.find("Begin Settings"), std::string::npos);
    SetDataRoot(savedRoot.c_str());
    std::filesystem::remove_all(root);
}

TEST_F(SurfaceTest, WindowEventsBecomeSurfaceCalls)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ASSERT_TRUE(SurfaceWindow::Open(surface, "test", 400, 300, false));
    using Platform::WindowMessage;
    SurfaceWindow::Proc({Platform::WmPointerDown, 50, 60, 0}, &surface);
    EXPECT_EQ(probe->presses, 1);
    // The long-press timer repeats while the pointer stays down.
    SurfaceWindow::Proc({Platform::WmTimer, Platform::TimerLongPress, 0, 0}, &surface);
    SurfaceWindow::Proc({Platform::WmTimer, Platform::TimerLongPress, 0, 0}, &surface);
    EXPECT_EQ(surface.longClicks, 2);
    // A move without the button held is no drag.
    SurfaceWindow::Proc({Platform::WmPointerMove, 90, 60, 0}, &surface);
    EXPECT_EQ(probe->drags, 0);
    SurfaceWindow::Proc({Platform::WmPointerMove, 90, 60, 1}, &surface);
    EXPECT_EQ(probe->drags, 1);
    SurfaceWindow::Proc({Platform::WmPointerUp, 90, 60, 0}, &surface);
    EXPECT_EQ(probe->clicks, 0);

    FocusControl() = probe;
    SurfaceWindow::Proc({Platform::WmChar, 0x010D, 0, 0}, &surface);
    SurfaceWindow::Proc({Platform::WmKeyDown, Platform::VkLeft, 1, 0}, &surface);
    EXPECT_EQ(probe->keys, (std::vector<int> {0xE8, 37}));
    Platform::DestroyMainWindow();
}

TEST_F(SurfaceTest, ProgressEntriesOpenTheirPopupAndFeedTheList)
{
    ProgressEntry* entry = nullptr;
    ASSERT_TRUE(ProgressEntry::Start(&entry, "Download", 200, 38, 0, true));
    ASSERT_NE(entry, nullptr);
    entry->current = 90;

    Panel* list = surface.AddPanel(new Panel, 0, "ProgressList", 1, true, false, true);
    ProgressListContent* row = new ProgressListContent;
    row->entry = entry;
    list->Add(row, 38, "Download", 1);

    EXPECT_TRUE(surface.Message());
    Panel* popup = dynamic_cast<Panel*>(surface.FindByName("ProgressMessagePanel"));
    ASSERT_NE(popup, nullptr);
    EXPECT_STREQ(dynamic_cast<Content*>(popup->firstChild)->detailText.GetText(), "45");
    EXPECT_STREQ(row->detailText.GetText(), "45");
    EXPECT_TRUE(entry->shownOnce);

    // A second message replaces the pop-up rather than adding one.
    entry->current = 100;
    EXPECT_TRUE(surface.Message());
    int popups = 0;
    for (Control* c = surface.firstChild; c; c = c->next)
        popups += std::strcmp(c->name.GetText(), "ProgressMessagePanel") == 0;
    EXPECT_EQ(popups, 1);
    EXPECT_STREQ(row->detailText.GetText(), "50");

    // While the exit box is open no progress pop-up opens.
    dynamic_cast<Panel*>(surface.FindByName("ProgressMessagePanel"))->firstChild->Click(0, 0);
    entry->unread = true;
    surface.OpenExitPanel();
    EXPECT_FALSE(surface.Message());
    EXPECT_EQ(surface.FindByName("ProgressMessagePanel"), nullptr);
    ProgressEntry::Finish(&entry);
}

// A panel opened over a finished entry's pop-up (a sign-in after a listing)
// leaves that pop-up below it; the next work's pop-up still shows, alone.
TEST_F(SurfaceTest, AFinishedPopupUnderAnotherPanelMakesWayForTheNext)
{
    ProgressEntry* first = nullptr;
    ASSERT_TRUE(ProgressEntry::Start(&first, "Listing", 100, 38, 0, true));
    ASSERT_TRUE(surface.Message());
    ASSERT_NE(surface.FindByName("ProgressMessagePanel"), nullptr);
    surface.Add(new Panel, 0, "OverPanel", 1);
    ProgressEntry::Finish(&first);
    surface.Message();

    ProgressEntry* second = nullptr;
    ASSERT_TRUE(ProgressEntry::Start(&second, "Signing in", 100, 38, 0, true));
    EXPECT_TRUE(surface.Message());
    std::vector<std::string> shown;
    for (Control* c = surface.firstChild; c; c = c->next)
        if (std::strcmp(c->name.GetText(), "ProgressMessagePanel") == 0)
            shown.push_back(static_cast<Panel*>(c)->firstChild->name.GetText());
    EXPECT_EQ(shown, std::vector<std::string> {"Signing in"});
    ProgressEntry::Finish(&second);
}

TEST_F(SurfaceTest, KeysFromTheWindowArriveInTheCodePage)
{
    struct Case {
        uint32_t codePoint;
        int code;
    } cases[] = {{'a', 'a'}, {0x010D, 0xE8}, {0x0161, 0x9A}, {0x4E2D, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SurfaceWindow::ToCodePage(c.codePoint), c.code) << c.codePoint;
}

TEST_F(SurfaceTest, PostedRecordsAreKept)
{
    EXPECT_TRUE(surface.PostRecord("ToolBarPanel", "Mode", 5, 50, 51, 9));
    ASSERT_EQ(surface.postedRecords.GetCount(), 1);
    const PostedRecord& r = surface.postedRecords[0];
    EXPECT_EQ(r.kind, 5);
    EXPECT_STREQ(r.firstText.GetText(), "ToolBarPanel");
    EXPECT_STREQ(r.secondText.GetText(), "Mode");
    EXPECT_EQ(r.a, 50);
    EXPECT_EQ(r.b, 51);
    EXPECT_EQ(r.c, 0);
}

} // namespace
