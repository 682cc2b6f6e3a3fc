// Whole control trees drawn headless and compared with committed pictures.
// Run with RAVOLIN_UPDATE_GOLDEN=1 to rewrite them after an intended change,
// and with RAVOLIN_DUMP_PNG=<folder> to look at them.
#include <gtest/gtest.h>

#include "gfx/CanvasTestUtil.h"
#include "ControlHarness.h"
#include "foundation/Property.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"

namespace {

constexpr int B = 64;

TEST(ControlGolden, ButtonsAndRows)
{
    HarnessRoot root(360, 5 * B, B);
    int target = 2;
    Panel* bar = root.AddPanel(new Panel, 0, "Bar", 2, false, false, true);
    bar->AddButton(new Button, 38, "Open", 1, "", 1, &target, 0, 1);
    bar->AddButton(new Button, 0, "Save all", 1, "Ctrl", 2, &target, 0, 1);
    bar->AddButton(new Button, 12, "Layers", 50, "12 visible", 3, &target, 1, 1);
    Content* wide = static_cast<Content*>(root.Add(new Content, 20, "Trees 2026", 1));
    wide->detailText.Set("/data/survey/trees_2026.shp");
    wide->secondIcon = 29;
    wide->textMode = TextKeepEnd;
    Panel* items = root.AddPanel(new Panel, 0, "Items", 1, false, false, true);
    items->Add(new Content, 45, "Point", 1);
    items->Add(new Content, 0, "Plain text", 2);
    root.Add(new TestControl, 0, nullptr, 2);
    root.Frame();
    DumpPng(root.canvas, "controls_buttons_rows");
    EXPECT_EQ(CompareGolden(root.canvas, "controls_buttons_rows"), "");
}

TEST(ControlGolden, InputsOfEveryLook)
{
    HarnessRoot root(420, 8 * B, B);
    Property header, flag, slider, mode, colour, palette, password, path;
    header.DefineInt(ValueHeader, 0, "Head", "Display", "", nullptr);
    flag.DefineInt(ValueBool, 1, "Flag", "Show grid", "Draw the grid lines", nullptr);
    slider.DefineReal(ValueRange, 2.5, "Width", "Line width", "", nullptr);
    slider.maximum = 10;
    slider.step = 0.5;
    mode.DefineInt(ValueEnumByValue, 2, "Mode", "Mode", "", nullptr);
    mode.AddEnumItem(1, "Walk", "Walk", 0, "");
    mode.AddEnumItem(2, "Drive", "Drive", 0, "");
    mode.message.Set("#W#Check the mode");
    colour.DefineInt(ValueColor, int(0xFF2080C0), "Fill", "Fill colour", "", nullptr);
    palette.DefineInt(ValuePalette, 100, "Ramp", "Ramp", "", nullptr);
    password.DefineText(ValuePassword, "pässword", "Pwd", "Password", "", nullptr);
    path.DefineText(ValueFilePath, "/home/survey/projects/2026/trees/plots.shp", "Path", "File",
        "", nullptr);
    root.AddInput(new Input, 0, 1, &header, false, false);
    root.AddInput(new Input, 0, 1, &flag, false, false);
    root.AddInput(new Input, 0, 1, &slider, false, false);
    root.AddInput(new Input, 0, 1, &mode, false, false);
    root.AddInput(new Input, 0, 1, &colour, false, true);
    root.AddInput(new Input, 0, 1, &palette, false, false);
    root.AddInput(new Input, 0, 1, &password, false, false);
    root.AddInput(new Input, 0, 1, &path, false, false)->infoMark = 1;
    root.Frame();
    DumpPng(root.canvas, "controls_inputs");
    EXPECT_EQ(CompareGolden(root.canvas, "controls_inputs"), "");
}

TEST(ControlGolden, ScrolledListUnderAModalPopup)
{
    HarnessRoot root(300, 4 * B, B);
    Panel* list = root.AddPanel(new Panel, 0, "List", 100, true, false, false);
    list->flags |= ControlFlag::SeparatorLine;
    for (int i = 0; i < 12; ++i) {
        String n;
        n.Set("Row ");
        n.AppendInt(i);
        list->Add(new Content, 0, n.GetText(), 1);
    }
    root.Layout();
    // A drag through the list leaves it scrolled with the thumb showing.
    ASSERT_TRUE(root.Press(150, 100));
    ASSERT_TRUE(root.Drag(150, 40, 0, -60));
    Panel* popup = new Panel;
    popup->Add(new Content, 0, "Delete the row?", 100);
    root.Open(popup, ControlFlag::Popup, 3, 1, 0, 0);
    DumpPng(root.canvas, "controls_popup");
    EXPECT_EQ(CompareGolden(root.canvas, "controls_popup"), "");
}

} // namespace
