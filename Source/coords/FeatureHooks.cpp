#include "coords/FeatureHooks.h"

#include "coords/Grid.h"
#include "features/Geometry.h"
#include "features/GridHooks.h"
#include "foundation/Point.h"

namespace {

int ProjectionTypeOf(const Grid& grid)
{
    return grid.projectionType;
}

bool TransformOnePoint(Grid* source, Grid* target, Point& p)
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

bool TransformWholeGeometry(Grid& source, Grid& target, Geometry& geometry)
{
    return source.Tran(target, geometry);
}

} // namespace

void InstallFeatureGridHooks()
{
    GridHooks& hooks = GetGridHooks();
    hooks.getProjectionType = ProjectionTypeOf;
    hooks.transformPoint = TransformOnePoint;
    hooks.transformGeometry = TransformWholeGeometry;
}
