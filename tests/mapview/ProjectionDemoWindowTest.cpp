// End to end: the projection editor of the map demo in a real X server
// (Xvfb), driven with xdotool: open it, search the shipped catalogue on the
// "Select" tab by typing, choose a system, and see it on the other tabs.
#include "support/DemoProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace demotest;

class ProjectionDemoWindow : public ::testing::Test {
protected:
    void SetUp() override { StartXvfb(xvfb, display, "1400x900x24"); }

    void StartDemo()
    {
        ASSERT_TRUE(demo.Start({RAVOLIN_MAPDEMO_PATH, "1340", "860"},
            {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0",
                "RAVOLIN_PROJECTION_FOLDER=" RAVOLIN_SOURCE_DIR "/Userdir/Projection/"}));
        std::string line;
        ASSERT_TRUE(WaitFor("layout done", line)) << "the demo printed no layout";
        ASSERT_TRUE(controls.count("Projection"));
        std::string found = RunTool({"xdotool", "search", "--sync", "--name", "Ravolin map demo"}, display);
        window = found.substr(0, found.find('\n'));
        ASSERT_FALSE(window.empty());
    }

    // Reads lines up to one that starts with prefix, noting the controls and
    // the editor's state on the way.
    bool WaitFor(const std::string& prefix, std::string& line)
    {
        for (;;) {
            if (!demo.ReadLine(line, demotest::kLoadedWaitMs))
                return false;
            // Names may hold blanks: the four numbers end the line.
            if (line.rfind("control ", 0) == 0) {
                std::string rest = line.substr(8);
                std::array<int, 4> r {};
                size_t end = rest.size();
                bool ok = true;
                for (int k = 3; k >= 0 && ok; --k) {
                    size_t blank = rest.rfind(' ', end - 1);
                    ok = blank != std::string::npos;
                    if (ok) {
                        r[k] = std::atoi(rest.c_str() + blank + 1);
                        end = blank;
                    }
                }
                if (ok)
                    controls[rest.substr(0, end)] = r;
            }
            int epsg, tab;
            if (std::sscanf(line.c_str(), "editor epsg %d tab %d", &epsg, &tab) == 2) {
                editorEpsg = epsg;
                editorTab = tab;
            }
            if (line.rfind(prefix, 0) == 0)
                return true;
        }
    }

    // Clicks the middle of a control and waits for the editor's report.
    void ClickControl(const std::string& name)
    {
        ASSERT_TRUE(controls.count(name)) << name;
        const auto& r = controls[name];
        ClickAt(r[0] + r[2] / 2, r[1] + r[3] / 2, name);
    }
    void ClickAt(int x, int y, const std::string& what)
    {
        RunTool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"},
            display);
        std::string line;
        ASSERT_TRUE(WaitFor("projection done", line)) << "no report after clicking " << what;
    }
    // The tab buttons share their names with parameter inputs: they are
    // the four quarters of their row.
    void ClickTab(int tab)
    {
        ASSERT_TRUE(controls.count("ProjManagerTabButtonPanel"));
        const auto& r = controls["ProjManagerTabButtonPanel"];
        ClickAt(r[0] + r[2] * (2 * tab + 1) / 8, r[1] + r[3] / 2, "tab " + std::to_string(tab));
    }

    Process xvfb;
    Process demo;
    std::string display;
    std::string window;
    std::map<std::string, std::array<int, 4>> controls;
    int editorEpsg = -1;
    int editorTab = -1;
};

} // namespace

TEST_F(ProjectionDemoWindow, SearchChooseAndSeeTheSystem)
{
    StartDemo();
    ClickControl("Projection");
    ASSERT_TRUE(controls.count("ProjManagerPanel"));
    EXPECT_EQ(editorTab, 1);
    EXPECT_EQ(editorEpsg, 0); // the demo's map is plain metres

    ClickTab(0);
    EXPECT_EQ(editorTab, 0);
    // On the "Select" page: the search field (named by its label), then the
    // region buttons below it.
    ASSERT_TRUE(controls.count("Search"));
    ASSERT_TRUE(controls.count("Recent projections"));
    EXPECT_GT(controls["Recent projections"][1], controls["Search"][1]);

    // The search field opens the keyboard; typing and Return search.
    controls.erase("Amersfoort");
    ClickControl("Search");
    RunTool({"xdotool", "type", "--delay", "40", "28992"}, display);
    RunTool({"xdotool", "key", "Return"}, display);
    std::string line;
    while (!controls.count("Amersfoort"))
        ASSERT_TRUE(WaitFor("projection done", line)) << "the search showed no Amersfoort row";
    ASSERT_TRUE(controls.count("Searching"));

    // The row chooses the system: the editor shows it on "System".
    ClickControl("Amersfoort");
    EXPECT_EQ(editorEpsg, 28992);
    EXPECT_EQ(editorTab, 1);
    ClickTab(3);
    EXPECT_EQ(editorTab, 3);
    EXPECT_EQ(editorEpsg, 28992); // switching tabs keeps the values
}
