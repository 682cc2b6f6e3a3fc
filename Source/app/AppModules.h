#pragma once

#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/SystemServices.h"

class App;
class Layer;
class Panel;

// What the subsystems that are not built yet give the shell: managers,
// request handling, module panels and self tests. The base class stands in for them, and never
// answers success for work it did not do: an operation answers failure and
// says "not available" (a pop-up for what the user asked for, a line of the
// general log for start-up work). When a subsystem lands, the shell calls it
// directly and its operations leave this class; tool commands go to the
// registry (foundation/ToolCommands.h) instead.
class AppModules {
public:
    virtual ~AppModules() = default;

    // The managers of the first frame, in the order they are created.
    enum Manager {
        Forestry,
        ForestryBasal,
        LayerManager,
        ProjectManager,
        ManagerCount,
    };
    // False when the manager's subsystem is not built in (the layer manager
    // is the shell's own): the shell has no
    // such manager (App::HasManager) and goes on with the next one.
    virtual bool CreateManager(int manager) { return false; }

    // Panels and modules that Invoke, the menu and the tool bar open. panel
    // is where the module builds (null when it opens its own), layer the
    // edit layer it works on.
    enum Operation {
        OpenForestry, // menu "Forestry"
        BuildCurrentProjectPanel, // request
        OperationCount,
    };
    virtual bool Run(int operation, Panel* panel, Layer* layer, int a, int b, const char* text,
        const char* extra)
    {
        return ReportNotAvailable(OperationName(operation));
    }

    static const char* OperationName(int operation);

    // Test panels and the information panel: the sample layers, the record
    // view, the tool-definition file and the change-log link.
    enum SampleLayer { SampleMapTab, SampleShpDbf, SampleDxf, SampleMifMid, SampleText };
    // Opens the sample layer of the program folder in the map.
    virtual bool LoadSample(int sample) { return ReportNotAvailable("LoadSample"); }
    // Copies the sample layer's files into folder and opens the copy apart
    // from the map; the caller owns the layer. Null when there is none.
    virtual Layer* OpenSampleCopy(int sample, const char* folder) { return ReportNotAvailable("OpenSampleCopy"), nullptr; }
    // Opens an address in the user's browser.
    virtual bool OpenLink(const char* url) { return OpenWebPage(url); }
};
