// Stand-in for the handlers of the object-picking and construction tools
// until they land: every such click takes the dispatcher's common ending.
#include "mapview/MapView.h"

bool MapView::ClickEditTool(int, const Point&)
{
    return false;
}
