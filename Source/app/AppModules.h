#pragma once

#include "foundation/Core.h"

class Layer;
class Panel;

// What the subsystems built after the shell give it: managers, request
// handling, tool sets, tool commands, module panels, self tests, crash-log
// upload, the update check, the location source and cloud refresh. The
// shell reaches each of them only through this one interface. The base class
// is the stand-in until those subsystems exist: every operation does
// nothing and answers success: nothing it stands in for holds data yet. A subsystem's issue fills its operations in a
// subclass given to App::SetModules.
class AppModules {
public:
    virtual ~AppModules() = default;

    // The managers of the first frame, in the order they are created.
    enum Manager {
        SettingsObject,
        Forestry,
        ForestryBasal,
        LayerManager,
        ProjectManager,
        CloudManager,
        Survey,
        Sampling,
        Generalize,
        Buffer,
        AreaDivide,
        Report,
        ManagerCount,
    };
    // False when the manager cannot be made; the chain stops there.
    virtual bool CreateManager(int manager) { return true; }

    virtual int ExecToolCommand(int code, int flag, const char* text) { return 1; }

    // Tool definitions ("Ravolin.tooldef"), the tool-set bar and the tool bar.
    virtual bool LoadToolDef() { return true; }
    virtual bool BuildToolSetPanel(Panel& toolSetPanel) { return true; }
    virtual bool BuildToolBar(Panel& toolBar, int toolSet) { return true; }

    // The start-up self tests in their order; the index of the first that
    // fails, -1 when all pass.
    virtual int RunStartupSelfTests() { return -1; }
    // Starts the upload of a crash log on a worker of its own; path copied.
    virtual void SendCrashLogAsync(const char* path) {}
    // Starts the update check on a worker of its own.
    virtual void CheckForUpdateAsync() {}
    // Connects (or disconnects) the location source of the settings.
    virtual void ToggleLocationSource(int source) {}
    // The WMS, tile-server and WFS server lists.
    virtual void LoadServerLists() {}
    // Worker side of a cloud project's start-up refresh.
    virtual void RefreshCloudProject(const char* projectPath) {}
    // Timer 103: the new receiver position.
    virtual void RefreshGnssPosition() {}
    // The running survey measurement of the survey layer.
    virtual void MeasureSurvey() {}
    // Takes the paths of the finished downloads (state 2) and marks those
    // entries as taken (state 3).
    virtual void TakeDownloadedFiles(Array<String>& paths) {}
    // The layer manager adds these files as layers.
    virtual void AddLayerDirect(const Array<String>& paths) {}

    // Panels and modules that Invoke, the menu and the tool bar open. panel
    // is where the module builds (null when it opens its own), layer the
    // edit layer it works on.
    enum Operation {
        ClearLayerManagerPanel, // the menu is rebuilt (Invoke 1)
        OpenFirstProject, // Invoke 3
        BuildSampling, // Invoke 7
        BuildGeneralize, // Invoke 8
        BuildRecFieldList, // Invoke 10: a = record, b = 1 edit
        OpenCloudManager, // Invoke 12
        OpenSatPanel, // Invoke 14
        RefreshToolBar, // Invoke 16
        ScrollToolBar, // Invoke 17: a, b
        OpenCogoAverage, // Invoke 18
        ClickSurveyStart, // Invoke 19
        BuildBuffer, // Invoke 20
        BuildAreaDivide, // Invoke 21
        DivideArea, // Invoke 22
        BuildInfoPanel, // Invoke 23
        OpenSettingsGnss, // Invoke 25
        RefreshProjectList, // Invoke 26
        RefreshFileSelector, // Invoke 27
        StartDrawing, // Invoke 28: the draw layer's drawing state 3
        OpenCloudProjectUserList, // SetCloudProjectRights: text, a second text in extra
        OpenProjectManager, // menu "Projects"
        OpenLayerManager, // menu "Layers"
        OpenForestry, // menu "Forestry"
        OpenStock, // menu "Logvard"
        OpenSettings, // menu "Settings"
        OpenSoftwarePanel, // menu "Software"
        OpenCloudSyncConfirm, // request: a = records, b = layers
        BuildCurrentProjectPanel, // request
        ChangeLayerManager, // request: a = the manager's view
        OpenDesktopUpdater, // request: text, a = its characters, b = panel height
        OpenFieldInput, // request: panel "RightPanel", text = the control's name
        OpenLogin, // request: the login pop-up; false when it cannot open
        RebuildFileSyncContent, // request: panel = the open "FileSyncContentPanel"
        OpenProject, // a dropped project file: text = its path, a = 1
        OperationCount,
    };
    virtual bool Run(int operation, Panel* panel, Layer* layer, int a, int b, const char* text,
        const char* extra)
    {
        return true;
    }

    static const char* OperationName(int operation);
};
