#include "features/GeometryTransform.h"

#include "coords/Grid.h"
#include "features/Geometry.h"
#include "foundation/CallTrace.h"
#include "foundation/Point.h"

int GetProjectionType(const Grid* grid)
{
    return grid ? grid->projectionType : ProjGeographic;
}

bool IsGeographic(const Grid* grid)
{
    return GetProjectionType(grid) == ProjGeographic;
}

bool TransformPoint(Grid* source, Grid* target, Point& p)
{
    // Each thread converts through its own default system (conversions
    // refresh a grid's cached constants).
    thread_local Grid wgs84;
    Point q = p;
    if (Grid::Tran(source ? *source : wgs84, target ? *target : wgs84, q, false) == 0)
        return false; // the caller's point stays as it was
    p = q;
    return true;
}

bool TransformGeometry(Grid& source, Grid& target, Array<GeometryPart>& parts)
{
    CallTrace trace("Grid::Tran(target)");
    if (source.CompareDatum(target) && source.CompareGrid(target))
        return true;
    const bool datumStep = source.NeedsDatumStep(target);
    bool allDone = true;
    for (GeometryPart& part : parts) {
        if (part.GetCount() > 0)
            allDone = source.TranEachStep(target, part.GetData(), size_t(part.GetCount()), datumStep) && allDone;
    }
    return allDone;
}

bool TransformGeometry(Grid& source, Grid& target, Geometry& geometry)
{
    return TransformGeometry(source, target, geometry.parts);
}
