// Names of the map tools.
#include "mapview/MapTool.h"

#include <cstring>

namespace {

const char* const Names[ToolCount] = { "None", "View_Start", "Pan", "ZoomWindow", "TmsOffset", "RotateView",
    "View_End", "Info_Start", "Info", "InfoPoint", "InfoLine", "InfoArea", "InfoRect", "InfoCircle",
    "InfoEllipse", "Measure", "InfoWindow", "Info_End", "Draw_Start", "DrawPoint", "DrawLine", "DrawArea",
    "DrawDeleteObject", "AuxPoint", "AuxLine", "Draw_End", "Survey_Start", "GnssSurveyStart", "Survey_End",
    "Stakeout_Start", "StakeoutTarget", "StakeoutLine", "Stakeout_End", "CoGo_Start", "CoGoIntersect",
    "CoGoBaseLine", "CoGoDivide", "CoGoAvg", "CommandCoGoRestart", "CoGo_End", "Gis_Start", "GisSampling",
    "GisBuffer", "GisMerge", "GisSplit", "GisGeneralize", "GisAreaDivide", "GisVertexEdit", "GisAppendArea",
    "GisDeleteObject", "GisFlipLine", "Gis_End", "Raster_Start", "RasterInfoPoint", "RasterInfoLine",
    "RasterInfoArea", "RasterInfoRect", "RasterInfoCircle", "RasterInfoEllipse", "CommandRasterInfoQuery",
    "CommandRasterSelectionPanel", "RasterOrient", "RasterProfile", "Raster_End" };

} // namespace

const char* GetToolName(int tool)
{
    return tool >= 0 && tool < ToolCount ? Names[tool] : "";
}

int FindToolIdByName(const char* name)
{
    if (!name)
        return -1;
    for (int k = 0; k < ToolCount; ++k) {
        if (std::strcmp(Names[k], name) == 0)
            return k;
    }
    return -1;
}
