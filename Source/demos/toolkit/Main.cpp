// A small program that opens the interface's root panel in a window with a
// few panels, for clicking through the toolkit by hand and for the
// end-to-end test, which reads the layout lines it prints.
#include <cstdio>
#include <cstdlib>

#include "foundation/AppGlobals.h"
#include "platform/WindowHost.h"
#include "DemoPanels.h"
#include "ui/surface/Surface.h"
#include "ui/surface/SurfaceWindow.h"

namespace {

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
    SetAppFolder(GetDefaultAppFolder().GetText());
    int width = 1340;
    int height = 860;
    if (argc >= 3) {
        width = std::atoi(argv[1]);
        height = std::atoi(argv[2]);
    }
    DemoSurface* surface = new DemoSurface;
    BuildDemoPanels(*surface);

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
