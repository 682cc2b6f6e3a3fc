#pragma once

// The few calls the widgets make into the application shell and the map
// view. The default forwards to the application's Core; tests install a
// recording double.
class WidgetShell {
public:
    virtual ~WidgetShell() = default;
    // Zooms the main map to the box; redraw 1 draws at once.
    virtual bool ZoomTo(double xMin, double yMin, double xMax, double yMax, int redraw);
    // Map redraw after a short delay.
    virtual bool ScheduleRedraw();
    // A numbered shell command (4 saves the project).
    virtual bool Invoke(int number);
};

WidgetShell& GetWidgetShell();
// Null puts the default back.
void SetWidgetShell(WidgetShell* shell);
