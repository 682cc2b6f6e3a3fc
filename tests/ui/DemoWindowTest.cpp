// End to end: the demo program in a real X server (Xvfb), driven with
// xdotool and checked on screenshots taken with xwd.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/String.h"
#include "support/DemoProcess.h"

extern char** environ;

namespace {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

using demotest::Process;
using demotest::Shot;

std::string Capture(const std::vector<std::string>& args, const std::string& display)
{
    return demotest::RunTool(args, display);
}

int Red(uint32_t c) { return (c >> 16) & 0xFF; }
int Green(uint32_t c) { return (c >> 8) & 0xFF; }
int Blue(uint32_t c) { return c & 0xFF; }

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class DemoWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/rvdemoXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        tempFolder = folder;
        demoErrors = tempFolder + "/demo-stderr.txt";
        demotest::StartXvfb(xvfb, display, "1400x900x24");
    }

    // Reads the demo's layout lines up to the end of one layout.
    void ReadLayout()
    {
        std::string line;
        while (demo.ReadLine(line, demotest::kLoadedWaitMs)) {
            char name[64];
            Rect r;
            if (std::sscanf(line.c_str(), "control %63s %d %d %d %d", name, &r.x, &r.y, &r.w, &r.h) == 5)
                controls[name] = r;
            if (line == "layout done")
                return;
        }
        FAIL() << "the demo printed no layout" << DemoErrors();
    }

    bool TakeShot(Shot& shot)
    {
        return shot.Parse(Capture({"xwd", "-silent", "-id", window}, display));
    }

    // Screenshots until the pixel satisfies the check; bounded.
    template <class Check>
    bool WaitForPixel(int x, int y, Check check, uint32_t& seen)
    {
        for (int round = 0; round < 60; ++round) {
            Shot shot;
            if (TakeShot(shot) && x < shot.width && y < shot.height) {
                seen = shot.At(x, y);
                if (check(seen))
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void Click(const Rect& r)
    {
        Capture({"xdotool", "mousemove", "--window", window, std::to_string(r.cx()), std::to_string(r.cy()),
                    "click", "1"},
            display);
    }

    void TearDown() override
    {
        demo.Stop();
        if (!demoErrors.empty())
            std::remove(demoErrors.c_str());
        if (!tempFolder.empty())
            rmdir(tempFolder.c_str());
    }

    // What the demo wrote to its standard error, for failure messages.
    std::string DemoErrors() const { return "\n--- demo stderr ---\n" + ReadText(demoErrors); }

    Process xvfb;
    Process demo;
    std::string tempFolder;
    std::string demoErrors;
    std::string display;
    std::string window;
    std::map<std::string, Rect> controls;
};

TEST_F(DemoWindow, ClickKeyAndExitChangeTheScreen)
{
    ASSERT_TRUE(demo.Start({RAVOLIN_DEMO_PATH, "1340", "860"},
        {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"}, -1, demoErrors));
    ReadLayout();
    ASSERT_TRUE(controls.count("Green") && controls.count("Swatch"));
    std::string found = Capture({"xdotool", "search", "--sync", "--name", "Ravolin demo"}, display);
    window = found.substr(0, found.find('\n'));
    ASSERT_FALSE(window.empty()) << "the demo's window was not found";

    const Rect swatch = controls["Swatch"];
    // A corner of the swatch that the exit box does not cover.
    const int px = swatch.x + 10;
    const int py = swatch.y + swatch.h - 10;
    uint32_t seen = 0;
    ASSERT_TRUE(WaitForPixel(px, py, [](uint32_t c) { return c == 0x808080; }, seen))
        << std::hex << "swatch starts grey, got " << seen;

    Click(controls["Green"]);
    EXPECT_TRUE(WaitForPixel(px, py, [](uint32_t c) { return Green(c) > 0x90 && Red(c) < 0x40 && Blue(c) < 0x40; },
        seen))
        << std::hex << "swatch should turn green, got " << seen;

    // Esc with nothing focused opens the exit box, which dims the rest.
    Capture({"xdotool", "windowfocus", "--sync", window}, display);
    Capture({"xdotool", "key", "Escape"}, display);
    ReadLayout();
    ASSERT_TRUE(controls.count("AppExitPanel")) << "Esc did not open the exit box";
    EXPECT_TRUE(WaitForPixel(px, py, [](uint32_t c) { return Green(c) < 0x70 && Green(c) > 0x30; }, seen))
        << std::hex << "the swatch should be dimmed, got " << seen;

    ASSERT_TRUE(controls.count("Exit"));
    Click(controls["Exit"]);
    int status = demo.Wait(5000);
    EXPECT_EQ(status, 0) << "Exit should close the demo" << (status != 0 ? DemoErrors() : std::string());
}

// The widgets pop-up opens over the demo, and its text reader scrolls
// under the wheel.
TEST_F(DemoWindow, WidgetsPanelOpensAndTheReaderScrolls)
{
    ASSERT_TRUE(demo.Start({RAVOLIN_DEMO_PATH, "1340", "860"},
        {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"}, -1, demoErrors));
    ReadLayout();
    ASSERT_TRUE(controls.count("Widgets"));
    std::string found = Capture({"xdotool", "search", "--sync", "--name", "Ravolin demo"}, display);
    window = found.substr(0, found.find('\n'));
    ASSERT_FALSE(window.empty()) << "the demo's window was not found";
    // The first layout can come before the window shows.
    uint32_t seen = 0;
    const Rect widgets = controls["Widgets"];
    WaitForPixel(widgets.cx(), widgets.y + 2, [](uint32_t) { return true; }, seen);
    Click(widgets);
    ReadLayout();
    ASSERT_TRUE(controls.count("WidgetsPanel")) << "the widgets did not open" << DemoErrors();
    ASSERT_TRUE(controls.count("Reader") && controls.count("Chart") && controls.count("Diameters"));
    const Rect reader = controls["Reader"];
    Shot before;
    ASSERT_TRUE(TakeShot(before));
    Capture({"xdotool", "mousemove", "--window", window, std::to_string(reader.cx()), std::to_string(reader.cy()),
                "click", "5", "click", "5"},
        display);
    // The text moves: some pixel of the reader changes.
    bool changed = false;
    for (int round = 0; round < 60 && !changed; ++round) {
        Shot after;
        if (TakeShot(after))
            for (int y = reader.y + 4; y < reader.y + reader.h - 4 && !changed; y += 2)
                for (int x = reader.x + 4; x < reader.x + reader.w - 20 && !changed; x += 2)
                    changed = after.At(x, y) != before.At(x, y);
        if (!changed)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(changed) << "the wheel did not scroll the reader";
}

// The demo's inputs in a real window: typed keys arrive through SDL text
// input (letters outside ASCII too), the clipboard comes from xclip, and
// the demo prints every change and cancel.
class DemoInputs : public DemoWindow {
protected:
    void StartDemo()
    {
        ASSERT_TRUE(demo.Start({RAVOLIN_DEMO_PATH, "1340", "860"},
            {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"}, -1, demoErrors));
        ReadLayout();
        std::string found = Capture({"xdotool", "search", "--sync", "--name", "Ravolin demo"}, display);
        window = found.substr(0, found.find('\n'));
        ASSERT_FALSE(window.empty()) << "the demo's window was not found";
        Capture({"xdotool", "windowfocus", "--sync", window}, display);
    }

    // Reads the demo's lines until one starts with prefix (answered in
    // line); layout lines keep the control map current on the way.
    bool WaitFor(const std::string& prefix, std::string& line)
    {
        for (;;) {
            if (!demo.ReadLine(line, demotest::kLoadedWaitMs))
                return false;
            char name[64];
            Rect r;
            if (std::sscanf(line.c_str(), "control %63s %d %d %d %d", name, &r.x, &r.y, &r.w, &r.h) == 5)
                controls[name] = r;
            if (line.rfind("changed ", 0) == 0 || line.rfind("cancelled ", 0) == 0)
                events.push_back(line);
            if (line.rfind(prefix, 0) == 0)
                return true;
        }
    }

    // Taps a control and waits for the layout that shows the named editor.
    void OpenEditor(const char* input, const char* editor)
    {
        ASSERT_TRUE(controls.count(input)) << input;
        controls.erase(editor);
        Click(controls[input]);
        std::string line;
        while (!controls.count(editor))
            ASSERT_TRUE(WaitFor("layout done", line)) << editor << " did not open" << DemoErrors();
    }

    // Waits until a layout no longer shows the editor.
    void WaitClosed(const char* editor)
    {
        std::string line;
        for (;;) {
            controls.erase(editor);
            ASSERT_TRUE(WaitFor("layout done", line)) << editor << " did not close" << DemoErrors();
            if (!controls.count(editor))
                return;
        }
    }

    void Type(const std::string& text, int delayMs)
    {
        Capture({"xdotool", "type", "--delay", std::to_string(delayMs), text}, display);
    }
    void Key(const char* key) { Capture({"xdotool", "key", key}, display); }

    std::string Changed(const char* what)
    {
        std::string line;
        EXPECT_TRUE(WaitFor(std::string("changed ") + what + " ", line)) << what << DemoErrors();
        return line;
    }

    std::vector<std::string> events;
};

TEST_F(DemoInputs, TypedPastedAndOnScreenTextIsStored)
{
    StartDemo();
    // A fresh editor holds the whole text selected: typing replaces it.
    OpenEditor("Text", "QuertyKeysPanel");
    Type("Zo", 40);
    Type("ëőč", 200);
    Key("Return");
    EXPECT_EQ(Changed("Text"), "changed Text Zoëőč");

    // The clipboard's text goes in at the cursor, its line break dropped.
    std::string clip = tempFolder + "/clip.txt";
    {
        std::ofstream out(clip, std::ios::binary);
        out << "ā\nb";
    }
    Process xclip;
    if (!xclip.Start({"xclip", "-selection", "clipboard", "-i", clip}, {"DISPLAY=" + display}))
        GTEST_SKIP() << "xclip cannot start (is the xclip package installed?)";
    xclip.Wait(2000);
    OpenEditor("Text", "QuertyKeysPanel");
    Key("End");
    Key("ctrl+v");
    Key("Return");
    EXPECT_EQ(Changed("Text"), "changed Text Zoëőčāb");
    std::remove(clip.c_str());

    // The on-screen keys type and commit too.
    OpenEditor("Text", "QuertyKeysPanel");
    Click(controls["q"]);
    Click(controls["Enter"]);
    EXPECT_EQ(Changed("Text"), "changed Text q");
}

TEST_F(DemoInputs, DatesExpressionsAndCancelling)
{
    StartDemo();
    // Escape closes without a cancel or a change; the header cancels.
    OpenEditor("Integer", "NumKeysPanel");
    Type("99", 30);
    Key("Escape");
    WaitClosed("NumKeysPanel");
    OpenEditor("Integer", "NumKeysPanel");
    Type("5", 30);
    Rect header = controls["HeaderPanel"];
    header.w /= 3;
    Click(header);
    std::string line;
    ASSERT_TRUE(WaitFor("cancelled ", line)) << DemoErrors();
    EXPECT_EQ(line, "cancelled Integer");
    EXPECT_EQ(events, (std::vector<std::string> {"cancelled Integer"})) << "Escape must neither cancel nor change";

    OpenEditor("Date", "NumKeysPanelDate");
    Type("20240229", 30);
    Key("Return");
    String expected("changed Date ");
    expected.AppendReal(MakeTime(2024, 2, 29, 0, 0, 0), 12, false);
    EXPECT_EQ(Changed("Date"), expected.GetText());

    // An expression that does not evaluate stays in its editor.
    OpenEditor("Expression", "ExprQuertyKeysPanel");
    Type("1+*", 30);
    Key("Return");
    ASSERT_TRUE(WaitFor("control LogMessagePanel", line)) << "no warning" << DemoErrors();
    Key("BackSpace");
    Type("[Area]", 30);
    Key("Return");
    EXPECT_EQ(Changed("Expression"), "changed Expression 1+[Area]");
    EXPECT_EQ(events.size(), 3u);
}

// Lists and pickers in a real window: a list filtered by typed letters,
// a colour from the grid and a point symbol, each checked by the value the
// demo prints.
TEST_F(DemoInputs, ListSearchColourAndSymbolAreStored)
{
    StartDemo();
    OpenEditor("EnumByName", "EnumInput");
    const Rect list = controls["EnumInput"];
    const int unit = list.h / 11;
    // The square at the right end of the header opens the search keys.
    Click({ list.x + list.w - unit / 2 - 2, list.y + 2, 1, unit - 4 });
    Type("thr", 60);
    // Only "Three" is left: the first row under the header.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Click({ list.x + 4, list.y + unit + 4, list.w - 8, unit - 8 });
    EXPECT_EQ(Changed("EnumByName"), "changed EnumByName Three");

    // The first colour of the grid is dark red: stored with red low.
    OpenEditor("Color", "ColorInput");
    const Rect grid = controls["ColorInput"];
    const int row = grid.h / 8;
    Click({ grid.x + 2, grid.y + row + 2, grid.w / 8 - 4, row - 4 });
    String expected("changed Color ");
    expected.AppendInt(int(0xFF000080u));
    EXPECT_EQ(Changed("Color"), expected.GetText());

    // Point symbols are keys named after the symbol.
    OpenEditor("Symbol", "SymbolsInput");
    ASSERT_TRUE(controls.count("Square"));
    Click(controls["Square"]);
    EXPECT_EQ(Changed("Symbol"), "changed Symbol 1003");

    // The layer selector lists the made-up map's vector layers.
    OpenEditor("Layer", "SelectLayerPanel");
    ASSERT_TRUE(controls.count("Roads")) << DemoErrors();
    Click(controls["Roads"]);
    std::string line;
    ASSERT_TRUE(WaitFor("layer ", line)) << DemoErrors();
    EXPECT_EQ(line, "layer Roads");
}

} // namespace

namespace {

// The file selector in a real window: from the start folder into a
// sub-folder, then a tap on a file, which the open worker hands over.
TEST_F(DemoInputs, FileSelectorBrowsesIntoAFolderAndPicksAFile)
{
    const std::string files = tempFolder + "/files";
    ASSERT_EQ(mkdir(files.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((files + "/maps").c_str(), 0700), 0);
    for (const char* name : {"/maps/roads.shp", "/maps/notes.txt", "/top.map"})
        std::ofstream(files + name) << "x";
    ASSERT_TRUE(demo.Start({RAVOLIN_DEMO_PATH, "1340", "860"},
        {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0", "RAVOLIN_DEMO_FILES=" + files},
        -1, demoErrors));
    ReadLayout();
    std::string found = Capture({"xdotool", "search", "--sync", "--name", "Ravolin demo"}, display);
    window = found.substr(0, found.find('\n'));
    ASSERT_FALSE(window.empty()) << "the demo's window was not found";
    uint32_t seen = 0;
    WaitForPixel(2, 2, [](uint32_t) { return true; }, seen);

    OpenEditor("Files", "FileSelectorPanel");
    std::string line;
    while (!controls.count("maps"))
        ASSERT_TRUE(WaitFor("layout done", line)) << "the start folder was not listed" << DemoErrors();
    EXPECT_TRUE(controls.count("top.map"));
    Click(controls["maps"]);
    while (!controls.count("roads.shp"))
        ASSERT_TRUE(WaitFor("layout done", line)) << "the sub-folder was not entered" << DemoErrors();
    Click(controls["roads.shp"]);
    ASSERT_TRUE(WaitFor("picked ", line)) << DemoErrors();
    EXPECT_EQ(line, "picked " + files + "/maps/roads.shp");
    WaitClosed("FileSelectorPanel");
    // Rmdir of the temporary folder needs it empty.
    std::remove((files + "/maps/roads.shp").c_str());
    std::remove((files + "/maps/notes.txt").c_str());
    std::remove((files + "/top.map").c_str());
    rmdir((files + "/maps").c_str());
    rmdir(files.c_str());
}

} // namespace
