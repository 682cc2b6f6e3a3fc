// The synchronisation wait seen through the surface's own progress display:
// the pop-up it opens for the wait's entry, its running bar as drawn, and
// what is left once the wait ends.
#include "app/App.h"
#include "app/AppFixture.h"
#include "foundation/LogWriter.h"
#include "ui/controls/UiState.h"
#include "ui/surface/LogContents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

class SyncProgressDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pixels.assign(size_t(kWidth) * kHeight, 0);
        app = std::make_unique<App>();
        commands = std::make_unique<RecordingCommands>(log);
        app->Resize(kWidth, kHeight, pixels.data(), 0.2);
        ASSERT_TRUE(app->BuildMainLayout(kWidth));
        ASSERT_TRUE(app->InitUiClasses());
    }
    void TearDown() override
    {
        ReleaseBusyFlag();
        app->JoinSyncWorkers(true);
        app.reset();
        FocusControl() = nullptr;
    }
    // What the window procedure does when a display posts its message.
    Panel* ShowPending()
    {
        app->Message();
        return dynamic_cast<Panel*>(app->FindByName("ProgressMessagePanel"));
    }
    // The pop-up of the wait titled so, once shown; null if it never is.
    Panel* PopupOf(const char* title, ProgressBaseContent*& row)
    {
        for (int i = 0; i < 6000; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Panel* popup = ShowPending();
            row = popup ? dynamic_cast<ProgressBaseContent*>(popup->firstChild) : nullptr;
            if (row && row->entry && std::string(row->entry->title.GetText()) == title)
                return popup;
        }
        return nullptr;
    }
    // Waits until cond holds (a poll of the wait is 100 ms); its last answer.
    template <class Cond>
    static bool Eventually(Cond cond)
    {
        for (int i = 0; i < 6000 && !cond(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return cond();
    }
    // The rightmost column of the bar colour in the pop-up as drawn; -1
    // when no bar is drawn.
    int BarEnd(Panel* popup)
    {
        popup->Draw(nullptr);
        const uint32_t bar = app->canvas.colorSlots[SlotButtonSelected];
        int end = -1;
        for (int y = popup->y; y < popup->y + popup->height && y < kHeight; ++y) {
            const uint32_t* row = app->canvas.RowPixels(y);
            for (int x = popup->x; x < popup->x + popup->width && x < kWidth; ++x)
                if ((row[x] & 0xFFFFFF) == (bar & 0xFFFFFF) && x > end)
                    end = x;
        }
        return end;
    }

    static constexpr int kWidth = 1340;
    static constexpr int kHeight = 860;
    std::vector<uint32_t> pixels;
    RecordingCommands::Log log;
    std::unique_ptr<RecordingCommands> commands;
    std::unique_ptr<App> app;
};

TEST_F(SyncProgressDisplayTest, TheWaitShowsARunningBarThatWrapsAndGoesAwayAtTheEnd)
{
    app->StartSyncProgress("Cloud Syncing", 0, 77);
    // Watch a whole sweep and its restart: the percentages the pop-up
    // shows and where its bar ends for each.
    std::vector<int> shown;
    std::map<int, int> barEnds;
    bool wrapped = false;
    bool suppressedWhileShown = true;
    for (int i = 0; i < 1500 && !wrapped; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Panel* popup = ShowPending();
        if (!popup)
            continue;
        auto* row = dynamic_cast<ProgressBaseContent*>(popup->firstChild);
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->entry, nullptr);
        EXPECT_EQ(std::string(row->name.GetText()), "Cloud Syncing");
        EXPECT_EQ(row->id, 77);
        EXPECT_NE(row->entry->mode, 0);
        const int percent = std::atoi(row->detailText.GetText() ? row->detailText.GetText() : "");
        if (!shown.empty() && percent == shown.back())
            continue;
        // The map stops drawing 100 ms in, before the bar first moves.
        if (percent > 0)
            suppressedWhileShown = suppressedWhileShown && app->mapDrawingSuppressed.load();
        barEnds[percent] = BarEnd(popup);
        wrapped = !shown.empty() && percent < shown.back();
        shown.push_back(percent);
    }
    ASSERT_TRUE(wrapped) << "the bar never started again";
    EXPECT_TRUE(suppressedWhileShown);
    // Steps of 5 in 0..100, rising until the restart.
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i] % 5, 0) << shown[i];
        EXPECT_GE(shown[i], 0);
        EXPECT_LE(shown[i], 100);
        if (i + 1 < shown.size() - 1) {
            EXPECT_LT(shown[i], shown[i + 1]);
        }
    }
    EXPECT_GE(shown.size(), 5u);
    // The drawn bar moves right with the percentage once it is a full block.
    int previous = -1;
    int moving = 0;
    for (auto [percent, end] : barEnds) {
        if (percent > 0) {
            EXPECT_GE(end, 0) << percent << "%: no bar drawn";
        }
        if (percent >= 30 && percent < 100) {
            EXPECT_GT(end, previous) << percent << "%";
            previous = end;
            ++moving;
        }
    }
    EXPECT_GE(moving, 3);

    ReleaseBusyFlag();
    app->JoinSyncWorkers(false);
    EXPECT_FALSE(app->mapDrawingSuppressed.load());
    // The finished entry is not shown again: its pop-up goes.
    EXPECT_EQ(ShowPending(), nullptr);
}

TEST_F(SyncProgressDisplayTest, OnlyStoppableWorkDrawsAStopMarkAndItsPressGetsThroughTheBusyFlag)
{
    auto stop = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(app->StartStoppableProgress("Downloading Update: v2", 77, stop));
    ProgressBaseContent* row = nullptr;
    Panel* popup = PopupOf("Downloading Update: v2", row);
    ASSERT_NE(popup, nullptr);
    int x = 0, y = 0;
    ASSERT_TRUE(row->StopMarkCentre(x, y));
    const int markX = popup->x + row->x + x;
    const int markY = popup->y + row->y + y;
    popup->Draw(nullptr);
    EXPECT_EQ(app->canvas.RowPixels(markY)[markX] & 0xFFFFFF, app->canvas.colorSlots[SlotContentText] & 0xFFFFFF);
    // While the worker holds the busy flag a press elsewhere does nothing;
    // on the mark it asks the worker to stop and the pop-up stays.
    EXPECT_FALSE(app->Press(popup->x + row->x + row->width / 3, markY));
    EXPECT_FALSE(stop->load());
    EXPECT_TRUE(app->Press(markX, markY));
    EXPECT_TRUE(stop->load());
    EXPECT_EQ(app->FindByName("ProgressMessagePanel"), popup);
    popup->Draw(nullptr);
    EXPECT_EQ(app->canvas.RowPixels(markY)[markX] & 0xFFFFFF, app->canvas.colorSlots[SlotGrey] & 0xFFFFFF);
    ReleaseBusyFlag();
    app->JoinSyncWorkers(false);

    // A wait that cannot be stopped has no mark, and the same press does nothing.
    ASSERT_TRUE(app->StartSyncProgress("Cloud Syncing", 0, 77));
    popup = PopupOf("Cloud Syncing", row);
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(row->StopMarkCentre(x, y));
    EXPECT_FALSE(app->Press(markX, markY));
    EXPECT_FALSE(row->entry->CancelRequested());
}

// One job ends and the next takes the busy flag before the first wait's
// next poll: the first wait ends with its own job, the pop-up names the
// next, and the map stays suppressed for the next one.
TEST_F(SyncProgressDisplayTest, AWaitEndsWithItsOwnJobWhenTheNextTakesTheFlagAtOnce)
{
    ASSERT_TRUE(app->StartSyncProgress("Loading Project", 0, 77));
    ProgressBaseContent* row = nullptr;
    ASSERT_NE(PopupOf("Loading Project", row), nullptr);
    ProgressEntry* first = row->entry;
    ASSERT_TRUE(Eventually([&] { return first->current.load() > 0; })) << "the first wait never moved";
    ASSERT_TRUE(app->mapDrawingSuppressed.load());

    ReleaseBusyFlag();
    ASSERT_TRUE(app->StartSyncProgress("Cloud Syncing", 0, 77));
    EXPECT_TRUE(Eventually([&] { return first->done.load(); })) << "the first job's entry ran on into the next";
    ASSERT_NE(PopupOf("Cloud Syncing", row), nullptr);
    ProgressEntry* second = row->entry;
    ASSERT_NE(second, first);
    // Two steps of the second wait: the first entry stays where it ended,
    // and the map stays suppressed for the job still running.
    ASSERT_TRUE(Eventually([&] { return second->current.load() >= 10; }));
    EXPECT_EQ(first->current.load(), -20);
    EXPECT_TRUE(app->mapDrawingSuppressed.load());
    EXPECT_FALSE(second->done.load());
    Panel* popup = ShowPending();
    ASSERT_NE(popup, nullptr);
    row = dynamic_cast<ProgressBaseContent*>(popup->firstChild);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::string(row->name.GetText()), "Cloud Syncing");

    ReleaseBusyFlag();
    app->JoinSyncWorkers(false);
    EXPECT_TRUE(second->done.load());
    EXPECT_FALSE(app->mapDrawingSuppressed.load());
}

} // namespace
