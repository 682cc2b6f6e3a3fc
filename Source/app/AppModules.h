#pragma once

#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/SystemServices.h"

class App;
class Layer;
class Panel;

// What the subsystems that are not built yet give the shell: their managers.
// The base class stands in for them, and never answers success for work it
// did not do: a manager it cannot make is absent and what would use it says
// "not available". When a subsystem lands, the shell calls it
// directly and its operations leave this class; tool commands go to the
// registry (foundation/ToolCommands.h) instead.
class AppModules {
public:
    virtual ~AppModules() = default;

    // The managers of the first frame, in the order they are created.
    enum Manager {
        LayerManager,
        ProjectManager,
        ManagerCount,
    };
    // False when the manager's subsystem is not built in (the layer manager
    // is the shell's own): the shell has no
    // such manager (App::HasManager) and goes on with the next one.
    virtual bool CreateManager(int manager) { return false; }

    // Opens an address in the user's browser.
    virtual bool OpenLink(const char* url) { return OpenWebPage(url); }
};
