// The window procedure fed with the messages the window host makes of SDL
// events: keys, long press, drag, wheel, timers and the cross-thread message.
#include "app/App.h"
#include "app/AppFixture.h"
#include "app/AppWindow.h"
#include "forestry/Basal.h"
#include "ui/controls/UiState.h"

#include <gtest/gtest.h>

namespace {

// Fills its parent and counts what reaches it.
class CountingControl final : public Control {
public:
    bool LongClick(int, int) override { return ++longClicks, true; }
    bool Click(int, int) override { return ++clicks, true; }
    bool Zoom(int, int, double factor, int) override { return lastZoom = factor, true; }
    int longClicks = 0;
    int clicks = 0;
    double lastZoom = 0;
};

class AppWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        commands = std::make_unique<RecordingCommands>(log);
        app.Resize(800, 600, nullptr, 0.2);
        app.vertical = 1;
        control = new CountingControl;
        app.Add(control, 0, "Counting", 100);
        app.Layout();
        AppWindow::GetState().windowShown = 1;
    }
    void TearDown() override
    {
        FocusControl() = nullptr;
        ReleaseBusyFlag();
    }
    bool Send(int id, int64_t a = 0, int64_t b = 0, int64_t c = 0)
    {
        return AppWindow::Proc({id, a, b, c}, &app);
    }

    RecordingCommands::Log log;

    std::unique_ptr<RecordingCommands> commands;
    App app;
    CountingControl* control = nullptr;
};

TEST_F(AppWindowTest, HoldingStillGivesLongClicksAndDraggingDoesNot)
{
    Send(Platform::WmPointerDown, 100, 100);
    Send(Platform::WmTimer, Platform::TimerLongPress);
    Send(Platform::WmTimer, Platform::TimerLongPress);
    EXPECT_EQ(control->longClicks, 2);
    Send(Platform::WmPointerUp, 100, 100);
    EXPECT_EQ(control->clicks, 1);

    // Fifteen pixels at the scale 0.2 turn the press into a drag.
    Send(Platform::WmPointerDown, 100, 100);
    Send(Platform::WmPointerMove, 110, 100, 1);
    EXPECT_FALSE(app.dragStarted);
    Send(Platform::WmPointerMove, 116, 100, 1);
    EXPECT_TRUE(app.dragStarted);
    Send(Platform::WmTimer, Platform::TimerLongPress);
    EXPECT_EQ(control->longClicks, 2);
    Send(Platform::WmPointerUp, 116, 100);
    EXPECT_EQ(control->clicks, 1);
    EXPECT_EQ(app.lastPressX, 100);
}

TEST_F(AppWindowTest, WheelZoomsUnlessBusy)
{
    Send(Platform::WmWheel, 50, 50, 1);
    EXPECT_DOUBLE_EQ(control->lastZoom, 1.25);
    Send(Platform::WmWheel, 50, 50, -1);
    EXPECT_DOUBLE_EQ(control->lastZoom, 0.8);
    TakeBusyFlag();
    control->lastZoom = 0;
    Send(Platform::WmWheel, 50, 50, 1);
    EXPECT_EQ(control->lastZoom, 0);
}

TEST_F(AppWindowTest, EscapeOpensTheExitPanelOnlyWithoutAFocusedControl)
{
    FocusControl() = control;
    Send(Platform::WmChar, 27);
    EXPECT_EQ(app.FindByName("AppExitPanel"), nullptr);
    FocusControl() = nullptr;
    Send(Platform::WmChar, 27);
    EXPECT_NE(app.FindByName("AppExitPanel"), nullptr);
}

TEST_F(AppWindowTest, EditingKeysReachOnlyAFocusedInput)
{
    // Home, End, arrows and Delete go to a control named "inputPanel" only.
    class KeyControl final : public Control {
    public:
        bool Key(int code, int, int) override { return last = code, true; }
        int last = 0;
    };
    KeyControl* keys = new KeyControl;
    app.Add(keys, 0, "Other", 1);
    FocusControl() = keys;
    Send(Platform::WmKeyDown, Platform::VkHome, 1);
    EXPECT_EQ(keys->last, 0);
    keys->name.Set("InputPanel");
    Send(Platform::WmKeyDown, Platform::VkHome, 1);
    EXPECT_EQ(keys->last, Platform::VkHome);
    Send(Platform::WmKeyDown, Platform::VkUp, 1);
    EXPECT_EQ(keys->last, Platform::VkHome);
}

TEST_F(AppWindowTest, MinimisedWindowIgnoresDropsAndMessages)
{
    Send(Platform::WmMinimised, 1);
    EXPECT_EQ(AppWindow::GetState().windowShown, 0);
    EXPECT_EQ(WindowVisible(), 0);
    EXPECT_TRUE(app.MapDrawBlocked());
    Send(Platform::WmDropFiles, 1);
    EXPECT_TRUE(log.lines.empty());
    Send(Platform::WmMinimised, 0);
    EXPECT_EQ(WindowVisible(), 1);
}

TEST_F(AppWindowTest, AnOpenPhotoMeasurementHoldsTheMainMap)
{
    app.basal = std::make_unique<Basal>();
    EXPECT_FALSE(app.MapDrawBlocked());
    EXPECT_FALSE(app.basal->RenderPhotoView(false)); // no photo view: the main view renders
    ASSERT_TRUE(app.basal->OpenBasal(&app, "12 A - 2024/1"));
    EXPECT_TRUE(app.MapDrawBlocked());
    ASSERT_NE(app.basal->MeasurePanel(), nullptr);
    app.basal->MeasurePanel()->Destroy(false, false);
    EXPECT_FALSE(app.MapDrawBlocked());
    app.basal.reset();
}

} // namespace
