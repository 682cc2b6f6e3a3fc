// End to end: the survey demo in a real X server (Xvfb), driven with
// xdotool. A user draws a baseline, which opens the point survey panel,
// chooses the rectangular method, types two lists of measurements on the
// value editor and adds the points; the demo prints what the CoGo layer holds.
#include "support/DemoProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace demotest;

struct Spot {
    int x = 0;
    int y = 0;
};

class SurveyDemoWindow : public ::testing::Test {
protected:
    void SetUp() override { StartXvfb(xvfb, display, "1600x1000x24"); }

    // Reads the demo's lines until one starts with prefix (kept in line);
    // control and place lines keep the maps current on the way.
    bool WaitFor(const std::string& prefix, std::string& line)
    {
        while (demo.ReadLine(line, demotest::kLoadedWaitMs)) {
            // "control <name with spaces> x y w h"
            if (line.rfind("control ", 0) == 0) {
                std::istringstream in(line.substr(8));
                std::vector<std::string> words;
                for (std::string w; in >> w;)
                    words.push_back(w);
                if (words.size() >= 5) {
                    std::string name;
                    for (size_t i = 0; i + 4 < words.size(); ++i)
                        name += (i ? " " : "") + words[i];
                    size_t n = words.size();
                    controls[name] = Spot {std::stoi(words[n - 4]) + std::stoi(words[n - 2]) / 2,
                        std::stoi(words[n - 3]) + std::stoi(words[n - 1]) / 2};
                }
            }
            char name[8];
            Spot s;
            if (std::sscanf(line.c_str(), "place %7s %d %d", name, &s.x, &s.y) == 3)
                places[name] = s;
            if (line.rfind(prefix, 0) == 0)
                return true;
        }
        return false;
    }
    // Waits for a layout that shows the control.
    void WaitShown(const std::string& name)
    {
        std::string line;
        controls.erase(name);
        while (!controls.count(name))
            ASSERT_TRUE(WaitFor("layout done", line)) << name << " did not show";
    }
    void Click(const Spot& p)
    {
        RunTool({"xdotool", "mousemove", "--window", window, std::to_string(p.x), std::to_string(p.y), "click", "1"},
            display);
    }
    void ClickShown(const std::string& name, const std::string& opens)
    {
        ASSERT_TRUE(controls.count(name)) << name;
        Spot at = controls[name];
        controls.erase(opens);
        Click(at);
        WaitShown(opens);
    }
    void Type(const std::string& text)
    {
        RunTool({"xdotool", "type", "--delay", "40", text}, display);
        RunTool({"xdotool", "key", "Return"}, display);
    }

    Process xvfb;
    Process demo;
    std::string display;
    std::string window;
    std::map<std::string, Spot> controls;
    std::map<std::string, Spot> places;
};

} // namespace

TEST_F(SurveyDemoWindow, FromMethodChoiceToAdd)
{
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(demo.Start({RAVOLIN_SURVEYDEMO_PATH, "1340", "860"},
        {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"}));
    std::string line;
    ASSERT_TRUE(WaitFor("layout done", line)) << "the demo did not lay out";
    std::string found = RunTool({"xdotool", "search", "--sync", "--name", "Ravolin survey demo"}, display);
    window = found.substr(0, found.find('\n'));
    ASSERT_FALSE(window.empty());
    RunTool({"xdotool", "windowfocus", "--sync", window}, display);

    // The baseline tool: the second point opens the point survey panel.
    Click(controls["Baseline"]);
    Click(places["A"]);
    controls.erase("Add");
    Click(places["B"]);
    WaitShown("Add");

    ClickShown("Method", "Rectangular survey");
    Click(controls["Rectangular survey"]);
    // The inputs keep the names they were built with.
    ClickShown("Angle A", "NumKeysPanel");
    Type("30 60");
    ClickShown("Angle B", "NumKeysPanel");
    Type("5 -5");
    // The editor's layout shows what the survey holds before Add.
    ASSERT_TRUE(WaitFor("survey ", line));
    while (line.find("[5 -5]") == std::string::npos)
        ASSERT_TRUE(WaitFor("survey ", line)) << "the second list did not arrive";
    double ax, ay, bx, by;
    int method, points;
    ASSERT_EQ(std::sscanf(line.c_str(), "survey %d [30 60] [5 -5] points %d base %lf %lf %lf %lf", &method, &points,
                  &ax, &ay, &bx, &by),
        6)
        << line;
    EXPECT_EQ(method, 3);

    Click(controls["Add"]);
    ASSERT_TRUE(WaitFor("saved ", line)) << "Add stored nothing";
    std::istringstream in(line.substr(6));
    int count = 0;
    in >> count;
    ASSERT_EQ(count, 2) << line;
    // Rectangular on the left side: along the baseline, then across it.
    double length = std::hypot(bx - ax, by - ay);
    double ux = (bx - ax) / length, uy = (by - ay) / length;
    const double along[2] = {30, 60}, across[2] = {5, -5};
    for (int k = 0; k < 2; ++k) {
        double x, y;
        in >> x >> y;
        EXPECT_NEAR(x, ax + along[k] * ux - across[k] * uy, 2e-3) << line;
        EXPECT_NEAR(y, ay + along[k] * uy + across[k] * ux, 2e-3) << line;
    }
}
