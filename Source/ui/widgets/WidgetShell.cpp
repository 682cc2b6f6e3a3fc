// Forwards the widgets' shell calls to the application's Core. Kept apart
// from the control headers: both declare their own request record.
#include "ui/widgets/WidgetShell.h"

#include "foundation/Core.h"

bool WidgetShell::ZoomTo(double xMin, double yMin, double xMax, double yMax, int redraw)
{
    return GetCore().ZoomTo(xMin, yMin, xMax, yMax, redraw);
}

bool WidgetShell::ScheduleRedraw()
{
    return GetCore().ScheduleRedraw();
}

bool WidgetShell::Invoke(int number)
{
    return GetCore().Invoke(number, 0, 0, nullptr);
}

namespace {
WidgetShell defaultShell;
WidgetShell* installed = nullptr;
} // namespace

WidgetShell& GetWidgetShell()
{
    return installed ? *installed : defaultShell;
}

void SetWidgetShell(WidgetShell* shell)
{
    installed = shell;
}
