#pragma once

#include "foundation/Core.h"
#include "foundation/SystemServices.h"

class App;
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

    // The start-up self tests in their order; the index of the first that
    // fails, -1 when all pass.
    virtual int RunStartupSelfTests() { return -1; }
    // Starts the upload of a crash log on a worker of its own; path copied.
    virtual void SendCrashLogAsync(const char* path) {}
    // Starts the update check on a worker of its own; it ends by posting
    // request 11 with the change log.
    virtual void CheckForUpdateAsync() {}
    // The WMS, tile-server and WFS server lists.
    virtual void LoadServerLists() {}
    // Worker side of a cloud project's start-up refresh.
    virtual void RefreshCloudProject(const char* projectPath) {}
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
        ClickSurveyStart, // Invoke 19
        BuildBuffer, // Invoke 20
        BuildAreaDivide, // Invoke 21
        DivideArea, // Invoke 22
        BuildInfoPanel, // Invoke 23
        RefreshProjectList, // Invoke 26
        RefreshFileSelector, // Invoke 27
        StartDrawing, // Invoke 28: the draw layer's drawing state 3
        OpenCloudProjectUserList, // SetCloudProjectRights: text, a second text in extra
        OpenProjectManager, // menu "Projects"
        OpenLayerManager, // menu "Layers"
        OpenForestry, // menu "Forestry"
        OpenStock, // menu "Logvard"
        OpenCloudSyncConfirm, // request: a = records, b = layers
        BuildCurrentProjectPanel, // request
        ChangeLayerManager, // request: a = the manager's view
        OpenFieldInput, // request: panel "RightPanel", text = the control's name
        OpenLogin, // request: the login pop-up; false when it cannot open
        RebuildFileSyncContent, // request: panel = the open "FileSyncContentPanel"
        OpenProject, // a dropped project file: text = its path, a = 1
        // The shell's buttons and edit-layer selectors.
        ComputeRasterStretch, // layer = a raster layer after its "StretchMode" changed
        RefreshMedia, // on the media refresh worker: the map's media refresh
        BindTable, // panel = the table view, layer = the info layer
        SetReportSource, // panel = the table panel (its "Report" button), layer
        BuildTreeRegister, // the tree register into panel; false when it cannot be built
        OperationCount,
    };
    virtual bool Run(int operation, Panel* panel, Layer* layer, int a, int b, const char* text,
        const char* extra)
    {
        return true;
    }

    static const char* OperationName(int operation);

    // Test panels and the information panel: the built-in self tests, the
    // sample layers, the record view, the tool-definition file and the
    // change-log link.
    enum SelfTest {
        ArrayTest,
        StringTest,
        DateTimeTest,
        GeometryTest,
        BasicGridTest,
        ExpressionTest,
        FolderTest,
        TableTest,
        MapTabTest,
        ShpDbfTest,
        MifMidTest,
        DxfTest,
        TextTest,
        CrdTest,
        BnaTest,
        PngTest,
        PdfTest,
        JpegEncoderTest,
        GoogleDriveTest,
        DropboxTest,
        SelfTestCount,
    };
    // 1 passed, 0 failed, -1 when the suite does not exist (yet).
    virtual int RunSelfTest(int test, App& app) { return -1; }
    enum SampleLayer { SampleMapTab, SampleShpDbf, SampleDxf, SampleMifMid, SampleText };
    // Opens the sample layer of the program folder in the map.
    virtual bool LoadSample(int sample) { return false; }
    // Copies the sample layer's files into folder and opens the copy apart
    // from the map; the caller owns the layer. Null when there is none.
    virtual Layer* OpenSampleCopy(int sample, const char* folder) { return nullptr; }
    // Opens a record of a layer (null: none) in the record view.
    virtual bool OpenRecord(Layer* layer, int record) { return false; }
    // Opens an address in the user's browser.
    virtual bool OpenLink(const char* url) { return OpenWebPage(url); }
};
