// End to end: the map demo in a real X server (Xvfb), driven with xdotool
// and read from the frame lines it prints and from xwd screenshots.
#include "support/DemoProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace demotest;


struct Frame {
    int renders = -1;
    double east = 0, north = 0, rotation = 0;
    int drawn = 0;
};

class MapDemoWindow : public ::testing::Test {
protected:
    void SetUp() override { StartXvfb(xvfb, display, "1400x900x24"); }

    void StartDemo(bool slow)
    {
        std::vector<std::string> args = { RAVOLIN_MAPDEMO_PATH, "1340", "860" };
        if (slow)
            args.push_back("--slow");
        ASSERT_TRUE(demo.Start(args, { "DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0" }));
        std::string line;
        while (demo.ReadLine(line, demotest::kLoadedWaitMs) && line != "layout done") {
            char name[64];
            int r[4];
            if (std::sscanf(line.c_str(), "control %63s %d %d %d %d", name, &r[0], &r[1], &r[2], &r[3]) == 5)
                controls[name] = { r[0], r[1], r[2], r[3] };
        }
        ASSERT_TRUE(controls.count("MapView")) << "the demo printed no layout";
        std::string found = Run({ "xdotool", "search", "--sync", "--name", "Ravolin map demo" });
        window = found.substr(0, found.find('\n'));
        ASSERT_FALSE(window.empty());
        last = Settle();
        ASSERT_GE(last.renders, 1);
    }

    std::string Run(const std::vector<std::string>& args) { return RunTool(args, display); }

    // Reads frame lines until the demo has been quiet for a while after the
    // first line (waited for up to firstMs).
    Frame Settle(int quietMs = 400, int firstMs = 4000)
    {
        std::string line;
        for (int wait = firstMs; demo.ReadLine(line, wait); wait = quietMs) {
            Frame f;
            if (std::sscanf(line.c_str(), "frame %d %lf %lf %lf %d", &f.renders, &f.east, &f.north, &f.rotation,
                    &f.drawn)
                == 5) {
                last = f;
                frames.push_back(f);
            }
        }
        return last;
    }

    void Mouse(const std::vector<std::string>& actions)
    {
        std::vector<std::string> args = { "xdotool" };
        args.insert(args.end(), actions.begin(), actions.end());
        Run(args);
    }
    void ClickAt(int x, int y)
    {
        Mouse({ "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1" });
        Settle(200);
    }
    void ClickControl(const char* name)
    {
        const auto& r = controls[name];
        ClickAt(r[0] + r[2] / 2, r[1] + r[3] / 2);
    }
    // The window's picture; every pixel reads 0xFF000000 when no dump came.
    demotest::Shot TakeShot()
    {
        demotest::Shot shot;
        shot.Parse(Run({ "xwd", "-silent", "-id", window }));
        return shot;
    }

    Process xvfb;
    Process demo;
    std::string display;
    std::string window;
    std::map<std::string, std::vector<int>> controls;
    std::vector<Frame> frames;
    Frame last;
};

// The demo shows 1:5000 at 0.2 mm pixels: one pixel is one metre.
TEST_F(MapDemoWindow, DragPansWithThePointer)
{
    StartDemo(false);
    const auto& v = controls["MapView"];
    int x = v[0] + v[2] / 2, y = v[1] + v[3] / 2;
    Frame before = last;
    Mouse({ "mousemove", "--window", window, std::to_string(x), std::to_string(y), "mousedown", "1", "mousemove",
        "--window", window, std::to_string(x + 40), std::to_string(y + 20), "mousemove", "--window", window,
        std::to_string(x + 100), std::to_string(y + 50), "mouseup", "1" });
    Frame after = Settle();
    EXPECT_NEAR(after.east, before.east - 100, 1.5);
    EXPECT_NEAR(after.north, before.north + 50, 1.5);
}

TEST_F(MapDemoWindow, SlowMapShowsTheShiftedImageAndRendersOnceAfterRelease)
{
    StartDemo(true);
    const auto& v = controls["MapView"];
    int x = v[0] + v[2] / 2, y = v[1] + v[3] / 2;
    int renders = last.renders;
    frames.clear();
    Mouse({ "mousemove", "--window", window, std::to_string(x), std::to_string(y), "mousedown", "1", "mousemove",
        "--window", window, std::to_string(x + 40), std::to_string(y), "mousemove", "--window", window,
        std::to_string(x + 80), std::to_string(y) });
    Frame held = Settle(400, 600); // no frame is due while the image only shifts
    EXPECT_EQ(held.renders, renders) << "no render while the pointer is held";
    EXPECT_NEAR(held.east, last.east, 1e-9);
    // The shifted image leaves a white strip at the left edge.
    EXPECT_EQ(TakeShot().Pixel(v[0] + 10, y), 0xFFFFFFu);
    Mouse({ "mouseup", "1" });
    Frame after = Settle();
    EXPECT_EQ(after.renders, renders + 1);
    EXPECT_NEAR(after.east, 1500 - 80, 1.5);
}

TEST_F(MapDemoWindow, DrawLineClicksCollectVertices)
{
    StartDemo(false);
    const auto& v = controls["MapView"];
    int cx = v[0] + v[2] / 2, cy = v[1] + v[3] / 2;
    ClickControl("Line");
    // Away from the grid lines (every 100 px), which the clicks snap to.
    const int points[][2] = { { cx - 50, cy - 50 }, { cx + 50, cy - 150 }, { cx + 150, cy + 50 } };
    for (const auto& p : points)
        ClickAt(p[0], p[1]);
    EXPECT_EQ(last.drawn, 3);
    demotest::Shot shot = TakeShot();
    // Each vertex has its navy-framed mark (smoothed into lighter blues).
    for (const auto& p : points) {
        int navy = 0;
        for (int dy = -10; dy <= 10; ++dy) {
            for (int dx = -10; dx <= 10; ++dx) {
                uint32_t c = shot.Pixel(p[0] + dx, p[1] + dy);
                navy += int(c & 0xFF) - int(c >> 16) >= 0x40;
            }
        }
        EXPECT_GT(navy, 20) << p[0];
    }
}

TEST_F(MapDemoWindow, MeasureShowsTheLengthAsItsHint)
{
    StartDemo(false);
    const auto& v = controls["MapView"];
    int cx = v[0] + v[2] / 2, cy = v[1] + v[3] / 2;
    ClickControl("Measure");
    int hintY = v[1] + v[3] - 12;
    int plain = 0, ink = 0;
    demotest::Shot shot = TakeShot();
    for (int dy = -8; dy <= 4; ++dy)
        for (int dx = -60; dx <= 60; ++dx)
            plain += shot.Pixel(cx + dx, hintY + dy) != 0xFFFFFFu;
    ClickAt(cx - 150, cy + 150);
    ClickAt(cx + 150, cy + 150);
    shot = TakeShot();
    for (int dy = -8; dy <= 4; ++dy)
        for (int dx = -60; dx <= 60; ++dx)
            ink += shot.Pixel(cx + dx, hintY + dy) != 0xFFFFFFu;
    EXPECT_GT(ink, plain + 20) << "the measured length shows at the bottom";
}

} // namespace

// A wheel turn over the map changes the scale once the wheel settles and
// keeps the point under the pointer (here the centre) where it was.
TEST_F(MapDemoWindow, WheelZoomsAboutThePointer)
{
    StartDemo(false);
    const auto& v = controls["MapView"];
    int x = v[0] + v[2] / 2, y = v[1] + v[3] / 2;
    const Frame before = last;
    Mouse({ "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "4" });
    double scale = 0, east = 0, north = 0;
    std::string line;
    for (int wait = 4000; demo.ReadLine(line, wait); wait = 600) {
        double s, e, n;
        if (std::sscanf(line.c_str(), "map render scale %lf centre %lf %lf", &s, &e, &n) == 3 && s != 5000) {
            scale = s;
            east = e;
            north = n;
        }
    }
    ASSERT_GT(scale, 0) << "no render at a new scale after the wheel";
    EXPECT_NE(scale, 5000);
    EXPECT_NEAR(east, before.east, 1.5);
    EXPECT_NEAR(north, before.north, 1.5);
}
