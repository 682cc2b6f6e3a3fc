#include "DemoPanels.h"

#include "foundation/LogWriter.h"
#include "gfx/canvas/Canvas.h"
#include "ui/surface/Surface.h"

namespace {

// A large square in the colour of the chosen button.
class Swatch : public Control {
public:
    bool Draw(Canvas* canvas) override
    {
        canvas = DrawingCanvas(canvas);
        if (!canvas)
            return false;
        static const uint32_t colours[] = {0xFF808080, 0xFFD02020, 0xFF20B020, 0xFF2040D0};
        int index = choice >= 0 && choice < 4 ? choice : 0;
        return canvas->FillRect(0, 0, width, height, colours[index]);
    }
    int choice = 0;
};

// Logs a warning, which the surface shows as a pop-up.
class WarnButton : public Button {
public:
    bool Click(int, int) override
    {
        LogMessage(LogWarning, "Demo warning", "This message came through the log.");
        return true;
    }
};

} // namespace

void BuildDemoPanels(Surface& surface)
{
    surface.vertical = 1;
    Content* title = new Content;
    surface.Add(title, 0, "Ravolin", 1);
    title->detailText.Set("Toolkit demo: choose a colour, tap a value to edit it, log a warning, Esc to exit");

    Swatch* swatch = new Swatch;
    Panel* row = surface.AddPanel(new Panel, 0, "ColourRow", 1, false, false, true);
    row->AddButton(new Button, 0, "Grey", 25, "", 0, &swatch->choice, 1, 1);
    row->AddButton(new Button, 0, "Red", 25, "", 1, &swatch->choice, 1, 1);
    row->AddButton(new Button, 0, "Green", 25, "", 2, &swatch->choice, 1, 1);
    row->AddButton(new Button, 0, "Blue", 25, "", 3, &swatch->choice, 1, 1);
    surface.Add(swatch, 0, "Swatch", 100);
    BuildDemoInputs(surface, surface);
    BuildDemoWidgets(surface, surface);
    Panel* bottom = surface.AddPanel(new Panel, 0, "ActionRow", 1, false, false, true);
    bottom->AddButton(new WarnButton, 86, "Warn", 20, "", 0, nullptr, 0, 1);
    bottom->AddButton(new Button, 18, "Nothing", 20, "", 0, nullptr, 0, 1);
    AddDemoWidgetsButton(*bottom, 20);
    AddDemoFileButtons(surface, *bottom, 20);
}
