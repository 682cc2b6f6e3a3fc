#pragma once

#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/SystemServices.h"

class App;
class Layer;
class Panel;

// The numbering of the shell's own managers and the opening of web pages,
// kept behind one class so that tests can record them. Every subsystem is
// called by the shell directly; tool commands go to the registry
// (foundation/ToolCommands.h).
class AppModules {
public:
    virtual ~AppModules() = default;

    // The managers of the first frame, in the order they are created.
    enum Manager {
        LayerManager,
        ProjectManager,
        ManagerCount,
    };
    // Asked for managers other than the shell's own two (none today); false
    // means the shell has no such manager (App::HasManager) and goes on.
    virtual bool CreateManager(int manager) { return false; }

    // Opens an address in the user's browser.
    virtual bool OpenLink(const char* url) { return OpenWebPage(url); }
};
