#include "editing/ToolNames.h"

#include "foundation/CoreCodes.h"
#include "foundation/String.h"

namespace {

const char* const kToolSets[kToolSetCount] = {
    "None", "View", "Info", "Survey", "Draw", "Stakeout", "CoGo", "Gis", "Raster"};

// "_Start" and "_End" bracket the tools of one set; names beginning with
// "Command" run through the command dispatcher.
const char* const kTools[kToolCount] = {"None",
    "View_Start", "Pan", "ZoomWindow", "TmsOffset", "RotateView", "View_End",
    "Info_Start", "Info", "InfoPoint", "InfoLine", "InfoArea", "InfoRect", "InfoCircle", "InfoEllipse",
    "Measure", "InfoWindow", "Info_End",
    "Draw_Start", "DrawPoint", "DrawLine", "DrawArea", "DrawDeleteObject", "AuxPoint", "AuxLine", "Draw_End",
    "Survey_Start", "GnssSurveyStart", "Survey_End",
    "Stakeout_Start", "StakeoutTarget", "StakeoutLine", "Stakeout_End",
    "CoGo_Start", "CoGoIntersect", "CoGoBaseLine", "CoGoDivide", "CoGoAvg", "CommandCoGoRestart", "CoGo_End",
    "Gis_Start", "GisSampling", "GisBuffer", "GisMerge", "GisSplit", "GisGeneralize", "GisAreaDivide",
    "GisVertexEdit", "GisAppendArea", "GisDeleteObject", "GisFlipLine", "Gis_End",
    "Raster_Start", "RasterInfoPoint", "RasterInfoLine", "RasterInfoArea", "RasterInfoRect", "RasterInfoCircle",
    "RasterInfoEllipse", "CommandRasterInfoQuery", "CommandRasterSelectionPanel", "RasterOrient",
    "RasterProfile", "Raster_End"};

const char* const kCommands[kCommandCount] = {"None", "ZoomIn", "ZoomOut", "ZoomAll", "Pdf", "Print",
    "RasterStretchOption", "InfoFindInput", "InfoSelectExpr", "InfoTableView", "InfoAddPart", "InfoRestart",
    "InfoDeselect", "InfoSelectAll", "InfoInverse", "InfoQuery", "InfoSelectionPanel", "InfoDeleteSelected",
    "InfoOpenExportSelected", "InfoOpenExportSelectedRecOnly", "ChangeLayerCopy", "ChangeLayerMove",
    "EditOneField", "DrawAddPart", "DrawRestart", "DrawInputVertex", "DrawCreateGeom", "BuildArea",
    "DrawByCrossHair", "DrawFreeHand", "DrawResetAuxPoints", "DrawResetAuxLines", "SurveySwitchPart",
    "SurveyUndo", "SurveyRestart", "SurveyCreateGeom", "LayerGnssSettings", "StakeOutPosition",
    "StakeoutDeleteTarget", "PointSurvey", "PointToLine", "GisFinishVertexEdit", "GisCancelVertexEdit",
    "GisFinishSplit", "GisCancelSplit", "GisFinishMerge", "GisCancelMerge", "GisVertexList",
    "GisFinishAppend", "GisCancelAppend", "SelectInfoLayer", "SelectSurveyLayer", "SelectDrawLayer",
    "SelectCoGoLayer", "SelectGisLayer", "SelectRasterLayer", "CloudRefresh", "ScaleInput", "SatView",
    "OpenFieldCalculator", "ShowGnssStatus", "OpenMediaRefresh", "SelectVectorLayerPlanView", "FrontView",
    "RenderMode", "ViewCutType", "ProcessAll", "ProcessVoxelFilter", "ProcessZRangeFilter", "ProcessDem",
    "ProcessDsm", "ProcessRelDsm", "DetectStem", "ExportDem", "ExportDsm", "ExportRelDsm", "ExportStems",
    "LoadLastRvpProject", ""};

static_assert(
    kCommandBase + kCommandCount - 2 == CommandLoadLastRvpProject, "one name for each command code");

const char* const kCoordItems[kCoordItemCount] = {"None", "CoordX", "CoordY", "CoordZ"};

// The first entry equal to text (folded), else 0; empty entries never match.
int Find(const char* const* table, int count, const char* text)
{
    const char* wanted = text ? text : "";
    for (int i = 0; i < count; ++i) {
        if (*table[i] && CompareText(wanted, table[i], false) == 0)
            return i;
    }
    return 0;
}

const char* NameAt(const char* const* table, int count, int index)
{
    return index >= 0 && index < count ? table[index] : "";
}

} // namespace

int FindToolSetByName(const char* text)
{
    return Find(kToolSets, kToolSetCount, text);
}

int FindToolByName(const char* text)
{
    return Find(kTools, kToolCount, text);
}

int FindCommandByName(const char* text)
{
    return kCommandBase + Find(kCommands, kCommandCount, text);
}

int FindCoordItemByName(const char* text)
{
    return kCoordItemBase + Find(kCoordItems, kCoordItemCount, text);
}

const char* ToolSetName(int set)
{
    return NameAt(kToolSets, kToolSetCount, set);
}

const char* ToolName(int tool)
{
    return NameAt(kTools, kToolCount, tool);
}

const char* CommandName(int code)
{
    return NameAt(kCommands, kCommandCount, code - kCommandBase);
}

const char* CoordItemName(int code)
{
    return NameAt(kCoordItems, kCoordItemCount, code - kCoordItemBase);
}
