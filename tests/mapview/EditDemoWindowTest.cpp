// End to end: the map demo in a real X server (Xvfb), driven with xdotool.
// A user deletes another user's parcel with two clicks and the confirmation;
// the demo's printed parcel list shows it gone.
#include "support/DemoProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace demotest;



struct Point2 {
    int x = 0;
    int y = 0;
};

class EditDemoWindow : public ::testing::Test {
protected:
    void SetUp() override { StartXvfb(xvfb, display, "1200x900x24"); }

    // Reads the demo's lines until one satisfies done; false after 8 s.
    template <class Done>
    bool ReadUntil(Done done)
    {
        std::string line;
        while (demo.ReadLine(line, demotest::kLoadedWaitMs)) {
            char name[64];
            int x, y, w, h, index;
            if (std::sscanf(line.c_str(), "control %63s %d %d %d %d", name, &x, &y, &w, &h) == 5)
                controls[name] = Point2 { x + w / 2, y + h / 2 };
            if (std::sscanf(line.c_str(), "parcel %d %d %d", &index, &x, &y) == 3)
                parcels[index] = Point2 { x, y };
            if (line.compare(0, 7, "records") == 0)
                records = line;
            if (done(line))
                return true;
        }
        return false;
    }

    void Click(Point2 p)
    {
        RunTool({ "xdotool", "mousemove", "--window", window, std::to_string(p.x), std::to_string(p.y), "click", "1" },
            display);
    }

    Process xvfb;
    Process demo;
    std::string display;
    std::string window;
    std::string records;
    std::map<std::string, Point2> controls;
    std::map<int, Point2> parcels;
};

TEST_F(EditDemoWindow, DeletesAnotherUsersParcelAfterTheConfirmation)
{
    ASSERT_TRUE(demo.Start({ RAVOLIN_MAPDEMO_PATH, "1000", "700" },
        { "DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0" }));
    ASSERT_TRUE(ReadUntil([](const std::string& l) { return l.compare(0, 9, "parcel 2 ") == 0; }));
    ASSERT_EQ(records, "records 0 1 2");
    ASSERT_EQ(parcels.size(), 3u);
    const std::string found = RunTool({ "xdotool", "search", "--sync", "--name", "Ravolin map demo" }, display);
    window = found.substr(0, found.find('\n'));
    ASSERT_FALSE(window.empty()) << "the demo's window was not found";

    // Parcel 1 belongs to "bob": the first click marks it, the second asks.
    ASSERT_TRUE(controls.count("Delete"));
    Click(controls["Delete"]);
    Click(parcels[1]);
    ASSERT_TRUE(ReadUntil([](const std::string& l) { return l.compare(0, 7, "records") == 0; }));
    EXPECT_EQ(records, "records 0 1 2");
    Click(parcels[1]);
    ASSERT_TRUE(ReadUntil([this](const std::string& l) { return l == "layout done" && controls.count("Yes"); }));
    EXPECT_EQ(records, "records 0 1 2");

    Click(controls["Yes"]);
    ASSERT_TRUE(ReadUntil([](const std::string& l) { return l == "records 0 2"; })) << records;
}

} // namespace
