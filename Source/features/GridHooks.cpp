#include "features/GridHooks.h"

GridHooks& GetGridHooks()
{
    static GridHooks hooks;
    return hooks;
}

int GetProjectionType(const Grid* grid)
{
    const GridHooks& hooks = GetGridHooks();
    if (!grid || !hooks.getProjectionType)
        return GeographicProjectionType;
    return hooks.getProjectionType(*grid);
}

bool IsGeographic(const Grid* grid)
{
    return GetProjectionType(grid) == GeographicProjectionType;
}

bool TransformPoint(Grid* source, Grid* target, Point& p)
{
    const GridHooks& hooks = GetGridHooks();
    return hooks.transformPoint ? hooks.transformPoint(source, target, p) : false;
}

bool TransformGeometry(Grid& source, Grid& target, Geometry& geometry)
{
    const GridHooks& hooks = GetGridHooks();
    return hooks.transformGeometry ? hooks.transformGeometry(source, target, geometry) : false;
}
