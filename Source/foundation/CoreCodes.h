#pragma once

// The numbers passed to Core and CoreHost operations, named once.

// The tool-command codes, in the order of the tool-definition file's command
// names (editing/ToolNames.cpp holds the names).
enum ToolCommand : int {
    CommandNone = 100,
    CommandZoomIn = 101,
    CommandZoomOut = 102,
    CommandZoomAll = 103,
    CommandPdf = 104,
    CommandPrint = 105,
    CommandRasterStretchOption = 106,
    CommandInfoFindInput = 107,
    CommandInfoSelectExpr = 108,
    CommandInfoTableView = 109,
    CommandInfoAddPart = 110,
    CommandInfoRestart = 111,
    CommandInfoDeselect = 112,
    CommandInfoSelectAll = 113,
    CommandInfoInverse = 114,
    CommandInfoQuery = 115,
    CommandInfoSelectionPanel = 116,
    CommandInfoDeleteSelected = 117,
    CommandInfoOpenExportSelected = 118,
    CommandInfoOpenExportSelectedRecOnly = 119,
    CommandChangeLayerCopy = 120,
    CommandChangeLayerMove = 121,
    CommandEditOneField = 122,
    CommandDrawAddPart = 123,
    CommandDrawRestart = 124,
    CommandDrawInputVertex = 125,
    CommandDrawCreateGeom = 126,
    CommandBuildArea = 127,
    CommandDrawByCrossHair = 128,
    CommandDrawFreeHand = 129,
    CommandDrawResetAuxPoints = 130,
    CommandDrawResetAuxLines = 131,
    CommandSurveySwitchPart = 132,
    CommandSurveyUndo = 133,
    CommandSurveyRestart = 134,
    CommandSurveyCreateGeom = 135,
    CommandLayerGnssSettings = 136,
    CommandStakeOutPosition = 137,
    CommandStakeoutDeleteTarget = 138,
    CommandPointSurvey = 139,
    CommandPointToLine = 140,
    CommandGisFinishVertexEdit = 141,
    CommandGisCancelVertexEdit = 142,
    CommandGisFinishSplit = 143,
    CommandGisCancelSplit = 144,
    CommandGisFinishMerge = 145,
    CommandGisCancelMerge = 146,
    CommandGisVertexList = 147,
    CommandGisFinishAppend = 148,
    CommandGisCancelAppend = 149,
    CommandSelectInfoLayer = 150,
    CommandSelectSurveyLayer = 151,
    CommandSelectDrawLayer = 152,
    CommandSelectCoGoLayer = 153,
    CommandSelectGisLayer = 154,
    CommandSelectRasterLayer = 155,
    CommandCloudRefresh = 156,
    CommandScaleInput = 157,
    CommandSatView = 158,
    CommandOpenFieldCalculator = 159,
    CommandShowGnssStatus = 160,
    CommandOpenMediaRefresh = 161,
    CommandSelectVectorLayerPlanView = 162,
    CommandFrontView = 163,
    CommandRenderMode = 164,
    CommandViewCutType = 165,
    CommandProcessAll = 166,
    CommandProcessVoxelFilter = 167,
    CommandProcessZRangeFilter = 168,
    CommandProcessDem = 169,
    CommandProcessDsm = 170,
    CommandProcessRelDsm = 171,
    CommandDetectStem = 172,
    CommandExportDem = 173,
    CommandExportDsm = 174,
    CommandExportRelDsm = 175,
    CommandExportStems = 176,
    CommandLoadLastRvpProject = 177,
};

// Core::ShowToolPanel's modes: the side panel shown, hidden or turned over.
enum ToolPanelMode : int {
    ToolPanelShow = 0,
    ToolPanelHide = 1,
    ToolPanelToggle = 2,
};

// CoreHost::RequestRedraw's kinds.
enum RedrawKind : int {
    RedrawScheduled = 1, // as Core::ScheduleRedraw
    RedrawSyncPanelThrottled = 2, // the file-sync panel while it is shown
    RedrawSyncPanelNow = 3,
    RedrawNow = 4,
};

// Core::StartSyncProgress's icons (rows of the icon table).
enum ProgressIcon : int {
    ProgressIconInfo = 12,
    ProgressIconLayers = 38,
    ProgressIconCloud = 77,
    ProgressIconDownload = 82,
};

// The shell commands of Core::Invoke: what the shell opens or does for a
// component below it (foundation/ShellCommands.h runs the handler of each).
// 13 and 24 are unused: nobody answers them.
enum ShellCommand : int {
    ShellLineDivision = 0, // the CoGo line division panel
    ShellRebuildMenu = 1,
    ShellOpenLayerManager = 2,
    ShellOpenFirstProject = 3,
    ShellSaveProject = 4, // a = 1: save the settings first
    ShellSaveProjectQuietly = 5,
    ShellSelectToolSet = 6, // a = the set, b = a tool of it (0 none)
    ShellSampling = 7,
    ShellGeneralize = 8,
    ShellOpenGeoid = 9,
    ShellOpenRecord = 10, // a = record, b = 1 edit, text = layer GUID
    ShellResetReceiver = 11,
    ShellOpenCloudManager = 12,
    ShellSatellitePanel = 14, // a = 1: rebuild the menu first
    ShellDrawSurveyPoints = 15,
    ShellRefreshToolBar = 16,
    ShellScrollToolBar = 17, // a = the tool, b = 1 relayout
    ShellCogoAverage = 18,
    ShellStartSurvey = 19,
    ShellBuffer = 20,
    ShellAreaDivide = 21,
    ShellDivideArea = 22,
    ShellInfoPanel = 23, // a = 1: the query results
    ShellGnssSettings = 25,
    ShellRefreshProjectList = 26,
    ShellRefreshFileSelector = 27,
    ShellStartDrawing = 28,
    ShellResetMapView = 29, // a = 1 full, b = geometry type
};

// Every shell command, for those that walk them all.
inline constexpr ShellCommand kShellCommands[] = {ShellLineDivision, ShellRebuildMenu, ShellOpenLayerManager,
    ShellOpenFirstProject, ShellSaveProject, ShellSaveProjectQuietly, ShellSelectToolSet, ShellSampling,
    ShellGeneralize, ShellOpenGeoid, ShellOpenRecord, ShellResetReceiver, ShellOpenCloudManager, ShellSatellitePanel,
    ShellDrawSurveyPoints, ShellRefreshToolBar, ShellScrollToolBar, ShellCogoAverage, ShellStartSurvey, ShellBuffer,
    ShellAreaDivide, ShellDivideArea, ShellInfoPanel, ShellGnssSettings, ShellRefreshProjectList,
    ShellRefreshFileSelector, ShellStartDrawing, ShellResetMapView};
