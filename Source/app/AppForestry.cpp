// The menu's "Forestry": the parcel list of the forestry module.
#include "app/App.h"
#include "forestry/Forestry.h"
#include "foundation/CallTrace.h"

bool App::OpenForestry(Panel* panel)
{
    CallTrace trace("App::OpenForestry");
    if (!forestry)
        return ReportNotAvailable("OpenForestry");
    Panel* root = panel ? dynamic_cast<Panel*>(panel->GetRoot()) : nullptr;
    return forestry->OpenList(root);
}
