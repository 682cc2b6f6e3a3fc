// A small program that opens the interface's root panel in a window with a
// few panels, for clicking through the toolkit by hand and for the
// end-to-end test, which reads the layout lines it prints.
#include <cstdio>
#include <cstring>

#include "foundation/AppGlobals.h"
#include "foundation/LogWriter.h"
#include "platform/WindowHost.h"
#include "ui/canvas/Canvas.h"
#include "ui/controls/Button.h"
#include "ui/controls/Panel.h"
#include "ui/controls/UiServices.h"
#include "ui/surface/Surface.h"
#include "ui/surface/SurfaceWindow.h"

namespace {

// A large square in the colour of the chosen button.
class Swatch : public Control {
public:
    bool Draw(Canvas* canvas) override
    {
        if (!canvas)
            canvas = GetCanvas(nullptr);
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

class DemoSurface : public Surface {
public:
    bool Layout() override
    {
        bool laid = Surface::Layout();
        PrintLayout();
        return laid;
    }

    // One line per named control in window pixels, after every layout.
    void PrintLayout()
    {
        PrintBelow(*this, 0, 0);
        std::printf("layout done\n");
        std::fflush(stdout);
    }

    void PrintBelow(Panel& panel, int ox, int oy)
    {
        for (Control* c = panel.firstChild; c; c = c->next) {
            int ax = ox + c->x;
            int ay = oy + c->y;
            if (!c->name.IsEmpty())
                std::printf("control %s %d %d %d %d\n", c->name.GetText(), ax, ay, c->width, c->height);
            if (Panel* sub = dynamic_cast<Panel*>(c))
                PrintBelow(*sub, ax, ay);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    AppFolder.Set(GetDefaultAppFolder().GetText());
    int width = 1340;
    int height = 860;
    if (argc >= 3) {
        width = std::atoi(argv[1]);
        height = std::atoi(argv[2]);
    }
    DemoSurface* surface = new DemoSurface;
    surface->vertical = 1;

    Content* title = new Content;
    surface->Add(title, 0, "Ravolin", 1);
    title->detailText.Set("Toolkit demo: choose a colour, log a warning, Esc to exit");

    Swatch* swatch = new Swatch;
    Panel* row = surface->AddPanel(new Panel, 0, "ColourRow", 1, false, false, true);
    row->AddButton(new Button, 0, "Grey", 25, "", 0, &swatch->choice, 1, 1);
    row->AddButton(new Button, 0, "Red", 25, "", 1, &swatch->choice, 1, 1);
    row->AddButton(new Button, 0, "Green", 25, "", 2, &swatch->choice, 1, 1);
    row->AddButton(new Button, 0, "Blue", 25, "", 3, &swatch->choice, 1, 1);
    surface->Add(swatch, 0, "Swatch", 100);
    Panel* bottom = surface->AddPanel(new Panel, 0, "ActionRow", 1, false, false, true);
    bottom->AddButton(new WarnButton, 86, "Warn", 50, "", 0, nullptr, 0, 1);
    bottom->AddButton(new Button, 18, "Nothing", 50, "", 0, nullptr, 0, 1);

    const char* error = nullptr;
    if (!SurfaceWindow::Open(*surface, "Ravolin demo", width, height, true, &error)) {
        std::fprintf(stderr, "Cannot open the window: %s\n", error ? error : "unknown reason");
        delete surface;
        return 1;
    }
    Platform::RunMessageLoop();
    std::printf("closed\n");
    delete surface;
    return 0;
}
