#include "ControlHarness.h"

#include "support/GoldenImage.h"

HarnessRoot::HarnessRoot(int w, int h, int b)
{
    canvas.SetSize(w, h);
    canvas.SetTheme(0);
    canvas.baseSize = b;
    canvas.spacing = b / 20;
    canvas.SetFont(kDefaultFontFamily);
    width = w;
    height = h;
}

HarnessRoot::~HarnessRoot()
{
    // Children go while the canvas still stands.
    DeleteChildren();
}

Canvas* HarnessRoot::GetCanvas(Canvas* given)
{
    if (!given) {
        canvas.ResetClip();
        given = &canvas;
    }
    return Panel::GetCanvas(given);
}

bool HarnessRoot::RequestInput(Control* asking)
{
    inputAsked = asking;
    return true;
}

bool HarnessRoot::PostRecord(const char*, const char*, int, int, int, int)
{
    ++recordsPosted;
    return true;
}

void HarnessRoot::Frame()
{
    Layout();
    Draw(nullptr);
}

std::string CompareGolden(const Canvas& canvas, const std::string& name)
{
    return CompareGoldenImage(canvas, std::string(RAVOLIN_TEST_DATA) + "/ui/" + name + ".img");
}
