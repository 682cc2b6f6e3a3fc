#include "platform/WindowHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

using namespace Platform;


namespace {

struct Recorder {
    std::vector<WindowMessage> seen;
    bool answer = true;
};

bool Record(const WindowMessage& message, void* context)
{
    auto* recorder = static_cast<Recorder*>(context);
    if (message.id != WmPaint && message.id != WmSize && message.id != WmMinimised)
        recorder->seen.push_back(message);
    return recorder->answer;
}

class WindowHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Unit tests never need a display.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        const char* error = nullptr;
        ASSERT_TRUE(CreateMainWindow("test", 64, 48, false, Record, &recorder, &error)) << error;
    }
    void TearDown() override { DestroyMainWindow(); }

    int CountOf(int id, int64_t a)
    {
        int n = 0;
        for (const auto& m : recorder.seen)
            n += m.id == id && m.a == a;
        return n;
    }
    // Pumps until the predicate holds; gives up after many rounds.
    template <class F>
    bool PumpUntil(F done)
    {
        for (int i = 0; i < 400 && !done(); ++i)
            PumpMessages(10);
        return done();
    }

    Recorder recorder;
};

TEST_F(WindowHostTest, PostedMessagesFromWorkersArriveInOrderOnTheWindowThread)
{
    std::thread worker([] {
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(PostWindowMessage(WmLogMessage, i, 7, 9));
        EXPECT_TRUE(PostWindowMessage(WmCrossThread, 99));
    });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return recorder.seen.size() >= 6; }));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(recorder.seen[i].id, WmLogMessage);
        EXPECT_EQ(recorder.seen[i].a, i);
        EXPECT_EQ(recorder.seen[i].b, 7);
        EXPECT_EQ(recorder.seen[i].c, 9);
    }
    EXPECT_EQ(recorder.seen[5].id, WmCrossThread);
}

TEST_F(WindowHostTest, SendRunsDirectlyOnTheWindowThreadAndWaitsFromAWorker)
{
    recorder.answer = false;
    EXPECT_TRUE(OnWindowThread());
    EXPECT_FALSE(SendWindowMessage(WmLogMessage, 1));
    ASSERT_EQ(recorder.seen.size(), 1u); // ran before the call returned

    recorder.answer = true;
    bool workerResult = false;
    bool workerOnWindowThread = true;
    std::thread worker([&] {
        workerOnWindowThread = OnWindowThread();
        workerResult = SendWindowMessage(WmLogMessage, 2);
    });
    ASSERT_TRUE(PumpUntil([&] { return recorder.seen.size() >= 2; }));
    worker.join();
    EXPECT_FALSE(workerOnWindowThread);
    EXPECT_TRUE(workerResult);
    EXPECT_EQ(recorder.seen[1].a, 2);
}

TEST_F(WindowHostTest, WaitingSenderGetsFalseWhenTheWindowCloses)
{
    bool result = true;
    std::thread worker([&] { result = SendWindowMessage(WmCrossThread, 5); });
    // Usually the worker has queued its message by now; if not, it finds the
    // window gone. Either way it must not wait forever.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DestroyMainWindow();
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(PostWindowMessage(WmCrossThread, 1));
    EXPECT_FALSE(SendWindowMessage(WmCrossThread, 1));
}

TEST_F(WindowHostTest, TimersRepeatUntilKilledAndRestartsDropStaleTicks)
{
    ASSERT_TRUE(SetWindowTimer(TimerLongPress, 5));
    ASSERT_TRUE(SetWindowTimer(TimerRedraw, 5));
    ASSERT_TRUE(PumpUntil([&] { return CountOf(WmTimer, TimerLongPress) >= 3; }));
    KillWindowTimer(TimerLongPress);
    int afterKill = CountOf(WmTimer, TimerLongPress);
    // The other timer keeps running; once it has ticked twice more, any tick
    // of the killed one queued before the kill has been pumped and dropped.
    int redraws = CountOf(WmTimer, TimerRedraw);
    ASSERT_TRUE(PumpUntil([&] { return CountOf(WmTimer, TimerRedraw) >= redraws + 2; }));
    EXPECT_EQ(CountOf(WmTimer, TimerLongPress), afterKill);
    KillWindowTimer(TimerRedraw);
    KillWindowTimer(TimerRedraw); // killing twice is harmless

    EXPECT_FALSE(SetWindowTimer(TimerRedraw, 0));
}

TEST_F(WindowHostTest, BackBufferRowsAreFlippedOnUpload)
{
    const int w = 4;
    const int h = 3;
    // Bottom-up: memory row 0 is the bottom of the picture.
    std::vector<uint32_t> buffer(w * h);
    const uint32_t rowColour[h] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
            buffer[row * w + x] = rowColour[row] | (uint32_t)x;
    ASSERT_TRUE(PresentBackBuffer(reinterpret_cast<const uint8_t*>(buffer.data()), w, h, w * 4));
    std::vector<uint32_t> shown(w * h);
    ASSERT_TRUE(ReadPresentedPixels(shown.data(), w, h));
    for (int top = 0; top < h; ++top)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(shown[top * w + x], rowColour[h - 1 - top] | (uint32_t)x) << top << "," << x;

    EXPECT_FALSE(ReadPresentedPixels(shown.data(), w + 1, h));
    EXPECT_FALSE(PresentBackBuffer(reinterpret_cast<const uint8_t*>(buffer.data()), w, h, w * 4 - 1));
    EXPECT_FALSE(PresentBackBuffer(nullptr, w, h, w * 4));
}

TEST_F(WindowHostTest, RepeatedInvalidationsFoldIntoOnePaint)
{
    struct PaintCount {
        int paints = 0;
    } counter;
    DestroyMainWindow();
    auto countPaints = [](const WindowMessage& m, void* c) {
        static_cast<PaintCount*>(c)->paints += m.id == WmPaint;
        return true;
    };
    ASSERT_TRUE(CreateMainWindow("test", 32, 32, false, countPaints, &counter));
    PumpMessages(0);
    counter.paints = 0;
    InvalidateWindow();
    InvalidateWindow();
    InvalidateWindow();
    PumpMessages(10);
    EXPECT_EQ(counter.paints, 1);
    InvalidateWindow();
    PumpMessages(10);
    EXPECT_EQ(counter.paints, 2);
}

} // namespace
