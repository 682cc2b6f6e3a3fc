#include "mapview/ViewExtentReload.h"

#include "layers/ExtentReload.h"
#include "layers/LayerGroup.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A layer of a feature server whose load takes a while and records the
// extents it got. Its type is no online one: the capability alone counts.
class FakeServerLayer final : public Layer, public ExtentReload {
public:
    explicit FakeServerLayer(int delayMs = 0)
        : delay(delayMs)
    {
        type = TypeVectorShp;
    }
    bool LoadExtent(const double extent[4]) override
    {
        ++calls;
        {
            std::lock_guard<std::mutex> hold(lock);
            seen.push_back(extent[0]);
        }
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        inside = false;
        return true;
    }
    int delay;
    std::atomic<int> calls { 0 };
    std::atomic<bool> inside { false };
    std::mutex lock;
    std::vector<double> seen;
};

std::atomic<int> Redraws { 0 };

struct ExtentReloadTest : ::testing::Test {
    RecordingCore core;
    Map map;
    ViewExtentReload reload;
    double extent[4] = { 0, 0, 100, 100 };

    void SetUp() override
    {
        Redraws = 0;
        reload.SetRedraw([] { ++Redraws; });
    }
    void TearDown() override { reload.Wait(); }
    template <typename Pred> bool WaitFor(Pred pred)
    {
        for (int i = 0; i < 500 && !pred(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return pred();
    }
};

TEST_F(ExtentReloadTest, NoReloadingLayerNoWorker)
{
    EXPECT_FALSE(reload.Start(nullptr, extent));
    map.Append(new Layer);
    EXPECT_EQ(ExtentReloadCount(), 0);
    EXPECT_FALSE(reload.Start(&map, extent));
    EXPECT_FALSE(reload.Running());
    // Counted from construction to destruction.
    {
        FakeServerLayer one;
        FakeServerLayer two;
        EXPECT_EQ(ExtentReloadCount(), 2);
        EXPECT_EQ(AsExtentReload(&one), static_cast<ExtentReload*>(&one));
        EXPECT_EQ(AsExtentReload(map.layers[0]), nullptr);
    }
    EXPECT_EQ(ExtentReloadCount(), 0);
}

TEST_F(ExtentReloadTest, ReloadsVisibleLayersAndSwallowsTheFinishingRender)
{
    auto* top = new FakeServerLayer;
    auto* group = new LayerGroup;
    auto* inGroup = new FakeServerLayer;
    auto* hidden = new FakeServerLayer;
    hidden->Visible.SetInt(0);
    auto* hiddenGroup = new LayerGroup;
    hiddenGroup->Visible.SetInt(0);
    auto* underHidden = new FakeServerLayer;
    group->Append(inGroup);
    hiddenGroup->Append(underHidden);
    map.Append(top);
    map.Append(group);
    map.Append(hidden);
    map.Append(hiddenGroup);
    ASSERT_TRUE(reload.Start(&map, extent));
    ASSERT_TRUE(WaitFor([&] { return reload.Done(); }));
    EXPECT_EQ(top->calls, 1);
    EXPECT_EQ(inGroup->calls, 1);
    EXPECT_EQ(hidden->calls, 0);
    EXPECT_EQ(underHidden->calls, 0);
    EXPECT_GE(Redraws, 1);
    // The render the finished worker caused starts nothing; the next does.
    EXPECT_TRUE(reload.Start(&map, extent));
    reload.Wait();
    EXPECT_EQ(top->calls, 1);
    EXPECT_TRUE(reload.Start(&map, extent));
    ASSERT_TRUE(WaitFor([&] { return reload.Done(); }));
    EXPECT_EQ(top->calls, 2);
}

TEST_F(ExtentReloadTest, PanningDuringASlowReloadRestartsWithTheNewestExtent)
{
    auto* first = new FakeServerLayer(150);
    auto* second = new FakeServerLayer(0);
    map.Append(first);
    map.Append(second);
    ASSERT_TRUE(reload.Start(&map, extent));
    ASSERT_TRUE(WaitFor([&] { return first->inside.load(); }));
    double pan1[4] = { 10, 0, 110, 100 };
    double pan2[4] = { 20, 0, 120, 100 };
    EXPECT_TRUE(reload.Start(&map, pan1));
    EXPECT_TRUE(reload.Start(&map, pan2));
    EXPECT_TRUE(reload.RestartAsked());
    ASSERT_TRUE(WaitFor([&] { return reload.Done(); }));
    // One worker: the first layer loaded twice (the old extent, then the
    // newest), never the one in between.
    std::lock_guard<std::mutex> hold(first->lock);
    ASSERT_EQ(first->seen.size(), 2u);
    EXPECT_EQ(first->seen[0], 0);
    EXPECT_EQ(first->seen[1], 20);
    EXPECT_EQ(second->seen.back(), 20);
}

TEST_F(ExtentReloadTest, DeletingALayerWaitsForTheWorker)
{
    auto* slow = new FakeServerLayer(100);
    map.Append(slow);
    ASSERT_TRUE(reload.Start(&map, extent));
    ASSERT_TRUE(WaitFor([&] { return slow->inside.load(); }));
    // The delete blocks until the load is over; the sanitizer sees any use
    // of the freed layer.
    EXPECT_TRUE(map.Delete(0));
    reload.Wait();
    EXPECT_EQ(ExtentReloadCount(), 0);
}

TEST_F(ExtentReloadTest, RenderStartsTheReloadOnlyOutsideGestures)
{
    auto* layer = new FakeServerLayer;
    map.Append(layer);
    MapView view(&map, nullptr);
    view.SetViewSize(50, 40);
    view.SetPressed(true);
    view.Render(false);
    view.WaitForExtentReload();
    EXPECT_EQ(layer->calls, 0);
    view.SetPressed(false);
    view.Render(false);
    view.WaitForExtentReload();
    EXPECT_EQ(layer->calls, 1);
    std::lock_guard<std::mutex> hold(layer->lock);
    double e[4];
    view.Transform().VisibleExtent(e);
    EXPECT_EQ(layer->seen[0], e[0]);
}

} // namespace
